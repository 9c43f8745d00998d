// The special value kinds of items: values the type writers cannot give
// (date and time, scaled positions, names and paths of the machine, the
// chapter lines, the start-of-document text, the colour-matching file).
#include <cstdio>
#include <cstring>

#include "features/res_libraries.h"
#include "model/image_layout.h"
#include "model/model_queries.h"
#include "pjl/pjl_builder.h"
#include "pjl/start_doc_texts.h"
#include "settings/pjl_numbers.h"
#include "settings/res_strings.h"
#include "storage/data_folders.h"
#include "storage/pdata_help_file.h"
#include "zplat/winddi_time.h"

namespace {

constexpr WORD kItemDstResolutionW = 38, kItemShiftDir = 95;
constexpr size_t kPathUnits = 260, kPathBytes = 260;

const char* TextAt(const void* record, uint64_t at) { return reinterpret_cast<const char*>(ImgPtr(record, at)); }
const BYTE* Command(const OptionNode* node) { return ImgPtr(node, 8); }

void AppendValue(GrPjlCursor* out, const OptionNode* node, const char* text, size_t n) {
  GrPjlAppendCommand(out, Command(node), text, n);
}

// Kind 1: the date line, then the time, both read from the clock in each
// pass (fixed widths give both passes one length).
void DateTime(const OptionNode* node, GrPjlCursor* out) {
  ENG_TIME_FIELDS now{};
  EngQueryLocalTime(&now);
  char text[32];
  int n = std::snprintf(text, sizeof text, "\"%04d/%02d/%02d\"", now.usYear % 10000, now.usMonth, now.usDay);
  GrPjlEmitText(out, "@PJL SET DATE = ");
  GrPjlEmit(out, text, static_cast<size_t>(n));
  GrPjlEmitText(out, " \r\n");
  n = std::snprintf(text, sizeof text, "\"%02d:%02d:%02d\"", now.usHour, now.usMinute, now.usSecond);
  AppendValue(out, node, text, static_cast<size_t>(n));
}

// Kinds 2, 9 and 10: value x multiplier x resolution / (divisor x 1200),
// as the exclusion lines scale margins (a zero divisor or resolution drops
// its factor); the low 32 bits printed signed.
void Scaled(DrvContext* ctx, uint64_t value, const OptionNode* node, bool negate, GrPjlCursor* out) {
  const BYTE* block = MdlNodeKind(node) == kUiNumeric ? MdlNodeValues(node) : nullptr;
  if (!block) return;
  const auto resolution = static_cast<int32_t>(ItemGetRaw(ctx, kItemDstResolutionW, nullptr));
  int32_t scaled = PjlScaleToResolution(static_cast<int32_t>(value), ImgU16(block, 8), ImgU16(block, 10), resolution);
  // Negated as a 32-bit value: the same low bits as negating the wide one.
  if (negate) scaled = static_cast<int32_t>(0u - static_cast<uint32_t>(scaled));
  char digits[12];
  const size_t n = PjlFormatNumber(scaled, digits);
  AppendValue(out, node, digits, n);
}

// A UTF-16 name converted into a buffer of twice its length plus 4 bytes.
// Returns the buffer (SysFreeBlock) and its byte count; NULL for an empty
// or missing name or no memory.
char* ConvertName(const WCHAR* name, size_t* bytes) {
  *bytes = 0;
  if (!name || !name[0]) return nullptr;
  size_t units = 0;
  while (name[units] && units < 0x10000) ++units;
  auto* ansi = static_cast<char*>(SysAllocZero(2 * units + 4));
  if (ansi) *bytes = GrPjlWideValue(name, units, ansi, 2 * units + 4);
  return ansi;
}

// Kind 3: the driver-name line, then the printer name in quotes between
// the prefix and the suffix.
void DriverName(DrvContext* ctx, const OptionNode* node, GrPjlCursor* out) {
  size_t n = 0;
  char* driver = ConvertName(PdataGetDriverName(ctx), &n);
  if (n) {
    GrPjlEmitText(out, "@PJL SET ZELTDRIVERNAME = \"");
    GrPjlEmit(out, driver, n);
    GrPjlEmitText(out, "\" \r\n");
  }
  SysFreeBlock(driver);
  char* printer = ConvertName(PdataGetPrinterName(ctx), &n);
  if (n) {
    const BYTE* command = Command(node);
    if (command) GrPjlEmitText(out, TextAt(command, 0));
    GrPjlEmit(out, "\"", 1);
    GrPjlEmit(out, printer, n);
    GrPjlEmit(out, "\"", 1);
    if (command) GrPjlEmitText(out, TextAt(command, 8));
  }
  SysFreeBlock(printer);
}

// A path (at most 260 units) converted to at most 260 bytes and appended
// when not empty; kind 7 ends it in "DLL".
void Path(const WCHAR* path, const OptionNode* node, bool dll, GrPjlCursor* out) {
  char ansi[kPathBytes];
  size_t n = GrPjlWideValue(path, kPathUnits, ansi, sizeof ansi);
  if (!n) return;
  if (dll && n > 3) std::memcpy(ansi + n - 3, "DLL", 3);
  AppendValue(out, node, ansi, n);
}

void LogFile(DrvContext* ctx, const OptionNode* node, bool dll, GrPjlCursor* out) {
  WCHAR path[kPathUnits + 1] = {};
  if (!GrPdataReadLogFileName(path, sizeof path - sizeof(WCHAR), ctx)) return;
  path[kPathUnits] = 0;
  Path(path, node, dll, out);
}

// Kind 8: the item's bytes up to its size less one, without "-", "(", ")".
void Stripped(DrvContext* ctx, const ContextItem* item, const OptionNode* node, GrPjlCursor* out) {
  const BYTE* field = ItemFieldPtr(ctx, item);
  const size_t size = ItemSize(item);
  if (!field || size == 0) return;
  auto* text = static_cast<char*>(SysAllocZero(size));
  if (!text) return;
  size_t n = 0;
  for (size_t i = 0; i + 1 < size && field[i]; ++i)
    if (!std::strchr("-()", field[i])) text[n++] = static_cast<char>(field[i]);
  n = GrPjlAnsiValue(text, n, text, n);
  if (n) AppendValue(out, node, text, n);
  SysFreeBlock(text);
}

// Kind 13: the start-of-document text of the row the value keys: the text
// escape 122 stored there, else the language library's string; a value
// without row gives its own command text.
void StartDocText(DrvContext* ctx, uint64_t value, const OptionNode* node, GrPjlCursor* out) {
  if (!MdlNodeHasValueChain(node)) return;
  const BYTE* chosen = nullptr;
  for (const BYTE* v = MdlNodeValues(node); v && !chosen; v = MdlValueNext(v))
    if (MdlValueId(v) == static_cast<WORD>(value)) chosen = v;
  if (!chosen) return;
  WCHAR text[261];
  WORD stringId = 0;
  if (GrGetStartDocText(MdlValueId(chosen), &stringId, text)) {
    if (!text[0]) ResLoadString(ctx, stringId, text, 261, 0);
    char ansi[kPathBytes];
    const size_t n = GrPjlWideValue(text, kPathUnits, ansi, sizeof ansi);
    AppendValue(out, node, ansi, n);
    return;
  }
  if (const char* command = TextAt(chosen, 16)) AppendValue(out, node, command, std::strlen(command));
}

}  // namespace

