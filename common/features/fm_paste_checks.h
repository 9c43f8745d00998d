// What the job-type dialogs let a user paste into their identity edits:
// checks of the clipboard's ANSI text (CF_TEXT) that stop at its end,
// terminated or not, and never split a double-byte character.
#pragma once

#include <cstddef>

#include "settings/context.h"

// Which check an edit makes.
enum FmPasteRule : int {
  kFmPasteNever = 0,          // the password edits: nothing is pasted
  kFmPasteLettersDigits = 1,  // the user id: ASCII letters and digits, no double-byte character
  kFmPasteNoQuote = 2,        // owner, document and merge-file names: no double quote
                              // (a double-byte character is skipped whole)
  kFmPasteNameChars = 3,      // the authentication user: allowed name characters, no
                              // double-byte character
};

// Whether the start of a clipboard text passes `rule`.
//   text      in: the text's bytes; need not hold a terminator
//   bytes     in: how many bytes `text` holds
//   window    in: how many bytes from the start are examined (8, 16, 17,
//             65 or 128 as the edit asks)
//   codePage  in: the ANSI code page the bytes are in
// The check stops at the first NUL, at `bytes` or at `window`; a lead byte
// whose trail byte lies past that end stops it too, unsplit.
// Returns 1 when the paste may go ahead, 0 when it is refused.
int FmPasteTextPasses(const char* text, size_t bytes, size_t window, int rule, UINT codePage);

// The same on the clipboard's text, bounded by its block's size.
// Returns -1 when the clipboard holds no text (the edit pastes as it
// would), else FmPasteTextPasses under the system's ANSI code page.
int FmPasteCheckClipboard(HWND owner, size_t window, int rule);

// The job-type dialog's merge file for a typed name: the folder of
// "DrvDefJobMergePath" in the printer's section of the per-printer ini
// (default "<OS>\Temp\Rmp"; "<OS>" stands for the Windows folder,
// "<OSDRIVE>" for its drive), a '\', the name, '.' and the extension of
// "DrvDefJobMergeFileExt" (default "rmp").
//   path  out: 260 units, the composed path (emptied on a refusal)
// Returns 0 when the file may be made; 10051 for a name holding any of
// \ / : ; , * ? " < > | or a path longer than 259 units (never cut);
// 10050 when the file exists.
UINT FmJobCheckMergeFile(DrvContext* ctx, const WCHAR* name, WCHAR* path);
