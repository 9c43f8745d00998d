// The PJL builder: the three command groups of the model run against the
// device's settings, counted in a measuring pass and written in a filling
// pass by the same code (the cursor decides).
#include "pjl/pjl_builder.h"

#include <cstdio>
#include <cstring>

#include "model/image_layout.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "pjl/pjl_text.h"
#include "settings/pjl_numbers.h"
#include "settings/pjl_value_text.h"

namespace {

// Command node fields (image records, read by byte copy).
constexpr uint64_t kNodeNext = 0, kNodeKind = 8, kNodeKey = 16, kNodeVariant = 18;
// Offset 16 is shared: the node's kind decides whether it holds a feature key, a text length or a
// block pointer, so test the kind before reading it.
constexpr uint64_t kNodeLength = 16, kNodeText = 24, kNodeBlock = 16;
// CommandBlock fields.
constexpr uint64_t kBlockJudge = 0, kBlockThen = 8, kBlockElse = 16;
// OptionNode fields.
constexpr uint64_t kOptCommand = 8, kOptValues = 24, kOptFlags = 38;
// Value records.
constexpr uint64_t kValueNext = 0, kValueId = 8, kValueCommand = 16;
// These layouts overlap too: offset 8 is a pointer in a boolean block but two 16-bit numbers in a
// numeric one. The node's type selects the reading.
constexpr uint64_t kBoolTrue = 8, kBoolFalse = 16, kNumMultiplier = 8, kNumDivisor = 10;

// The record holds a pointer to the text at this offset, not the characters themselves.
const char* TextAt(const void* record, uint64_t at) { return reinterpret_cast<const char*>(ImgPtr(record, at)); }

// One signature for all writers so that the table can hold them; each ignores what it does not
// need. A result of -1 fails the whole group, 0 lets it go on even when nothing was written.
typedef int32_t (*TypeWriter)(DrvContext* ctx, const ContextItem* item, uint64_t value, const OptionNode* node,
                              GrPjlCursor* out);

int32_t ListWriter(DrvContext*, const ContextItem*, uint64_t value, const OptionNode* node, GrPjlCursor* out);
int32_t BooleanWriter(DrvContext*, const ContextItem*, uint64_t value, const OptionNode* node, GrPjlCursor* out);
int32_t NumericWriter(DrvContext*, const ContextItem*, uint64_t value, const OptionNode* node, GrPjlCursor* out);
int32_t StringWriter(DrvContext* ctx, const ContextItem* item, uint64_t, const OptionNode* node, GrPjlCursor* out);

// GrPjlTypeWriterTable: feature type (without Identity) to writer, ended
// by a row without writer. PickMany has no row.
struct TypeWriterRow {
  WORD type;
  TypeWriter writer;
};
const TypeWriterRow kTypeWriters[] = {
    {kUiPickOne, ListWriter},  {kUiBoolean, BooleanWriter}, {kUiNumeric, NumericWriter}, {kUiString, StringWriter},
    {kUiPickPage, ListWriter}, {kUiPickSlot, ListWriter},   {kUiFontTbl, ListWriter},    {0, nullptr},
};
// Seven types and the end row; a change to the table must change this number as well.
static_assert(sizeof kTypeWriters / sizeof kTypeWriters[0] == 8);

// The list value of `node` whose id is the low 16 bits of `value`.
const BYTE* FindValue(const OptionNode* node, uint64_t value) {
  // Boolean and numeric nodes keep a single block in the same field, which must not be walked as a
  // chain.
  if (!MdlNodeHasValueChain(node)) return nullptr;
  for (const BYTE* v = ImgPtr(node, kOptValues); v; v = ImgPtr(v, kValueNext))
    if (static_cast<WORD>(ImgU64(v, kValueId)) == static_cast<WORD>(value)) return v;
  return nullptr;
}

int32_t ListWriter(DrvContext* ctx, const ContextItem*, uint64_t value, const OptionNode* node, GrPjlCursor* out) {
  const BYTE* chosen = FindValue(node, value);
  // A value that is not listed, or has no command text, writes nothing at all, not even the node's
  // prefix and suffix, and is not an error.
  if (const char* text = chosen ? TextAt(chosen, kValueCommand) : nullptr)
    GrPjlAppendCommand(out, ImgPtr(node, kOptCommand), text, std::strlen(text));
  // The substitution line follows the value's own command, and is tried even when that value has
  // no text.
  if (MdlNodeKind(node) == kUiFontTbl && chosen) GrPjlEmitFontSubst(ctx, chosen, out);
  return 0;
}

int32_t BooleanWriter(DrvContext*, const ContextItem*, uint64_t value, const OptionNode* node, GrPjlCursor* out) {
  const BYTE* block = ImgPtr(node, kOptValues);
  if (!block) return 0;
  // Any non-zero value selects the true text.
  if (const char* text = TextAt(block, value ? kBoolTrue : kBoolFalse))
    GrPjlAppendCommand(out, ImgPtr(node, kOptCommand), text, std::strlen(text));
  return 0;
}

int32_t NumericWriter(DrvContext*, const ContextItem*, uint64_t value, const OptionNode* node, GrPjlCursor* out) {
  const BYTE* block = ImgPtr(node, kOptValues);
  if (!block) return 0;
  // Multiplier and divisor are the PJL scale's u16 pair; divisor 0 means no
  // scaling (the exclusion lines scale the same way).
  const int32_t scaled =
      PjlScaleNumber(static_cast<int32_t>(value), ImgU16(block, kNumMultiplier), ImgU16(block, kNumDivisor));
  // The longest 32-bit number, -2147483648, takes 11 characters.
  char digits[12];
  const size_t n = PjlFormatNumber(scaled, digits);
  GrPjlAppendCommand(out, ImgPtr(node, kOptCommand), digits, n);
  return 0;
}

int32_t StringWriter(DrvContext* ctx, const ContextItem* item, uint64_t, const OptionNode* node, GrPjlCursor* out) {
  const BYTE* field = ItemFieldPtr(ctx, item);
  const unsigned type = ItemType(item);
  const size_t size = ItemSize(item);
  const bool wide = type == 8 || type == 11 || type == 13;
  // An item without a usable text field fails the group, unlike an empty text, which only leaves
  // the command out.
  if (!field || !size || !(wide || ItemIsAnsiTextType(type))) return -1;
  if (wide) {
    // An odd last byte is dropped: a 521-byte field gives 260 units.
    const size_t units = size / 2;
    // Twice the units plus 2 bytes: every character fits.
    auto* ansi = static_cast<char*>(SysAllocZero(2 * units + 2));
    if (!ansi) return 0;
    // One unit more than the field, zero-filled, so the copy is terminated even when the field is
    // full. Copying bytes also makes the field's alignment irrelevant.
    WCHAR* text = static_cast<WCHAR*>(SysAllocZero(2 * units + 2));
    if (text) {
      std::memcpy(text, field, 2 * units);
      const size_t n = GrPjlWideValue(text, units, ansi, 2 * units + 2);
      // An empty value leaves out prefix and suffix too, so no command without a value is sent.
      if (n) GrPjlAppendCommand(out, ImgPtr(node, kOptCommand), ansi, n);
      SysFreeBlock(text);
    }
    SysFreeBlock(ansi);
    return 0;
  }
  if (!field[0]) return 0;
  // The field's size is enough, since GrPjlAnsiValue writes no more than it is given and adds no
  // terminator.
  auto* ansi = static_cast<char*>(SysAllocZero(size));
  if (!ansi) return 0;
  const size_t n = GrPjlAnsiValue(reinterpret_cast<const char*>(field), size, ansi, size);
  if (n) GrPjlAppendCommand(out, ImgPtr(node, kOptCommand), ansi, n);
  SysFreeBlock(ansi);
  return 0;
}

UINT AnsiCodePage() {
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  return ansi;
}

// `slot` is the offset in the image header of the group's block pointer. Without context or image
// the block is NULL, which runs as an empty group: result 0, length 0.
int32_t RunGroupAt(DrvContext* ctx, uint32_t slot, int32_t capacity, char* buffer, int32_t* length) {
  const BYTE* block = ctx && ctx->image ? ImgPtr(ctx->image, slot) : nullptr;
  return GrPjlRunGroup(ctx, block, capacity, buffer, length);
}

}  // namespace

