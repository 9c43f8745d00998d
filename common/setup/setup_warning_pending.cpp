// Stand-in for setup's warning box until the setup services land: the
// string is loaded and its first "%s" replaced by the text; a string that
// does not load gives "message N: text".
#include <cstdio>

#include "settings/context.h"
#include "settings/res_strings.h"
#include "setup/setup_warning.h"

namespace {
constexpr size_t kFormatUnits = 1024;
constexpr size_t kMessageUnits = 2048;
}  // namespace

int SetupShowWarningWithText(DrvContext* ctx, HWND owner, UINT id, const WCHAR* text) {
  auto* format = static_cast<WCHAR*>(SysAllocZero(kFormatUnits * sizeof(WCHAR)));
  auto* message = static_cast<WCHAR*>(SysAllocZero(kMessageUnits * sizeof(WCHAR)));
  if (!format || !message) {
    SysFreeBlock(format);
    SysFreeBlock(message);
    return 0;
  }
  ResLoadString(ctx, id, format, kFormatUnits, 0);
  // Without its string the box still says which warning it is: "message
  // N: %s", or "message N" when there is no text either.
  if (!format[0]) {
    char named[40];
    std::snprintf(named, sizeof named, text && text[0] ? "message %u: %%s" : "message %u", id);
    for (size_t i = 0; named[i]; ++i) format[i] = static_cast<WCHAR>(named[i]);
  }
  size_t out = 0;
  bool substituted = false;
  for (size_t i = 0; format[i] && out + 1 < kMessageUnits; ++i) {
    if (!substituted && format[i] == u'%' && format[i + 1] == u's') {
      for (size_t j = 0; text && text[j] && out + 1 < kMessageUnits; ++j) message[out++] = text[j];
      substituted = true;
      ++i;
      continue;
    }
    message[out++] = format[i];
  }
  message[out] = 0;
  const WCHAR* caption = ctx && ctx->work ? CtxGetPrinterName(nullptr, ctx) : nullptr;
  if (!caption) caption = u"";
  int answer = MessageBoxW(owner ? owner : GetActiveWindow(), message, caption, MB_ICONWARNING);
  SysFreeBlock(format);
  SysFreeBlock(message);
  return answer;
}
