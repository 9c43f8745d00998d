// The message-box composer and its wrappers.
#include <cstring>

#include "settings/context.h"
#include "settings/res_strings.h"
#include "setup/setup_warning.h"
#include "storage/data_folders.h"
#include "zplat/fmt.h"
#include "zplat/wstr.h"

namespace {

// Bounds the load of the main text. It equals the 2048 bytes that every buffer in
// SetupComposeMessageBox starts from, so the loaded string fits whatever the request adds.
constexpr size_t kTextUnits = 1024;
constexpr size_t kCaptionUnits = 261;

// The main text: the resource string alone, or used as the format of the
// request's arguments. The format is a resource string, so outside input:
// the typed printf never reads past the arguments given.
void MainText(const MessageRequest& r, const WCHAR* format, WCHAR* out, size_t capacity) {
  // An argument kind other than 1 or 2 leaves this empty text as the result.
  out[0] = 0;
  // Without arguments the string is copied, not formatted, so a percent sign in it appears as
  // written.
  if (!r.arguments) {
    zplat::wstr::copy(out, capacity, format);
    return;
  }
  if (r.argumentKind == 1) {
    swprintf(out, capacity, format, static_cast<const WCHAR*>(r.arguments));
    return;
  }
  if (r.argumentKind != 2) return;
  const WORD* v = static_cast<const WORD*>(r.arguments);
  // The values are unsigned 16-bit, so 65535 reaches the format as 65535 and not as -1. The caller
  // must supply as many WORDs as argumentCount says, up to 8.
  auto a = [&](int i) { return static_cast<int>(v[i]); };
  switch (r.argumentCount) {
    case 2: swprintf(out, capacity, format, a(0), a(1)); break;
    case 3: swprintf(out, capacity, format, a(0), a(1), a(2)); break;
    case 4: swprintf(out, capacity, format, a(0), a(1), a(2), a(3)); break;
    case 5: swprintf(out, capacity, format, a(0), a(1), a(2), a(3), a(4)); break;
    case 6: swprintf(out, capacity, format, a(0), a(1), a(2), a(3), a(4), a(5)); break;
    case 7: swprintf(out, capacity, format, a(0), a(1), a(2), a(3), a(4), a(5), a(6)); break;
    case 8: swprintf(out, capacity, format, a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7)); break;
    default: swprintf(out, capacity, format, a(0)); break;  // 1, or above 8: the first value only
  }
}

// Leaves captionId, prefix and suffix zero, so the caption falls back to the printer name. A null
// text counts as no arguments, although the kind is 1.
int Wrapper(DrvContext* ctx, HWND owner, UINT id, UINT icon, UINT buttons, const WCHAR* text) {
  MessageRequest r{};
  r.textId = static_cast<WORD>(id);
  r.icon = static_cast<WORD>(icon);
  r.buttons = static_cast<WORD>(buttons);
  r.argumentKind = 1;
  r.arguments = text;
  return SetupComposeMessageBox(ctx, &r, owner ? owner : GetActiveWindow());
}

}  // namespace

