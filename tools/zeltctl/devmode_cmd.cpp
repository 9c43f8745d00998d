// zeltctl devmode default PRINTER -o FILE   the queue's default DEVMODE
// zeltctl devmode show FILE                 public fields, private header, items
// zeltctl devmode merge PRINTER FILE -o OUT an application's DEVMODE merged
//
// A DEVMODE file holds one record: dmSize public bytes followed by
// dmDriverExtra private bytes. Output files are always this driver's
// 1,236-byte form.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "settings/context.h"
#include "settings/devmode_convert.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/item_copy.h"
#include "settings/sys_env.h"
#include "storage/sheet_commit.h"
#include "zeltctl.h"

namespace {

// The merge an application's record gets from document properties without
// sheets, with its DM_IN_BUFFER.
constexpr DWORD kMergeFlags = kMergeInBuffer | kMergeDocument | kMergeNoSheet;

WORD get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD get32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

// A record is taken only when its own sizes fit the bytes the file holds.
bool checkRecord(const std::vector<BYTE>& b, const std::string& path, std::string* why) {
  if (b.size() < kDmMinRecordBytes) {
    *why = path + " holds " + std::to_string(b.size()) + " bytes; a DEVMODE needs at least 72";
    return false;
  }
  size_t declared = size_t(get16(b.data() + 68)) + get16(b.data() + 70);
  if (get16(b.data() + 68) < kDmMinRecordBytes) {
    *why = path + ": dmSize " + std::to_string(get16(b.data() + 68)) + " is below 72";
    return false;
  }
  if (declared > b.size()) {
    *why = path + ": dmSize + dmDriverExtra is " + std::to_string(declared) + " bytes but the file holds " +
           std::to_string(b.size());
    return false;
  }
  return true;
}

// PRINTER [FILE] -o OUT from the arguments after the subcommand.
int parseArgs(const std::vector<std::string>& args, size_t positional, std::vector<std::string>& names,
              std::string& out) {
  if (int r = parseWithOutput(args, positional, names, out)) return r;
  if (names.size() < positional) return fail(2, "devmode " + args[1] + " needs " + (positional == 1 ? "a printer name" : "a printer name and a file"));
  if (out.empty()) return fail(2, "devmode " + args[1] + " needs -o FILE");
  return 0;
}

int defaultCommand(const std::vector<std::string>& args) {
  std::vector<std::string> names;
  std::string out;
  if (int r = parseArgs(args, 1, names, out)) return r;
  Session s;
  if (int r = openContext(names[0], s)) return r;
  std::string why;
  if (!writeFileWhole(out, s.ctx->devmode->bytes, kDmDevmodeSize, &why)) return fail(1, why);
  std::printf("wrote the default DEVMODE of %s to %s (%zu bytes)\n", names[0].c_str(), out.c_str(), kDmDevmodeSize);
  // Only an installation stores a queue's DEVMODE, with the display
  // defaults (unit, locale, paper) it takes from the locale.
  if (!PdataHasPrinterDevmode(s.printer))
    std::printf("note: %s stores no DEVMODE (printer add installs nothing): these are the model's defaults, "
                "without the installation's display defaults; zeltctl printer install stores them\n",
                names[0].c_str());
  return 0;
}

int mergeCommand(const std::vector<std::string>& args) {
  std::vector<std::string> names;
  std::string out;
  if (int r = parseArgs(args, 2, names, out)) return r;
  std::vector<BYTE> in;
  std::string why;
  if (!readDevmodeFile(names[1], in, &why)) return fail(1, why);
  Session s;
  if (int r = openContext(names[0], s)) return r;
  if (!DmMergeIncomingN(s.ctx, reinterpret_cast<const DEVMODEW*>(in.data()), in.size(), kMergeFlags))
    return fail(1, "the merge ran out of memory");
  if (!writeFileWhole(out, s.ctx->devmode->bytes, kDmDevmodeSize, &why)) return fail(1, why);
  std::printf("merged %s into the settings of %s; wrote %s (%zu bytes)\n", names[1].c_str(), names[0].c_str(),
              out.c_str(), kDmDevmodeSize);
  return 0;
}

std::string ansiField(const BYTE* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

std::string wideField(const BYTE* p, size_t units) {
  std::u16string s;
  for (size_t i = 0; i < units; ++i) {
    char16_t c = static_cast<char16_t>(get16(p + 2 * i));
    if (!c) break;
    s.push_back(c);
  }
  return narrow(s);
}

// The names `devmode show` was asked for; every field and setting when empty.
// A heading printed before its first line, so that a filter that leaves a
// part empty prints no heading for it.
struct Heading {
  std::string text;
  bool printed = false;
  void operator()() {
    if (!printed) std::printf("%s\n", text.c_str());
    printed = true;
  }
};

struct Filter {
  std::vector<std::string> names;  // item names (a ZLD_ symbol given is kept as its item's name)
  bool wants(const std::string& name) const {
    if (names.empty()) return true;
    for (const std::string& n : names)
      if (n == name) return true;
    return false;
  }
};

// A public field's unit, for the fields that measure something.
const char* unitOf(const std::string& field) {
  if (field == "dmPaperLength" || field == "dmPaperWidth") return " (0.1 mm)";
  if (field == "dmScale") return " %";
  if (field == "dmYResolution" || field == "dmPrintQuality") return " dpi";
  return "";
}

struct PublicField {
  const char* name;
  size_t at;
  int kind;  // 2 i16, 4 u32, 16 u16, 32 text
};
const PublicField kPublicFields[] = {
    {"dmDeviceName", 0, 32},      {"dmSpecVersion", 64, 16},  {"dmDriverVersion", 66, 16},
    {"dmSize", 68, 16},           {"dmDriverExtra", 70, 16},  {"dmFields", 72, 4},
    {"dmOrientation", 76, 2},     {"dmPaperSize", 78, 2},     {"dmPaperLength", 80, 2},
    {"dmPaperWidth", 82, 2},      {"dmScale", 84, 2},         {"dmCopies", 86, 2},
    {"dmDefaultSource", 88, 2},   {"dmPrintQuality", 90, 2},  {"dmColor", 92, 2},
    {"dmDuplex", 94, 2},          {"dmYResolution", 96, 2},   {"dmTTOption", 98, 2},
    {"dmCollate", 100, 2},        {"dmFormName", 102, 32},    {"dmLogPixels", 166, 16},
    {"dmICMMethod", 188, 4},      {"dmICMIntent", 192, 4},    {"dmMediaType", 196, 4},
    {"dmDitherType", 200, 4},     {"dmPanningWidth", 212, 4}, {"dmPanningHeight", 216, 4},
};

void showPublic(const BYTE* b, size_t size, const Filter& filter) {
  Heading heading{"public part (" + std::to_string(size) + " bytes):"};
  for (const PublicField& f : kPublicFields) {
    if (!filter.wants(f.name)) continue;
    size_t width = f.kind == 32 ? 64 : f.kind == 4 ? 4 : 2;
    if (f.at + width > size) continue;
    heading();
    const BYTE* p = b + f.at;
    const ItemDef* item = findItemDef(f.name);
    const WORD id = item ? static_cast<WORD>(item->id) : 0;
    switch (f.kind) {
      case 2: {
        const int16_t v = static_cast<int16_t>(get16(p));
        // Negative print qualities are the draft to high levels, not dpi.
        std::printf("  %-18s %s%s\n", f.name, namedValue(id, v, std::to_string(v)).c_str(), v > 0 ? unitOf(f.name) : "");
        break;
      }
      case 16: std::printf("  %-18s 0x%04X (%u)\n", f.name, get16(p), get16(p)); break;
      case 4: std::printf("  %-18s 0x%08X\n", f.name, get32(p)); break;
      default: std::printf("  %-18s \"%s\"\n", f.name, wideField(p, 32).c_str()); break;
    }
  }
}

void showHeader(const BYTE* p) {
  std::printf("private header:\n");
  std::printf("  signature          \"%s\"\n", ansiField(p, 4).c_str());
  std::printf("  rdmJobBinder       0x%08X\n", get32(p + 4));
  std::printf("  rdmIniFileName     \"%s\"\n", ansiField(p + 8, 16).c_str());
  std::printf("  version text 1     \"%s\"\n", ansiField(p + 24, 16).c_str());
  std::printf("  version text 2     \"%s\"\n", ansiField(p + 40, 16).c_str());
  std::printf("  rdmRcomMark        \"%s\"\n", ansiField(p + 56, 8).c_str());
  std::printf("  rdmRcomVersion     %u\n", p[64]);
  std::printf("  private tag        \"%s\" (0x%08X)\n", ansiField(p + 129, 4).c_str(), get32(p + 129));
  std::printf("  private size       %u\n", get32(p + 133));
  std::printf("  private version    %u\n", get32(p + 137));
  std::printf("  section bases      %u %u %u\n", get16(p + 141), get16(p + 143), get16(p + 145));
}

// The private items of a current-layout record, by name, read through the
// item store on a buffer that holds the record.
void showItems(const BYTE* record, const Filter& filter) {
  WORD count = 0;
  const ItemDef* defs = ItemStaticTable(&count);
  std::vector<ContextItem> items(count);
  std::vector<ItemValueInfo> infos(count);
  for (WORD i = 0; i < count; ++i) ItemCopyFromDef(&items[i], &defs[i], &infos[i]);
  TableRef ref{count, items.data()};
  std::vector<BYTE> block(sizeof(DevmodeBuffer), 0);
  auto* dm = reinterpret_cast<DevmodeBuffer*>(block.data());
  std::memcpy(dm->bytes, record, kDmDevmodeSize);
  DmRewriteSectionBases(reinterpret_cast<DEVMODEW*>(dm->bytes));
  DrvContext ctx{};
  ctx.items = &ref;
  ctx.devmode = dm;
  Heading heading{"items:"};
  for (WORD id = 35; id <= 742; ++id) {
    ContextItem* item = ItemFind(&ctx, id);
    if (!item || ItemSection(item) != 1) continue;
    const std::string label = itemName(&ctx, item);
    if (!filter.wants(label)) continue;
    unsigned type = ItemType(item);
    const BYTE* p = ItemFieldPtr(&ctx, item);
    if (!p) continue;
    heading();
    if (isSecretItem(id)) {
      // Passwords and user codes stay in the file; the terminal sees whether one is there.
      const bool empty = ItemIsTextType(type) ? p[0] == 0 && (ItemIsAnsiTextType(type) || p[1] == 0)
                                              : ItemReadValue(&ctx, item) == 0;
      std::printf("  %4u %-40s %s\n", id, label.c_str(), secretShown(empty).c_str());
    } else if (ItemIsAnsiTextType(type)) {
      std::printf("  %4u %-40s \"%s\"\n", id, label.c_str(), ansiField(p, ItemSize(item)).c_str());
    } else if (type == 8 || type == 11) {
      std::printf("  %4u %-40s \"%s\"\n", id, label.c_str(), wideField(p, ItemSize(item) / 2).c_str());
    } else {
      uint64_t v = ItemReadValue(&ctx, item);
      const std::string plain = type == 1 || type == 2 ? std::to_string(static_cast<int32_t>(v))
                                                       : std::to_string(static_cast<unsigned long long>(v));
      std::printf("  %4u %-40s %s\n", id, label.c_str(), namedValue(id, static_cast<int32_t>(v), plain).c_str());
    }
  }
}

int showCommand(const std::vector<std::string>& args) {
  if (args.size() < 3) return fail(2, "devmode show needs a file");
  for (size_t i = 3; i < args.size(); ++i)
    if (args[i].rfind("-", 0) == 0) return fail(2, "unexpected argument '" + args[i] + "'");
  // Each name is a public field or a setting, by item name or ZLD_ symbol.
  Filter filter;
  for (size_t i = 3; i < args.size(); ++i) {
    const ItemDef* item = findItemDef(args[i]);
    bool field = false;
    for (const PublicField& f : kPublicFields) field = field || args[i] == f.name;
    if (!item && !field) return fail(1, noSettingNamed(args[i]));
    filter.names.push_back(item && item->name ? narrow(item->name) : args[i]);
  }
  std::vector<BYTE> in;
  std::string why;
  if (!readDevmodeFile(args[2], in, &why)) return fail(1, why);
  const BYTE* b = in.data();
  WORD size = get16(b + 68), extra = get16(b + 70);
  showPublic(b, size, filter);
  if (extra < 148) {
    std::printf("private part: %u bytes, no header of this driver\n", extra);
    return 0;
  }
  if (filter.names.empty()) showHeader(b + size);
  if (size != kDmPublicSize || extra != kDmPrivateSize || !DmCheckPrivateModel(reinterpret_cast<const DEVMODEW*>(b))) {
    std::printf("private part: not this driver's current layout; items not shown\n");
    return 0;
  }
  showItems(b, filter);
  return 0;
}

}  // namespace

int devmodeCommand(const std::vector<std::string>& args) {
  if (args.size() >= 2) {
    if (args[1] == "default") return defaultCommand(args);
    if (args[1] == "show") return showCommand(args);
    if (args[1] == "merge") return mergeCommand(args);
  }
  return fail(2, "devmode needs default, show or merge");
}

int readPrinterAndDevmode(const std::vector<std::string>& args, std::string& name, std::u16string& wname,
                          std::vector<BYTE>& record) {
  std::string file;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--devmode") {
      if (i + 1 >= args.size()) return fail(2, "--devmode needs a file");
      file = args[++i];
    } else if (name.empty() && args[i].rfind("--", 0) != 0) {
      name = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (name.empty()) return fail(2, args[0] + " needs a printer name");
  if (!widen(name, wname)) return fail(2, "the printer name is not valid UTF-8");
  // Said before any work, in the words every command uses for it.
  if (!printerExists(wname)) return fail(1, "no printer named " + name);
  std::string why;
  if (!file.empty() && !readDevmodeFile(file, record, &why)) return fail(1, why);
  return 0;
}

bool readDevmodeFile(const std::string& path, std::vector<BYTE>& record, std::string* why) {
  return readFile(path, record, 1u << 20, why) && checkRecord(record, path, why);
}

bool mergeDevmodeFile(DrvContext* ctx, const std::string& path, std::string* why) {
  std::vector<BYTE> in;
  if (!readDevmodeFile(path, in, why)) return false;
  if (!DmMergeIncomingN(ctx, reinterpret_cast<const DEVMODEW*>(in.data()), in.size(), kMergeFlags)) {
    *why = "the merge of " + path + " ran out of memory";
    return false;
  }
  return true;
}
