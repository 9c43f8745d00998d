// zeltctl lock show PRINTER [--files]: the administrator's locks as the
// queue's printer data holds them (the lock bits, each lock's stored values,
// the locked resolution and whether a lock-default block is stored); with
// --files, each listed preset and quality file's value and "Lock" key of
// every locked setting. Nothing is written.
#include <cstdio>
#include <string>
#include <vector>

#include "features/fm_lock.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "zeltctl.h"

namespace {

// Pairs a printed label with the number of a lock. The number is also what LockDescribeValue gives
// for each stored value, which is how values find their row.
struct LockRow {
  const char* label;
  WORD bit;
};
// The lock bits in their order (rdmLock000InfoBit, then rdmLock001InfoBit).
const LockRow kBits[] = {{"default", 10418},    {"tray", 10419},       {"media", 10420},
                         {"n-up", 10421},       {"n-up all", 10422},   {"duplex", 10423},
                         {"print type", 10424}, {"resolution", 10425}, {"colour", 10426},
                         {"header/footer", 10427}};

// The two bytes form one run of 16 bits starting at lock 10418, lowest bit first. Lock 10425 is at
// 7, the top bit of the first byte; 10426 is at 8, bit 0 of the second. Numbers outside 10418 to
// 10433 would index past the array.
bool bitOn(const BYTE bytes[2], WORD bit) {
  const WORD at = bit - 10418;
  return (bytes[at / 8] >> (at % 8)) & 1;
}

// A value of printer data as text: a 4-byte number, or a UTF-16 text; ""
// when missing.
bool readValue(HANDLE printer, const WCHAR* name, bool text, std::string& out) {
  if (text) {
    // One unit more than the 260 bytes (130 units) the read may fill, so a text that uses all of
    // them still ends in a zero.
    WCHAR wide[131] = {};
    if (!PdataReadZeroed(printer, wide, 260, name, nullptr)) return false;
    wide[130] = 0;
    out = "\"" + narrow(wide) + "\"";
    return true;
  }
  BYTE bytes[4] = {};
  if (!PdataReadZeroed(printer, bytes, 4, name, nullptr)) return false;
  // The number is built from its bytes, lowest first, and shown as signed: FF FF FF FF prints as
  // -1.
  out = std::to_string(static_cast<int32_t>(DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 |
                                            DWORD(bytes[3]) << 24));
  return true;
}

// The one-character default \x01 tells a missing key, shown as "(none)", from a key that is
// present but empty, shown as nothing.
std::string keyText(const WCHAR* section, const std::u16string& key, const WCHAR* file) {
  WCHAR value[261] = {};
  ProfGetString(section, key.c_str(), u"\x01", value, 261, file);
  if (value[0] == 1 && value[1] == 0) return "(none)";
  return narrow(value);
}

// One file's value and Lock key of each setting in `ids`.
void showFile(DrvContext* ctx, const char* kind, int n, const WCHAR* path, const std::vector<WORD>& ids) {
  std::printf("%s %d %s", kind, n, narrow(path).c_str());
  if (!SfileExists(path)) {
    std::printf(" (missing)\n");
    return;
  }
  const WCHAR* section = UlistGetPrinterSection(ctx);
  // A file whose header does not pass is only marked; its keys are still listed.
  if (!FmLockHeaderPasses(ctx, path, section)) std::printf(" (not this printer's)");
  std::printf("\n");
  // A setting without a name in this context has no key to look for and is passed over.
  for (WORD id : ids) {
    const WCHAR* name = ItemGetName(ctx, id);
    if (!name || !name[0]) continue;
    const std::u16string key = name;
    // Each setting has two keys in the file: its name for the value, and the name with "Lock"
    // added.
    std::printf("  %s=%s %sLock=%s\n", narrow(key).c_str(), keyText(section, key, path).c_str(), narrow(key).c_str(),
                keyText(section, key + u"Lock", path).c_str());
  }
}

}  // namespace

