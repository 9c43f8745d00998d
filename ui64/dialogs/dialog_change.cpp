// Option changes and the conflict prompt: every change a user makes in a
// page or a dialog of the driver is written here, judged by the rules, shown
// as a prompt when an alert fires and taken back when the user refuses it.
#include "dialogs/dialog_change.h"

#include <cstddef>
#include <cstring>

#include "dialogs/dialog_later.h"
#include "dialogs/dialog_proc.h"
#include "features/dialog_services.h"
#include "features/fm_presets.h"
#include "model/image_layout.h"
#include "model/model_queries.h"
#include "model/model_records.h"
#include "model/rules.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "storage/data_folders.h"
#include "storage/user_lists.h"

namespace {

constexpr WORD kItemPrnMethod = 209;  // rdmPrnMethod
constexpr WORD kPresetIconList = 2001;
constexpr WORD kKindEditNumber = 63;
// Sent to the dialog hooks after a refused change, wParam the alert's
// message id, so that a module can focus the page's main control.
constexpr UINT kMsgChangeRefused = WM_APP + 7;
constexpr int kSubDialogCancelled = 2;

// Alert record fields, read through the image accessors: records of an image
// may sit off their natural alignment.
WORD AlertMessage(const RuleAlert* a) { return ImgU16(a, offsetof(RuleAlert, messageId)); }
int AlertIcon(const RuleAlert* a) { return ImgI16(a, offsetof(RuleAlert, icon)); }
int AlertButtons(const RuleAlert* a) { return ImgI16(a, offsetof(RuleAlert, buttons)); }

const RuleAlert* NodeAlerts(const OptionNode* node) {
  const RuleNode* rules = node ? MdlNodeRules(node) : nullptr;
  return rules ? reinterpret_cast<const RuleAlert*>(ImgPtr(rules, offsetof(RuleNode, alerts))) : nullptr;
}

// The message-box style of an alert. A word the box does not know (the
// model's -1 for "none given") would make the box fail and the change be
// refused unseen: such an alert is shown with OK alone and no icon.
UINT AlertStyle(const RuleAlert* a) {
  const int icon = AlertIcon(a), buttons = AlertButtons(a);
  const bool iconKnown = icon == 0 || icon == MB_ICONHAND || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION ||
                         icon == MB_ICONASTERISK;
  const bool buttonsKnown = buttons >= 0 && buttons <= MB_RETRYCANCEL;
  if (!iconKnown || !buttonsKnown) return MB_OK;
  return static_cast<UINT>(icon) | static_cast<UINT>(buttons);
}

WORD PresetNumber(DrvContext* ctx) {
  const int n = FmPresetGetNumber(ctx);
  return static_cast<WORD>(n < 0 ? kFmPresetNone : kFmPresetFirst + n);
}

// Keeps the preset selection in step when the rules or a module moved
// rdmPresetNo during a change.
void PresetCheck(DrvContext* ctx, PageDef* page, WORD before) {
  const WORD now = PresetNumber(ctx);
  if (now == before) return;
  const int index = FmPresetGetNumber(ctx);
  UlistLoadPresetByIndex(ctx, index);
  FmPresetSetNumber(ctx, index);
  ControlDef* icons = page ? CtxFindControlByDlgId(ctx, page, kPresetIconList) : nullptr;
  if (!icons) return;
  if (icons->window) SendMessageW(icons->window, LB_SETCURSEL, static_cast<WPARAM>(static_cast<int>(index)), 0);
  DlgRefreshPage(ctx, page, 1);
}

// The follow-up dialog of a control group a transact or an alert action
// named. Returns 1 when it was opened.
int OpenFollowUp(DrvContext* ctx, PageDef* page, const void* node, WORD group) {
  if (!group || !page || ctx->work->noFollowUp) return 0;
  ctx->work->followUpNode = node;
  ctx->work->followUpWord = 0;
  if (DlgRunSubDialog(ctx, 4, group, page->window) == kSubDialogCancelled) DlgRefreshPage(ctx, page, 1);
  return 1;
}

// The string of a message-table row as the prompt shows it.
bool PromptStrings(DrvContext* ctx, const MessageDef* m, WCHAR* caption, size_t captionUnits) {
  caption[0] = 0;
  const WORD captionId = static_cast<WORD>(m->reserved);
  if (captionId) {
    ResLoadString(ctx, captionId, caption, captionUnits, 1);
  } else if (const WCHAR* name = PdataGetPrinterName(ctx)) {
    size_t n = 0;
    while (name[n] && n + 1 < captionUnits) caption[n] = name[n], ++n;
    caption[n] = 0;
  }
  WCHAR* text = ctx->work->scratch;
  text[0] = 0;
  ResLoadString(ctx, m->stringId, text, kScratchUnits, 1);
  return true;
}

// 1 for the print-method cases whose alert only informs: the action runs and
// nothing is taken back, whatever the answer.
bool InformOnly(DrvContext* ctx, const RuleAlert* alert) {
  const MessageDef* m = CtxFindMessageById(ctx, AlertMessage(alert));
  const WORD text = m ? m->stringId : 0;
  const uint64_t method = ItemGetRaw(ctx, kItemPrnMethod, nullptr);
  return (method == 56 && (text == 10011 || text == 10012)) || (method == 13360 && text == 12061);
}

}  // namespace

