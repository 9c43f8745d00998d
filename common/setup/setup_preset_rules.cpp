// The tests a default preset passes before it is offered for a printer:
// condition lines over the model's rules, the driver's disable list, the
// tint-block test, the alert test and the duplicate test.
#include <cstring>

#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/name_tables.h"
#include "setup/setup_batch_run.h"
#include "setup/setup_preset_lines.h"
#include "setup/setup_presets.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"

using namespace setup_detail;

namespace {

// Judges one preset file by separate tests that keep nothing between calls. The condition test
// cuts each line into tokens, asks the model's rules about each name through a callback, and
// combines the answers. The alert test loads the file into the live context, so it works between a
// snapshot push and its pop. The other tests read single keys of the file or compare names with an
// import list.
constexpr WORD kItemTintBlockUi = 540;
constexpr WORD kItemWatermarkFunc = 60;
constexpr WORD kItemPresetNo = 37;
constexpr int kLineBytes = 260;

bool Blank(char c) { return c == ' ' || c == '\t'; }

struct ModelNames {
  const OptionNode* node;
  DrvContext* ctx;
};

// A name is true when the model's rules exclude that value of the condition
// node now; a name the model does not know is false, also under '!'.
int EvalModelName(void* arg, const char* name, int negate) {
  const ModelNames* m = static_cast<const ModelNames*>(arg);
  const ValueNameDef* value = TblFindValueNameByName(name);
  if (!value) return 0;
  const int excluded = RuleIsExcluded(m->node, WORD(value->valueId), m->ctx) ? 1 : 0;
  return negate ? !excluded : excluded;
}

// Compares at most n units, folding only A to Z; a shared terminator ends the comparison early.
// With n 8, "ABCDEFGH1.rsd" and "abcdefgh2.rsd" count as equal.
bool SameCaseless(const WCHAR* a, const WCHAR* b, int n) {
  for (int i = 0; i < n; ++i) {
    WCHAR x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = WCHAR(x + 32);
    if (y >= u'A' && y <= u'Z') y = WCHAR(y + 32);
    if (x != y) return false;
    if (!x) return true;
  }
  return true;
}

const WCHAR* AfterBackslash(const WCHAR* s) {
  const WCHAR* p = s;
  for (const WCHAR* q = s; *q; ++q)
    if (*q == u'\\') p = q + 1;
  return p;
}

}  // namespace

// For "!A & B" this gives the name "A", negate 1, andFollows 1 and returns 4, so the next call
// starts at the blank before B.
int SetupNextConditionToken(const char* text, char* name, int* negate, int* andFollows) {
  int i = 0;
  *negate = 0;
  *andFollows = 0;
  name[0] = 0;
  while (Blank(text[i])) ++i;
  // The name must follow '!' directly: a blank there leaves it empty, which ends the line for the
  // evaluator.
  if (text[i] == '!') {
    *negate = 1;
    ++i;
  }
  int n = 0;
  while (text[i] && !Blank(text[i]) && text[i] != '|' && text[i] != '&') {
    // A longer name is read whole and kept to its first 259 bytes: it
    // matches no value name, whose names are shorter.
    if (n < kLineBytes - 1) name[n++] = text[i];
    ++i;
  }
  name[n] = 0;
  while (Blank(text[i])) ++i;
  if (text[i] == '&' || text[i] == '|') {
    *andFollows = text[i] == '&';
    ++i;
  }
  return i;
}

// Works strictly left to right. For "A|B&C" with A true, B is skipped, its '&' ends the skipping,
// and C alone decides the result. For "A&B|C" with A false the line fails at once and C is not
// asked.
int SetupEvalConditionLine(const char* line, int (*eval)(void* arg, const char* name, int negate), void* arg) {
  char name[kLineBytes];
  int value = 0;
  bool skipping = false;
  size_t at = 0;
  const size_t length = strlen(line);
  while (at < length) {
    int negate = 0, andFollows = 0;
    const int used = SetupNextConditionToken(line + at, name, &negate, &andFollows);
    // An empty name stops the loop but keeps the value reached so far; an empty line stays 0.
    if (!name[0] || used <= 0) break;
    at += static_cast<size_t>(used);
    const bool orFollows = !andFollows && line[at - 1] == '|';
    if (skipping) {
      // A true name before '|' decides the run up to the next '&'.
      if (andFollows) skipping = false;
      continue;
    }
    value = eval(arg, name, negate) ? 1 : 0;
    if (!value && andFollows) return 0;
    if (value && orFollows) skipping = true;
  }
  return value;
}