void GrPjlEmit(GrPjlCursor* out, const void* bytes, size_t n) {
  // Failure sticks: once a write has been refused, later shorter ones are dropped too, so the text
  // never continues after a gap.
  if (out->failed || n == 0) return;
  const int64_t limit = out->buffer ? out->capacity : kGrPjlMaxText;
  // `n` is tested alone first, which keeps the cast and the sums from overflowing. With capacity
  // 100 and position 95, 5 bytes fit and 6 fail.
  if (n > static_cast<uint64_t>(kGrPjlMaxText) || out->position + static_cast<int64_t>(n) > limit ||
      out->position + static_cast<int64_t>(n) > kGrPjlMaxText) {
    out->failed = 1;
    return;
  }
  if (out->buffer) std::memcpy(out->buffer + out->position, bytes, n);
  // Advances in both passes, which is what makes the measured length equal the bytes a filling
  // pass needs.
  out->position += static_cast<int64_t>(n);
}

void GrPjlEmitText(GrPjlCursor* out, const char* text) {
  if (text) GrPjlEmit(out, text, std::strlen(text));
}

void GrPjlEmitNumber(GrPjlCursor* out, int64_t value) {
  // Room for the longest 64-bit number, 20 characters with its sign, and the zero.
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  GrPjlEmit(out, digits, static_cast<size_t>(n));
}