int DlgShowAlertPrompt(DrvContext* ctx, const void* alert, HWND owner) {
  const auto* a = static_cast<const RuleAlert*>(alert);
  if (!ctx || !ctx->work || !a) return 0;
  const MessageDef* m = CtxFindMessageById(ctx, AlertMessage(a));
  if (!m) return 0;
  WCHAR caption[261];
  PromptStrings(ctx, m, caption, 261);
  // The page repaints behind the box while the user reads it.
  if (owner) PostMessageW(owner, WM_PAINT, 0, 0);
  return MessageBoxW(owner, ctx->work->scratch, caption, AlertStyle(a));
}

int DlgRunTransacts(DrvContext* ctx, PageDef* page, const void* node, WORD command) {
  if (!ctx || !ctx->work || !node) return 0;
  if (ctx->work->followUpNode == node) return 0;
  FmRecord<kFmEventTransacts> event{page, static_cast<const OptionNode*>(node)};
  CtxBroadcastEvent(ctx, kFmEventTransacts, &event);
  const WORD group = RuleRunNodeTransact(static_cast<const OptionNode*>(node), ctx);
  DlgRunPostChangeCommand(ctx, command);
  return OpenFollowUp(ctx, page, node, group);
}

int DlgRunNodeAlert(DrvContext* ctx, PageDef* page, const void* node) {
  const auto* n = static_cast<const OptionNode*>(node);
  if (!ctx || !ctx->work || !n) return 0;
  if (RuleFindFeatureAlert(n, ctx) == 0) return 0;
  const RuleAlert* alerts = NodeAlerts(n);
  const RuleAlert* alert = alerts ? RuleFindFiredAlert(alerts, ctx) : nullptr;
  if (!alert) return 0;
  const int answer = DlgShowAlertPrompt(ctx, alert, page ? page->window : nullptr);
  const WORD group = static_cast<WORD>(RuleRunAlertAction(0, alert, static_cast<WORD>(answer), ctx) & 0xFFFF);
  OpenFollowUp(ctx, page, node, group);
  return answer;
}