int lockCommand(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1] != "show") return fail(2, "lock needs show (zeltctl help lock show)");
  std::string printer;
  bool files = false;
  // The printer and --files may come in either order. A second name, or another argument starting
  // with a dash, is refused.
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--files") {
      files = true;
    } else if (printer.empty() && args[i].rfind("-", 0) != 0) {
      printer = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (printer.empty()) return fail(2, "usage: zeltctl lock show PRINTER [--files]");
  Session s;
  if (int r = openContext(printer, s)) return r;

  BYTE bits[2] = {};
  // Each byte is asked for by the first lock it holds, 10418 and 10426. The results are kept so
  // that a byte not stored prints as "(none)" and a stored zero as 0x00.
  const bool have0 = LockReadInfoBits(s.printer, &bits[0], 10418) != 0;
  const bool have1 = LockReadInfoBits(s.printer, &bits[1], 10426) != 0;
  char hex[2][8] = {"(none)", "(none)"};
  if (have0) std::snprintf(hex[0], sizeof hex[0], "0x%02X", bits[0]);
  if (have1) std::snprintf(hex[1], sizeof hex[1], "0x%02X", bits[1]);
  std::printf("lock bits: rdmLock000InfoBit=%s rdmLock001InfoBit=%s\n", hex[0], hex[1]);
  for (const LockRow& row : kBits) {
    std::printf("%-14s %s", row.label, bitOn(bits, row.bit) ? "on " : "off");
    const WCHAR* name = nullptr;
    WORD bit = 0;
    int text = 0;
    // The whole description list is walked for each row, since one lock can have several values or
    // none.
    for (size_t i = 0; LockDescribeValue(i, &name, &bit, &text); ++i) {
      if (bit != row.bit) continue;
      std::string value;
      std::printf(" %s=%s", narrow(name).c_str(), readValue(s.printer, name, text != 0, value) ? value.c_str() : "(none)");
    }
    // The resolution row has one more value, taken from the context's item 10434 and not from a
    // direct printer-data read.
    if (row.bit == 10425) std::printf(" rdmLockDstResolutionBoth=%llu", static_cast<unsigned long long>(ItemGetRaw(s.ctx, 10434, nullptr)));
    std::printf("\n");
  }
  DWORD got = 0;
  // The buffer is one byte larger than a settings block, and only a length of exactly one block
  // counts as stored, so longer data is not mistaken for one.
  std::vector<BYTE> block(sizeof(DevmodeBuffer) + 1);
  const bool stored = PdataReadZeroed(s.printer, block.data(), DWORD(block.size()), u"LockDefaultData", &got) &&
                      got == sizeof(DevmodeBuffer);
  std::printf("lock defaults  %s\n", stored ? "stored" : got ? "(not a settings block)" : "(none)");
  if (!files) return 0;

  // The settings of every lock that is on, in the propagation's order.
  std::vector<WORD> presetIds;
  size_t count = 0;
  const FmLockSetting* settings = FmLockSettings(&count);
  for (size_t i = 0; i < count; ++i)
    if (bitOn(bits, settings[i].lockBit)) presetIds.push_back(settings[i].id);
  // Quality files are checked for the resolution settings alone. With that lock off the list stays
  // empty, and each file gets just its heading line.
  std::vector<WORD> qualityIds;
  const WORD* resolution = FmLockResolutionSettings(&count);
  if (bitOn(bits, 10425)) qualityIds.assign(resolution, resolution + count);

  WCHAR key[40], path[kUlistPathUnits];
  const int presets = UlistGetPresetCount(s.ctx);
  // An entry whose path cannot be read is skipped without a line. The number shown is the index in
  // the list, from 0, so a gap means a skipped entry.
  for (int i = 0; i < presets; ++i)
    if (UlistReadEntryPath(s.ctx, UlistFormatPresetKey(key, i, 0), path)) showFile(s.ctx, "preset", i, path, presetIds);
  const int qualities = UlistGetQualityCount(s.ctx);
  for (int i = 0; i < qualities; ++i)
    if (UlistReadEntryPath(s.ctx, UlistFormatQualityKey(key, i, 0), path)) showFile(s.ctx, "quality", i, path, qualityIds);
  return 0;
}
