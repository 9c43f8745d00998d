// Commands whose value texts and lines come from the model description
// (node form): the model node of a command, value texts both ways, and the
// line one command writes for a value, in either form.
#pragma once

#include <cstdint>

#include "model/pjl_table.h"
#include "pjl_text.h"  // beside this file: the graphics library has a pjl/pjl_text.h of its own

struct DrvContext;
struct ExcSession;
struct OptionNode;

// The model node of setting `setting` for variant `variant`, by a walk of
// the image's node list from its head: the first node of the setting and
// variant that has an OptionCommand block, else the last node of that
// variant, else the first node of the setting. NULL without an image or node.
const OptionNode* ExcFindOptionNode(DrvContext* ctx, uint32_t setting, uint32_t variant);

// The setting value a node-form text stands for.
//   node  in: the command's model node (NULL gives 0)
//   type  in: the command's value type: 1 the id of the value whose command
//         string is `text` (0 none); 4 1 when `text` is the true text; 8 the
//         decimal number scaled back by the node's parameters (0 stays 0, a
//         non-zero number scaled to 0 becomes 1). A string (16) is given to
//         the setting as it is, and has no number (0).
uint32_t ExcNodeValueFromText(DrvContext* ctx, const OptionNode* node, uint32_t type, const char* text);

// The node-form text of a value.
//   value  in: list: the value id in the low 16 bits; two-state: 0 or not;
//          number: the setting's value; string: unused, the setting's own
//          text is read, made safe for a quoted value and quoted
//   room   in: bytes `out` holds
//   out    out, optional: the text and its NUL, copied only when they fit
// Returns the text's length + 1 either way, or 0 when there is no text
// (no such value, an empty string, a node of another kind).
int32_t ExcNodeValueText(DrvContext* ctx, const OptionNode* node, uint32_t value, uint32_t type, int32_t room,
                         char* out);

// Appends the line of `command` for `value` (list and two-state types, and
// number and string types): a node-form command writes its node's prefix,
// the value's text and its suffix; a table-form command "@PJL SET " name
// " = " text " \r\n". A value without text, a missing node or a text that
// cannot grow writes nothing: no partial line remains. Returns 0.
int32_t ExcWriteListLine(PjlTextBuffer* text, ExcSession* session, const PjlCommandDef* command, uint32_t value);
int32_t ExcWriteValueLine(PjlTextBuffer* text, ExcSession* session, const PjlCommandDef* command, uint32_t value);

// The node-form value text appended to `text` (growing it as needed), its
// NUL not counted. Returns the bytes appended; 0 when there is no text or
// the text cannot grow (nothing is then left behind).
int32_t ExcAppendNodeValueText(PjlTextBuffer* text, DrvContext* ctx, const OptionNode* node, uint32_t value,
                               uint32_t type);
