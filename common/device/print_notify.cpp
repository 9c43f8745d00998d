// The print-notification probe.
#include "device/print_notify.h"

#include <cstring>

#include "settings/item.h"
#include "storage/data_folders.h"

namespace {

using CapabilityFn = DWORD(WINAPI*)(const char* printer, DWORD* flags);
using ValueFn = DWORD(WINAPI*)(DWORD* flags);

constexpr WCHAR kLibrary[] = u"\\QWPNInf.dll";
constexpr size_t kBufferBytes = 520;
constexpr size_t kNameBytes = 260;

void unsupported(DrvContext* ctx) {
  BidiSetItemValue(562, 0, ctx);
  BidiSetItemValue(563, 0, ctx);
}

// The system folder + library name into `path` (260 units); false when it
// does not fit: a cut path would load another file.
bool libraryPath(WCHAR* path) {
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  const size_t name = sizeof(kLibrary) / sizeof(WCHAR);  // with the terminator
  if (n == 0 || n >= MAX_PATH || n + name > MAX_PATH) return false;
  std::memcpy(path + n, kLibrary, name * sizeof(WCHAR));
  return true;
}

// The printer name in the code page, whole within 260 bytes; false when it
// does not fit (the library would be asked about another printer).
bool ansiName(DrvContext* ctx, char* out) {
  const WCHAR* name = PdataGetPrinterName(ctx);
  if (!name) return false;
  size_t units = 0;
  while (name[units]) ++units;
  ULONG written = 0;
  // One byte more than may be used tells a name that does not fit.
  RtlUnicodeToMultiByteN(out, ULONG(kNameBytes), &written, name, ULONG(units * 2));
  if (written >= kNameBytes) return false;
  out[written] = 0;
  return true;
}

}  // namespace

uint64_t BidiSetItemValue(WORD id, uint64_t value, DrvContext* ctx) { return ItemSetRaw(ctx, id, value); }

void NotifQueryPrinter(DrvContext* ctx, DWORD options) {
  if (!ctx) return;
  auto* buffer = static_cast<BYTE*>(SysAllocZero(kBufferBytes));
  if (!buffer) {
    unsupported(ctx);
    return;
  }
  WCHAR path[MAX_PATH] = {};
  HMODULE library = libraryPath(path) ? LoadLibraryW(path) : nullptr;
  if (!library) {
    unsupported(ctx);
    SysFreeBlock(buffer);
    return;
  }
  auto capability = reinterpret_cast<CapabilityFn>(GetProcAddress(library, "QWGetPrintNotificationCapability"));
  auto value = reinterpret_cast<ValueFn>(GetProcAddress(library, "QWGetPrintNotificationValue"));
  if (!capability || !value) {
    unsupported(ctx);
  } else {
    char* name = reinterpret_cast<char*>(buffer);
    DWORD flags = 0;
    if (!ansiName(ctx, name) || capability(name, &flags) != 0) {
      unsupported(ctx);
    } else {
      BidiSetItemValue(562, flags & 1, ctx);
      BidiSetItemValue(563, (flags >> 1) & 1, ctx);
    }
    if (!(options & 1)) {
      DWORD chosen = 0;
      if (value(&chosen) == 0) {
        BidiSetItemValue(530, chosen & 1, ctx);
        BidiSetItemValue(531, (chosen >> 1) & 1, ctx);
      }
    }
  }
  FreeLibrary(library);
  SysFreeBlock(buffer);
}
