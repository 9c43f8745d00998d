// The installation flag and the questions about a queue that setup and the
// settings core ask before they touch a queue's files.
#include "device/server_sync.h"
#include "setup/setup_services.h"

thread_local DWORD SetupInstallInProgress = 0;

int SetupHasClientName(HANDLE printer) {
  constexpr DWORD kBytes = 520;
  WCHAR* text = static_cast<WCHAR*>(SysAllocZero(kBytes + sizeof(WCHAR)));
  if (!text) return 0;
  DWORD type = 0;
  DWORD needed = 0;
  // One unit more than the read may fill keeps an unterminated value
  // terminated.
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(u"ClientName"), &type, reinterpret_cast<LPBYTE>(text),
                             kBytes, &needed);
  int has = (rc == ERROR_SUCCESS && text[0] != 0) ? 1 : 0;
  SysFreeBlock(text);
  return has;
}

int SetupHasClientNameCtx(DrvContext* ctx) { return ctx ? SetupHasClientName(ctx->printer) : 0; }

int SetupIsServerSyncQueue(HANDLE printer, const WCHAR* printerName) {
  DWORD type = 0;
  return SrvQueryServerType(printer, printerName, &type) && type == 17 ? 1 : 0;
}
