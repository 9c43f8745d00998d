// Until the model queries land the image has no nodes. The stand-in answers
// as a model description of this driver's model record would for the two
// items that tie a private part to the model (rdmMachineID 35: the machine
// code; rdmDriverType 242: the driver type) and 0 for every other option; a
// test may give an option another default with MdlPendingSetDefault. Not
// recorded in the call log: a reset asks for every item.
#include <atomic>
#include <mutex>

#include "model/model_defaults.h"

namespace {
constexpr size_t kOptions = 65536;
std::atomic<DWORD> g_defaults[kOptions];
std::once_flag g_once;

void setModelIdentity() {
  const ModelRecord* r = MdlStaticRecord();
  g_defaults[35] = static_cast<DWORD>(MdlNumber(r, kMdlMachineCode));
  g_defaults[242] = static_cast<DWORD>(MdlNumber(r, kMdlDriverType));
}
}  // namespace

DWORD MdlGetDefaultValue(WORD optionId, DrvContext* ctx) {
  std::call_once(g_once, setModelIdentity);
  return ctx ? g_defaults[optionId].load() : 0;
}

void MdlPendingSetDefault(WORD optionId, DWORD value) {
  std::call_once(g_once, setModelIdentity);
  g_defaults[optionId] = value;
}
void MdlPendingClearDefaults() {
  std::call_once(g_once, setModelIdentity);
  for (auto& d : g_defaults) d = 0;
  setModelIdentity();
}
