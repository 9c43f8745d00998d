// zeltctl settings show PRINTER: every feature of the queue's model with its
// current value, its values and which of them the rules disable now.
// zeltctl settings set PRINTER NAME=VALUE ...: applies each change in turn
// as a click would (refused when the rules exclude the value; written; the
// feature's transacts run; its alert reported) and shows what fired and
// every other setting that moved. The changes act on a context of the queue
// for this run; nothing is stored.
// zeltctl settings check PRINTER: the settings the model refuses now and
// those a merge's fallback walk would change; exit 1 when there is one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/context.h"
#include "settings/ctx_internal.h"
#include "settings/item.h"
#include "settings/name_tables.h"
#include "settings/sys_env.h"
#include "settings/validation.h"
#include "zeltctl.h"

namespace {

const char* typeName(WORD type) {
  switch (MdlValueKind(type)) {
    case kUiPickOne: return "PickOne";
    case kUiPickMany: return "PickMany";
    case kUiBoolean: return "Boolean";
    case kUiNumeric: return "Numeric";
    case kUiString: return "String";
    case kUiPickPage: return "PickPage";
    case kUiPickSlot: return "PickSlot";
    case kUiFontTbl: return "FontTbl";
    default: return "unknown";
  }
}

bool isList(WORD type) { return MdlIsListType(type) != 0; }

std::string symbolName(WORD key) {
  const SymbolDef* s = TblFindSymbolById(key);
  return s && s->name ? s->name : "#" + std::to_string(key);
}

// The name of a value id: the item's own row, else any row with that id; a
// feature no setting holds shows bare ids (names are per item).
std::string valueName(WORD itemId, WORD valueId) {
  if (!itemId) return "#" + std::to_string(valueId);
  if (const ValueNameDef* row = TblFindValueName(itemId, valueId); row && row->name) return row->name;
  const TableRef* table = NameValueNameTable();
  const auto* rows = TableRows<const ValueNameDef>(table);
  for (WORD i = 0; rows && i < table->count; ++i)
    if (static_cast<WORD>(rows[i].valueId) == valueId && rows[i].name) return rows[i].name;
  return "#" + std::to_string(valueId);
}

// A choice of a list as a person types it: the name the PJL command table
// gives its stored value (A4, LANDSCAPE), else its value name.
std::string choiceName(DrvContext* ctx, const ContextItem* item, WORD valueId) {
  const std::string plain = valueName(item ? static_cast<WORD>(item->id) : 0, valueId);
  if (!item) return plain;
  const int32_t raw = static_cast<int32_t>(ItemUnmapValue(ctx, item, valueId));
  const std::string name = tableValueName(static_cast<WORD>(item->id), raw);
  return name.empty() || name == std::to_string(raw) ? plain : name;
}

std::string textOf(DrvContext* ctx, ContextItem* item) {
  std::u16string text(static_cast<size_t>(ItemSize(item)) + 1, u'\0');
  ItemGetTextN(ctx, item, text.data(), text.size());
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return "\"" + narrow(text) + "\"";
}

bool isTextItem(const ContextItem* item) { return ItemIsTextType(ItemType(item)); }

// The current value of a feature's setting as a user reads it.
std::string currentText(DrvContext* ctx, const OptionNode* node, ContextItem* item) {
  if (!item) return "(no setting)";
  if (isSecretItem(item)) return secretShownFor(ctx, item);
  const WORD type = MdlNodeTypeFlags(node);
  if (isTextItem(item)) return textOf(ctx, item);
  if (isList(type))
    return namedValue(static_cast<WORD>(item->id), static_cast<int32_t>(ItemReadValue(ctx, item)),
                      valueName(static_cast<WORD>(item->id), static_cast<WORD>(ItemGetMappedValue(ctx, item))));
  if ((type & 0xFF) == kUiBoolean) return ItemReadValue(ctx, item) ? "True" : "False";
  const uint64_t raw = ItemReadValue(ctx, item);
  const WORD size = ItemSize(item);
  const int64_t v = size == 1 ? static_cast<int8_t>(raw) : size == 2 ? static_cast<int16_t>(raw) : static_cast<int32_t>(raw);
  return std::to_string(v);
}

}  // namespace

