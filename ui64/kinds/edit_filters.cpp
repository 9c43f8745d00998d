// What the edit kinds let through before a character or a paste reaches the
// edit: the number filter and the byte budget of text settings.
#include <string>

#include "kinds.h"
#include "number_parse.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/item_predicates.h"

int CtlParseNumber(const WCHAR* text, DWORD scale, DrvContext* ctx) {
  return CtlParseNumberWith(text, scale, ItemUsesDecimalComma(ctx) ? u',' : u'.');
}

int CtlNumericCharAllowed(DrvContext* ctx, WCHAR character) {
  // The whole unit counts: U+0131 must not pass as '1'.
  if (character > 0xFF) return 0;
  if ((character >= u'0' && character <= u'9') || character == 8) return 1;
  if (character == (ItemUsesDecimalComma(ctx) ? u',' : u'.')) return 1;
  return character == u'-' && CtxGetSignedAdjustControl(ctx) != 0;
}

DWORD CtlTextCapacity(const ControlDef* control) {
  const ContextItem* item = control ? control->item : nullptr;
  if (!item) return 0;
  const DWORD size = ItemSize(item);
  const unsigned type = ItemType(item);
  if (type == 8 || type == 11) return size / 2 ? size / 2 - 1 : 0;
  return size ? size - 1 : 0;
}

namespace {

// The bytes `text` takes in the ANSI code page.
size_t ansiBytes(const std::u16string& text) {
  if (text.empty()) return 0;
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  return n > 0 ? static_cast<size_t>(n) : text.size();
}

}  // namespace

int CtlEditTextFits(DrvContext* /*ctx*/, const ControlDef* control, const WCHAR* inserted) {
  if (!control || !control->item || !control->window) return 1;
  const int length = GetWindowTextLengthW(control->window);
  std::u16string text(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
  GetWindowTextW(control->window, text.data(), length + 1);
  text.resize(static_cast<size_t>(length > 0 ? length : 0));
  DWORD from = 0, to = 0;
  SendMessageW(control->window, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  if (from > text.size()) from = static_cast<DWORD>(text.size());
  if (to > text.size()) to = static_cast<DWORD>(text.size());
  if (to < from) to = from;
  text.replace(from, to - from, inserted ? inserted : u"");
  const unsigned type = ItemType(control->item);
  const DWORD capacity = CtlTextCapacity(control);
  // Wide settings hold UTF-16 units; the others hold the ANSI bytes.
  const size_t used = type == 8 || type == 11 ? text.size() : ansiBytes(text);
  return used <= capacity ? 1 : 0;
}

int CtlEditPasteFits(DrvContext* ctx, const ControlDef* control) {
  if (!control || !control->window) return 1;
  std::u16string pasted;
  if (OpenClipboard(control->window)) {
    if (HANDLE mem = GetClipboardData(CF_UNICODETEXT)) {
      auto* p = static_cast<const WCHAR*>(GlobalLock(mem));
      const size_t units = GlobalSize(mem) / sizeof(WCHAR);
      size_t n = 0;
      while (p && n < units && p[n]) ++n;
      if (p) pasted.assign(p, n);
      GlobalUnlock(mem);
    }
    CloseClipboard();
  }
  // A single-line edit takes the first line only.
  if (!(GetWindowLongPtrW(control->window, GWL_STYLE) & ES_MULTILINE))
    pasted = pasted.substr(0, pasted.find_first_of(u"\r\n"));
  return CtlEditTextFits(ctx, control, pasted.c_str());
}
