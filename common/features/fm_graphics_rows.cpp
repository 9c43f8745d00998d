// The feature-module rows of the graphics library: the same ten modules as
// the printer-interface library, without a dialog and with only the commands
// and events a library without user interface answers, and the graphics
// library's own builds of the custom-size and job-type event hooks.
#include "features/fm_graphics_rows.h"

#include <initializer_list>

namespace {

constexpr DWORD kEventCustomSizeApplied = 47;  // the custom-size page closed
constexpr DWORD kEventPageRefresh = 14;
constexpr DWORD kEventDeviceQuery = 17;
constexpr DWORD kEventDeviceQueryAnswer = 21;
constexpr DWORD kEventChapterTrays = 10;

bool inList(DWORD code, std::initializer_list<DWORD> codes) {
  for (DWORD c : codes)
    if (c == code) return true;
  return false;
}

// Colour: the commands without user interface.
int colourCommand(DrvContext* ctx, WORD code, void* state) {
  return code >= 111 && code <= 124 ? FmCmmCommand(ctx, code, state) : 0;
}
// Chapters and covers.
int chapterCommand(DrvContext* ctx, WORD code, void* state) {
  return code >= 303 && code <= 307 ? FmChapCommand(ctx, code, state) : 0;
}
int chapterEvent(DrvContext* ctx, DWORD code, void* param, void* state) {
  // The default trays of the chapters are the printer-interface library's
  // to reset: here the event is answered by doing nothing.
  if (code == kEventChapterTrays) {
    GrFmChapResetDefaultTrays(ctx);
    return 0;
  }
  if (!inList(code, {4, 5, 6, 8, 9, 11, 12, 13, 18, 23, 24})) return 0;
  return FmChapEvent(ctx, code, param, state);
}
// Settings lock.
int lockCommand(DrvContext* ctx, WORD code, void* state) {
  return (code == 312 || code == 328 || (code >= 10000 && code <= 11993)) ? FmLockCommandHook(ctx, code, state) : 0;
}
int lockEvent(DrvContext* ctx, DWORD code, void* param, void* state) {
  return code == 59 || code == 60 ? FmLockEventHook(ctx, code, param, state) : 0;
}
// Job type.
int jobCommand(DrvContext* ctx, WORD code, void* state) {
  return (code >= 329 && code <= 331) || code == 901 ? FmJobCommandHook(ctx, code, state) : 0;
}
int jobEvent(DrvContext* ctx, DWORD code, void* param, void* state) {
  if (!inList(code, {30, 32, 34, 35, 54, 66, 67})) return 0;
  return GrFmJobTypeEventHook(ctx, code, param, state);
}
int sizeEvent(DrvContext* ctx, DWORD code, void* param, void* state) {
  if (!inList(code, {38, 39, 40, 41, 42, 43, 44, 45, 46, 51, 55})) return 0;
  return GrFmSizeEventHook(ctx, code, param, state);
}

}  // namespace

ZELT_FM_EVENT(GrFmSizeEventHook) {
  // Without a custom-size page there is nothing to apply when one closes.
  if (code == kEventCustomSizeApplied) return 0;
  return FmSizeEvent(ctx, code, param, state);
}

ZELT_FM_EVENT(GrFmJobTypeEventHook) {
  // No page to refresh and no device query with a wait dialog.
  if (code == kEventPageRefresh || code == kEventDeviceQuery || code == kEventDeviceQueryAnswer) return 0;
  return FmJobEventHook(ctx, code, param, state);
}

void GrFmChapResetDefaultTrays(DrvContext*) {}

namespace {
uint64_t takesOf(std::initializer_list<DWORD> codes) {
  uint64_t mask = 0;
  for (DWORD c : codes) mask |= FmTakeBit(c);
  return mask;
}
}  // namespace

uint64_t GrFmEventTakes(FmEventHook hook) {
  // Each wrapper passes on only the codes of its list, and only what the
  // wrapped hook takes of them can be answered.
  if (hook == GrFmSizeEventHook) return FmEventTakes(FmSizeEvent);
  if (hook == GrFmJobTypeEventHook) return FmEventTakes(FmJobEventHook);
  if (hook == chapterEvent)
    return FmTakeBit(kEventChapterTrays) |
           (takesOf({4, 5, 6, 8, 9, 11, 12, 13, 18, 23, 24}) & FmEventTakes(FmChapEvent));
  if (hook == lockEvent) return takesOf({59, 60}) & FmEventTakes(FmLockEventHook);
  if (hook == jobEvent) return takesOf({30, 32, 34, 35, 54, 66, 67}) & FmEventTakes(GrFmJobTypeEventHook);
  if (hook == sizeEvent)
    return takesOf({38, 39, 40, 41, 42, 43, 44, 45, 46, 51, 55}) & FmEventTakes(GrFmSizeEventHook);
  return ~uint64_t{0};
}

const FeatureModule kFmGraphicsRows[10] = {
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, FmNoEventHook},
    {0, nullptr, FmWmCommand, ExcNoDialogHook, FmNoEventHook},
    {0, nullptr, colourCommand, ExcNoDialogHook, FmCmmEvent},
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, sizeEvent},
    {8, nullptr, chapterCommand, ExcNoDialogHook, chapterEvent},
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, FmNoEventHook},
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, FmFontEvent},
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, FmNoEventHook},
    {0, nullptr, lockCommand, ExcNoDialogHook, lockEvent},
    {0, nullptr, jobCommand, ExcNoDialogHook, jobEvent},
};
