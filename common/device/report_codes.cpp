// Device report code tables and the recording of a reported finisher.
#include "device/report_codes.h"

#include "settings/item.h"

namespace {

constexpr WORD kNoPaper = 2048;
constexpr WORD kNoPaperEither = 2049;
constexpr WORD kNoMedia = 2048;

// Finisher option items (rdmOutputOption2Type...).
enum : WORD {
  kItemLanguage = 169,  // rdmLanguageID; 0 Japanese
  kFin50 = 10083,
  kFIN1NA = 10086, kFIN1EU = 10087, kFIN1NE = 10088, kFIN1NoPunch = 10089,
  kFIN2NA = 10090, kFIN2EU = 10091, kFIN2NE = 10092, kFIN2NoPunch = 10093,
  kFIN3NA = 10094, kFIN3EU = 10095, kFIN3NE = 10096, kFIN3NoPunch = 10097,
  kFIN4NA2 = 10098, kFIN4EU = 10099, kFIN4NE = 10100, kFIN4NoPunch = 10101,
  kFin1Dom = 10102,
};

// What one reported finisher records for one punch unit: the item that
// becomes 1 and the items that become 0 (0 ends the list).
struct PunchRecord {
  DWORD punch;
  WORD set;
  WORD clear[3];
};
// clang-format off
const PunchRecord kFin50Records[] = {
    {0,   kFIN2NoPunch, {kFIN1NoPunch, kFIN3NoPunch, 0}},
    {132, kFIN2NA,      {kFIN1NA, kFIN3NA, kFIN2NoPunch}},
    {133, kFIN2EU,      {kFIN1EU, kFIN3EU, kFIN2NoPunch}},
    {134, kFIN2NE,      {kFIN1NE, kFIN3NE, kFIN2NoPunch}},
};
const PunchRecord kFin1DomRecords[] = {
    {0,   kFIN4NoPunch, {kFIN2NoPunch, kFIN3NoPunch, 0}},
    {132, kFIN4NA2,     {kFIN2NA, kFIN3NA, kFIN4NoPunch}},
    {133, kFIN4EU,      {kFIN2EU, kFIN3EU, kFIN4NoPunch}},
    {134, kFIN4NE,      {kFIN2NE, kFIN3NE, kFIN4NoPunch}},
};
// clang-format on

// Records the punch unit for one reported finisher; other punch codes
// record nothing.
template <size_t N>
void recordPunch(DrvContext* ctx, const PunchRecord (&records)[N], DWORD punch) {
  for (const PunchRecord& r : records) {
    if (r.punch != punch) continue;
    ItemSetRaw(ctx, r.set, 1);
    for (WORD item : r.clear)
      if (item != 0) ItemSetRaw(ctx, item, 0);
    return;
  }
}

}  // namespace

WORD TblFindDeviceCode(const DeviceCodeRow* table, DWORD deviceCode) {
  if (!table) return 0;
  for (const DeviceCodeRow* row = table; row->driverValue != 0; ++row)
    if (row->deviceCode == deviceCode) return row->driverValue;
  return 0;
}

const DeviceCodeRow* TblBidiOptionItems(DWORD /*machineCode*/) { return BidiCodeTable(BidiTable::Options); }

int TblIsPunchUnitCode(DWORD deviceCode) {
  for (const DWORD* p = BidiFinisherCodes(); *p != 0; ++p)
    if (*p == deviceCode) return 1;
  return 0;
}

// The fallback rows are the generic tables, the primary rows the model's.
const DeviceCodeRow* TblTrayFieldCodes(void) { return BidiCodeTable(BidiTable::FallbackPresent); }
const DeviceCodeRow* TblTrayOrientCodes(void) { return BidiCodeTable(BidiTable::FallbackOrient); }
const DeviceCodeRow* TblTrayPaperCodes(void) { return BidiCodeTable(BidiTable::FallbackPaper); }
const DeviceCodeRow* TblTrayMediaCodes(void) { return BidiCodeTable(BidiTable::FallbackMedia); }
const DeviceCodeRow* TblTrayLockCodes(void) { return BidiCodeTable(BidiTable::FallbackLock); }
const DeviceCodeRow* TblTrayNumberCodes(void) { return BidiCodeTable(BidiTable::FallbackValue); }
const DeviceCodeRow* TblTrayFieldCodesModel(void) { return BidiCodeTable(BidiTable::TrayPresent); }
const DeviceCodeRow* TblTrayOrientCodesModel(void) { return BidiCodeTable(BidiTable::TrayOrient); }
const DeviceCodeRow* TblTrayPaperCodesModel(void) { return BidiCodeTable(BidiTable::TrayPaper); }
const DeviceCodeRow* TblTrayMediaCodesModel(void) { return BidiCodeTable(BidiTable::TrayMedia); }
const DeviceCodeRow* TblTrayLockCodesModel(void) { return BidiCodeTable(BidiTable::TrayLock); }
const DeviceCodeRow* TblTrayNumberCodesModel(void) { return BidiCodeTable(BidiTable::TrayValue); }

const DeviceCodeRow* TblPaperCodes(void) { return BidiCodeTable(BidiTable::Paper0); }
const DeviceCodeRow* TblPaperCodesExtra(void) { return BidiCodeTable(BidiTable::Paper1); }
const DeviceCodeRow* TblMediaCodes(void) { return BidiCodeTable(BidiTable::Media); }

WORD TblPaperForDeviceCode(DWORD deviceCode, int* fromExtra) {
  if (fromExtra) *fromExtra = 0;
  WORD value = TblFindDeviceCode(TblPaperCodes(), deviceCode);
  if (value == 0) {
    value = TblFindDeviceCode(TblPaperCodesExtra(), deviceCode);
    if (value != 0 && fromExtra) *fromExtra = 1;
  }
  return value == kNoPaper || value == kNoPaperEither ? 0 : value;
}

WORD TblMediaForDeviceCode(DWORD deviceCode) {
  WORD value = TblFindDeviceCode(TblMediaCodes(), deviceCode);
  return value == kNoMedia ? 0 : value;
}

void ItemApplyFinisherPunch(DWORD punchCode, DrvContext* ctx) {
  // The Japanese installation records reported finishers as reported.
  if (ItemGetRaw(ctx, kItemLanguage, nullptr) == 0) return;
  if (ItemGetRaw(ctx, kFin50, nullptr) != 0) recordPunch(ctx, kFin50Records, punchCode);
  ItemSetRaw(ctx, kFin50, 0);
  // Runs after the first step and may undo it: the domestic finisher wins.
  if (ItemGetRaw(ctx, kFin1Dom, nullptr) != 0) {
    recordPunch(ctx, kFin1DomRecords, punchCode);
    ItemSetRaw(ctx, kFin1Dom, 0);
  }
}

void ItemNoteBidiCode(WORD /*item*/, DWORD /*deviceCode*/, DWORD /*state*/, DrvContext* /*ctx*/) {}
