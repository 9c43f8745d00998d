// Device report code tables and the recording of a reported finisher.
#include "device/report_codes.h"

#include <array>
#include <iterator>

#include "settings/item.h"

namespace {

// clang-format off
const DeviceCodeRow kOptionItems[] = {
    {10014, 1},    // rdmSourceOptionTypeDuplex
    {10018, 104},  // rdmSourceOptionTypeLCT1
    {10020, 102},  // rdmSourceOptionTypeBank
    {10019, 103},  // rdmSourceOptionTypeLCT2
    {10021, 16},   // rdmSourceOptionTypeManual
    {10056, 7},    // rdmOutputOptionTypeUpperBin
    {10070, 3},    // rdmOutputOptionTypeHDD
    {10061, 37},   // rdmOutputOptionType15
    {10102, 115},  // rdmOutputOption2TypeFin1Dom
    {10083, 114},  // rdmOutputOption2TypeFin50
    {10025, 121},  // rdmSourceOptionTypeOption2
    {10026, 122},  // rdmSourceOptionTypeOption3
    {10027, 123},  // rdmSourceOptionType13
    {10028, 124},  // rdmSourceOptionType14
    {10073, 12},   // rdmOutputOptionTypePunch2
    {10072, 145},  // rdmOutputOptionTypePunch
    {0, 0},
};
static_assert(std::size(kOptionItems) == 17);

const DWORD kPunchUnitCodes[] = {132, 133, 134, 142, 137, 138, 12, 145, 0};
static_assert(std::size(kPunchUnitCodes) == 9);

// Trays: device tray code, slot n of the item families, DEVMODE bin value.
struct TrayCode {
  DWORD code;
  WORD slot;
  WORD bin;
};
constexpr TrayCode kGenericTrays[] = {
    {3, 0, 1},    {4, 1, 3},    {12, 1, 5},   {5, 2, 2},    {6, 3, 256},  {8, 5, 262},   {9, 6, 263},  {7, 25, 11},
    {11, 25, 11}, {1, 27, 4},   {2, 28, 4},   {101, 29, 286}, {70, 13, 298}, {103, 30, 300}, {102, 31, 299},
};
constexpr TrayCode kModelTrays[] = {
    {3, 0, 1}, {4, 1, 3}, {5, 2, 2}, {13, 2, 2}, {6, 3, 256}, {11, 25, 11}, {1, 27, 4},
};
// clang-format on
static_assert(std::size(kGenericTrays) == 15 && std::size(kModelTrays) == 7);

// First items of the tray-slot families.
enum : WORD {
  kTrayFieldBase = 10111,   // rdmTrayField(n)
  kTrayOrientBase = 10143,  // rdmTrayOrient(n)
  kTrayPaperBase = 10175,   // rdmTray(n+1)Paper
  kTrayMediaBase = 10207,   // rdmTray(n+1)Media
  kTrayLockBase = 10239,    // rdmTrayLock(n)
  kBinValues = 0,           // not a family: the DEVMODE bin value
};

template <size_t N>
constexpr std::array<DeviceCodeRow, N + 1> trayTable(const TrayCode (&codes)[N], WORD base) {
  std::array<DeviceCodeRow, N + 1> rows{};
  for (size_t i = 0; i < N; ++i)
    rows[i] = {static_cast<WORD>(base == kBinValues ? codes[i].bin : base + codes[i].slot), codes[i].code};
  rows[N] = {0, 0};
  return rows;
}

constexpr auto kTrayField = trayTable(kGenericTrays, kTrayFieldBase);
constexpr auto kTrayOrient = trayTable(kGenericTrays, kTrayOrientBase);
constexpr auto kTrayPaper = trayTable(kGenericTrays, kTrayPaperBase);
constexpr auto kTrayMedia = trayTable(kGenericTrays, kTrayMediaBase);
constexpr auto kTrayLock = trayTable(kGenericTrays, kTrayLockBase);
constexpr auto kTrayNumber = trayTable(kGenericTrays, kBinValues);
constexpr auto kTrayFieldModel = trayTable(kModelTrays, kTrayFieldBase);
constexpr auto kTrayOrientModel = trayTable(kModelTrays, kTrayOrientBase);
constexpr auto kTrayPaperModel = trayTable(kModelTrays, kTrayPaperBase);
constexpr auto kTrayMediaModel = trayTable(kModelTrays, kTrayMediaBase);
constexpr auto kTrayLockModel = trayTable(kModelTrays, kTrayLockBase);
constexpr auto kTrayNumberModel = trayTable(kModelTrays, kBinValues);
static_assert(kTrayField.size() == 16 && kTrayFieldModel.size() == 8);

constexpr WORD kNoPaper = 2048;
constexpr WORD kNoPaperEither = 2049;
constexpr WORD kNoMedia = 2048;

// {paper value, device code}
// clang-format off
const DeviceCodeRow kPaper[] = {
    {2048, 0}, {1, 23}, {3, 58}, {5, 21}, {6, 27}, {7, 25}, {512, 69}, {66, 72}, {8, 5}, {9, 9},
    {11, 13}, {269, 73}, {12, 7}, {13, 11}, {518, 75}, {14, 62}, {28, 31}, {31, 33}, {37, 52}, {43, 34},
    {82, 70}, {70, 17}, {88, 15}, {513, 28}, {514, 60}, {20, 53}, {27, 32}, {517, 64}, {93, 66}, {2049, 1},
    {449, 2}, {267, 90}, {268, 91}, {270, 92}, {271, 93}, {538, 257}, {533, 258}, {529, 259}, {527, 260},
    {525, 261}, {536, 270}, {532, 271}, {528, 272}, {526, 273}, {541, 103}, {542, 104}, {544, 106},
    {545, 108}, {546, 110}, {547, 111}, {548, 112}, {552, 274}, {553, 275}, {554, 276}, {555, 277},
    {556, 278}, {557, 279}, {558, 280}, {559, 281}, {560, 282}, {561, 283}, {562, 284},
    {0, 0},
};
const DeviceCodeRow kPaperExtra[] = {
    {2048, 0}, {1, 22}, {3, 57}, {5, 20}, {6, 26}, {7, 24}, {512, 76}, {268, 88}, {66, 86}, {8, 4},
    {9, 8}, {11, 12}, {271, 89}, {269, 87}, {12, 6}, {13, 10}, {14, 61}, {28, 81}, {31, 82}, {37, 80},
    {43, 78}, {82, 71}, {70, 16}, {88, 14}, {514, 59}, {20, 79}, {27, 83}, {517, 63}, {93, 65},
    {542, 105}, {544, 107}, {545, 109}, {518, 74}, {2049, 1}, {449, 2}, {541, 116}, {543, 119},
    {0, 0},
};
// {media value, device code}; device codes 100-115 are the custom media
// types 1025-1040.
const DeviceCodeRow kMedia[] = {
    {2048, 0}, {1, 1}, {2, 3}, {257, 6}, {258, 5}, {260, 2}, {262, 13}, {263, 4}, {264, 9}, {265, 10},
    {266, 11}, {267, 12}, {268, 14}, {269, 15}, {270, 16}, {271, 20}, {513, 18}, {515, 19}, {272, 8},
    {3, 21}, {264, 22}, {279, 23}, {274, 24}, {517, 25}, {280, 26}, {281, 27}, {282, 28}, {283, 29},
    {284, 30}, {285, 31}, {286, 32}, {287, 33}, {288, 34}, {294, 7}, {293, 17}, {297, 39}, {291, 40},
    {298, 41}, {276, 36}, {275, 37}, {259, 38}, {302, 43}, {519, 44}, {299, 42}, {520, 45}, {303, 46},
    {387, 47},
    {1025, 100}, {1026, 101}, {1027, 102}, {1028, 103}, {1029, 104}, {1030, 105}, {1031, 106}, {1032, 107},
    {1033, 108}, {1034, 109}, {1035, 110}, {1036, 111}, {1037, 112}, {1038, 113}, {1039, 114}, {1040, 115},
    {0, 0},
};
// clang-format on
static_assert(std::size(kPaper) == 63);
static_assert(std::size(kPaperExtra) == 38);
static_assert(std::size(kMedia) == 64);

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

const DeviceCodeRow* TblBidiOptionItems(DWORD /*machineCode*/) { return kOptionItems; }

int TblIsPunchUnitCode(DWORD deviceCode) {
  for (const DWORD* p = kPunchUnitCodes; *p != 0; ++p)
    if (*p == deviceCode) return 1;
  return 0;
}

const DeviceCodeRow* TblTrayFieldCodes(void) { return kTrayField.data(); }
const DeviceCodeRow* TblTrayOrientCodes(void) { return kTrayOrient.data(); }
const DeviceCodeRow* TblTrayPaperCodes(void) { return kTrayPaper.data(); }
const DeviceCodeRow* TblTrayMediaCodes(void) { return kTrayMedia.data(); }
const DeviceCodeRow* TblTrayLockCodes(void) { return kTrayLock.data(); }
const DeviceCodeRow* TblTrayNumberCodes(void) { return kTrayNumber.data(); }
const DeviceCodeRow* TblTrayFieldCodesModel(void) { return kTrayFieldModel.data(); }
const DeviceCodeRow* TblTrayOrientCodesModel(void) { return kTrayOrientModel.data(); }
const DeviceCodeRow* TblTrayPaperCodesModel(void) { return kTrayPaperModel.data(); }
const DeviceCodeRow* TblTrayMediaCodesModel(void) { return kTrayMediaModel.data(); }
const DeviceCodeRow* TblTrayLockCodesModel(void) { return kTrayLockModel.data(); }
const DeviceCodeRow* TblTrayNumberCodesModel(void) { return kTrayNumberModel.data(); }

const DeviceCodeRow* TblPaperCodes(void) { return kPaper; }
const DeviceCodeRow* TblPaperCodesExtra(void) { return kPaperExtra; }
const DeviceCodeRow* TblMediaCodes(void) { return kMedia; }

WORD TblPaperForDeviceCode(DWORD deviceCode, int* fromExtra) {
  if (fromExtra) *fromExtra = 0;
  WORD value = TblFindDeviceCode(kPaper, deviceCode);
  if (value == 0) {
    value = TblFindDeviceCode(kPaperExtra, deviceCode);
    if (value != 0 && fromExtra) *fromExtra = 1;
  }
  return value == kNoPaper || value == kNoPaperEither ? 0 : value;
}

WORD TblMediaForDeviceCode(DWORD deviceCode) {
  WORD value = TblFindDeviceCode(kMedia, deviceCode);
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
