// zeltctl query | bidi restore | presets rebuild: the questions the
// exclusion library answers with its own builds (model and rule queries,
// the stored device state at session start, the preset list's rebuild),
// beside the printer-interface and graphics libraries' answers to the same
// questions (--lib ui|exc|gr).
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/bidi_errors.h"
#include "device/bidi_query.h"
#include "device/bidi_shared_ini.h"
#include "device/bidi_state.h"
#include "model/caps_lists.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "queries/exc_queries.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/name_tables.h"
#include "setup/setup_presets.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "library_choice.h"
#include "zeltctl.h"
#include "zplat/host.h"

namespace {

using Lib = ZeltctlLibrary;

// The argument is ignored: the name comes from the global choice, the same one the callers' lib
// was read from.
const char* libName(Lib) { return ZeltctlLibraryName(); }

// Takes decimal digits with an optional leading minus, ten characters at most with the sign
// counted. "-12" passes; "-", "+5" and the empty string do not.
bool isNumber(const std::string& s) {
  if (s.empty() || s.size() > 10) return false;
  size_t at = s[0] == '-' ? 1 : 0;
  if (at == s.size()) return false;
  for (; at < s.size(); ++at)
    if (s[at] < '0' || s[at] > '9') return false;
  return true;
}

// A value of `item` as a person names it: its value name (DMORIENTATION_2),
// the name the tables give it (A4), or its stored number. The model's
// value id; false when it names none.
bool valueIdOf(DrvContext* ctx, ContextItem* item, const std::string& text, WORD* valueId) {
  // A value name's row already carries the value id, so the stored-value mapping below is not
  // needed for it.
  if (const ValueNameDef* row = TblFindValueNameByName(text.c_str())) {
    *valueId = static_cast<WORD>(row->valueId);
    return true;
  }
  int32_t raw = 0;
  // A table name wins over a number. The comma expression stores the parsed number in raw and then
  // yields true, so both routes leave a stored value in raw.
  if (tableValueByName(static_cast<WORD>(item->id), text, &raw) || (isNumber(text) && (raw = std::stoi(text), true))) {
    *valueId = static_cast<WORD>(ItemMapStoredValue(ctx, item, static_cast<uint32_t>(raw)));
    // Id 0 means that the model has no such value. The output has been written by then, so callers
    // must go by the return value.
    return *valueId != 0;
  }
  return false;
}

// The ZLD_ symbol of a setting's feature (its feature key).
WORD featureKeyOf(const ContextItem* item) { return static_cast<WORD>(item->symbol); }

// A bad command line: one line of reason (zeltctl help query has the rest).
int queryUsage(const std::string& why) { return fail(2, why); }

}  // namespace

