// Bitmaps by id from the two resource libraries, and bitmap files.
#include <cstring>

#include "features/res_bitmap_cache.h"
#include "features/res_bitmap_file.h"
#include "features/res_libraries.h"
#include "pictures/bitmap_ranges.h"
#include "pictures/pictures.h"

namespace {

HMODULE libraryOf(DrvContext* ctx, const BitmapRangeRow& row) {
  return row.neutral ? ResLoadNeutralDll(ctx) : ResLoadLanguageDll(ctx);
}

// The top byte is widened to unsigned before its shift, because a byte of 0x80 or more shifted by
// 24 as an int would reach the sign bit. Bytes 28 00 00 00 (hex) give 40.
uint32_t le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads `count` bytes at the file's position in pieces of at most 16,384.
bool DlgReadFileChunks(HANDLE file, BYTE* to, DWORD count) {
  while (count) {
    DWORD want = count < 16384 ? count : 16384, got = 0;
    // A short read counts as failure, so a file that ends early never passes for a full buffer. A
    // count of zero succeeds without reading.
    if (!ReadFile(file, to, want, &got, nullptr) || got != want) return false;
    to += got;
    count -= got;
  }
  return true;
}

}  // namespace

HBITMAP ResLoadBitmapById(DrvContext* ctx, int id) {
  for (const BitmapRangeRow* row = kBitmapRanges; row->first != 0; ++row) {
    if (id < row->first || id > row->last) continue;
    // A library that does not load sends the search on; no later row
    // covers the id, so it ends there.
    if (HMODULE library = libraryOf(ctx, *row)) return LoadBitmapW(library, MAKEINTRESOURCEW(id));
  }
  return nullptr;
}

ResBitmapEntry* ResCachedBitmapById(DrvContext* ctx, int id) {
  const BitmapRangeRow* row = BitmapRangeOf(id);
  HMODULE library = row ? libraryOf(ctx, *row) : nullptr;
  return library ? ResCachedBitmap(ctx, library, id) : nullptr;
}

// The pointer leads into the loaded library's own resource data, so the caller must not free it
// and may use it only while that library stays loaded. `size` stays 0 on every failure.
const void* ResLoadBitmapResource(DrvContext* ctx, int id, DWORD* size) {
  if (size) *size = 0;
  const BitmapRangeRow* row = BitmapRangeOf(id);
  if (!row) return nullptr;
  HMODULE library = libraryOf(ctx, *row);
  if (!library) return nullptr;
  HRSRC found = FindResourceW(library, MAKEINTRESOURCEW(id), RT_BITMAP);
  if (!found) return nullptr;
  const void* bytes = LockResource(LoadResource(library, found));
  if (bytes && size) *size = SizeofResource(library, found);
  return bytes;
}

// The caller owns the returned bitmap and deletes it with DeleteObject. On failure the result is
// null and both sizes are 0.
HBITMAP DlgLoadBmpFile(const WCHAR* path, int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  HANDLE file;
  if (!ResCheckBitmapFile(path, &file)) return nullptr;
  HBITMAP result = nullptr;
  BYTE* block = nullptr;
  // Runs once: each break leads to the shared cleanup below with `result` still null.
  do {
    // Every size is checked against the file before a byte is allocated.
    const DWORD fileSize = GetFileSize(file, nullptr);
    BYTE header[40];
    // The info header starts at 14, right after the bitmap file header.
    if (fileSize == INVALID_FILE_SIZE || SetFilePointer(file, 14, nullptr, FILE_BEGIN) != 14 ||
        !DlgReadFileChunks(file, header, sizeof header))
      break;
    const int32_t w = static_cast<int32_t>(le32(header + 4)), h = static_cast<int32_t>(le32(header + 8));
    const uint16_t planes = le16(header + 12), bits = le16(header + 14);
    const uint32_t compression = le32(header + 16), used = le32(header + 32);
    if (planes != 1 || compression != 0) break;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) break;
    // A negative height marks a top-down image. It is widened before the sign change, since the
    // lowest 32-bit value has no positive counterpart.
    const int64_t rows = h < 0 ? -static_cast<int64_t>(h) : h;
    if (w <= 0 || w > kBmpFileMaxSide || rows == 0 || rows > kBmpFileMaxSide) break;
    uint64_t colours = 0;
    if (bits <= 8) {
      // A count of 0 means the full table for the depth: 256 colours at 8 bits.
      colours = used ? used : (uint64_t{1} << bits);
      if (colours > (uint64_t{1} << bits)) break;
    } else if (used > 256) {
      break;
    } else {
      colours = used;  // an optional table before the pixels
    }
    const uint64_t infoSize = 40 + 4 * colours;
    // Rows are padded to whole 32-bit units: 10 pixels at 24 bits are 240 bits, so (240 + 31) / 32
    // * 4 = 32 bytes.
    const uint64_t stride = (static_cast<uint64_t>(w) * bits + 31) / 32 * 4;
    const uint64_t image = stride * static_cast<uint64_t>(rows);
    // An info header of any size but 40 gives 0, which the next line refuses.
    const uint64_t bitsAt = le32(header) == 40 ? 14 + infoSize : 0;
    // Passing this also keeps the sizes below 4 GB, so the DWORD casts below lose nothing.
    if (bitsAt == 0 || bitsAt + image > fileSize) break;

    block = static_cast<BYTE*>(SysAllocZero(static_cast<size_t>(infoSize + image)));
    if (!block) break;
    // Back to 14, as the header read moved the position to 54; the pixels then follow the table
    // without another seek.
    if (SetFilePointer(file, 14, nullptr, FILE_BEGIN) != 14 ||
        !DlgReadFileChunks(file, block, static_cast<DWORD>(infoSize)) ||
        !DlgReadFileChunks(file, block + infoSize, static_cast<DWORD>(image)))
      break;
    // The image size the header names is the one worked out here.
    const uint32_t imageSize = static_cast<uint32_t>(image);
    std::memcpy(block + 20, &imageSize, 4);
    const uint32_t clrUsed = static_cast<uint32_t>(colours);
    std::memcpy(block + 32, &clrUsed, 4);
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    if (!display) break;
    result = CreateDIBitmap(display, reinterpret_cast<BITMAPINFOHEADER*>(block), CBM_INIT, block + infoSize,
                            reinterpret_cast<BITMAPINFO*>(block), DIB_RGB_COLORS);
    DeleteDC(display);
    if (result) {
      if (width) *width = w;
      // The height handed out is the positive row count, also for a top-down image.
      if (height) *height = static_cast<int>(rows);
    }
  } while (false);
  SysFreeBlock(block);
  CloseHandle(file);
  return result;
}
