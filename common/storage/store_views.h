// Views of one load pass: the printer's data values and one section of the
// per-printer ini, each read once when the pass starts and then looked up
// by name, instead of one spooler or profile call per item.
//
// A view answers exactly what the per-value call would answer at the moment
// the view was read. It lives only while its pass runs, on the thread that
// opened it, and every write through the storage code (printer data or a
// profile key) drops it, so a pass never reads back its own stale copy and
// no later pass sees what an earlier one read. Names a view cannot compare
// as the stores do (printer-data names outside ASCII) are left to the
// per-value call.
#pragma once

#include "zplat/zplat.h"

struct StoreViews;

// Opens the views of one pass on this thread, unless a pass of this thread
// already has them (the outer pass keeps them; the inner one reads through).
//   printer in: the printer whose "PrinterDriverData" values are read
//   ini     in: per-printer ini path (NULL or not absolute: no ini view)
//   section in: the ini section the pass reads (as before bracket changes)
// Returns the views to close, NULL when none were opened here (memory, a
// failed enumeration, a nested pass): reads then go to the stores.
StoreViews* StoreViewsOpen(HANDLE printer, const WCHAR* ini, const WCHAR* section);

// Whether passes open views (1, the default) or read every value on its
// own (0): tests and benchmarks compare the two. Process-wide.
void StoreViewsSetEnabled(int on);

// Closes what StoreViewsOpen returned; NULL is allowed.
void StoreViewsClose(StoreViews* views);

// Drops what this thread's views hold of a store just written: every write
// of the storage code that changed printer data or a profile file calls it
// (a refused write changed nothing and keeps the views).
//   printerData in: 1 when printer data was written (any printer: two
//                   handles may name one queue)
//   iniFile     in: the profile file written, or NULL
void StoreViewsWritten(int printerData, const WCHAR* iniFile);

// A read of printer data through the open view, as GetPrinterDataW answers
// it: the Win32 code in *rc, the value's size in *needed (when the value
// exists), its bytes in buffer[size] when they fit.
// Returns 1 when the view answered, 0 when the caller must call the spooler.
int StoreViewsReadPrinterData(HANDLE printer, const WCHAR* name, BYTE* buffer, DWORD size, DWORD* needed,
                              DWORD* rc);

// A read of one key through the open ini view, as GetPrivateProfileStringW
// answers it (value without one pair of quotes, or the default without its
// trailing blanks, cut to size - 1).
//   section in: the section name already freed of brackets
// Returns 1 with the character count in *count when the view answered, 0
// when the caller must read the file.
int StoreViewsReadIni(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* buffer, DWORD size,
                      const WCHAR* file, DWORD* count);

// Walks every "key=value" line of the open ini view, in the file's order,
// when the view holds `section` of `file` (the same test as
// StoreViewsReadIni): for a pass that reads many keys of one section it
// costs one look at each line instead of one lookup per key. The value is
// given as StoreViewsReadIni gives it (one pair of enclosing quotes gone); a
// key of several lines comes once per line, and the stores answer with the
// first.
//   section in: the section name already freed of brackets
//   visit   in: called with `arg`, the key's units and the value's units
// Returns 1 when the view was walked, 0 when the caller must read the file.
int StoreViewsWalkIni(const WCHAR* section, const WCHAR* file,
                      void (*visit)(void* arg, const WCHAR* key, size_t keyUnits, const WCHAR* value,
                                    size_t valueUnits),
                      void* arg);