void GrPjlAppendCommand(GrPjlCursor* out, const BYTE* command, const char* text, size_t n) {
  // The pair is two text pointers, prefix at 0 and suffix at 8. Without a pair the text is written
  // bare.
  if (command) GrPjlEmitText(out, TextAt(command, 0));
  if (text) GrPjlEmit(out, text, n);
  if (command) GrPjlEmitText(out, TextAt(command, 8));
}

void GrPjlSetLine(GrPjlCursor* out, const char* name, const char* value, size_t valueBytes) {
  // Tested before the first write, so a missing part cannot leave half a line behind.
  if (!name || !value) return;
  GrPjlEmitText(out, "@PJL SET ");
  GrPjlEmitText(out, name);
  GrPjlEmitText(out, " = ");
  GrPjlEmit(out, value, valueBytes);
  GrPjlEmitText(out, " \r\n");
}

size_t GrPjlWideValue(const WCHAR* text, size_t units, char* dest, size_t bytes) {
  if (!text || !dest || !bytes) return 0;
  size_t n = 0;
  while (n < units && text[n]) ++n;
  // Stays 0 if the conversion sets nothing, which gives an empty value.
  ULONG written = 0;
  // The source length is in bytes, hence twice the units; the zero is not included, so the result
  // has no terminator.
  EngUnicodeToMultiByteN(dest, static_cast<ULONG>(bytes), &written, const_cast<PWSTR>(text),
                         static_cast<ULONG>(2 * n));
  return PjlSanitizeValueText(dest, written, AnsiCodePage());
}

size_t GrPjlAnsiValue(const char* text, size_t n, char* dest, size_t bytes) {
  if (!text || !dest) return 0;
  // Stops at the first zero, the end of the source or the end of `dest`, whichever comes first; a
  // longer text is cut.
  size_t len = 0;
  while (len < n && len < bytes && text[len]) ++len;
  std::memcpy(dest, text, len);
  return PjlSanitizeValueText(dest, len, AnsiCodePage());
}

int32_t GrPjlEmitFeature(DrvContext* ctx, const BYTE* node, GrPjlCursor* out) {
  const WORD key = ImgU16(node, kNodeKey), variant = ImgU16(node, kNodeVariant);
  ContextItem* item = GrPjlFindItem(ctx, key);
  const OptionNode* option = GrPjlFindOptionNode(key, variant, ctx);
  if (!item || !option) return -1;
  const uint64_t value = ItemGetMappedValue(ctx, item);
  // Special kinds come before the type checks, so they can produce text even for a type that has
  // no writer. Only when they decline does the table decide.
  if (item->specialKind && GrPjlEmitSpecialValue(ctx, item, value, option, out)) return 0;
  const WORD flags = ImgU16(option, kOptFlags);
  if (flags & kUiTypeUnknown) return 0;
  // Identity is a flag beside the type; left in, it would keep the type from matching any row.
  const WORD type = static_cast<WORD>(flags & ~kUiIdentity);
  for (const TypeWriterRow* row = kTypeWriters; row->writer; ++row)
    if (row->type == type) return row->writer(ctx, item, value, option, out);
  // A type without a row writes nothing and does not fail the group.
  return 0;
}

