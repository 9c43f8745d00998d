// Until the print-server synchronisation library is reached: no server
// holds any value, so nothing is copied.
#include "device/server_copy.h"
#include "settings/pending_calls.h"

int SrvCopyServerValue(HANDLE, const WCHAR*, DWORD*, BYTE*, DWORD, DWORD* got, DWORD, ServerSyncState*) {
  DmPendingRecord("SrvCopyServerValue");
  if (got) *got = 0;
  return 0;
}