// Returns the identifier of the pressed button, or 0 when the request is refused, memory runs out
// or the box cannot be shown.
int SetupComposeMessageBox(DrvContext* ctx, const MessageRequest* request, HWND owner) {
  if (!request) return 0;
  const MessageRequest& r = *request;
  if (r.arguments && r.argumentKind == 0) return 0;
  if (r.argumentKind == 2 && r.argumentCount == 0) return 0;
  size_t bytes = 2048;
  if (r.prefix) bytes += (zplat::wstr::u16len(r.prefix) + 1) * 2;
  if (r.argumentKind == 1 && r.arguments) bytes += (zplat::wstr::u16len(static_cast<const WCHAR*>(r.arguments)) + 1) * 2;
  if (r.argumentKind == 2) bytes += size_t(r.argumentCount) * 32;
  if (r.suffix) bytes += (zplat::wstr::u16len(r.suffix) + 1) * 2;
  // Line breaks and terminators beyond the sizing above: room for them too.
  bytes += 16 * sizeof(WCHAR);
  // Three WORD values and no prefix or suffix give 2048 + 96 + 32 = 2176 bytes, or 1088 units. The
  // line breaks take at most 12 of the 16 spare units: 4 after the prefix and 8 around the suffix.
  const size_t units = bytes / sizeof(WCHAR);
  // Zeroed memory makes the message an empty string, which the first append relies on.
  auto* message = static_cast<WCHAR*>(SysAllocZero(bytes));
  auto* formatted = static_cast<WCHAR*>(SysAllocZero(bytes));
  auto* text = static_cast<WCHAR*>(SysAllocZero(bytes));
  if (!message || !formatted || !text) {
    SysFreeBlock(message);
    SysFreeBlock(formatted);
    SysFreeBlock(text);
    return 0;
  }
  WCHAR caption[kCaptionUnits] = {};
  if (r.captionId) {
    ResLoadString(ctx, r.captionId, caption, kCaptionUnits, 1);
  } else if (ctx && ctx->work) {
    const WCHAR* name = PdataGetPrinterName(ctx);
    if (name) zplat::wstr::copy(caption, kCaptionUnits, name);
  }
  if (r.prefix) {
    zplat::wstr::cat(message, units, r.prefix);
    zplat::wstr::cat(message, units, u"\r\n\r\n");
  }
  ResLoadString(ctx, r.textId, text, kTextUnits, 1);
  // Only the resource string serves as a format. Prefix and suffix are appended outside this call,
  // so percent signs in them stay literal.
  MainText(r, text, formatted, units);
  zplat::wstr::cat(message, units, formatted);
  if (r.suffix) {
    zplat::wstr::cat(message, units, u"\r\n\r\n");
    zplat::wstr::cat(message, units, r.suffix);
    zplat::wstr::cat(message, units, u"\r\n\r\n");
  }
  const int answer = MessageBoxW(owner, message, caption, r.icon | r.buttons);
  SysFreeBlock(message);
  SysFreeBlock(formatted);
  SysFreeBlock(text);
  return answer;
}

int SetupShowResourceMessage(DrvContext* ctx, HWND owner, UINT id, UINT buttons) {
  return Wrapper(ctx, owner, id, MB_ICONEXCLAMATION, buttons, nullptr);
}

int SetupShowWarning(DrvContext* ctx, HWND owner, UINT id) { return SetupShowResourceMessage(ctx, owner, id, MB_OK); }

// The preset list rebuild continues only on IDOK, so a 0 from a box that failed counts as a
// refusal.
int SetupAskOkCancel(DrvContext* ctx, HWND owner, UINT id) {
  return SetupShowResourceMessage(ctx, owner, id, MB_OKCANCEL);
}

int SetupShowWarningWithText(DrvContext* ctx, HWND owner, UINT id, const WCHAR* text) {
  return Wrapper(ctx, owner, id, MB_ICONEXCLAMATION, MB_OK, text);
}

int SetupShowMessageBox(DrvContext* ctx, HWND owner, UINT id, UINT icon, UINT buttons) {
  return Wrapper(ctx, owner, id, icon, buttons, nullptr);
}

// Returns 1 even when the code has no system text and no box appears.
int SetupShowSystemError(DrvContext* ctx, DWORD code, HWND owner) {
  LPWSTR text = nullptr;
  // The system allocates the text and stores its address in `text`, hence the cast and the
  // LocalFree below. Inserts are ignored because no arguments are passed for placeholders such as
  // %1.
  const DWORD units = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                     reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (units && text) {
    const WCHAR* name = ctx && ctx->work ? PdataGetPrinterName(ctx) : nullptr;
    // An empty caption is passed instead of null, for which MessageBoxW would show its default
    // title.
    MessageBoxW(owner, text, name ? name : u"", MB_ICONWARNING);
  }
  if (text) LocalFree(text);
  return 1;
}
