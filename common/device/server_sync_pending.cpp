// Stand-ins for the print-server synchronisation until the device
// subsystem lands: each records its call and has nothing to synchronise.
#include "device/server_sync.h"
#include "settings/pending_calls.h"

int SrvSyncSharedIni(DrvContext*) {
  DmPendingRecord("SrvSyncSharedIni");
  return 0;
}

int SrvSyncSettings(DrvContext*) {
  DmPendingRecord("SrvSyncSettings");
  return 0;
}

int SrvSyncWithDevmode(DrvContext* ctx) { return SrvSyncSettings(ctx); }

int SrvQueryServerType(HANDLE, const WCHAR*, DWORD* type) {
  DmPendingRecord("SrvQueryServerType");
  if (type) *type = 0;
  return 0;
}

int SrvRefreshConnection(DrvContext*) {
  DmPendingRecord("SrvRefreshConnection");
  return 0;
}

int SrvFetchDevmode(DrvContext*, void*, DWORD* status) {
  DmPendingRecord("SrvFetchDevmode");
  if (status) *status = 0;
  return 0;
}

int SrvSyncUserLists(DrvContext*, const PRINTER_INFO_2W*, const DRIVER_INFO_3W*) {
  DmPendingRecord("SrvSyncUserLists");
  return 0;
}
