// Stand-ins for the sub-dialogs, help and other subsystems until they land:
// no sub-dialog or help opens.
#include "control_kinds.h"
#include "dialogs/dialog_later.h"
#include "features/dialog_services.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/pending_calls.h"

int DlgShowControlHelp(DrvContext*, HWND, HWND, UINT) { return 0; }
INT_PTR DlgRunSubDialog(DrvContext*, int, WORD, HWND) { return IDCANCEL; }
int DlgExtensionMatches(const PageDef*, const WCHAR*) { return 1; }

void* FmChapAllocTable(DWORD entries) { return SysAllocZero((size_t(entries) + 1) * 38); }
