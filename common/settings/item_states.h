// What the rules say of a dialog control: its feature's option node and
// choices, whether it is hidden or disabled now, and whether either state
// must be refreshed after settings changed.
#pragma once

#include <cstdint>

#include "model/model_records.h"
#include "settings/page_def.h"
#include "features/fm_codes.h"
#include "zplat/zplat.h"

struct DrvContext;

// Event 3 (a control's disabled state is being computed) carries
// ControlStateQuery (fm_events.h): a module that decides writes its code
// into bits 2-3 of the control's state word and sets `handled` to 1.

// The value a control shows hidden whenever it has an option node.
constexpr WORD kValueAlwaysHidden = 2478;

// The first option node of the context's model image with feature key `key`.
//   ctx  in: the context
//   key  in: a symbol number
// Returns the node; NULL without an image or a match.
const OptionNode* ItemGetOptionNode(DrvContext* ctx, WORD key);

// The value identifier of one choice record of a node: list kinds 1 and 2
// take the record's second member, kind 16 the u16 at its start, any other
// kind gives 0.
//   node      in: the option node (NULL gives 0)
//   choice    in: one record of the node's value chain (NULL gives 0)
//   ruleItem  out, optional: NULL, or the first RuleItem of the feature's
//             rules when the identifier is not 0 and the rules have items
//             (the sign that the feature has per-value rules)
// Returns the value identifier.
WORD ItemChoiceValue(const OptionNode* node, const BYTE* choice, const RuleItem** ruleItem);

// The choice record after `choice` for list kinds 1 and 2; NULL for other
// kinds, a NULL argument or the end of the chain.
const BYTE* ItemNextChoice(const OptionNode* node, const BYTE* choice);

// Whether a whole feature is hidden: its exclusion judge holds.
//   ctx  in: the context
//   key  in: the feature key
// Returns 1 or 0; 0 for key 0 or a feature without a node.
int ItemIsHidden(DrvContext* ctx, WORD key);

// The hidden state of a control showing value `valueId` of `node`: 1 for
// value 2478; else the feature's exclusion judge, and for a list node whose
// feature judge gives 0 the exclusion judge of the value itself.
// Returns 1 or 0; 0 for a NULL node.
int ItemIsChoiceHidden(DrvContext* ctx, const OptionNode* node, WORD valueId);

// The disabled state code of a control: the answer of a feature module to
// event 3 when one decides (or the stored code for a control without a
// node), else the feature's state judge and, for a list node whose feature
// judge gives 0, the state judge of the value the control's id names. The
// control's stored state bits are left exactly as they were, even when a
// module answered through them.
//   ctx      in: the context
//   page     in: the control's page (passed to the modules)
//   control  in-out (restored): the control; NULL gives 0
// Returns the code 0-3.
int ItemComputeDisabled(DrvContext* ctx, PageDef* page, ControlDef* control);

// Whether a judge program reads a setting whose change state is 1. The walk
// ends at the end cell {3, 10}: programs come from the compiler or an image
// the validator accepted, both of which end every program with it.
//   ctx      in: the context
//   program  in: the first cell, or NULL (gives 0)
// Returns 1 or 0.
int ItemProgramChanged(DrvContext* ctx, const RuleCell* program);

// Whether a control's disabled state must be refreshed: its computed code
// differs from the stored one, or a state judge of its feature or of any of
// the feature's values reads a changed setting.
// Returns 1 or 0 (0 for a NULL control).
int ItemDisabledChanged(DrvContext* ctx, PageDef* page, ControlDef* control);

// The same for the hidden state (bits 0-1) and the exclusion judges.
int ItemHiddenChanged(DrvContext* ctx, ControlDef* control);

// Whether application command 119 (sort) offers more than the single value
// 0 under the current settings.
// Returns 1 or 0 (0 also when the values cannot be fetched).
int ItemHasSortChoice(DrvContext* ctx);

// ItemComputeDisabled for a caller that asked CtxModulesTakeEvent about
// event 3 once for many controls: with `modulesTake` false no module is
// offered the query.
int ItemComputeDisabledAsked(DrvContext* ctx, PageDef* page, ControlDef* control, bool modulesTake);

// ItemDisabledChanged with the query offered as ItemComputeDisabledAsked
// offers it; `computed` (out, optional) receives the code it worked out,
// -1 for a NULL control.
int ItemDisabledChangedAsked(DrvContext* ctx, PageDef* page, ControlDef* control, bool modulesTake, int* computed);
