// zeltctl whatif PRINTER COMMAND [--devmode FILE] [NAME=VALUE ...]: the
// values of one PJL command that an application could choose now, and those
// it could not, on a context of the queue after the optional DEVMODE and
// changes. Nothing is stored.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "model/pjl_table.h"
#include "model/what_if.h"
#include "settings/context.h"
#include "settings/item.h"
#include "zeltctl.h"

namespace {

const char* kUsage = "usage: zeltctl whatif PRINTER COMMAND [--devmode FILE] [NAME=VALUE ...]";

bool sameName(const char* a, const std::string& b) {
  if (!a) return false;
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return !a[i] && i == b.size();
}

// The command row named `name` among the rows this build reads, or NULL.
const PjlCommandDef* findRow(DrvContext* ctx, const std::string& name) {
  const PjlTableHeader* table = TblValueListTable(ctx);
  if (!table || !table->rows) return nullptr;
  const uint32_t rows = TblValueListCount(ctx);
  for (uint32_t i = 0; i < rows; ++i)
    if (sameName(table->rows[i].name, name)) return &table->rows[i];
  return nullptr;
}

// One value of a command as a person reads it: the table may list a value
// more than once (the same tray under two options), but it is one choice.
struct Choice {
  int32_t value;
  std::string text;  // the entries' texts, each once
  bool off = false;
  bool offered = false;
};

// The command's values, each once, in the order of their first entry.
std::vector<Choice> choicesOf(const PjlValueDef* entries, uint32_t length) {
  std::vector<Choice> choices;
  for (uint32_t i = 0; i < length; ++i) {
    const int32_t value = static_cast<int32_t>(entries[i].value);
    const std::string text = entries[i].text ? entries[i].text : "";
    Choice* c = nullptr;
    for (Choice& k : choices)
      if (k.value == value) c = &k;
    if (!c) {
      choices.push_back({value, text});
      c = &choices.back();
    } else if (("/" + c->text + "/").find("/" + text + "/") == std::string::npos) {
      c->text += "/" + text;
    }
    c->off = c->off || (entries[i].flags & kPjlValueOff);
  }
  return choices;
}

void printChoice(const Choice& c) {
  std::printf("  %lld \"%s\"%s\n", static_cast<long long>(c.value), c.text.c_str(), c.off ? " (off)" : "");
}

}  // namespace

int whatifCommand(const std::vector<std::string>& args) {
  std::vector<std::string> names, changes;
  std::string devmode;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--devmode") {
      if (i + 1 >= args.size()) return fail(2, "--devmode needs a file");
      devmode = args[++i];
    } else if (a.rfind("-", 0) == 0) {
      return fail(2, "unexpected argument '" + a + "'");
    } else if (names.size() < 2 && a.find('=') == std::string::npos) {
      names.push_back(a);
    } else if (names.size() == 2 && a.find('=') != std::string::npos && a.find('=') > 0) {
      changes.push_back(a);
    } else {
      return fail(2, "unexpected argument '" + a + "'");
    }
  }
  if (names.size() < 2) return fail(2, kUsage);

  Session s;
  if (int r = openContext(names[0], s)) return r;
  DrvContext* ctx = s.ctx;
  const PjlCommandDef* row = findRow(ctx, names[1]);
  if (!row) return fail(1, "no PJL command named " + names[1]);
  const std::string name = row->name;
  if (row->position == 0 || !(row->kind & kPjlKindJob))
    return fail(1, name + " is not a job command with a setting; it offers no values to choose");
  const uint32_t length = row->values && row->values->entries ? TblValueListLength(row->values->entries) : 0;
  if (length == 0) return fail(1, name + " has no value list (its values come from the model description)");

  std::string why;
  if (!devmode.empty() && !mergeDevmodeFile(ctx, devmode, &why)) return fail(1, why);
  for (const std::string& c : changes) {
    const size_t eq = c.find('=');
    const std::string setting = c.substr(0, eq);
    ContextItem* item = findSettingByName(ctx, setting);
    if (!item) return fail(1, noSettingNamed(setting));
    why = writeSettingText(ctx, item, setting, c.substr(eq + 1));
    if (!why.empty()) return fail(1, why);
  }

  const WORD id = static_cast<WORD>(row->position);
  int32_t count = 0;
  std::vector<int32_t> values(length);
  const int r = RuleListCommandValues(ctx, id, static_cast<int32_t>(length), values.data(), &count);
  if (r < 0) return fail(1, "the what-if ran out of memory");
  if (r != 0 || count < 0 || count > static_cast<int32_t>(length)) return fail(1, "the what-if answered no list");

  // The list holds a value once per entry that allows it; a value is a
  // choice now when any of its entries allows it.
  std::vector<Choice> choices = choicesOf(row->values->entries, length);
  int offered = 0;
  for (Choice& c : choices) {
    for (int32_t k = 0; k < count && !c.offered; ++k) c.offered = values[static_cast<size_t>(k)] == c.value;
    offered += c.offered ? 1 : 0;
  }
  const WCHAR* settingName = ItemGetName(ctx, id);
  std::printf("%s (setting %u%s%s) on %s: %d of %zu values can be chosen now\n", name.c_str(), id,
              settingName && settingName[0] ? " " : "", settingName ? narrow(settingName).c_str() : "",
              names[0].c_str(), offered, choices.size());
  std::printf("can be chosen now:\n");
  for (const Choice& c : choices)
    if (c.offered) printChoice(c);
  std::printf("cannot be chosen now:\n");
  for (const Choice& c : choices)
    if (!c.offered) printChoice(c);
  return 0;
}