// The whole command line is judged before the printer is opened, so a bad question costs no
// context. Each branch then asks the chosen library's own routine and prints the library line only
// once it has an answer, so that failures print their reason alone.
int modelQueryCommand(const std::vector<std::string>& args) {
  // query PRINTER WHAT [ARGS] [--current] [--devmode FILE] (the global
  // --lib chose the library)
  std::vector<std::string> plain;
  std::string devmode, why;
  bool current = false;
  const Lib lib = ZeltctlCurrentLibrary();
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--devmode") {
      if (i + 1 >= args.size()) return queryUsage("--devmode needs a file");
      devmode = args[++i];
    } else if (args[i] == "--current") {
      current = true;
    } else if (args[i].rfind("--", 0) == 0) {
      // Only a double dash marks an option, so a negative number such as -1 still arrives as a
      // plain value.
      return queryUsage("unexpected option '" + args[i] + "'");
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() < 2) return queryUsage("query needs a printer and a question");
  const std::string& what = plain[1];
  const size_t extra = plain.size() - 2;
  // The chain is true when the question is malformed; its last arm rejects an unknown word. The
  // count is tested before plain[2] is read: "extent" alone has extra 0 and fails there, while
  // "rules" with an option and a value has extra 2 and passes.
  if (what == "extent" ? extra != 1 || (plain[2] != "min" && plain[2] != "max")
      : what == "copies" ? extra != 0
      : what == "rules" || what == "state" ? extra < 1 || extra > 2
      : what == "paper" ? extra != 1
                        : true)
    return queryUsage("query takes extent min|max, copies, rules OPTION [VALUE], state KEY [VALUE] or paper VALUE");
  if (current && what != "paper") return queryUsage("--current goes with paper");

  Session s;
  if (int rc = openContext(plain[0], s)) return rc;
  DrvContext* ctx = s.ctx;
  // The merge changes the context's settings in place, so the answers below are drawn from the
  // given DEVMODE.
  if (!devmode.empty() && !mergeDevmodeFile(ctx, devmode, &why)) return fail(1, why);
  // Printed with the answer, once the question is known to be good.
  auto library = [&] { std::printf("library: %s\n", libName(lib)); };

  if (what == "extent") {
    const bool smallest = plain[2] == "min";
    int32_t out[2] = {};
    // The two routes number the limits differently: 0 and 1 for minimum and maximum in the
    // exclusion library, 4 and 5 in CapsGetExtent, which serves both other libraries and reports
    // missing limits with -1.
    if (lib == Lib::Exc) {
      ExcGetCustomExtent(ctx, out, smallest ? 0 : 1);
    } else {
      POINTS p{};
      if (CapsGetExtent(ctx, &p, smallest ? 4 : 5) == -1) return fail(1, "the model record gives no custom-size limits");
      out[0] = p.x;
      out[1] = p.y;
    }
    library();
    std::printf("extent %s: %d x %d (0.1 mm)\n", plain[2].c_str(), out[0], out[1]);
    return 0;
  }
  if (what == "copies") {
    // Outside the exclusion library the number is read straight from the model record, and a
    // context without one gives 0.
    const int32_t copies = lib == Lib::Exc ? ExcGetMaxCopies(ctx)
                           : ctx->model     ? int32_t(uint32_t(MdlNumber(ctx->model, kMdlCopiesMax)))
                                            : 0;
    library();
    std::printf("copies: %d\n", copies);
    return 0;
  }
  if (what == "rules" || what == "state") {
    ContextItem* item = findSettingByName(ctx, plain[2]);
    if (!item) return queryUsage(noSettingNamed(plain[2]));
    // Stays 0 when no value is given, and the question is then about the feature as a whole.
    WORD valueId = 0;
    if (extra == 2 && !valueIdOf(ctx, item, plain[3], &valueId))
      return queryUsage("no value '" + plain[3] + "' of " + plain[2]);
    const std::string valueText = extra == 2 ? plain[3] + " (value id " + std::to_string(valueId) + ")" : "the feature";
    if (what == "rules") {
      const WORD id = static_cast<WORD>(item->id);
      // The node is looked up for every library because the printed line tells a missing node from
      // a node without rules. The exclusion library finds the rules by its own search; the others
      // take them from this node. Rules may be null and are passed on as they are.
      const OptionNode* node = MdlFindOptionSlot(id, ctx);
      const RuleNode* rules = lib == Lib::Exc ? ExcFindOptionRules(id, ctx) : node ? MdlNodeRules(node) : nullptr;
      library();
      std::printf("option %s (%u): %s\n", plain[2].c_str(), unsigned(id),
                  !node ? "no option node" : rules ? "rule record" : "no rule record");
      const int excluded = lib == Lib::Exc ? ExcIsRuleExcluded(rules, valueId, ctx)
                                           : RuleIsExcludedByRules(rules, valueId, ctx);
      std::printf("excluded: %s for %s\n", excluded ? "yes" : "no", valueText.c_str());
      return 0;
    }
    // State questions go by the setting's feature key, where rules questions go by its item id;
    // the two numbers are not interchangeable.
    const WORD key = featureKeyOf(item);
    int state;
    if (lib == Lib::Exc) {
      state = ExcGetFeatureState(key, valueId, ctx);
    } else {
      const RuleNode* rules = RuleFindFeatureRules(key, ctx);
      // -1 stands for no rule record, which keeps it apart from a real state of 0.
      state = rules ? RuleGetStateByRules(rules, valueId, ctx) : -1;
    }
    library();
    std::printf("feature key %u: ", unsigned(key));
    if (state < 0)
      std::printf("no rule record (-1)\n");
    else
      std::printf("state %d for %s\n", state, valueText.c_str());
    return 0;
  }
  // paper VALUE
  int32_t paper = 0;
  // The value is used as stored, without the mapping to a model value id that valueIdOf makes.
  if (!tableValueByName(8, plain[2], &paper)) {  // dmPaperSize's names (A4)
    if (!isNumber(plain[2])) return queryUsage("no paper named '" + plain[2] + "'");
    paper = std::stoi(plain[2]);
  }
  // The value must fit 16 unsigned bits. This also turns away negative numbers, which isNumber
  // lets through.
  if (paper < 0 || paper > 0xFFFF) return queryUsage("a paper value is 0 to 65535");
  SIZE size{};
  const int from = current ? 1 : 0;
  // The one question where all three libraries have a routine of their own; in the others the
  // graphics library shares the printer-interface answer.
  if (lib == Lib::Exc)
    ExcGetPaperExtent(ctx, &size, paper, from);
  else if (lib == Lib::Gr)
    GrGetCustomPaperExtent(ctx, &size, paper, from);
  else
    DmGetPaperExtent(ctx, &size, paper, from);
  library();
  std::printf("paper %s (%d)%s: %ld x %ld (0.1 mm)\n", plain[2].c_str(), paper, current ? ", current" : "",
              long(size.cx), long(size.cy));
  return 0;
}

