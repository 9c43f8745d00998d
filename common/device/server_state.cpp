// The print-server client's connection state as the setup steps ask it.
#include "device/server_sync.h"

int SrvGetConnectionState(DrvContext* ctx) {
  // No queue is a synchronised client until a print server is configured:
  // the state the server client keeps starts at 0 and nothing here sets it.
  (void)ctx;
  return 0;
}
