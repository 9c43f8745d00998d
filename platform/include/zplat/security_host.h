// The host side of the security records: what tests and tools read back.
// Driver code never includes this header.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zplat/host.h"
#include "zplat/security.h"

namespace zplat::security {

struct AceRecord {
  BYTE type = 0;   // ACCESS_ALLOWED_ACE_TYPE, ...
  BYTE flags = 0;  // OBJECT_INHERIT_ACE, CONTAINER_INHERIT_ACE, ...
  ACCESS_MASK mask = 0;
  std::string sid;  // "S-1-5-32-544"
};

// What SetFileSecurityW was last asked to set on one file or folder. Each
// call changes only the parts its SECURITY_INFORMATION names.
struct FileSecurityRecord {
  std::u16string winPath;  // as passed to the last call
  std::string hostPath;
  SECURITY_INFORMATION info = 0;  // union of the parts ever set
  std::string owner;              // empty: never set, or set to NULL
  std::string group;
  bool daclPresent = false;
  bool daclNull = false;  // present but NULL: everyone has access
  std::vector<AceRecord> dacl;
  int calls = 0;
};

// The record of a file, looked up through its Windows path (or, when the
// path is not a Windows path, as a host path). False when there is none.
ZPLAT_CXX_API bool recordedFileSecurity(std::u16string_view path, FileSecurityRecord* out);
ZPLAT_CXX_API std::vector<FileSecurityRecord> recordedFileSecurityAll();
ZPLAT_CXX_API void clearRecordedFileSecurity();

// "S-1-5-32-544", or "" for an invalid SID.
ZPLAT_CXX_API std::string sidToString(PSID sid);

// Token handles not yet closed in this process.
ZPLAT_CXX_API int openTokenCount();

// ImpersonateSelf / RevertToSelf calls that succeeded on the calling thread.
struct ImpersonationCounts {
  int impersonations = 0;
  int reverts = 0;
};
ZPLAT_CXX_API ImpersonationCounts threadImpersonationCounts();

}  // namespace zplat::security
