// File mappings over mmap. A view is independent of the handles it came
// from: the kernel keeps the mapped file alive until munmap.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "fileapi_internal.h"
#include "handles.h"
#include "hostfs.h"
#include "sysio.h"
#include "zplat/winbase.h"

using namespace zplat;
using namespace zplat::files;

namespace {
constexpr uint64_t kGranularity = 65536;

class MappingObject : public handles::Object {
 public:
  ~MappingObject() override {
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
  uint64_t size = 0;
  bool writable = false;
};

std::mutex g_viewsMu;
std::map<const void*, size_t>& views() {
  static auto* v = new std::map<const void*, size_t>();
  return *v;
}

HANDLE failNull(DWORD err) {
  SetLastError(err);
  return nullptr;
}
}  // namespace

HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  (void)lpFileMappingAttributes;
  (void)lpName;
  auto f = handles::getAs<FileObject>(hFile);
  if (!f || f->isDir) return failNull(ERROR_INVALID_HANDLE);
  DWORD prot = flProtect & 0xFF;
  if (prot != PAGE_READONLY && prot != PAGE_READWRITE) return failNull(ERROR_INVALID_PARAMETER);
  bool writable = prot == PAGE_READWRITE;
  if (!f->canRead || (writable && !f->canWrite)) return failNull(ERROR_ACCESS_DENIED);
  struct stat st;
  if (zplat::sys::fstat(f->fd, &st) != 0) return failNull(hostfs::errnoToWin32(errno));
  uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  if (size == 0) {
    if (fileSize == 0) return failNull(ERROR_FILE_INVALID);  // doc
    size = fileSize;
  }
  if (size > fileSize) {
    if (!writable) return failNull(ERROR_NOT_ENOUGH_MEMORY);
    if (::ftruncate(f->fd, static_cast<off_t>(size)) != 0) return failNull(hostfs::errnoToWin32(errno));
  }
  auto m = std::make_shared<MappingObject>();
  m->fd = ::fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
  if (m->fd < 0) return failNull(hostfs::errnoToWin32(errno));
  m->size = size;
  m->writable = writable;
  HANDLE h = handles::add(m);
  if (!h) return failNull(ERROR_TOO_MANY_OPEN_FILES);
  return h;
}

LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                            DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  auto m = handles::getAs<MappingObject>(hFileMappingObject);
  if (!m) return failNull(ERROR_INVALID_HANDLE);
  uint64_t off = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  if (off % kGranularity != 0) return failNull(ERROR_MAPPED_ALIGNMENT);
  if (off >= m->size) return failNull(ERROR_ACCESS_DENIED);
  uint64_t len = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : m->size - off;
  if (len > m->size - off) return failNull(ERROR_ACCESS_DENIED);
  const bool copy = (dwDesiredAccess & FILE_MAP_COPY) && !(dwDesiredAccess & FILE_MAP_WRITE);
  const bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
  if (write && !m->writable) return failNull(ERROR_ACCESS_DENIED);
  int prot = PROT_READ | ((write || copy) ? PROT_WRITE : 0);
  void* p = ::mmap(nullptr, static_cast<size_t>(len), prot, copy ? MAP_PRIVATE : MAP_SHARED, m->fd,
                   static_cast<off_t>(off));
  if (p == MAP_FAILED) return failNull(ERROR_NOT_ENOUGH_MEMORY);
  std::lock_guard<std::mutex> lk(g_viewsMu);
  views()[p] = static_cast<size_t>(len);
  return p;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
  size_t len;
  {
    std::lock_guard<std::mutex> lk(g_viewsMu);
    auto it = views().find(lpBaseAddress);
    if (it == views().end()) return fail(ERROR_INVALID_ADDRESS);
    len = it->second;
    views().erase(it);
  }
  ::munmap(const_cast<void*>(lpBaseAddress), len);
  return TRUE;
}
