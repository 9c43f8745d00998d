// The host side of CreateProcessW: what the programs a process started
// were asked to be. Driver code never includes this header.
#pragma once

#include <string>
#include <vector>

#include "zplat/host.h"

namespace zplat::programs {

struct Run {
  std::u16string path;          // the program, as resolved from the call
  std::u16string commandLine;   // as passed ("" for NULL)
  std::u16string workingFolder; // "" for NULL: the caller's
  int showState = -1;           // wShowWindow with STARTF_USESHOWWINDOW, else -1
  bool inheritHandles = false;
  DWORD creationFlags = 0;
};

// The runs of this process in call order, and a way to start afresh.
ZPLAT_CXX_API std::vector<Run> runs();
ZPLAT_CXX_API void clearRuns();

}  // namespace zplat::programs
