// zeltctl items [NAME|ID] and zeltctl symbols NAME: the static setting-item
// table and the name tables, as the driver's libraries carry them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/item.h"
#include "settings/name_tables.h"
#include "zeltctl.h"

namespace {

// Reads two fields of the descriptor: bits 24 to 29 hold the type code, the low 16 bits the size.
// The size is shown just for the text and bit types; the integer names already tell their width.
// For example 0x14000004 has type 20 and size 4, which prints as "bit4/4".
std::string typeName(const ItemDef& d) {
  unsigned type = static_cast<unsigned>((d.descriptor >> 24) & 0x3F);
  unsigned size = static_cast<unsigned>(d.descriptor & 0xFFFF);
  switch (type) {
    case 1: return "i8";
    case 2: return "i16";
    case 3: return "u32s";
    case 4: return "u8";
    case 5: return "u16";
    case 6: return "u32";
    case 7: return "ansi" + std::to_string(size);
    case 8: return "utf16:" + std::to_string(size);
    default: break;
  }
  // Codes 16 to 47 carry a bit number, 0 to 31, in the code itself. What matches no case and no
  // bit range (0, 9 to 15, 48 to 63) is shown by its raw code.
  if (type >= 16 && type <= 47) return "bit" + std::to_string(type - 16) + "/" + std::to_string(size);
  return "code" + std::to_string(type);
}

// An item without a name still fills its column, so the tab-separated rows keep five fields.
std::string nameOf(const ItemDef& d) { return d.name ? narrow(d.name) : std::string("-"); }

void printRow(const ItemDef& d) {
  // The "section" column is what lies above the type code in the descriptor, from bit 30 up.
  std::printf("%u\t%s\t%s\t%u\t%u\n", static_cast<unsigned>(d.id), nameOf(d).c_str(), typeName(d).c_str(),
              static_cast<unsigned>(d.descriptor >> 30), static_cast<unsigned>(d.offset));
}

// The item named `arg` (item name or ZLD_ symbol), or with the decimal id
// `arg`; NULL when none.
const ItemDef* findItem(const std::string& arg) {
  WORD count = 0;
  const ItemDef* rows = ItemStaticTable(&count);
  // Five digits are enough for a 16-bit id and too few to overflow strtoul. A longer run of digits
  // is looked up as a name; a short one is tried as an id and has no second try as a name.
  bool numeric = !arg.empty() && arg.size() <= 5 && arg.find_first_not_of("0123456789") == std::string::npos;
  if (!numeric) return findItemDef(arg);
  unsigned long id = std::strtoul(arg.c_str(), nullptr, 10);
  for (WORD i = 0; i < count; ++i)
    if (rows[i].id == id) return &rows[i];
  return nullptr;
}

const char* storeName(uint64_t kind) { return kind == 1 ? "printer data" : kind == 2 ? "per-printer ini" : "none"; }

}  // namespace

int itemsCommand(const std::vector<std::string>& args) {
  // items [NAME|ID]
  if (args.size() > 2) return fail(2, "unexpected argument '" + args[2] + "'");
  if (args.size() == 1) {
    WORD count = 0;
    const ItemDef* rows = ItemStaticTable(&count);
    std::printf("id\tname\ttype\tsection\toffset\n");
    for (WORD i = 0; i < count; ++i) printRow(rows[i]);
    return 0;
  }
  const ItemDef* d = findItem(args[1]);
  if (!d) return fail(1, "no item named or numbered '" + args[1] + "'");
  std::printf("id\tname\ttype\tsection\toffset\n");
  printRow(*d);
  // Symbol 0 means no link, so it is not looked up; the line then reads "symbol 0" with no name
  // after it.
  const SymbolDef* sym = d->symbol ? TblFindSymbolById(static_cast<DWORD>(d->symbol)) : nullptr;
  std::printf("symbol %u%s%s\n", static_cast<unsigned>(d->symbol), sym ? " " : "", sym ? sym->name : "");
  std::printf("store %s%s%s%s%s\n", storeName(d->storageKind), d->iniSection ? " [" : "",
              d->iniSection ? narrow(d->iniSection).c_str() : "", d->iniSection ? "]" : "",
              d->key ? (" " + narrow(d->key)).c_str() : "");
  unsigned entries = 0;
  // The list ends at the first entry whose valueId is 0; an item with no list counts as 0 entries.
  for (const ItemValueEntry* e = d->valueList; e && e->valueId; ++e) ++entries;
  std::printf("default state 0x%X, special kind %u, value list %u entries\n", static_cast<unsigned>(d->defaultState),
              static_cast<unsigned>(d->specialKind), entries);
  return 0;
}

// Tries the tables in a fixed order and stops at the first match: symbol name, the symbol of an
// item of that name, value name, then an item without a usable symbol. A name found in two tables
// is therefore reported from the earlier one.
int symbolsCommand(const std::vector<std::string>& args) {
  // symbols NAME
  if (args.size() != 2) return fail(2, args.size() < 2 ? "symbols needs a name" : "unexpected argument '" + args[2] + "'");
  const std::string& name = args[1];
  if (name.size() > kMaxTableNameLength) return fail(1, "a name has at most " + std::to_string(kMaxTableNameLength) + " characters");
  // An item name means what its symbol means: both name one setting.
  const SymbolDef* s = TblFindSymbolByName(name.c_str());
  // findItem also takes decimal ids, so a number here leads to the symbol of the item with that
  // id.
  if (!s)
    if (const ItemDef* d = findItem(name); d && d->symbol) s = TblFindSymbolById(static_cast<DWORD>(d->symbol));
  if (s) {
    std::printf("symbol %u %s", s->symbol, s->name);
    // An item link comes first. Only a symbol without one is tried as a message, and the message
    // must agree in both number and name, so an equal number under another name is not reported.
    if (s->itemId) {
      const ItemDef* d = findItem(std::to_string(s->itemId));
      std::printf(": item %u%s%s", s->itemId, d && d->name ? " " : "", d && d->name ? narrow(d->name).c_str() : "");
    } else if (const MessageDef* m = CtxFindMessageById(nullptr, s->symbol); m && TblNameEquals(m->name, s->name)) {
      std::printf(": message, string %u", m->stringId);
    }
    std::printf("\n");
    return 0;
  }
  if (const ValueNameDef* v = TblFindValueNameByName(name.c_str())) {
    // rfind from position 0 can match only at the start, so this tests for the prefix. It decides
    // whether valueId is printed as a bit number or a value id.
    bool bitField = name.rfind("BF_", 0) == 0;
    std::printf("%s %s: item %u, %s %d, stored %d%s\n", bitField ? "bit-field name" : "value name", v->name, v->itemId,
                bitField ? "bit" : "value id", v->valueId, v->stored, v->usable ? "" : " (not usable)");
    return 0;
  }
  // Reached when the item has symbol 0, or a symbol number with no record in the symbol table;
  // only the first is marked as having no model link.
  if (const ItemDef* d = findItem(name)) {
    std::printf("item %u %s: no symbol of its own%s\n", static_cast<unsigned>(d->id), name.c_str(),
                d->symbol ? "" : " (no model link)");
    return 0;
  }
  return fail(1, "no symbol, value name or item named '" + name + "'");
}
