// Number edits (kind 63): a number setting shown as a decimal with the
// feature's unit text; typed numbers are stored as they are typed and
// checked against the feature's bounds when the edit loses the focus.
// Lengths are stored in 1200-dpi dots and shown in the display unit.
#include <algorithm>
#include <string>

#include "dialogs/dialog_later.h"
#include "kinds.h"
#include "number_parse.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/res_strings.h"
#include "settings/units.h"

namespace {

constexpr size_t kTextUnits = 1025;
constexpr size_t kUnitUnits = 17;  // 16 characters and the terminator
// The largest whole millimetre and inch counts whose dots fit in 32 bits.
constexpr int kMaxWholeMillimetres = 45455070;
// 1789569 inches are 2147482800 dots, just under the limit of 2147483647; one more inch would pass
// it.
constexpr int kMaxWholeInches = 1789569;

// The signed-adjustment note, held while a handler of the edit runs.
struct Note {
  DrvContext* ctx;
  // The note lives in the context, and the minus sign is let through on its account. The
  // destructor clears it on each return path and has no earlier note to put back.
  Note(DrvContext* c, const ControlDef* control) : ctx(c) { CtxNoteSignedAdjustControl(ctx, control); }
  ~Note() { CtxClearSignedAdjustControl(ctx); }
};

bool isLength(const ControlDef* control) { return (control->flags & kCtlLengthInDisplayUnit) != 0; }

// Returns at most 1024 units; a failed read gives an empty string.
std::u16string windowText(HWND window) {
  std::u16string text(kTextUnits, u'\0');
  const int n = GetWindowTextW(window, text.data(), static_cast<int>(kTextUnits));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

std::u16string unitText(DrvContext* ctx, const CtlNumberRecord* record) {
  if (!record || !record->unitStringId) return {};
  WCHAR unit[kUnitUnits] = {};
  ResLoadString(ctx, record->unitStringId, unit, kUnitUnits, 1);
  return unit;
}

// 10 (0.1 mm) or 100 (0.01 inch).
DWORD lengthScale(DrvContext* ctx) { return ItemIsMetricUnit(ctx) ? 10 : 100; }

int32_t currentValue(DrvContext* ctx, const ControlDef* control) {
  return static_cast<int32_t>(ItemGetMappedValue(ctx, control->item));
}

// Compares the whole change field under the mask, not a single bit. A null item counts as
// unmarked.
bool changeMarked(const ContextItem* item) { return item && (item->state & kItemStateChangeMask) == kItemStateChanged; }

// The 40 units hold the number alone; the unit is appended afterwards.
std::u16string formatted(DrvContext* ctx, DWORD scale, int32_t value, const std::u16string& unit) {
  WCHAR text[40] = {};
  ItemFormatDecimal(text, 40, scale, value, ctx);
  return std::u16string(text) + unit;
}

// A value within the 64-bit span of [low, high]; an inverted record bounds
// nothing.
int32_t within(int64_t value, int64_t low, int64_t high) {
  if (low <= high) value = std::clamp(value, low, high);
  // The second clamp keeps the cast lossless even when an inverted record has bounded nothing.
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The bounds of the setting's own storage: 16-bit settings cannot hold more.
void typeBounds(const ContextItem* item, int64_t* low, int64_t* high) {
  switch (ItemType(item)) {
    case 2: *low = INT16_MIN, *high = INT16_MAX; return;
    case 5: *low = 0, *high = UINT16_MAX; return;
    default: *low = INT32_MIN, *high = INT32_MAX; return;
  }
}

// A signed number as the setting writer takes it.
uint64_t asValue(int32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }

// Listeners answer by overwriting the value. Callers that pass 0 take a nonzero result as an
// answer, so an answer of 0 looks the same as none.
int32_t eventValue(DrvContext* ctx, DWORD code, ControlDef* control, int32_t value) {
  FmControlValueEvent event{control, value};
  CtxBroadcastEvent(ctx, code, &event);
  return static_cast<int32_t>(event.value);
}

}  // namespace

LRESULT CtlNumberEditInit(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->window) return 0;
  Note note(ctx, control);
  DWORD limit = 6;
  CtlNumberRecord record;
  // The limit covers the number and its unit: a text length of 5 and a unit of 3 characters allow
  // 8. Without a setting or a record it stays 6.
  if (control->item && CtlGetNumberRecord(control->node, &record))
    limit = record.textLength + static_cast<DWORD>(unitText(ctx, &record).size());
  SendMessageW(control->window, EM_LIMITTEXT, limit, 0);
  return 0;
}

// Parses what the window shows and compares it with the setting, and rewrites the text only when
// the two differ or the edit needs a fresh text. Typing that has already been stored is therefore
// not reformatted under the user's hands.
void CtlNumberEditRefresh(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->item || !control->window) return;
  Note note(ctx, control);
  CtlNumberRecord record;
  const bool hasRecord = CtlGetNumberRecord(control->node, &record) != 0;
  const bool length = isLength(control);
  std::u16string text = windowText(control->window);
  int32_t typed;
  if (length) {
    typed = ItemSetFromDisplayUnits(ctx, 0, CtlParseNumber(text.c_str(), lengthScale(ctx), ctx));
    // A switch of the display unit makes the old text meaningless.
    if (changeMarked(ItemFind(ctx, 171))) text.clear();
  } else {
    typed = CtlParseNumber(text.c_str(), hasRecord ? record.scale : 0, ctx);
  }
  int32_t current = currentValue(ctx, control);
  // A nonzero answer to event 38 is in display units and stands in for the stored value from here
  // on.
  if (const int32_t shown = eventValue(ctx, 38, control, 0)) current = ItemSetFromDisplayUnits(ctx, 0, shown);
  bool showsCurrent = false;
  // In inches, event 51 can ask for a comparison in display units, so a stored value finer than
  // 0.01 inch does not count as different from its own rounded text.
  if (length && !ItemIsMetricUnit(ctx) && eventValue(ctx, 51, control, 0))
    showsCurrent = CtlParseNumber(text.c_str(), 100, ctx) == ItemGetInDisplayUnits(ctx, 0, current);
  const bool focused = GetFocus() == control->window;
  // An empty text or a change mark waits until the edit has lost the focus. A number that differs
  // from the setting is replaced even while the edit has the focus.
  const bool rewrite = (text.empty() && !focused) || (changeMarked(control->item) && !focused) ||
                       (typed != current && !showsCurrent);
  if (!rewrite) return;

