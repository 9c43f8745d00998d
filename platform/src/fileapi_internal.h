// Internal: pieces shared by the file, search and mapping calls.
#pragma once

#include <sys/stat.h>

#include <string>

#include "handles.h"
#include "zplat/fileapi.h"

namespace zplat::files {

// Temporary files of the layer start with this; searches hide them.
inline constexpr const char* kTempPrefix = ".zplat-tmp-";

// An open file or folder.
class FileObject : public handles::Object {
 public:
  ~FileObject() override;
  int fd = -1;
  std::string host;  // host path when opened (for FILE_FLAG_DELETE_ON_CLOSE)
  bool isDir = false;
  bool canRead = false;
  bool canWrite = false;
  bool canWriteAttrs = false;
  bool deleteOnClose = false;
};

FILETIME toFiletime(const struct timespec& ts);
struct timespec fromFiletime(const FILETIME& ft);
BOOL fail(DWORD err);
// `birth`, when given, is the creation time already known; else it is asked.
void fillInfo(const std::string& host, const struct stat& st, DWORD storedBits, WIN32_FILE_ATTRIBUTE_DATA& d,
              const struct timespec* birth = nullptr);

}  // namespace zplat::files
