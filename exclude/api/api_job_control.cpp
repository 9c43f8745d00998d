// The job-control store as the application interface reaches it (the two
// wrappers of the shared client and a direct read of one item), and the
// file-name checks of merge and overlay names.
#include <cstring>

#include "api/api_services.h"
#include "device/job_control.h"
#include "storage/data_folders.h"

namespace {

constexpr WCHAR kStoreLibrary[] = u"TORJC64.DLL";
constexpr WORD kStoreVersions[] = {kJcVersion};

// Loads the store library of the printer's driver folder and negotiates.
// Returns 0 with `b` bound, else the failing status (nothing held).
DWORD bindStore(HANDLE printer, JobControlBinding* b) {
  WCHAR path[MAX_PATH] = {};
  SfileBuildDriverFilePath(printer, path, kStoreLibrary);
  if (!path[0]) return ERROR_MOD_NOT_FOUND;
  b->module = LoadLibraryW(path);
  if (!b->module) return ERROR_MOD_NOT_FOUND;
  b->getInterface = GetProcAddress(b->module, "JCGetInterface");
  b->disposeInterface = GetProcAddress(b->module, "JCDisposeInterface");
  DWORD status = ERROR_PROC_NOT_FOUND;
  if (b->getInterface && b->disposeInterface)
    status = JcNegotiate(reinterpret_cast<JcGetInterfaceFn>(b->getInterface), kStoreVersions, 1, &b->version,
                         &b->table);
  if (status != 0 || !b->table || !b->table->open || !b->table->close || !b->table->getItem) {
    JcUnloadLibrary(b, nullptr);
    return status ? status : ERROR_INVALID_FUNCTION;
  }
  return 0;
}

bool reserved(unsigned char c) {
  return c == '/' || c == ':' || c == ';' || c == ',' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
         c == '|';
}

}  // namespace

uint32_t ApiReadJobItems(DrvContext* ctx, uint32_t mask) { return JcReadItemsOnce(ctx, mask); }

uint32_t ApiWriteJobItem(DrvContext* ctx, uint32_t bit) { return JcWriteItemsOnce(ctx, bit); }

uint32_t ApiJcExpectedBytes(uint32_t item) {
  switch (item) {
    case 1: case 3: case 4: case 7: case 8: return 18;
    case 2: case 5: return 34;
    case 6: return 130;
    default: return 2;
  }
}

int ApiJcReadItem(HANDLE printer, uint32_t item, uint32_t flag, WCHAR* buffer) {
  // Every caller reads a text; the store's other types have no buffer here.
  if (!buffer || flag != kJcTypeText) return 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(JcGetPrinterInfo(printer, 2));
  auto* name = static_cast<WCHAR*>(SysAllocZero(261 * sizeof(WCHAR)));
  if (!info || !name) {
    SysFreeBlock(info);
    SysFreeBlock(name);
    return 0;
  }
  int result = 0;
  JobControlBinding b = {};
  if (bindStore(printer, &b) == 0) {
    PdataGetCsrPrinterNameEx(printer, name, 261, info);
    void* store = nullptr;
    if (b.table->open(name, &store) == 0 && store) {
      const DWORD expected = ApiJcExpectedBytes(item);
      // Read into a zeroed temporary of the expected size: the caller's
      // buffer changes only when the store gave the item, and the text
      // ends inside E whatever the store wrote.
      auto* temp = static_cast<WCHAR*>(SysAllocZero(expected));
      if (temp && JcGetItemText(b.table, store, item, expected, temp, nullptr, nullptr, 1) == 0) {
        std::memcpy(buffer, temp, expected);
        buffer[expected / 2 - 1] = 0;
        result = 1;
      }
      if (temp) {
        SysWipeMemory(temp, expected);
        SysFreeBlock(temp);
      }
      b.table->close(store);
    }
    JcUnloadLibrary(&b, nullptr);
  }
  SysFreeBlock(info);
  SysFreeBlock(name);
  return result;
}

int ApiCheckFileNameChars(const char* text, WORD allowBackslash) {
  if (!text) return 0;
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (IsDBCSLeadByte(c)) {
      if (p[1]) ++p;
      continue;
    }
    if (c == '\\' && !allowBackslash) return 0;
    if (reserved(c)) return 0;
  }
  return 1;
}

int ApiCheckPathChars(const char* path) {
  if (!path) return 0;
  if (path[0] && path[1] == ':') path += 2;
  return ApiCheckFileNameChars(path, 1);
}

const char* ApiBaseName(const char* text) {
  if (!text) return text;
  const char* base = text;
  // A trail byte 0x5C under a double-byte code page is no separator.
  for (const char* p = text; *p; ++p) {
    if (IsDBCSLeadByte(static_cast<unsigned char>(*p))) {
      if (p[1]) ++p;
      continue;
    }
    if (*p == '\\') base = p + 1;
  }
  return base;
}

const char* ApiFileExtension(const char* text) {
  const char* base = ApiBaseName(text);
  if (!text || base == text || !*base) return text;
  const char* dot = nullptr;
  for (const char* p = base; *p; ++p) {
    if (IsDBCSLeadByte(static_cast<unsigned char>(*p))) {
      if (p[1]) ++p;
      continue;
    }
    if (*p == '.') dot = p;
  }
  return dot ? dot + 1 : text;
}

int ApiIsRpoFileName(const char* path) {
  if (!ApiCheckPathChars(path)) return 0;
  const char* base = ApiBaseName(path);
  if (base == path || !ApiCheckFileNameChars(base, 0)) return 0;
  const char* ext = ApiFileExtension(path);
  if (ext == path) return 0;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return lower(ext[0]) == 'r' && lower(ext[1]) == 'p' && lower(ext[2]) == 'o' && ext[0] && ext[1] && ext[2] && !ext[3]
             ? 1
             : 0;
}

int ApiDuplexTypeHasMargins(uint32_t duplexType) { return duplexType >= 1 && duplexType <= 3 ? 1 : 0; }