  int32_t value = current;
  std::u16string wanted;
  const std::u16string unit = unitText(ctx, hasRecord ? &record : nullptr);
  if (length) {
    // An empty text means a first fill or a switch of the unit. Only then, and only in a visible
    // edit, is the setting itself moved into the record's bounds, which are in dots like the
    // value.
    if (hasRecord && text.empty() && IsWindowVisible(control->window)) {
      const int32_t bounded = within(value, record.minimum, record.maximum);
      if (bounded != value) ItemSetMappedValue(ctx, control->item, asValue(bounded));
      value = bounded;
    }
    int32_t shown = ItemGetInDisplayUnits(ctx, 0, value);
    if (hasRecord) {
      int32_t low = INT32_MIN, high = INT32_MAX;
      // These limits are in display units, like `shown`. They apply only if the stored value is
      // inside the record's bound on that side; a value outside it is shown as it is.
      ItemGetControlRange(ctx, control, &low, &high);
      // Display rounding never leaves the range.
      if (value <= record.maximum && shown > high) shown = high;
      if (value >= record.minimum && shown < low) shown = low;
    }
    wanted = formatted(ctx, lengthScale(ctx), shown, unit);
  } else {
    wanted = formatted(ctx, hasRecord ? record.scale : 0, value, unit);
  }
  // Setting an identical text would still raise EN_CHANGE and move the caret.
  if (wanted != windowText(control->window)) SetWindowTextW(control->window, wanted.c_str());
}

// EN_UPDATE only adapts the length limit; EN_CHANGE parses the text and stores it. The result is 1
// only when the setting was written. Bounds from the record are not applied here but in
// CtlNumberEditCommit, so a number can pass through values below its minimum while it is being
// typed.
LRESULT CtlNumberEditCommand(DrvContext* ctx, PageDef* /*page*/, ControlDef* control, WPARAM wParam,
                             LPARAM /*lParam*/) {
  if (!control || !control->item || !control->window || !IsWindowVisible(control->window)) return 0;
  const WORD code = HIWORD(wParam);
  CtlNumberRecord record;
  const bool hasRecord = CtlGetNumberRecord(control->node, &record) != 0;
  if (code == EN_UPDATE) {
    if (!hasRecord || !record.unitStringId) return 0;
    const std::u16string unit = unitText(ctx, &record);
    const std::u16string text = windowText(control->window);
    // The limit includes the unit only while the text ends with it. Once the user deletes the
    // unit, its room is gone too and only the number's length may be typed.
    const bool endsWithUnit =
        !unit.empty() && text.size() >= unit.size() && text.compare(text.size() - unit.size(), unit.size(), unit) == 0;
    SendMessageW(control->window, EM_LIMITTEXT, record.textLength + (endsWithUnit ? unit.size() : 0), 0);
    return 0;
  }
  if (code != EN_CHANGE) return 0;
  const unsigned type = ItemType(control->item);
  if (type < 1 || type > 6) return 0;
  Note note(ctx, control);
  const std::u16string text = windowText(control->window);
  const WCHAR separator = ItemUsesDecimalComma(ctx) ? u',' : u'.';
  const bool length = isLength(control);
  const DWORD scale = length ? lengthScale(ctx) : (hasRecord ? record.scale : 0);
  int outOfRange = 0;
  const int typed = CtlParseNumberChecked(text.c_str(), scale, separator, &outOfRange);
  // Posted, so that the edit finishes the current change first. The backspace raises its own
  // EN_CHANGE, and the shortened text is checked again.
  const auto refuse = [&]() {
    PostMessageW(control->window, WM_CHAR, 8, 0);  // takes back the character just typed
    return 0;
  };
  // A number past 32 bits reads as 0; the text is refused rather than
  // stored as a number the user did not type.
  if (outOfRange) return refuse();
  const int32_t value = length ? ItemSetFromDisplayUnits(ctx, 0, typed) : typed;
  if (length) {
    const bool signedNote = CtxGetSignedAdjustControl(ctx) != 0;
    if (!signedNote && value < 0) return refuse();
    // For a signed 16-bit length in inches, 27.30 is 32760 dots and is accepted; 27.31 is 32772
    // and is refused, as it is above 32767.
    if ((type == 2 && value > INT16_MAX) || (type == 5 && value > UINT16_MAX)) return refuse();
    // Scale 0 reads the text in whole units, which are held against the largest counts whose dots
    // still fit in 32 bits.
    const int whole = CtlParseNumberWith(text.c_str(), 0, separator);
    if (whole > (ItemIsMetricUnit(ctx) ? kMaxWholeMillimetres : kMaxWholeInches) ||
        whole < -(ItemIsMetricUnit(ctx) ? kMaxWholeMillimetres : kMaxWholeInches))
      return refuse();
    // A text that already shows the setting must not replace it with its rounded form: 1205 dots
    // shown as 1.00 inch would otherwise become 1200.
    if (typed == ItemGetInDisplayUnits(ctx, 0, currentValue(ctx, control))) return 0;
  }
  // Also ends the EN_CHANGE raised by a refresh that has just written the stored value into the
  // window.
  if (value == currentValue(ctx, control)) return 0;
  // Sent before the store, with the number as typed and not converted to dots; the answer is not
  // used.
  eventValue(ctx, 39, control, typed);
  ItemSetMappedValue(ctx, control->item, asValue(value));
  return 1;
}

