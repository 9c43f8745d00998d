// Where the model description comes from: the data file of the printer's
// driver, read whole through a read-only mapping, one byte at a time.
#include <cstring>

#include "model/statement_tokens.h"
#include "settings/context.h"

namespace {
// A path tests and tools give in place of the spooler's answer (a copy from
// SysAllocZero; NULL: ask the spooler).
WCHAR* g_pathOverride = nullptr;

WCHAR* CopyWide(const WCHAR* text) {
  size_t units = 0;
  while (text[units]) ++units;
  auto* copy = static_cast<WCHAR*>(SysAllocZero((units + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text, units * sizeof(WCHAR));
  return copy;
}

// The lead bytes of the ANSI code page, asked once per reader so that the
// byte loop asks no platform service.
void TakeLeadBytes(SourceReader* reader) {
  for (unsigned c = 0x80; c < 256; ++c) reader->leadByte[c] = IsDBCSLeadByte(static_cast<BYTE>(c)) ? 1 : 0;
  for (unsigned c = 0; c < 256; ++c) reader->valueSpecial[c] = reader->leadByte[c];
  for (BYTE c : {'\n', '\r', '"', '%', '(', ')', '{', '}'}) reader->valueSpecial[c] = 1;
}
}  // namespace

void MdlSetDataFilePathOverride(const WCHAR* path) {
  SysFreeBlock(g_pathOverride);
  g_pathOverride = path ? CopyWide(path) : nullptr;
}

WCHAR* MdlGetDataFilePath(HANDLE printer) {
  if (g_pathOverride) return CopyWide(g_pathOverride);
  // Two calls: the first only learns the size, and must fail for exactly
  // that reason; any other answer means there is no driver information.
  DWORD needed = 0;
  if (GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      needed < sizeof(DRIVER_INFO_2W))
    return nullptr;
  auto* info = static_cast<BYTE*>(SysAllocZero(needed));
  if (!info) return nullptr;
  WCHAR* path = nullptr;
  DWORD again = 0;
  if (GetPrinterDriverW(printer, nullptr, 2, info, needed, &again)) {
    DRIVER_INFO_2W driver;
    std::memcpy(&driver, info, sizeof(driver));
    if (driver.pDataFile) path = CopyWide(driver.pDataFile);
  }
  SysFreeBlock(info);
  return path;
}

int MdlMapFile(const WCHAR* path, const BYTE** view, const BYTE** cursor, uint32_t* size) {
  if (!path || !view || !cursor || !size) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER length{};
  // The reader counts bytes in 32 bits; a larger file is no description.
  if (!GetFileSizeEx(file, &length) || length.QuadPart <= 0 || length.QuadPart > 0xFFFFFFFFLL) {
    CloseHandle(file);
    return 0;
  }
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  CloseHandle(file);
  if (!mapping) return 0;
  void* bytes = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  CloseHandle(mapping);  // the view outlives both handles
  if (!bytes) return 0;
  *view = static_cast<const BYTE*>(bytes);
  *cursor = *view;
  *size = static_cast<uint32_t>(length.QuadPart);
  return 1;
}

SourceReader* MdlOpenSource(const WCHAR* path) {
  auto* reader = static_cast<SourceReader*>(SysAllocZero(sizeof(SourceReader)));
  if (!reader) return nullptr;
  if (!MdlMapFile(path, &reader->view, &reader->cursor, &reader->size)) {
    SysFreeBlock(reader);
    return nullptr;
  }
  reader->left = reader->size;
  reader->line = 1;
  reader->mapped = 1;
  TakeLeadBytes(reader);
  return reader;
}

SourceReader* MdlOpenSourceBuffer(const void* bytes, uint32_t size) {
  auto* reader = static_cast<SourceReader*>(SysAllocZero(sizeof(SourceReader)));
  if (!reader) return nullptr;
  reader->view = static_cast<const BYTE*>(bytes);
  reader->cursor = reader->view;
  reader->size = bytes ? size : 0;
  reader->left = reader->size;
  reader->line = 1;
  TakeLeadBytes(reader);
  return reader;
}

void MdlCloseSource(SourceReader* reader) {
  if (!reader) return;
  if (reader->mapped && reader->view) UnmapViewOfFile(reader->view);
  SysFreeBlock(reader);
}

int MdlReadByte(SourceReader* reader, BYTE* byte) {
  if (reader->left == 0) {
    *byte = 0;
    return 1;
  }
  *byte = *reader->cursor++;
  --reader->left;
  // A line ends at an LF, or at a CR not followed by an LF; counting here
  // keeps the statement reader's rules free of line bookkeeping.
  if (*byte == '\n' || (*byte == '\r' && (reader->left == 0 || *reader->cursor != '\n'))) ++reader->line;
  return 0;
}
