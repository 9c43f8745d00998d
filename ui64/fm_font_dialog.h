// The font substitution module's dialog side, and the font-family
// enumeration it shares with the watermark module's font choices: one walk
// over the screen's families with one filter (TrueType, no vertical "@"
// face) and two ways of adding a face (the substitution list's entry text,
// a font choice's bare face).
#pragma once

#include "features/fm_hooks.h"
#include "settings/context.h"
#include "settings/devmode_fonts.h"
#include "settings/page_def.h"

// An entry of the TrueType list: the face padded with blanks to 31 units,
// " > ", the substitute from unit 34 (at most 32 units), a terminator.
inline constexpr int kFmFontFaceUnits = 31;
inline constexpr int kFmFontSubstAt = 34;
inline constexpr int kFmFontEntryUnits = kFmFontSubstAt + static_cast<int>(kFontNameUnits) + 1;

// Builds the entry text of `face` (cut at 31 units) and `substitute` (cut
// at 32) into `out` (kFmFontEntryUnits units). Returns `out`.
WCHAR* FmFontEntryText(WCHAR* out, const WCHAR* face, const WCHAR* substitute);

// How an accepted face is added to the list the walk fills.
enum FmFontAppend : int {
  kFmFontAppendEntry = 0,  // LB_ADDSTRING of the entry text with its substitute
  kFmFontAppendFace = 1,   // CB_ADDSTRING of the face, item data = its position
};

struct FmFontSubstIndex;

// The enumeration's parameter record.
struct FmFontEnumParam {
  DrvContext* ctx;
  HWND list;
  WCHAR* text;  // kFmFontEntryUnits units of scratch
  int append;   // FmFontAppend
  // The substitution table by face, made once per walk (NULL: each face
  // asks DmFindFontSubst).
  const FmFontSubstIndex* index;
};

// The callback: skips a family that is not TrueType or whose face begins
// with '@', adds the others. Always 1 (go on).
int CALLBACK FmFontEnumProc(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD type, LPARAM param);
// Walks the desktop's families into `list`. Returns the faces added.
int FmFontEnumerate(DrvContext* ctx, HWND list, int append);

// Replaces the context's substitution table with the rows of the TrueType
// list whose substitute is not the first printer font (at most 0x7FFF).
void FmFontStoreTable(DrvContext* ctx, HWND list);

// Pages 1009 and 4004.
LRESULT FmFontPageHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam);