int32_t GrPjlEmitSpecialValue(DrvContext* ctx, const ContextItem* item, uint64_t value, const OptionNode* node,
                              GrPjlCursor* out) {
  switch (item->specialKind) {
    case 1:
      DateTime(node, out);
      return 1;
    case 2:
      Scaled(ctx, value, node, false, out);
      return 1;
    case 3:
      DriverName(ctx, node, out);
      return 1;
    case 5:
      Path(SfileGetPrinterIniPath(ctx), node, false, out);
      return 1;
    case 6:
    case 7:
      LogFile(ctx, node, item->specialKind == 7, out);
      return 1;
    case 8:
      Stripped(ctx, item, node, out);
      return 1;
    case 9:
    case 10: {
      const auto dir = static_cast<int32_t>(ItemGetRaw(ctx, kItemShiftDir, nullptr));
      const bool negate = item->specialKind == 9 ? (dir == 2 || dir == 4) : (dir == 3 || dir == 4);
      Scaled(ctx, value, node, negate, out);
      return 1;
    }
    case 11:
      GrPjlValueChapters(ctx, value, node, out);
      return 1;
    case 12:
      Path(SfileGetDriverDir(ctx), node, false, out);
      return 1;
    case 13:
      StartDocText(ctx, value, node, out);
      return 1;
    case 101:
    case 102:
      GrPjlValueColorMatching(ctx, item->specialKind, node, out);
      return 1;
    default:
      return 0;
  }
}