namespace {

// The value of any item, secrets included.
std::string rawValueText(DrvContext* ctx, ContextItem* item) {
  if (isTextItem(item)) return textOf(ctx, item);
  const uint64_t raw = ItemReadValue(ctx, item);
  if (item->valueInfo && item->valueInfo->valueList) {
    const WORD id = static_cast<WORD>(ItemGetMappedValue(ctx, item));
    const std::string name = namedValue(static_cast<WORD>(item->id), static_cast<int32_t>(raw), "");
    if (!name.empty()) return name;
    if (const ValueNameDef* row = TblFindValueName(static_cast<WORD>(item->id), id); row && row->name)
      return row->name;
  }
  // Signed items read sign-extended to 32 bits.
  const unsigned type = ItemType(item);
  if (type >= 1 && type <= 3) return std::to_string(static_cast<int32_t>(raw));
  return std::to_string(static_cast<unsigned long long>(raw));
}

// What a setting holds, to tell whether it moved: the text of a
// text item, else its raw value. The font-table items hold a table's
// address, which a change may move without changing a setting.
std::string heldValue(DrvContext* ctx, ContextItem* item) {
  const WORD id = static_cast<WORD>(item->id);
  if (id == kItemFontTable || id == kItemDeviceFont || id == kItemOptionFont || id == kItemInstOptionFont) return "";
  if (isTextItem(item)) return textOf(ctx, item);
  return std::to_string(ItemReadValue(ctx, item));
}

}  // namespace

// The value of any item, for the report of what moved.
std::string itemValueText(DrvContext* ctx, ContextItem* item) {
  if (isSecretItem(item)) return secretShownFor(ctx, item);
  return rawValueText(ctx, item);
}

std::string itemName(DrvContext* ctx, const ContextItem* item) {
  const WCHAR* name = ItemGetName(ctx, static_cast<WORD>(item->id));
  if (name && name[0]) return narrow(name);
  // An item the item table leaves unnamed is named by its ZLD_ symbol, which
  // every command takes too.
  const SymbolDef* symbol = item->symbol ? TblFindSymbolById(static_cast<DWORD>(item->symbol)) : nullptr;
  return symbol && symbol->name ? symbol->name : "item " + std::to_string(item->id);
}

std::vector<std::string> settingTexts(DrvContext* ctx) {
  const WORD count = ctx->items->count;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  std::vector<std::string> texts(count);
  for (WORD i = 0; i < count; ++i) texts[i] = rawValueText(ctx, &rows[i]);
  return texts;
}

SettingsSnapshot settingsSnapshot(DrvContext* ctx) {
  const WORD count = ctx->items->count;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  SettingsSnapshot s;
  s.held.resize(count);
  s.texts.resize(count);
  for (WORD i = 0; i < count; ++i) s.held[i] = heldValue(ctx, &rows[i]), s.texts[i] = rawValueText(ctx, &rows[i]);
  return s;
}

int printChangedSettings(DrvContext* ctx, const SettingsSnapshot& before) {
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  int changed = 0;
  // What a setting holds decides whether it moved: its name may change
  // while its value stays (a staple position named for the sheet's
  // orientation), and that is no change.
  for (WORD i = 0; i < ctx->items->count && i < before.held.size(); ++i) {
    if (heldValue(ctx, &rows[i]) == before.held[i]) continue;
    // A secret that moved is reported, never its value.
    std::printf("  changed: %s %s -> %s\n", itemName(ctx, &rows[i]).c_str(),
                shownValueText(&rows[i], before.texts[i]).c_str(),
                shownValueText(&rows[i], rawValueText(ctx, &rows[i])).c_str());
    ++changed;
  }
  return changed;
}

int parseWithOutput(const std::vector<std::string>& args, size_t positional, std::vector<std::string>& plain,
                    std::string& out) {
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size()) return fail(2, "-o needs a file");
      out = args[++i];
    } else if (plain.size() < positional && (args[i] == "-" || args[i].rfind("-", 0) != 0)) {
      plain.push_back(args[i]);
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  std::string why;
  if (!out.empty() && !acceptOutputPath(out, &why)) return fail(1, why);
  return 0;
}