// Runs the list in order and stops at the first -1, which passes up through the enclosing blocks
// to GrPjlRunGroup. Text already written stays counted in the cursor.
int32_t GrPjlRunStatements(DrvContext* ctx, const BYTE* list, GrPjlCursor* out, int depth) {
  int32_t result = 0;
  for (const BYTE* node = list; node; node = ImgPtr(node, kNodeNext)) {
    switch (ImgU64(node, kNodeKind)) {
      case kCmdFeature:
        result = GrPjlEmitFeature(ctx, node, out);
        break;
      case kCmdString: {
        const uint64_t length = ImgU64(node, kNodeLength);
        const char* text = TextAt(node, kNodeText);
        // The stored length includes the terminating zero: 12 writes 11 bytes, and 0 or 1 writes
        // nothing. Going by length rather than strlen keeps zero bytes inside a literal.
        if (text && length > 1) GrPjlEmit(out, text, length - 1);
        break;
      }
      case kCmdBlock:
        // Each nested block adds one to the depth, which GrPjlRunBlock checks against the cap.
        result = GrPjlRunBlock(ctx, ImgPtr(node, kNodeBlock), out, depth + 1);
        break;
      case kCmdFonts:
        // Gives no result; an overrun here shows only in the cursor's failed mark.
        GrPjlEmitDeviceFonts(ctx, out);
        break;
      default:
        result = -1;
    }
    if (result == -1) return -1;
  }
  return result;
}

int32_t GrPjlRunBlock(DrvContext* ctx, const BYTE* block, GrPjlCursor* out, int depth) {
  if (!block) return 0;
  // The image relocates blocks only to the compiler's cap; a deeper one in
  // a crafted BCS still holds offsets.
  if (depth > kImgMaxCommandDepth) return -1;
  const auto* judge = reinterpret_cast<const RuleCell*>(ImgPtr(block, kBlockJudge));
  // When the judge fails and there is no else-list, the block produces nothing and counts as
  // success.
  const BYTE* list = !judge || RuleEvaluate(judge, ctx) ? ImgPtr(block, kBlockThen) : ImgPtr(block, kBlockElse);
  return list ? GrPjlRunStatements(ctx, list, out, depth) : 0;
}

int32_t GrPjlRunGroup(DrvContext* ctx, const BYTE* block, int32_t capacity, char* buffer, int32_t* length) {
  // Both a buffer and a positive capacity are needed to fill; anything else measures.
  const bool filling = capacity > 0 && buffer;
  GrPjlCursor out{filling ? buffer : nullptr, filling ? capacity : 0, 0, 0};
  int32_t result = GrPjlRunBlock(ctx, block, &out, 0);
  // Writers do not report a refused write, so the cursor's mark is turned into -1 here, once for
  // the whole group.
  if (out.failed) result = -1;
  // Measuring tells text from no text: a group of 240 bytes returns 1 with length 240, and filling
  // with capacity 240 then returns 0 with the same length. An empty group returns 0 in both
  // passes.
  if (!filling && result == 0 && out.position > 0) result = 1;
  // Set on failure as well, to the bytes reached by then. The cast is safe because the position
  // never passes kGrPjlMaxText.
  if (length) *length = static_cast<int32_t>(out.position);
  return result;
}

// The three entry points differ only in the header slot they run. A caller measures first, then
// calls again with a buffer of that length and unchanged settings.
int32_t GrPjlJobStartText(DrvContext* ctx, int32_t capacity, char* buffer, int32_t* length) {
  return RunGroupAt(ctx, kHdrJobStart, capacity, buffer, length);
}
int32_t GrPjlPageStartText(DrvContext* ctx, int32_t capacity, char* buffer, int32_t* length) {
  return RunGroupAt(ctx, kHdrPageStart, capacity, buffer, length);
}
int32_t GrPjlPageEndText(DrvContext* ctx, int32_t capacity, char* buffer, int32_t* length) {
  return RunGroupAt(ctx, kHdrPageEnd, capacity, buffer, length);
}
