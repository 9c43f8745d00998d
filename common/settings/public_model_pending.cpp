// Until the device queries land: a fake device that tests fill.
#include <cstring>

#include "settings/pending_calls.h"
#include "settings/public_model.h"
#include "settings/public_model_pending.h"

namespace {
struct FakeModel {
  int bidiResult;
};
FakeModel g_model;

}  // namespace

void DmPendingClearModel() { std::memset(&g_model, 0, sizeof g_model); g_model.bidiResult = 1; }
void DmPendingSetBidiResult(int ok) { g_model.bidiResult = ok; }

int BidiQuery(DrvContext*, DWORD) {
  DmPendingRecord("BidiQuery");
  return g_model.bidiResult;
}
