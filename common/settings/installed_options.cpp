// Installed options: the rows of the installed-options dialog, and the
// output options with the output-tray values they bring.
#include <iterator>

#include "settings/item.h"
#include "settings/lookup_tables.h"

namespace {

// Option items (rdm... names of the item table).
enum : DWORD {
  kPrinterMemory = 10012,
  kSourceLCT1 = 10018,
  kSourceLCT2 = 10019,
  kSourceBank = 10020,
  kSource1Step = 10023,
  kSourceOption2 = 10025,
  kSourceOption3 = 10026,
  kSource13 = 10027,
  kSource14 = 10028,
  kOutputType15 = 10061,
  kOutputHDD = 10070,
  kOutputPunch = 10072,
  kOutputPunch2 = 10073,
  kFin50 = 10083,
  kFin2EU = 10091,
  kFin2NE = 10092,
  kFin2NoPunch = 10093,
  kFin4NA2 = 10098,
  kFin4EU = 10099,
  kFin4NE = 10100,
  kFin4NoPunch = 10101,
};

// Option 421 needs option 273 or 365 installed. The rows are kept as the
// option's design states them: the second names rdmSourceOptionType1Step
// (10023), although option 365 itself is rdmSourceOptionTypeLCT2.
const OptionPrerequisite kNeeds421[] = {{kSourceBank, 273}, {kSource1Step, 365}, {0, 0}};

const OptionItemValue kBankFirst[] = {{kSourceLCT2, 0}, {kSource13, 0}, {0, 0}};
const OptionItemValue kLCT2First[] = {{kSourceBank, 0}, {kSource13, 0}, {kSource14, 0}, {0, 0}};
const OptionItemValue kPaperDeckSecond[] = {{kSourceLCT1, 0},  {kOutputType15, 0}, {kFin4EU, 0}, {kFin4NE, 0},
                                            {kFin4NoPunch, 0}, {kSource13, 0},     {kSource14, 0}, {0, 0}};
const OptionItemValue kMemorySecond[] = {{kPrinterMemory, 619}, {0, 0}};
const OptionItemValue kFin50First[] = {{kOutputType15, 0}, {kFin2EU, 0},     {kFin2NE, 0}, {kFin2NoPunch, 0},
                                       {kFin4NA2, 0},      {kFin4EU, 0},     {kFin4NE, 0}, {kFin4NoPunch, 0},
                                       {kOutputPunch2, 1}, {0, 0}};
const OptionItemValue kFin50Second[] = {{kOutputPunch2, 0}, {kOutputPunch, 0}, {0, 0}};
const OptionItemValue kTrayUnitFirst[] = {{kSourceBank, 1}, {kSourceLCT2, 0}, {0, 0}};
const OptionItemValue kPunch2First[] = {{kFin50, 1}, {kOutputPunch, 0}, {0, 0}};
const OptionItemValue kPunchFirst[] = {{kFin50, 1}, {kOutputPunch2, 0}, {0, 0}};

// clang-format off
const InstalledOptionRow kOptions[] = {
    {145,   kOutputHDD,     1,   0, 0, nullptr, nullptr,   nullptr,        nullptr,          0, 1},
    {273,   kSourceBank,    1,   0, 0, nullptr, nullptr,   kBankFirst,     kPaperDeckSecond, 1, 1},
    {421,   kSourceLCT1,    1,   0, 0, nullptr, kNeeds421, nullptr,        nullptr,          1, 1},
    {365,   kSourceLCT2,    1,   0, 0, nullptr, nullptr,   kLCT2First,     kPaperDeckSecond, 1, 1},
    {619,   kPrinterMemory, 619, 0, 0, nullptr, nullptr,   nullptr,        kMemorySecond,    0, 1},
    {14158, kFin50,         1,   0, 0, nullptr, nullptr,   kFin50First,    kFin50Second,     0, 1},
    {13773, kSourceOption2, 1,   0, 0, nullptr, nullptr,   nullptr,        nullptr,          1, 1},
    {13620, kSourceOption3, 1,   0, 0, nullptr, nullptr,   nullptr,        nullptr,          1, 1},
    {13621, kSource13,      1,   0, 0, nullptr, nullptr,   kTrayUnitFirst, nullptr,          1, 1},
    {13622, kSource14,      1,   0, 0, nullptr, nullptr,   kTrayUnitFirst, nullptr,          1, 1},
    {860,   kOutputPunch2,  1,   0, 0, nullptr, nullptr,   kPunch2First,   nullptr,          1, 1},
    {13226, kOutputPunch,   1,   0, 0, nullptr, nullptr,   kPunchFirst,    nullptr,          1, 1},
    {0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0},
};

// {option item, kind-64 tray value (-1 none), kind-32 tray value}
const OutputOptionRow kOutputOptions[] = {
    {10049, -1, 5},  {10050, -1, 7},  {10058, 31, 32}, {10059, 33, 34}, {10060, -1, 36}, {10061, 37, 38},
    {10074, 31, 32}, {10075, 31, 32}, {10076, 31, 32}, {10077, 31, 32},
    {10078, 6, 7},   {10079, 6, 7},   {10080, 6, 7},   {10081, 6, 7},
    {10082, 39, 40}, {10083, 42, 43}, {10084, 44, 45},
    {10086, 39, 40}, {10087, 39, 40}, {10088, 39, 40}, {10089, 39, 40},
    {10090, 42, 43}, {10091, 42, 43}, {10092, 42, 43}, {10093, 42, 43},
    {10094, 44, 45}, {10095, 44, 45}, {10096, 44, 45}, {10097, 44, 45},
    {10098, -1, 33}, {10099, -1, 33}, {10100, -1, 33}, {10101, -1, 33}, {10102, -1, 33}, {10103, -1, 33},
    {-1, 0, 0},
};
// clang-format on
static_assert(std::size(kOptions) == 13);
static_assert(std::size(kOutputOptions) == 36);

}  // namespace

const InstalledOptionRow* TblInstalledOptions(DWORD /*machineCode*/) { return kOptions; }

const InstalledOptionRow* TblFindInstalledOption(DWORD optionId) {
  if (optionId == 0) return nullptr;
  for (const InstalledOptionRow* row = kOptions; row->optionId != 0; ++row)
    if (row->optionId == optionId) return row;
  return nullptr;
}

int TblIsOptionInstalled(DrvContext* ctx, const InstalledOptionRow* row) {
  if (!row || row->optionId == 0) return 0;
  if (ItemGetRaw(ctx, static_cast<WORD>(row->item), nullptr) != row->value) return 0;
  if (row->item2 != 0 && ItemGetRaw(ctx, static_cast<WORD>(row->item2), nullptr) != row->value2) return 0;
  return 1;
}

const OutputOptionRow* TblOutputOptions(void) { return kOutputOptions; }

const OutputOptionRow* TblFindInstalledOutputOption(DrvContext* ctx) {
  const OutputOptionRow* row = kOutputOptions;
  for (; row->item != -1; ++row)
    if (ItemGetRaw(ctx, static_cast<WORD>(row->item), nullptr) != 0) return row;
  return row;
}

int TblIsOutputOptionTray(int32_t value, int32_t kind) {
  if (kind != 32 && kind != 64) return 0;
  // -1 is the table's "no tray of this kind", not a tray.
  if (value == -1) return 0;
  for (const OutputOptionRow* row = kOutputOptions; row->item != -1; ++row) {
    int32_t tray = kind == 64 ? row->tray64 : row->tray32;
    if (tray == value) return 1;
  }
  return 0;
}