namespace {

// The size of the bidi fake's call log: it grows when the printer is asked.
long long bidiLogSize() {
  // A log that does not exist yet counts as size 0, so the first call ever logged still shows as
  // growth.
  struct stat st{};
  const std::string path = zplat::rootDir() + "/fakes/bidi/calls.log";
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

}  // namespace

// Runs one library's restore and reports what it did from outside: the stored flag before it, the
// bidi setting after it, and whether the call log grew meanwhile.
int bidiRestoreCommand(const std::vector<std::string>& args) {
  // bidi restore PRINTER [--now] [--api] (the global --lib chose the
  // library)
  std::string name;
  bool now = false, api = false;
  const Lib lib = ZeltctlCurrentLibrary();
  // Starts at 2 because the first two arguments are the command words.
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--now") {
      now = true;
    } else if (args[i] == "--api") {
      api = true;
    } else if (name.empty() && args[i].rfind("--", 0) != 0) {
      name = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (name.empty()) return fail(2, "bidi restore needs a printer name");
  if (now && lib != Lib::Exc) return fail(2, "--now is the exclusion library's choice (--lib exc)");
  Session s;
  if (int rc = openContext(name, s)) return rc;
  DrvContext* ctx = s.ctx;
  int source = 0;
  // Read before the restore, so the report shows the flag the restore started from; source tells
  // which store it came from.
  const int flag = BidiStoredFlag(ctx, &source);
  // An application handle's last-error slot, as the application interface
  // registers one; the exclusion library's failed slots write it.
  DWORD slot = 0xFFFFFFFF;
  // The slot starts at 0xFFFFFFFF so that a recorded error of 0 can be told from no write at all.
  // Its address and the hook are registered before the restore, or a failure during it would go
  // unseen.
  if (api) {
    ApiSetErrorSlot(ctx, &slot);
    BidiSetFailedSlotHook(ApiMapBidiError);
  }
  // Taken after openContext, so that printer calls made while the context was built are not
  // counted as the restore's.
  const long long logBefore = bidiLogSize();
  std::string result;
  if (lib == Lib::Exc) {
    result = std::to_string(ExcRestoreBidiState(ctx, now ? 1 : 0));
  } else if (lib == Lib::Ui) {
    // The responder is installed only around this call and removed straight after, so later
    // message boxes do not reach it.
    zplat::setMessageBoxResponder(&printWarning, nullptr);
    result = std::to_string(BidiRestoreState(ctx, nullptr));
    zplat::setMessageBoxResponder(nullptr, nullptr);
  } else {
    GrSetBiDirectFromStoredFlag(ctx);
    // This routine's outcome is not reported as a number; its effect shows in the rdmBiDirect
    // line.
    result = "(none)";
  }
  // The slot is a local variable, and the session's context outlives it on return. The address
  // must be withdrawn here, or the context would keep a pointer to a dead variable.
  if (api) {
    BidiSetFailedSlotHook(nullptr);
    ApiSetErrorSlot(ctx, nullptr);
  }
  std::printf("library: %s\n", libName(lib));
  std::printf("stored flag: %s (%s)\n", flag ? "set" : "clear",
              source == kBidiFlagFromSharedIni ? "shared ini" : "printer data");
  std::printf("result: %s\n", result.c_str());
  std::printf("rdmBiDirect: %u\n", unsigned(CtxGetBiDirect(ctx)));
  std::printf("printer asked: %s\n", bidiLogSize() != logBefore ? "yes" : "no");
  if (api) {
    if (slot == 0xFFFFFFFF)
      std::printf("api error: none recorded\n");
    else
      std::printf("api error: %u\n", unsigned(slot));
  }
  return 0;
}

namespace {

struct PresetEntry {
  std::u16string path, name;
};

// Copies the preset list out of the printer's ini file, in index order. A missing ini path gives
// an empty list, the same as a list with no entries.
std::vector<PresetEntry> presetEntries(DrvContext* ctx) {
  std::vector<PresetEntry> out;
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (!ini || !ini[0]) return out;
  const int count = UlistGetPresetCount(ctx);
  for (int i = 0; i < count; ++i) {
    // Declared inside the loop so that path and label start cleared for each entry. The last
    // argument of the key format picks the line: 0 for the path, 1 for the label.
    WCHAR key[40], path[261] = {}, label[261] = {};
    ProfGetString(UlistGetSection(ctx), UlistFormatPresetKey(key, i, 0), u"", path, 261, ini);
    ProfGetString(UlistGetSection(ctx), UlistFormatPresetKey(key, i, 1), u"", label, 261, ini);
    out.push_back({path, label});
  }
  return out;
}

// Entries are matched by path alone, so a preset whose label changed in the rebuild still counts
// as kept.
bool listed(const std::vector<PresetEntry>& list, const PresetEntry& e) {
  for (const PresetEntry& x : list)
    if (x.path == e.path) return true;
  return false;
}

}  // namespace

int presetsRebuildCommand(const std::vector<std::string>& args) {
  // presets rebuild PRINTER (the global --lib chose the library)
  std::string name;
  const Lib lib = ZeltctlCurrentLibrary();
  for (size_t i = 2; i < args.size(); ++i) {
    if (name.empty() && args[i].rfind("--", 0) != 0) {
      name = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (name.empty()) return fail(2, "presets rebuild needs a printer name");
  Session s;
  // With the settings mutex: the list is shared with every process.
  if (int rc = openContext(name, s, 0x0200)) return rc;
  // Holds copies of the strings, so it stays valid while the rebuild rewrites the list and can be
  // compared afterwards.
  const std::vector<PresetEntry> before = presetEntries(s.ctx);
  int count;
  if (lib == Lib::Ui) {
    // The printer-interface library asks before it drops entries.
    zplat::setMessageBoxResponder(&printWarning, nullptr);
    count = SetupRebuildPresetList(s.ctx, 1);
    zplat::setMessageBoxResponder(nullptr, nullptr);
  } else {
    // Taken for the graphics library as well as the exclusion library; only the printer-interface
    // choice goes the other way.
    count = ExcRebuildPresetList(s.ctx, 0);
  }
  const std::vector<PresetEntry> after = presetEntries(s.ctx);
  std::printf("library: %s\n", libName(lib));
  // The old list yields the kept and removed lines, and the new list adds only what the old one
  // lacked. With a and b before and b and c after, the output is a removed, b kept, c added.
  for (const PresetEntry& e : before)
    std::printf("%-8s %s (%s)\n", listed(after, e) ? "kept" : "removed", narrow(e.name).c_str(), narrow(e.path).c_str());
  for (const PresetEntry& e : after)
    if (!listed(before, e)) std::printf("%-8s %s (%s)\n", "added", narrow(e.name).c_str(), narrow(e.path).c_str());
  std::printf("presets: %zu\n", after.size());
  // A count of 0 is a failure only if the size did not change either. A list that went from 3
  // entries to 0 was rebuilt to empty and succeeds; one that was empty and stayed so fails.
  if (count == 0 && after.size() == before.size())
    return fail(1, "nothing rebuilt: the printer's DefaultRst names no default set with NumDeficonfiles");
  return 0;
}