// Settles the typed number when the focus leaves. The order matters: the value is bounded and
// stored first, DlgChangeOption runs on the stored value, and the custom-size pages then check the
// result against their current range.
LRESULT CtlNumberEditCommit(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM /*wParam*/,
                            LPARAM /*lParam*/) {
  if (message != WM_KILLFOCUS || !control || !control->item || !control->window) return 0;
  Note note(ctx, control);
  CtlNumberRecord record;
  const bool length = isLength(control);
  if (CtlGetNumberRecord(control->node, &record)) {
    const std::u16string text = windowText(control->window);
    int32_t value;
    const int32_t current = currentValue(ctx, control);
    if (length) {
      const std::u16string shown =
          formatted(ctx, lengthScale(ctx), ItemGetInDisplayUnits(ctx, 0, current), unitText(ctx, &record)).substr(0, 31);
      // An untouched text keeps the exact stored dots; only an edited one is parsed, which rounds
      // to the display unit.
      value = text != shown
                  ? ItemSetFromDisplayUnits(ctx, 0, CtlParseNumber(text.c_str(), lengthScale(ctx), ctx))
                  : current;
    } else {
      value = CtlParseNumber(text.c_str(), record.scale, ctx);
    }
    // The feature's bounds hold before the rules run; a 16-bit setting
    // cannot wrap either. The custom-size pages keep their tray range below.
    int64_t low, high;
    typeBounds(control->item, &low, &high);
    // The storage bounds come last and win: with an unsigned 16-bit setting and a record maximum
    // of 100000, a typed 70000 is stored as 65535.
    value = within(within(value, record.minimum, record.maximum), low, high);
    // Event 40 asks for a value held elsewhere, in display units. If there is one, it is compared
    // in place of the setting, and event 41 hands back the new value before the setting is
    // written.
    const int32_t answered = eventValue(ctx, 40, control, 0);
    const int32_t other = answered ? ItemSetFromDisplayUnits(ctx, 0, answered) : current;
    if (other != value) {
      if (answered) eventValue(ctx, 41, control, value);
      ItemSetMappedValue(ctx, control->item, asValue(value));
    }
  }
  DlgChangeOption(ctx, page, control, 0, 0);
  // Reads the setting and its range anew, since the call above may have changed either.
  if (page && (page->pageId == 1017 || page->pageId == 1041) && length && CtlGetNumberRecord(control->node, &record)) {
    const int32_t shown = ItemGetInDisplayUnits(ctx, 0, currentValue(ctx, control));
    // Starting both limits at the shown value means that a range left unfilled corrects nothing.
    int32_t low = shown, high = shown;
    ItemGetControlRange(ctx, control, &low, &high);
    if (shown < low || shown > high) {
      // Takes the nearer limit: in inches, 350 shown against a range of 100 to 300 becomes 300,
      // which is 3600 dots.
      const int32_t dots = ItemSetFromDisplayUnits(ctx, 0, shown < low ? low : high);
      eventValue(ctx, 41, control, dots);
      ItemSetMappedValue(ctx, control->item, asValue(dots));
    }
  }
  // Replaces only the change field and keeps the other state bits. The mark makes the next
  // CtlNumberEditRefresh rewrite the text with its unit, once the edit no longer has the focus.
  control->item->state = (control->item->state & ~kItemStateChangeMask) | kItemStateChanged;
  InvalidateRect(control->window, nullptr, FALSE);
  return 0;
}
