// The rule engine: judge programs run against a context's settings, and the
// rule queries the dialogs, the merge, validation and the settings files ask.
//
// Rule records live in the context's relocated model image and are reached
// as opaque handles (const RuleNode*, const RuleItem*, ...): every field is
// read through the byte-copy accessors of image_layout.h, never through the
// struct, because records of an image may sit off their natural alignment.
// Field offsets are those of model_records.h.
#pragma once

#include <cstdint>

#include "model/model_records.h"
#include "settings/context.h"

// ---- Evaluation stack ------------------------------------------------------------
constexpr int kEvalStackEntries = 256;
static_assert(kEvalStackEntries * 4 == kEvalStackBytes);

// Allocates the context's zero-filled evaluation stack with depth 0.
// Returns 0, or -1 without a work record or memory (the build then fails).
int RuleAllocEvalStack(DrvContext* ctx);
void RuleFreeEvalStack(DrvContext* ctx);
// Pushes `value` at the depth. Returns 1, or 0 when the stack is full or
// missing (nothing changes).
int RulePush(DrvContext* ctx, int32_t value);
// Pops the top entry into `value`. Returns 1, or 0 when the depth is 0.
int RulePop(DrvContext* ctx, int32_t* value);

// Runs a judge program (cells up to and including the end cell).
//   program  in: the first cell in the image, or NULL
// Returns the program's result (0 or 1); 0 for NULL, for a setting the item
// store does not hold, and for a program that would push past the stack or
// pop below the depth it started at. Every evaluation, nested ones included,
// leaves the depth as it found it.
uint32_t RuleEvaluate(const RuleCell* program, DrvContext* ctx);
// The programs RuleEvaluate has run on this thread (benchmarks count the
// rule work behind a call with it).
uint64_t RuleEvaluationCount(void);

// The computed item wdmJudgeHookCore00 (1462): 1 when the front function
// has the preview bit, no application interface is in use, the job binder
// is off and preview printing and the page layout are installed. 0 for the
// other ids 1463-1493.
uint32_t JudgeEvaluateCoreHook(DrvContext* ctx, WORD id);

// ---- Lookups --------------------------------------------------------------------
const RuleNode* RuleFindFeatureRules(WORD featureKey, DrvContext* ctx);
const RuleItem* RuleFindValueItem(const RuleNode* node, WORD valueId);
const OptionNode* MdlFindNodeByKey2(WORD featureKey, DrvContext* ctx);
// The option node of the index-th item of the context's item table.
const OptionNode* MdlFindItemNode(DrvContext* ctx, int index);

// ---- Judges (value id 0 asks for the feature's own judge) -----------------------------
// How a library's build of the exclusion judge differs.
enum : unsigned {
  kRuleJudgeNoMediaOverride = 0x1,  // no custom-media substitution
  kRuleJudgeMissingExcludes = 0x2,  // a missing rule record or value item excludes (1)
};
// Judge A: 1 when the value cannot be chosen now. 0 for a NULL node.
int RuleIsExcluded(const OptionNode* node, WORD valueId, DrvContext* ctx);
int RuleIsExcludedByRules(const RuleNode* node, WORD valueId, DrvContext* ctx);
int RuleIsExcludedByRulesEx(const RuleNode* node, WORD valueId, DrvContext* ctx, unsigned variant);
// Judge B: the control's state code. Judge C: the lock mark.
int RuleGetControlState(const OptionNode* node, WORD valueId, DrvContext* ctx);
int RuleGetControlStateByRules(const RuleNode* node, WORD valueId, DrvContext* ctx);
int RuleGetStateByRules(const RuleNode* node, WORD valueId, DrvContext* ctx);
int RuleGetLockJudge(const OptionNode* node, WORD valueId, DrvContext* ctx);
int RuleGetLockJudgeByRules(const RuleNode* node, WORD valueId, DrvContext* ctx);

// ---- Alerts ------------------------------------------------------------------------
// The message id of the first alert of the list whose judge holds; 0 none.
WORD RuleFirstAlertMessage(const RuleAlert* alerts, DrvContext* ctx);
WORD RuleFindFeatureAlert(const OptionNode* node, DrvContext* ctx);
const RuleAlert* RuleFindFiredAlert(const RuleAlert* alerts, DrvContext* ctx);
// Runs the transacts of the alert's action for `featureKey` (the answer of
// the alert's message box, a button symbol) and focuses that action's
// control when its page is open. Returns the transacts' result.
WORD RuleRunAlertActionList(const RuleAlert* alert, WORD featureKey, DrvContext* ctx);
WORD RuleRunAlertAction(int ignored, const RuleAlert* alert, WORD featureKey, DrvContext* ctx);

// ---- Transacts -------------------------------------------------------------------------
// What an action on wdmBuiltInFunc (1047) does: the dialog framework's
// post-change command, an ordinary write, or a caller's handler; and,
// optionally, who hears of each transact that held (before its actions).
struct RuleBuiltInHandler {
  void (*run)(DrvContext* ctx, int32_t value, void* user);  // NULL: an ordinary write
  void* user;
  void (*fired)(DrvContext* ctx, const RuleTransact* transact, void* user);  // optional
};
constexpr WORD kItemBuiltInFunc = 1047;
// Runs a transact list. Returns 0, or the page id of the first control-group
// action reached (which ends the run).
WORD RuleRunTransactList(const RuleTransact* list, DrvContext* ctx);
WORD RuleRunTransactListEx(const RuleTransact* list, DrvContext* ctx, const RuleBuiltInHandler* builtIn);
// Transact list 1 of a feature's rules; 0 when it has none.
WORD RuleRunFeatureTransact(WORD featureKey, int ignored, DrvContext* ctx);
WORD RuleRunNodeTransact(const OptionNode* node, DrvContext* ctx);
// Whether `node` has follow-up changes for RuleRunNodeTransact to run.
bool RuleNodeHasTransacts(const OptionNode* node);
WORD RuleRunNodeTransactEx(const OptionNode* node, DrvContext* ctx, const RuleBuiltInHandler* builtIn);

// ---- The exclusion library's own builds ---------------------------------------------------
// No custom-media override; 1 for a missing rule record or value item.
int ExcIsRuleExcluded(const RuleNode* node, WORD valueId, DrvContext* ctx);
// An action on wdmBuiltInFunc is an ordinary write.
WORD ExcRunTransactList(const RuleTransact* list, DrvContext* ctx);
