// zeltctl modules: the feature-module rows of the library --lib picks (its
// ten rows, state sizes, hook names and the codes each row answers there),
// and modules send, which dispatches one command or raises one event on a
// context of a queue and shows each row the dispatch visited, what it
// answered and the event's record afterwards.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "features/fm_codes.h"
#include "features/fm_hooks.h"
#include "fm_dialog_hooks.h"
#include "library_choice.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/lookup_tables.h"
#include "settings/name_tables.h"
#include "zeltctl.h"

namespace {

// Indexed by row number, in the row order of the module table. An initializer with too few names
// would still compile and leave null pointers at the end, which the printf calls below would then
// receive.
const char* const kModuleNames[kFmRows] = {"presets",           "watermarks", "colour",
                                           "custom sizes",      "chapters",   "installed options",
                                           "font substitution", "summary",    "settings lock",
                                           "job type"};

// Turns the --lib choice into the number the Fm calls take. Ui leaves the switch and shares the
// final return, so a value outside the three cases also reads as the ui library.
int currentLib() {
  switch (ZeltctlCurrentLibrary()) {
    case ZeltctlLibrary::Exc:
      return kFmLibExc;
    case ZeltctlLibrary::Gr:
      return kFmLibGr;
    case ZeltctlLibrary::Ui:
      break;
  }
  return kFmLibUi;
}

// Names a command, dialog or event hook by its address. The feature hooks are searched first and
// the dialog hooks next; an empty string from a lookup means the address is not known there. A row
// without the hook gives "-".
std::string hookName(const void* hook) {
  if (!hook) return "-";
  const char* name = FmHookName(hook);
  if (!*name) name = FmDialogHookName(reinterpret_cast<FmDialogHook>(const_cast<void*>(hook)));
  return *name ? name : "(unnamed)";
}

// Codes as runs: "111-124 303-307 312".
std::string runs(const std::vector<uint32_t>& codes) {
  std::string out;
  for (size_t i = 0; i < codes.size();) {
    // j runs ahead to the last code that follows on without a gap. With 111, 112, 113, 303 it
    // stops at index 2, "111-113" is written, and i = 3 starts " 303". The codes must come in
    // ascending order, as listRows collects them.
    size_t j = i;
    while (j + 1 < codes.size() && codes[j + 1] == codes[j] + 1) ++j;
    if (!out.empty()) out += ' ';
    out += std::to_string(codes[i]);
    if (j > i) out += "-" + std::to_string(codes[j]);
    i = j + 1;
  }
  return out.empty() ? "none" : out;
}

int listRows() {
  const int lib = currentLib();
  int32_t count = 0;
  const FeatureModule* rows = FmStaticTable(&count);
  std::printf("library %s: %d rows\n", FmLibraryName(lib), count);
  // The second bound keeps r inside kModuleNames whatever count says; a null table prints the
  // heading alone.
  for (int32_t r = 0; rows && r < count && r < kFmRows; ++r) {
    const FeatureModule& m = rows[r];
    std::printf("row %d %s: state %llu bytes, command %s, dialog %s, event %s\n", r, kModuleNames[r],
                static_cast<unsigned long long>(m.stateSize), hookName(reinterpret_cast<const void*>(m.command)).c_str(),
                hookName(reinterpret_cast<const void*>(m.dialog)).c_str(),
                hookName(reinterpret_cast<const void*>(m.event)).c_str());
    std::vector<uint32_t> commands, events;
    // Each possible code is put to the row, from 1 upward. The counter is wider than a WORD
    // because a 16-bit one would wrap to 0 after 0xFFFF and the loop would not end.
    for (uint32_t code = 1; code <= 0xFFFF; ++code)
      if (FmRowAnswersCommand(lib, r, static_cast<WORD>(code))) commands.push_back(code);
    for (uint32_t code = 1; code < 128; ++code)
      if (FmRowAnswersEvent(lib, r, code)) events.push_back(code);
    std::printf("  commands: %s\n  events: %s\n", runs(commands).c_str(), runs(events).c_str());
  }
  return 0;
}

// ---- send ------------------------------------------------------------------

struct Visit {
  int row;
  long long result;
};
// Shared by the visit hooks and sendCommand. The hooks are plain function pointers whose
// signatures have no room for a collector, so the visits and the saved rows live at namespace
// scope.
std::vector<Visit> g_visits;
FeatureModule g_original[kFmRows];

// Stands in for one row's command hook during modules send. The row is a template argument because
// the call does not say which row is asked. The original's answer is passed on unchanged, so the
// dispatch goes on as it would without the recording. A row with no command hook is recorded with
// 0.
template <int row>
int visitCommand(DrvContext* ctx, WORD code, void* state) {
  const FmCommandHook hook = g_original[row].command;
  const int result = hook ? hook(ctx, code, state) : 0;
  g_visits.push_back({row, result});
  return result;
}
template <int row>
int visitEvent(DrvContext* ctx, DWORD code, void* param, void* state) {
  // The mask is looked up with the saved hook, since the module list holds the wrapper's address
  // by now. A row passed over here leaves no visit.
  const FmEventHook hook = g_original[row].event;
  // A row whose mask leaves the code out is never asked by the dispatcher.
  if (!hook || !(FmEventTakes(hook) & FmTakeBit(code))) return 0;
  const int result = hook(ctx, code, param, state);
  g_visits.push_back({row, result});
  return result;
}
// Entry r must be the instance for row r: it is installed by index and calls g_original[r], so a
// swapped pair would run another row's hook with this row's state.
constexpr FmCommandHook kVisitCommands[kFmRows] = {visitCommand<0>, visitCommand<1>, visitCommand<2>, visitCommand<3>,
                                                   visitCommand<4>, visitCommand<5>, visitCommand<6>, visitCommand<7>,
                                                   visitCommand<8>, visitCommand<9>};
constexpr FmEventHook kVisitEvents[kFmRows] = {visitEvent<0>, visitEvent<1>, visitEvent<2>, visitEvent<3>,
                                               visitEvent<4>, visitEvent<5>, visitEvent<6>, visitEvent<7>,
                                               visitEvent<8>, visitEvent<9>};

// Gives the setting's name as plain ASCII, with '?' for each other UTF-16 unit, or the id in
// decimal when no named row has it.
std::string itemNameOf(WORD id) {
  WORD count = 0;
  const ItemDef* rows = ItemStaticTable(&count);
  for (WORD i = 0; rows && i < count; ++i)
    if (rows[i].id == id && rows[i].name) {
      std::string out;
      for (const WCHAR* p = rows[i].name; *p; ++p) out += static_cast<char>(*p < 128 ? *p : '?');
      return out;
    }
  return std::to_string(id);
}

bool parseCode(const std::string& text, uint32_t& code) {
  // Five digits keep v at 99999 or less, so the sum cannot overflow. Codes above 0xFFFF still pass
  // and are left to the caller; on failure code keeps its old value.
  if (text.empty() || text.size() > 5) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  code = v;
  return true;
}

// The events whose record zeltctl can fill: no record, scalars, the item of
// --item and the context's DEVMODE. The others carry windows, controls,
// pages or buffers that only a sheet has.
enum class Fill { None, Scalars, Item, ItemFirst, DevmodeItem, Unsupported };
// Goes by the record's type name as text. A name not listed here ends as Unsupported, so
// sendCommand refuses the event before any hook could read a record of the wrong shape.
Fill fillOf(const FmEventRow& e) {
  const std::string r = e.record;
  if (r == "FmNoRecord") return Fill::None;
  if (r == "PdataItemEvent") return Fill::Item;
  if (r == "SfileItemEvent") return Fill::ItemFirst;
  if (r == "FmFieldDefaultEvent") return Fill::DevmodeItem;
  if (r == "FmAnswerEvent" || r == "PdataPassEvent" || r == "FmTrayKindsEvent" || r == "FmModuleIniEvent" ||
      r == "FmInstallKindEvent" || r == "FmMergeDoneEvent")
    return Fill::Scalars;
  return Fill::Unsupported;
}

// Checks the whole command line before it opens a context, then swaps in the visit hooks,
// dispatches once and prints what they recorded. The status is 0 even when no row took the code.
int sendCommand(const std::vector<std::string>& args) {
  // modules send PRINTER command CODE | event CODE [--item NAME]
  std::string printer, kind, codeText, itemName;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--item") {
      if (i + 1 >= args.size()) return fail(2, "--item needs a setting name");
      itemName = args[++i];
    } else if (printer.empty()) {
      printer = args[i];
    } else if (kind.empty()) {
      kind = args[i];
    } else if (codeText.empty()) {
      codeText = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (printer.empty()) return fail(2, "modules send needs a printer name");
  if (kind != "command" && kind != "event") return fail(2, "modules send needs command CODE or event CODE");
  uint32_t code = 0;
  if (!parseCode(codeText, code)) return fail(2, kind + " needs a code (a number)");
  const FmEventRow* event = nullptr;
  Fill fill = Fill::None;
  if (kind == "command") {
    // The range is tested before the cast: 65647 cut to a WORD would become 111 and send a
    // different command.
    if (code > 0xFFFF || !FmFindCommand(static_cast<WORD>(code))) return fail(2, "no command code " + codeText);
    if (!itemName.empty()) return fail(2, "--item goes with an event");
  } else {
    event = FmFindEvent(code);
    if (!event) return fail(2, "no event code " + codeText);
    fill = fillOf(*event);
    if (fill == Fill::Unsupported)
      return fail(2, "event " + codeText + "'s record (" + event->record + ") needs a sheet's windows or buffers");
    const bool wantsItem = fill == Fill::Item || fill == Fill::ItemFirst || fill == Fill::DevmodeItem;
    if (wantsItem && itemName.empty()) return fail(2, "event " + codeText + " needs --item NAME");
    if (!wantsItem && !itemName.empty()) return fail(2, "event " + codeText + " takes no item");
  }
  const ItemDef* def = itemName.empty() ? nullptr : findItemDef(itemName);
  if (!itemName.empty() && !def) return fail(2, noSettingNamed(itemName));

  Session s;
  if (int rc = openContext(printer, s)) return rc;
  ModuleList* list = s.ctx->work ? s.ctx->work->modules : nullptr;
  // The count must match exactly, because the saved rows and both wrapper tables have kFmRows
  // entries.
  if (!list || !list->modules || list->count != kFmRows) return fail(1, "the context has no module list");
  for (int r = 0; r < kFmRows; ++r) {
    // The row is saved before its hooks are overwritten; the other way round the wrapper would
    // find itself in g_original and call itself without end. The dialog hook stays in place.
    g_original[r] = list->modules[r];
    list->modules[r].command = kVisitCommands[r];
    list->modules[r].event = kVisitEvents[r];
  }
  g_visits.clear();
  std::printf("library %s, %s %u", ZeltctlLibraryName(), kind.c_str(), code);
  // Room for four 8-byte slots, zeroed so that a field not filled below reads as 0. The record of
  // an event fillOf accepts has to fit in these 32 bytes, as the hooks and the printout both use
  // it.
  uint64_t record[4] = {};
  ContextItem* item = def ? ItemFind(s.ctx, def->id) : nullptr;
  if (def && !item) return fail(1, "the context has no setting " + itemName);
  if (kind == "command") {
    const char* name = FmCommandBaseName(static_cast<WORD>(code));
    if (std::strcmp(name, "BF_") == 0) {
      // The base name alone does not tell which setting the code belongs to, so the lock table is
      // asked; an id of 0 means it has none.
      const WORD restored = TblFindLockCommandItem(static_cast<WORD>(code));
      std::printf(" (BF_%s)\n", restored ? itemNameOf(restored).c_str() : "(no setting)");
    } else {
      std::printf(" (BUILT_IN_FUNC_%s)\n", name);
    }
    CtxDispatchCommand(s.ctx, static_cast<WORD>(code));
  } else {
    std::printf(" (%s, record %s)\n", event->name, event->record);
    switch (fill) {
      case Fill::Item:
        record[0] = 2;  // the by-name mode
        record[1] = reinterpret_cast<uint64_t>(item);
        break;
      case Fill::ItemFirst:
        record[0] = reinterpret_cast<uint64_t>(item);
        break;
      case Fill::DevmodeItem:
        record[0] = reinterpret_cast<uint64_t>(s.ctx->devmode);
        record[1] = reinterpret_cast<uint64_t>(item);
        // The third slot carries the setting's current raw value, read before the event is raised.
        record[2] = ItemGetRaw(s.ctx, def->id, nullptr);
        break;
      case Fill::Scalars:
        if (std::strcmp(event->record, "FmModuleIniEvent") == 0) record[0] = 1;
        break;
      default:
        break;
    }
    // The hooks get the address of the record itself, so what they write there shows in the
    // printout below.
    CtxBroadcastEvent(s.ctx, code, fill == Fill::None ? nullptr : record);
  }
  for (const Visit& v : g_visits) std::printf("row %d %s: %lld\n", v.row, kModuleNames[v.row], v.result);
  if (g_visits.empty()) std::printf("no row took it\n");
  if (fill != Fill::None && event) {
    std::printf("record after:");
    for (uint32_t slot = 0; slot < event->recordBytes / 8; ++slot) {
      // Slots filled with addresses are printed by name, since an address says nothing to the
      // reader and changes between runs. For DevmodeItem that is slots 0 and 1, while slot 2
      // prints as a number.
      const bool pointer = (slot == 1 && (fill == Fill::Item || fill == Fill::DevmodeItem)) ||
                           (slot == 0 && (fill == Fill::ItemFirst || fill == Fill::DevmodeItem));
      if (pointer)
        std::printf(" %s", slot == 0 && fill == Fill::DevmodeItem ? "(devmode)" : itemName.c_str());
      else
        std::printf(" %lld", static_cast<long long>(record[slot]));
    }
    std::printf("\n");
  }
  // The hooks go back before the context is released.
  for (int r = 0; r < kFmRows; ++r) list->modules[r] = g_original[r];
  return 0;
}

}  // namespace

int modulesCommand(const std::vector<std::string>& args) {
  // Tested before the size check, which would otherwise refuse send as an unexpected argument.
  if (args.size() >= 2 && args[1] == "send") return sendCommand(args);
  if (args.size() > 1) return fail(2, "unexpected argument '" + args[1] + "'");
  return listRows();
}
