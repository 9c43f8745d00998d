// Stand-in for the maker's terminal-server probe library. Its one export
// answers what the environment variable ZELT_FAKE_TSE_ANSWER says (0 when
// unset), so a test decides whether the driver sees a terminal server.
#include <cstdlib>

#include "zplat/zplat.h"

extern "C" __attribute__((visibility("default"))) INT_PTR _IsTSE_WMICOM_ZELT_Printer_Driver(void) {
  const char* answer = std::getenv("ZELT_FAKE_TSE_ANSWER");
  return answer ? std::atoll(answer) : 0;
}