int printWarning(const zplat::MessageBoxRequest& box, void* context) {
  std::u16string text = box.text;
  for (auto& c : text)
    if (c == u'\r' || c == u'\n') c = u' ';
  // The driver names the bridged copy in the root; the user knows the file.
  if (const auto* names = static_cast<const WarningFileNames*>(context); names && !names->bridged.empty())
    for (size_t at = text.find(names->bridged); at != std::u16string::npos;
         at = text.find(names->bridged, at + names->user.size())) {
      text.replace(at, names->bridged.size(), names->user);
    }
  std::fprintf(stderr, "zeltctl: warning: %s\n", text.empty() ? "(a message without text)" : narrow(text).c_str());
  return box.defaultButton;
}

namespace {

int show(DrvContext* ctx) {
  std::vector<WORD> seen;
  for (const OptionNode* n = MdlFirstNode(ctx); n; n = MdlNodeNext(n)) {
    const WORD key = MdlNodeFeatureKey(n);
    if (MdlNodeVariant(n) != 0) continue;
    bool again = false;
    for (WORD k : seen) again = again || k == key;
    if (again) continue;
    seen.push_back(key);
    ContextItem* item = ItemFindByControl(ctx, key);
    const WORD type = MdlNodeTypeFlags(n);
    std::printf("%s [%s] = %s", symbolName(key).c_str(), typeName(type), currentText(ctx, n, item).c_str());
    if (RuleIsExcluded(n, 0, ctx)) std::printf("  (disabled now)");
    if (int state = RuleGetControlState(n, 0, ctx)) std::printf("  (state %d)", state);
    std::printf("\n");
    const BYTE* values = MdlNodeValues(n);
    if (isList(type) && values) {
      std::string line = " ";
      for (const BYTE* v = values; v; v = MdlValueNext(v)) {
        line += " " + choiceName(ctx, item, MdlValueId(v));
        if (RuleIsExcluded(n, MdlValueId(v), ctx)) line += "(disabled)";
      }
      std::printf("%s\n", line.c_str());
    } else if (MdlValueKind(type) == kUiNumeric && values) {
      std::printf("  %d to %d\n", ImgI32(values, 16), ImgI32(values, 20));
    }
  }
  return 0;
}

struct FireLog {
  DrvContext* ctx;
  int fired = 0;
};

void onBuiltIn(DrvContext*, int32_t value, void* user) {
  std::printf("  built-in function %d (recorded, not run)\n", value);
  (void)user;
}

void onFired(DrvContext* ctx, const RuleTransact* transact, void* user) {
  auto* log = static_cast<FireLog*>(user);
  ++log->fired;
  std::string line = "  transact:";
  for (const BYTE* a = ImgPtr(transact, 16); a; a = ImgPtr(a, 0)) {
    const WORD target = ImgU16(a, 8);
    const int32_t value = ImgI32(a, 16);
    if (ImgU16(a, 10) == 1) {
      line += " open page " + std::to_string(target);
      break;
    }
    ContextItem* item = ItemFind(ctx, target);
    line += " " + (item ? itemName(ctx, item) : "item " + std::to_string(target)) + " := " +
            (item && item->valueInfo && item->valueInfo->valueList ? valueName(target, static_cast<WORD>(value))
                                                                    : std::to_string(value));
    if (ImgPtr(a, 0)) line += ";";
  }
  std::printf("%s\n", line.c_str());
}

// One NAME=VALUE change, understood before any is applied.
struct Change {
  std::string given;  // the value as the user wrote it
  std::string name;   // the feature's symbol
  ContextItem* item = nullptr;
  const OptionNode* node = nullptr;
  WORD type = 0;
  WORD valueId = 0;
  uint64_t raw = 0;
  std::u16string text;
};

// The value id of a list item whose stored value is `raw`; 0 when none.
WORD valueIdOfRaw(const ContextItem* item, int32_t raw) {
  if (!item->valueInfo || !item->valueInfo->valueList) return 0;
  for (const ItemValueEntry* e = item->valueInfo->valueList; e->valueId; ++e)
    if (e->valueId != 0xFFFF && e->stored == raw) return e->valueId;
  return 0;
}

// Reads NAME=VALUE into `c`: the feature by item name or ZLD_ symbol, the
// value as the feature takes it. Returns 0, else the exit status after the
// reason (2 when it is not NAME=VALUE, 1 for a name or value refused).
int understand(DrvContext* ctx, const std::string& change, Change& c) {
  const size_t eq = change.find('=');
  if (eq == std::string::npos || eq == 0) return fail(2, "'" + change + "' is not NAME=VALUE");
  std::string name = change.substr(0, eq);
  const std::string value = change.substr(eq + 1);
  c.given = value;
  const SymbolDef* symbol = nullptr;
  if (const ItemDef* d = findItemDef(name); d && d->symbol) symbol = TblFindSymbolById(static_cast<DWORD>(d->symbol));
  if (!symbol && name.rfind("ZLD_", 0) == 0 && name.size() <= kMaxTableNameLength)
    symbol = TblFindSymbolByName(name.c_str());
  if (!symbol) return fail(1, noSettingNamed(name));
  c.name = name = symbol->name;
  c.item = ItemFindByControl(ctx, symbol->symbol);
  c.node = c.item ? MdlFindOptionNode(static_cast<WORD>(c.item->id), ctx) : nullptr;
  if (!c.node) return fail(1, name + " is not a feature of this model");
  c.type = MdlNodeTypeFlags(c.node);
  const WORD type = c.type;
  if (isList(type)) {
    const ValueNameDef* row = TblFindValueNameByName(value.c_str());
    WORD id = row ? static_cast<WORD>(row->valueId) : 0;
    if (int32_t raw = 0; !row && tableValueByName(static_cast<WORD>(c.item->id), value, &raw))
      id = valueIdOfRaw(c.item, raw);
    bool listed = false;
    for (const BYTE* v = MdlNodeValues(c.node); id && v && !listed; v = MdlValueNext(v)) listed = MdlValueId(v) == id;
    if (!listed) return fail(1, value + " is not a value of " + name);
    c.valueId = id;
  } else if ((type & 0xFF) == kUiBoolean) {
    if (value == "True" || value == "1")
      c.raw = 1;
    else if (value != "False" && value != "0")
      return fail(1, name + " takes True or False");
  } else if ((type & 0xFF) == kUiNumeric || (type & 0xFF) == kUiString) {
    if (isTextItem(c.item)) {
      if (!widen(value, c.text)) return fail(1, "the value of " + name + " is not valid UTF-8");
    } else {
      char* end = nullptr;
      const long long n = std::strtoll(value.c_str(), &end, 10);
      const BYTE* block = MdlNodeValues(c.node);
      if (value.empty() || *end) return fail(1, name + " takes a number");
      if (MdlValueKind(type) == kUiNumeric && block && (n < ImgI32(block, 16) || n > ImgI32(block, 20)))
        return fail(1, name + " takes a number from " + std::to_string(ImgI32(block, 16)) + " to " +
                           std::to_string(ImgI32(block, 20)));
      c.raw = static_cast<uint64_t>(n);
    }
  } else {
    return fail(1, name + " cannot be set from here");
  }
  return 0;
}

// Applies one understood change as a click would. Returns 0, or 1 after the
// reason when the rules refuse it.
int apply(DrvContext* ctx, const Change& c) {
  // A password or user code typed here is not echoed.
  const std::string given = isSecretItem(c.item) ? secretShown(c.given.empty()) : c.given;
  if (RuleIsExcluded(c.node, c.valueId, ctx)) {
    std::printf("%s = %s\n  refused: the rules exclude it now\n", c.name.c_str(), given.c_str());
    return fail(1, c.name + "=" + given + " refused: the rules exclude it now");
  }
  // Every other setting as it stood, to show what the change moved.
  const WORD count = ctx->items->count;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  std::vector<std::string> held(count), before(count);
  for (WORD i = 0; i < count; ++i) held[i] = heldValue(ctx, &rows[i]), before[i] = itemValueText(ctx, &rows[i]);

  ContextItem* item = c.item;
  if (isList(c.type))
    ItemSetMappedValue(ctx, item, c.valueId);
  else if (isTextItem(item))
    ItemSetText(ctx, item, c.text.c_str());
  else
    ItemWriteValue(ctx, item, c.raw);
  std::printf("%s = %s\n", c.name.c_str(), itemValueText(ctx, item).c_str());
  if (isTextItem(item) && textOf(ctx, item) != "\"" + c.given + "\"") {
    // Shorter: the item's size cut it; else its code page changed characters.
    std::u16string held(static_cast<size_t>(ItemSize(item)) + 1, u'\0');
    ItemGetTextN(ctx, item, held.data(), held.size());
    const bool cut = std::char_traits<char16_t>::length(held.c_str()) < c.text.size();
    std::fprintf(stderr, "zeltctl: warning: %s holds %s: %s\n", c.name.c_str(),
                 isSecretItem(item) ? secretShownFor(ctx, item).c_str() : textOf(ctx, item).c_str(),
                 cut ? "the text was cut to the setting's size" : "characters its code page lacks were replaced");
  }
  FireLog log{ctx};
  RuleBuiltInHandler hooks{&onBuiltIn, &log, &onFired};
  if (WORD page = RuleRunNodeTransactEx(c.node, ctx, &hooks)) std::printf("  opens page %u\n", page);
  if (WORD message = RuleFindFeatureAlert(c.node, ctx)) {
    const MessageDef* m = CtxFindMessageById(ctx, message);
    std::printf("  alert: %s\n", m && m->name ? m->name : ("message " + std::to_string(message)).c_str());
  }
  for (WORD i = 0; i < count; ++i) {
    if (&rows[i] == item || heldValue(ctx, &rows[i]) == held[i]) continue;
    std::printf("  moved: %s %s -> %s\n", itemName(ctx, &rows[i]).c_str(), before[i].c_str(),
                itemValueText(ctx, &rows[i]).c_str());
  }
  return 0;
}

// Lists every setting with a model link whose value the model refuses now,
// then every setting a merge's fallback walk would change. Returns 0 when
// there is none, else 1. The walk runs on this run's context only.
int check(DrvContext* ctx) {
  const WORD count = ctx->items->count;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  int findings = 0;
  for (WORD i = 0; i < count; ++i) {
    ContextItem* item = &rows[i];
    if (!item->symbol || isTextItem(item)) continue;
    const WORD id = static_cast<WORD>(item->id);
    const int result = ItemCheckValue(id, static_cast<int32_t>(ItemReadValue(ctx, item)), ctx);
    if (result != 0) continue;
    std::printf("refused %s = %s (check %d)\n", itemName(ctx, item).c_str(), itemValueText(ctx, item).c_str(), result);
    ++findings;
  }
  std::vector<std::string> before(count);
  for (WORD i = 0; i < count; ++i) before[i] = itemValueText(ctx, &rows[i]);
  ItemApplyFallbackRules(nullptr, ctx, 2);
  for (WORD i = 0; i < count; ++i) {
    std::string now = itemValueText(ctx, &rows[i]);
    if (now == before[i]) continue;
    std::printf("fallback %s %s -> %s\n", itemName(ctx, &rows[i]).c_str(), before[i].c_str(), now.c_str());
    ++findings;
  }
  std::printf("%d finding%s\n", findings, findings == 1 ? "" : "s");
  return findings ? 1 : 0;
}

}  // namespace

