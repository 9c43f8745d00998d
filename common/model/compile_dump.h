// A stable text form of a CompileState, for golden tests, the fuzz target's
// determinism check and `zeltctl model dump`. docs/model-dump.md defines it.
//
// Contract for the record owners: the dump walks the state in a fixed order
// (header, feature nodes, command strings, command groups, font lists, rule
// records) and prints no addresses; references between records are printed
// by ordinal or number. Each group of records is printed by one function
// below; those of the feature and rule records belong to their handlers.
#pragma once

#include <cstddef>

#include "model/compile_state.h"

// Where the text goes: `write` receives each piece in order.
struct MdlDumpWriter {
  void (*write)(void* context, const char* text, size_t length);
  void* context;
};

// Writes the whole dump of `state` through `writer`.
void MdlDumpCompileState(const CompileState* state, MdlDumpWriter* writer);

// ---- Pieces the printers share ----------------------------------------------
void MdlDumpText(MdlDumpWriter* writer, const char* text);
// printf-style line piece (Windows conversions, zplat/fmt.h), cut at 1 KB.
template <class... A>
void MdlDumpf(MdlDumpWriter* writer, const char* format, const A&... args) {
  char text[1024];
  _snprintf(text, sizeof(text) - 1, format, args...);
  text[sizeof(text) - 1] = 0;
  MdlDumpText(writer, text);
}
// A byte text in double quotes: printable ASCII as it is except '"' and
// '\', which get a backslash, and every other byte as \xHH. NULL prints
// "-" (no text).
void MdlDumpBytes(MdlDumpWriter* writer, const char* bytes, size_t length);
// A NUL-ended byte text as MdlDumpBytes prints it.
void MdlDumpAnsi(MdlDumpWriter* writer, const char* text);
// A UTF-16 text: quoted like MdlDumpBytes, units above 0x7E as \uHHHH.
void MdlDumpWide(MdlDumpWriter* writer, const WCHAR* text);

// ---- Record printers -----------------------------------------------------------
// Each prints its section (heading included); see docs/model-dump.md.
// The 1-based position of `node` in the node list, 0 when it is not there
// (the option-slot lines print it).
int MdlDumpNodeOrdinal(const CompileState* state, const OptionNode* node);
// "nodes": every OptionNode with its values, parameter block and command block.
void MdlDumpNodes(const CompileState* state, MdlDumpWriter* writer);
// "command-strings": the numbered command strings.
void MdlDumpCommandStrings(const CompileState* state, MdlDumpWriter* writer);
// "command-groups": JobStart, JobEnd, DocReset, PageStart, PageEnd.
void MdlDumpCommandGroups(const CompileState* state, MdlDumpWriter* writer);
// "fonts": DeviceFonts and FontCartridge.
void MdlDumpFontLists(const CompileState* state, MdlDumpWriter* writer);
// "judges", "items", "actions", "transacts", "alert-actions", "alerts",
// "exclusive": the rule records with their cells.
void MdlDumpRules(const CompileState* state, MdlDumpWriter* writer);