int DlgChangeOption(DrvContext* ctx, PageDef* page, ControlDef* control, uint64_t value, int set) {
  if (!page || !ctx || !ctx->work || !control) return 0;
  DlgUpdateTooltip(ctx, nullptr, page->window, 0, 0);
  uint64_t old = 0;
  if (set == 1) {
    old = ItemGetControlValue(ctx, control);
    ItemSetControlValue(ctx, control, value);
  }
  const OptionNode* node = control->node;
  if (!node) return 0;
  const WORD presetBefore = PresetNumber(ctx);
  WORD message;
  if (ctx->work->applyRunning) {
    // Judging during an apply must leave the item table as it was.
    TableRef* saved = ItemSnapshotTable(ctx);
    message = RuleFindFeatureAlert(node, ctx);
    ItemRestoreTable(ctx, saved);
  } else {
    message = RuleFindFeatureAlert(node, ctx);
  }
  if (message == 0) {
    DlgRunTransacts(ctx, page, node, control->postCommand);
    PresetCheck(ctx, page, presetBefore);
    return 0;
  }
  const RuleAlert* alerts = NodeAlerts(node);
  const RuleAlert* alert = alerts ? RuleFindFiredAlert(alerts, ctx) : nullptr;
  if (!alert) return 0;
  int answer;
  if (control->kind == kKindEditNumber) {
    // A number edit never blocks on the prompt: the dialog procedure shows it
    // when this message arrives, and the change counts as confirmed.
    PostMessageW(page->window, kMsgAlertPrompt, control->controlId, reinterpret_cast<LPARAM>(alert));
    answer = IDOK;
  } else {
    answer = DlgShowAlertPrompt(ctx, alert, page->window);
  }
  if (InformOnly(ctx, alert)) {
    RuleRunAlertAction(0, alert, static_cast<WORD>(answer), ctx);
    return 0;
  }
  const int buttons = AlertButtons(alert);
  const bool accepted = (buttons == MB_OKCANCEL && answer == IDOK) ||
                        (buttons == MB_OK && AlertIcon(alert) == MB_ICONINFORMATION);
  if (accepted) {
    RuleRunAlertAction(0, alert, static_cast<WORD>(answer), ctx);
    PresetCheck(ctx, page, presetBefore);
    return 0;
  }
  if (set == 1) ItemSetControlValue(ctx, control, old);
  RuleRunAlertAction(0, alert, static_cast<WORD>(answer), ctx);
  CtxBroadcastEvent(ctx, kFmEventChangeReverted, nullptr);
  PresetCheck(ctx, page, presetBefore);
  CtxDispatchDialog(ctx, page, control, kMsgChangeRefused, AlertMessage(alert), 0);
  return 1;
}

int DlgSetOptionValue(DrvContext* ctx, PageDef* page, ControlDef* control, uint64_t value) {
  return DlgChangeOption(ctx, page, control, value, 1);
}

int DlgWithSettingsSnapshot(DrvContext* ctx, int (*work)(DrvContext* ctx, void* arg), void* arg) {
  if (!ctx || !ctx->work || !ctx->items || !work) return -1;
  // The push answers the event's module count, so only the depth tells
  // whether it was taken.
  const int depth = CtxSnapshotDepth(ctx);
  CtxPushSnapshot(ctx);
  if (CtxSnapshotDepth(ctx) != depth + 1) return -1;
  auto* rows = TableRows<ContextItem>(ctx->items);
  const WORD count = ctx->items->count;
  auto* marks = static_cast<BYTE*>(SysAllocZero(count ? count : 1));
  if (!marks) {
    CtxPopSnapshot(ctx, 1);
    return -1;
  }
  for (WORD i = 0; i < count; ++i) marks[i] = static_cast<BYTE>(rows[i].state & kItemStateChangeMask);
  const int32_t dirty = ctx->work->dirty;
  ++ctx->work->noFollowUp;
  const int result = work(ctx, arg);
  --ctx->work->noFollowUp;
  CtxPopSnapshot(ctx, 1);
  // A restore clears every change mark and the dirty flag: put back what a
  // pending refresh still has to see.
  for (WORD i = 0; i < count; ++i) rows[i].state = (rows[i].state & ~kItemStateChangeMask) | marks[i];
  ctx->work->dirty = dirty;
  SysFreeBlock(marks);
  return result;
}