int settingsCommand(const std::vector<std::string>& args) {
  if (args.size() >= 2 && (args[1] == "save" || args[1] == "load")) return settingsFileCommand(args);
  if (args.size() < 3 || (args[1] != "show" && args[1] != "set" && args[1] != "check"))
    return fail(2, "usage: zeltctl settings show|check PRINTER | settings set PRINTER NAME=VALUE ... | settings save|load PRINTER FILE");
  if (args[1] != "set" && args.size() != 3) return fail(2, "settings " + args[1] + " takes one printer name");
  if (args[1] == "set" && args.size() < 4) return fail(2, "settings set needs at least one NAME=VALUE");
  Session s;
  if (int r = openContext(args[2], s)) return r;
  if (!s.ctx->image) return fail(1, "the queue " + args[2] + " has no model description");
  if (args[1] == "show") return show(s.ctx);
  if (args[1] == "check") return check(s.ctx);
  // Every change is understood before any is applied: one that is not
  // applies none. A change the rules refuse stops the run there.
  std::vector<Change> changes(args.size() - 3);
  for (size_t i = 3; i < args.size(); ++i)
    if (int r = understand(s.ctx, args[i], changes[i - 3])) return r;
  for (const Change& c : changes)
    if (apply(s.ctx, c)) return 1;
  return 0;
}