int SetupCheckPresetConditions(const WCHAR* file, DrvContext* ctx) {
  if (!file || !ctx) return 1;
  const SymbolDef* symbol = TblFindSymbolByName("ZLD_ConditionOption");
  const OptionNode* node = symbol ? MdlFindNodeByKey2(symbol->symbol, ctx) : nullptr;
  if (!node) return 1;
  ModelNames names = {node, ctx};
  for (WCHAR group = u'0'; group <= u'9'; ++group) {
    bool any = false;
    bool holds = false;
    // The lines of a group must be numbered from 0 without a gap, as the first absent one ends the
    // group. A group with no lines is passed over.
    for (WCHAR line = u'0'; line <= u'9' && !holds; ++line) {
      WCHAR key[24] = u"ConditionOption";
      key[15] = group;
      key[16] = u'_';
      key[17] = line;
      key[18] = 0;
      WCHAR text[kLineBytes];
      // The one-character default tells an absent key from an empty one; an empty line is present
      // and evaluates to false.
      if (ProfGetString(u"condition", key, u"\x01", text, kLineBytes, file) == 1 && text[0] == 1) break;
      any = true;
      // Two bytes per unit leave room for double-byte code pages.
      char ansi[kLineBytes * 2] = {};
      WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi - 1, nullptr, nullptr);
      holds = SetupEvalConditionLine(ansi, EvalModelName, &names) != 0;
    }
    if (any && !holds) return 0;
  }
  return 1;
}

int SetupPresetNotDisabled(const WCHAR* file, DrvContext* ctx) {
  if (!file || !ctx) return 1;
  const WCHAR* driver = PdataGetDriverName(ctx);
  if (!driver || !driver[0]) return 1;
  return ProfGetInt(u"disable", driver, 0, file) == 0 ? 1 : 0;
}

int SetupCheckPresetTintBlock(const WCHAR* file, DrvContext* ctx) {
  if (!ctx || ItemGetRaw(ctx, kItemTintBlockUi, nullptr) == 0) return 1;
  if (!file) return 0;
  size_t n = 0;
  const WCHAR* ext = SfileFindExtension(file, &n);
  const WCHAR* section = nullptr;
  if (n == 3 && ext[0] == u'r' && ext[1] == u's' && ext[2] == u'r') section = PdataGetPrinterName(ctx);
  else if (n == 3 && ext[0] == u'r' && ext[1] == u's' && ext[2] == u'd') section = SfileGetLanguageCode(ctx);
  const WCHAR* key = ItemGetName(ctx, kItemWatermarkFunc);
  if (!section || !key) return 0;
  return ProfGetInt(section, key, 0, file) == 0 ? 1 : 0;
}

int SetupTestSettingsFileAlert(const WCHAR* file, DrvContext* ctx) {
  if (!file || !ctx || !ctx->work) return 0;
  const int depth = CtxSnapshotDepth(ctx);
  CtxPushSnapshot(ctx);
  // The depth shows whether the push worked. Without a snapshot the load below would overwrite
  // settings that nothing could put back.
  if (CtxSnapshotDepth(ctx) != depth + 1) return 0;
  SfileLoad(ctx->printer, file, kSfileQuiet | kSfilePreset, ctx);
  const DWORD status = ctx->work->sfileLoadStatus;
  int ok = 1;
  if (status != kSfileHeaderMismatch && status != kSfileLockedValue) {
    const OptionNode* node = MdlFindOptionNode(kItemPresetNo, ctx);
    // The alert number is read as signed 16 bits, so 0xFFFF becomes -1 and passes like 0.
    ok = !node || static_cast<int16_t>(RuleFindFeatureAlert(node, ctx)) <= 0 ? 1 : 0;
  }
  // No return may be added between the push and this pop, or the preset's settings would stay in
  // the context.
  CtxPopSnapshot(ctx, 1);
  return ok;
}

int SetupFindPresetDuplicate(const WCHAR* copy, const WCHAR* setName, int count, const PresetImportEntry* entries,
                             int* index) {
  if (!copy || !entries) return 0;
  const WCHAR* file = SfileFindFileName(copy);
  for (int i = 0; i < count; ++i) {
    const bool sameFile = SameCaseless(file, SfileFindFileName(entries[i].path), 8);
    // The entry's name is compared from after its last backslash, while setName is used as passed.
    const bool sameName = setName && SameCaseless(setName, AfterBackslash(entries[i].name), 36);
    if (sameFile || sameName) {
      if (index) *index = i;
      return 1;
    }
  }
  return 0;
}
