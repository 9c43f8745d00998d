// Text edits (kinds 61 and 62): the edit shows a text setting and stores
// what is typed while it is typed, cut to what the setting holds.
#include <string>

#include "control_kinds.h"
#include "kinds.h"
#include "settings/context.h"
#include "settings/item.h"

namespace {

constexpr size_t kTextUnits = 1025;

std::u16string windowText(HWND window, size_t capacity) {
  std::u16string text(capacity, u'\0');
  const int n = GetWindowTextW(window, text.data(), static_cast<int>(capacity));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

bool isMultiLine(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & ES_MULTILINE) != 0; }

void replaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to) {
  for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::u16string storedText(DrvContext* ctx, const ContextItem* item) {
  std::u16string text(kTextUnits, u'\0');
  ItemGetTextN(ctx, item, text.data(), kTextUnits);
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The text as the setting will hold it. Wide settings keep UTF-16 units
// as they are (no trip through the code page, which would turn characters
// outside it into '?'); the others go through the ANSI code page, cut at
// whole characters within size - 1 bytes.
std::u16string fitToItem(const ControlDef* control, const std::u16string& text) {
  const unsigned type = ItemType(control->item);
  const size_t capacity = CtlTextCapacity(control);
  if (type == 8 || type == 11) {
    size_t n = std::min(text.size(), capacity);
    if (n > 0 && n < text.size() && isHigh(text[n - 1])) --n;  // never half a pair
    return text.substr(0, n);
  }
  std::string bytes;
  for (size_t i = 0; i < text.size();) {
    const int units = isHigh(text[i]) && i + 1 < text.size() ? 2 : 1;
    char one[8];
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data() + i, units, one, sizeof one, nullptr, nullptr);
    if (n <= 0 || bytes.size() + static_cast<size_t>(n) > capacity) break;
    bytes.append(one, static_cast<size_t>(n));
    i += static_cast<size_t>(units);
  }
  std::u16string back(bytes.size() + 1, u'\0');
  const int n = bytes.empty() ? 0
                              : MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                    back.data(), static_cast<int>(back.size()));
  back.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return back;
}

}  // namespace

LRESULT CtlTextEditInit(DrvContext* /*ctx*/, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->item || !control->window) return 0;
  const DWORD capacity = CtlTextCapacity(control);
  DWORD limit = capacity;
  CtlTextRecord record;
  if (CtlGetTextRecord(control->node, &record)) {
    limit = record.textLength;
    if (limit > 260 && (control->flags & kCtlFileNameEdit)) limit = 260;
    if (record.passwordMark == 256 && SendMessageW(control->window, EM_GETPASSWORDCHAR, 0, 0) != u'*')
      SendMessageW(control->window, EM_SETPASSWORDCHAR, u'*', 0);
  }
  // The edit never takes more than the setting holds, whatever the record
  // says (a length of 0 would otherwise mean no limit at all).
  if (limit == 0 || limit > capacity) limit = capacity;
  SendMessageW(control->window, EM_LIMITTEXT, limit ? limit : 1, 0);
  return 0;
}

void CtlTextEditRefresh(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->item || !control->window) return;
  if (CtlGetKindData(control, 4)) return;  // a status list the modules fill
  if (ItemSection(control->item) == 0) return;  // the edit's own text stays
  std::u16string wanted = storedText(ctx, control->item);
  if (isMultiLine(control->window)) replaceAll(wanted, u"\\n", u"\r\n");
  if (windowText(control->window, kTextUnits) != wanted) SetWindowTextW(control->window, wanted.c_str());
}

LRESULT CtlTextEditCommand(DrvContext* ctx, PageDef* /*page*/, ControlDef* control, WPARAM wParam,
                           LPARAM /*lParam*/) {
  if (!control || !control->item || !control->window || ItemSection(control->item) == 0) return 0;
  const WORD code = HIWORD(wParam);
  const bool multiLine = isMultiLine(control->window);
  if (code == EN_CHANGE || code == EN_UPDATE) {
    std::u16string text = windowText(control->window, kTextUnits);
    if (multiLine) replaceAll(text, u"\r\n", u"\\n");
    text = fitToItem(control, text);
    if (text != storedText(ctx, control->item)) ItemSetText(ctx, control->item, text.c_str());
    return 1;
  }
  if (code == EN_KILLFOCUS) {
    // Never more than the setting can hold and one more (to see a cut).
    const size_t read = std::min<size_t>(ItemSize(control->item) + 1, kTextUnits);
    std::u16string text = windowText(control->window, read + 1);
    if (multiLine) replaceAll(text, u"\r\n", u"\\n");
    const size_t before = text.size();
    if (!(control->flags & kCtlKeepBlanks)) {
      const size_t first = text.find_first_not_of(u' ');
      text = first == std::u16string::npos ? std::u16string() : text.substr(first, text.find_last_not_of(u' ') - first + 1);
    }
    if (text.size() != before) {
      text = fitToItem(control, text);
      ItemSetText(ctx, control->item, text.c_str());
      std::u16string shown = text;
      if (multiLine) replaceAll(shown, u"\\n", u"\r\n");
      SetWindowTextW(control->window, shown.c_str());
    }
    return 0;
  }
  return 0;
}
