// The status handlers' shared operations: value checks, the trial of a
// switched function, the per-object target, the action store and the
// version gates.
#include "api/status_shared.h"

#include "api/api_services.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "model/what_if.h"
#include "queries/exc_queries.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/exclusion_builds.h"
#include "settings/item.h"
#include "settings/validation.h"
#include "storage/storage_classes.h"

namespace {

constexpr WORD kItemAdjustMode = 128;       // rdmAdjustMode
constexpr WORD kItemAdjustObject = 129;     // rdmAdjustObject
constexpr uint32_t kDuplexItem = 15;        // the status item of duplex

// The version gates: {record size, lowest interface version} by structure
// version, row 0 standing for no version.
constexpr ItemVersionGate kGate7[] = {{0, 0}, {32, 1}, {32, 12}};
constexpr ItemVersionGate kGate8[] = {{0, 0}, {32, 1}, {32, 10}, {32, 12}};
constexpr ItemVersionGate kGate10[] = {{0, 0}, {392, 1}, {408, 10}, {484, 14}};
constexpr ItemVersionGate kGate11[] = {{0, 0}, {32, 1}, {32, 14}};
constexpr ItemVersionGate kGate14[] = {{0, 0}, {32, 1}, {32, 10}};
constexpr ItemVersionGate kGate16[] = {{0, 0}, {372, 1}, {412, 3}, {420, 10}};
constexpr ItemVersionGate kGate19[] = {{0, 0}, {32, 1}, {32, 10}};
constexpr ItemVersionGate kGate28[] = {{0, 0}, {32, 1}, {32, 12}, {32, 14}};
constexpr ItemVersionGate kGate47[] = {{0, 0}, {104, 8}, {108, 10}};
constexpr ItemVersionGate kGate56[] = {{0, 0}, {0, 0}, {824, 11}};
constexpr ItemVersionGate kGate67[] = {{0, 0}, {36, 13}, {40, 15}};

struct GateOfItem {
  uint32_t id;
  const ItemVersionGate* rows;
  uint32_t count;
};
template <size_t N>
constexpr GateOfItem gate(uint32_t id, const ItemVersionGate (&rows)[N]) {
  return {id, rows, uint32_t(N)};
}
constexpr GateOfItem kGates[] = {gate(7, kGate7),   gate(8, kGate8),   gate(10, kGate10), gate(11, kGate11),
                                 gate(14, kGate14), gate(16, kGate16), gate(19, kGate19), gate(28, kGate28),
                                 gate(47, kGate47), gate(56, kGate56), gate(67, kGate67)};

uint32_t versionInEffect() {
  const int32_t v = ApiVersionInEffect();
  return v < 0 ? 0 : uint32_t(v);
}

}  // namespace

bool ApiValueSelectable(DrvContext* ctx, WORD setting, uint32_t value) {
  return ItemCheckValue(setting, static_cast<int32_t>(value), ctx) == 1;
}

int ExcCheckValueStateById(ContextItem* item, WORD setting, uint32_t value, DrvContext* ctx) {
  if (!item) item = ItemFind(ctx, setting);
  if (!item || item->symbol == 0) return 2;
  const OptionNode* node = MdlFindOptionNode(setting, ctx);
  if (!node) return 3;
  return ExcCheckValueState(item, setting, static_cast<int32_t>(value), ctx, node, 0);
}

int ExcCheckItemInRange(WORD setting, int32_t value, DrvContext* ctx) {
  ContextItem* item = ItemFind(ctx, setting);
  if (!item || item->symbol == 0) return 2;
  const OptionNode* node = MdlFindOptionNode(setting, ctx);
  if (!node) return 3;
  return ExcCheckValueInRange(item, setting, value, ctx, node) == 1 ? 1 : 0;
}

bool ApiCapabilityAnswers(DrvContext* ctx, uint32_t capability) {
  const int32_t answer = ApiStatusAskCapability(ctx, capability);
  return answer != -1 && answer != 0;
}

int ApiTrialApply(DrvContext* ctx, uint32_t id, WORD switchSetting, WORD setting, uint32_t value) {
  if (!switchSetting) return 0;
  if (ItemGetRaw(ctx, switchSetting, nullptr) != 0) return 1;
  // The transacts and the merge change more than the DEVMODE bytes (the
  // work block, item states, change flags): the whole state is put back.
  RuleWhatIfSaveArea* save = RuleWhatIfSave(ctx);
  if (!save) {
    ApiSetContextError(ctx, kApiErrGeneral);
    return 0;
  }
  ItemSetRaw(ctx, switchSetting, 1);
  ItemSetRaw(ctx, setting, value);
  auto* publicPart = reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes);
  if (id == kDuplexItem) DmSetDuplexFromItems(publicPart, ctx);
  for (const OptionNode* n = MdlFirstNode(ctx); n; n = MdlNodeNext(n))
    if (MdlNodeOptionId(n) == switchSetting) RuleRunNodeTransact(n, ctx);
  if (id == kDuplexItem) DmSetDuplexFromItems(publicPart, ctx);
  ApiMergeDevmode(ctx, nullptr);
  const int result = ItemGetRaw(ctx, switchSetting, nullptr) != 0 && ApiValueSelectable(ctx, setting, value) ? 1 : 0;
  RuleWhatIfRestore(ctx, save);
  return result;
}

WORD ApiAdjustTarget(DrvContext* ctx, WORD setting) {
  if (ItemGetRaw(ctx, kItemAdjustMode, nullptr) != 1) return setting;
  return ApiObjectVariant(ctx, setting, static_cast<uint32_t>(ItemGetRaw(ctx, kItemAdjustObject, nullptr)));
}

int ApiSaveActionItem(HANDLE printer, DrvContext* ctx, ContextItem* item, const WCHAR* ini) {
  if (!item) return 0;
  // The action bits share one u16 of the private part: the copy names that
  // word, so the store writes every action bit under the one key. The
  // context's own record is left alone, so nothing has to be put back.
  ContextItem copy = *item;
  copy.key = u"rdmAction";
  copy.descriptor = (copy.descriptor & ~uint64_t(0x3FFF0000u)) | (uint64_t(5) << 24);
  return PdataSaveItem(printer, ctx, &copy, ini);
}

const ItemVersionGate* ApiItemVersionGate(uint32_t id, uint32_t* rows) {
  for (const GateOfItem& g : kGates) {
    if (g.id != id) continue;
    if (rows) *rows = g.count;
    return g.rows;
  }
  if (rows) *rows = 0;
  return nullptr;
}

uint32_t ApiGateSetVersion(uint32_t id, const void* record) {
  uint32_t rows = 0;
  const ItemVersionGate* gate = ApiItemVersionGate(id, &rows);
  if (!gate) return 1;
  uint32_t v = ApiRecordU32(record, 0);
  if (v == 0) v = 1;
  if (v > rows - 1) v = rows - 1;
  return gate[v].lowestVersion > versionInEffect() ? 0 : v;
}

int32_t ApiGateGetSize(DrvContext* ctx, uint32_t id, uint32_t version, uint32_t* used) {
  uint32_t rows = 0;
  const ItemVersionGate* gate = ApiItemVersionGate(id, &rows);
  if (!gate) {
    if (used) *used = 1;
    return int32_t(kStatusCommonRecordSize);
  }
  uint32_t v = version == 0 || version > rows - 1 ? rows - 1 : version;
  if (gate[v].lowestVersion > versionInEffect()) {
    ApiSetContextError(ctx, kApiErrNewerVersion);
    return -1;
  }
  if (used) *used = v;
  return int32_t(gate[v].recordSize);
}
