// Node-form value texts and the line of one command.
#include "pjl/pjl_node_values.h"

#include <cstring>

#include "model/model_queries.h"
#include "pjl/pjl_commands.h"
#include "pjl/pjl_line.h"
#include "session/exc_session.h"
#include "settings/ansi_text.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/pjl_numbers.h"
#include "settings/pjl_value_text.h"

namespace {

constexpr WORD kItemDstResolutionW = 38;
constexpr uint64_t kSpecialKindMargin = 2;
// Numeric block fields: multiplier and divisor, read as u16.
constexpr uint64_t kNumMultiplier = 8, kNumDivisor = 10;
// Boolean block: the true and false command texts.
constexpr uint64_t kBoolTrue = 8, kBoolFalse = 16;
// A list value: its command text.
constexpr uint64_t kValueCommand = 16;

const char* TextAt(const void* record, uint64_t at) { return reinterpret_cast<const char*>(ImgPtr(record, at)); }

const BYTE* NodeCommand(const OptionNode* node) { return ImgPtr(node, 8); }

// The numeric block of a number node; NULL for a node of another kind.
const BYTE* NodeNumbers(const OptionNode* node) {
  return MdlNodeKind(node) == kUiNumeric ? MdlNodeValues(node) : nullptr;
}

// Margins are kept in 1200-dpi dots and written at the device resolution.
bool IsMargin(DrvContext* ctx, const OptionNode* node) {
  const ContextItem* item = ItemFindByControl(ctx, MdlNodeFeatureKey(node));
  return item && item->specialKind == kSpecialKindMargin;
}

// The decimal value of a text as atol reads it (blanks, a sign, digits),
// wrapping rather than overflowing; the low 32 bits.
int32_t DecimalValue(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<uint64_t>(*p - '0');
  if (negative) v = 0 - v;
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// The setting behind a string node: the item of its feature key, else of
// its option id.
const ContextItem* StringItem(DrvContext* ctx, const OptionNode* node) {
  const ContextItem* item = ItemFindByControl(ctx, MdlNodeFeatureKey(node));
  return item ? item : ItemFind(ctx, MdlNodeOptionId(node));
}

// The setting's text of a string node, as the ANSI bytes the line carries.
//   out  out: `room` bytes (at least twice the item's size plus 1); the
//        text, made safe for a quoted value, and its NUL
// Returns its length (0: empty, not a text item or no memory).
size_t SettingText(DrvContext* ctx, const ContextItem* item, char* out, size_t room) {
  const BYTE* field = ItemFieldPtr(ctx, item);
  const size_t size = ItemSize(item);
  if (!field || size == 0 || room == 0) return 0;
  const unsigned type = ItemType(item);
  size_t n = 0;
  if (type == 8 || type == 11 || type == 13) {
    // A UTF-16 field: its units up to the first NUL, converted.
    const size_t units = size / 2;
    auto* wide = static_cast<WCHAR*>(SysAllocZero((units + 1) * sizeof(WCHAR)));
    if (!wide) return 0;
    std::memcpy(wide, field, units * sizeof(WCHAR));
    SysWideToAnsi(out, wide, static_cast<int>(room));
    SysFreeBlock(wide);
    n = std::strlen(out);
  } else if (ItemIsAnsiTextType(type)) {
    while (n < size && n + 1 < room && field[n]) {
      out[n] = static_cast<char>(field[n]);
      ++n;
    }
    out[n] = 0;
  } else {
    return 0;
  }
  // An edited ini's text must not end the line or the quoted value.
  n = PjlSanitizeValueText(out, n, GetACP());
  out[n] = 0;
  return n;
}

// Copies `n` bytes and a NUL when they fit. Returns n + 1.
int32_t Give(const char* text, size_t n, int32_t room, char* out) {
  if (out && room > 0 && n + 1 <= static_cast<size_t>(room)) {
    std::memcpy(out, text, n);
    out[n] = 0;
  }
  return static_cast<int32_t>(n + 1);
}

int32_t WriteLine(PjlTextBuffer* text, ExcSession* session, const PjlCommandDef* command, uint32_t value) {
  if (!text || !command) return 0;
  DrvContext* ctx = session ? session->context : nullptr;
  const int32_t before = text->length;
  if (command->flags & kPjlRowNode) {
    const OptionNode* node = ExcFindOptionNode(ctx, static_cast<uint32_t>(command->position),
                                               static_cast<uint32_t>(command->variantKey));
    if (!node) return 0;
    const BYTE* block = NodeCommand(node);
    const char* prefix = block ? TextAt(block, 0) : nullptr;
    const char* suffix = block ? TextAt(block, 8) : nullptr;
    bool ok = !prefix || PjlTextAppend(text, prefix) == 0;
    ok = ok && ExcAppendNodeValueText(text, ctx, node, value, static_cast<uint32_t>(command->valueType)) > 0;
    ok = ok && (!suffix || PjlTextAppend(text, suffix) == 0);
    if (!ok) PjlTextCut(text, before);
    return 0;
  }
  char valueText[kPjlTokenSize];
  const int32_t n = ExcTableValueText(session, command, value, sizeof valueText, valueText, nullptr);
  if (n <= 0 || n > static_cast<int32_t>(sizeof valueText) || ExcWritePjlLine(text, command->name, valueText) != 0)
    PjlTextCut(text, before);
  return 0;
}

}  // namespace

const OptionNode* ExcFindOptionNode(DrvContext* ctx, uint32_t setting, uint32_t variant) {
  const OptionNode* answer = nullptr;
  for (const OptionNode* node = MdlFirstNode(ctx); node; node = MdlNodeNext(node)) {
    if (MdlNodeOptionId(node) != setting) continue;
    if (MdlNodeVariant(node) == variant) {
      answer = node;
      if (NodeCommand(node)) break;
    } else if (!answer) {
      answer = node;
    }
  }
  return answer;
}

uint32_t ExcNodeValueFromText(DrvContext* ctx, const OptionNode* node, uint32_t type, const char* text) {
  if (!node || !text) return 0;
  switch (type) {
    case kPjlTypeList:
      if (!MdlNodeHasValueChain(node)) return 0;
      for (const BYTE* v = MdlNodeValues(node); v; v = MdlValueNext(v)) {
        const char* command = TextAt(v, kValueCommand);
        if (command && std::strcmp(command, text) == 0) return MdlValueId(v);
      }
      return 0;
    case kPjlTypeTwoState: {
      const BYTE* block = MdlNodeKind(node) == kUiBoolean ? MdlNodeValues(node) : nullptr;
      const char* yes = block ? TextAt(block, kBoolTrue) : nullptr;
      return yes && std::strcmp(yes, text) == 0 ? 1 : 0;
    }
    case kPjlTypeNumber: {
      const int32_t v = DecimalValue(text);
      const BYTE* block = NodeNumbers(node);
      if (!block || v == 0) return static_cast<uint32_t>(v);
      const uint16_t m = ImgU16(block, kNumMultiplier), d = ImgU16(block, kNumDivisor);
      const int32_t scaled =
          IsMargin(ctx, node)
              ? PjlScaleFromResolution(v, m, d, static_cast<int32_t>(ItemGetRaw(ctx, kItemDstResolutionW, nullptr)))
              : PjlScaleNumber(v, d, m);
      return scaled ? static_cast<uint32_t>(scaled) : 1;
    }
    default:
      return 0;
  }
}

int32_t ExcNodeValueText(DrvContext* ctx, const OptionNode* node, uint32_t value, uint32_t type, int32_t room,
                         char* out) {
  if (!node) return 0;
  switch (type) {
    case kPjlTypeList: {
      if (!MdlNodeHasValueChain(node)) return 0;
      for (const BYTE* v = MdlNodeValues(node); v; v = MdlValueNext(v))
        if (MdlValueId(v) == static_cast<WORD>(value)) {
          const char* command = TextAt(v, kValueCommand);
          return command ? Give(command, std::strlen(command), room, out) : 0;
        }
      return 0;
    }
    case kPjlTypeTwoState: {
      const BYTE* block = MdlNodeKind(node) == kUiBoolean ? MdlNodeValues(node) : nullptr;
      const char* text = block ? TextAt(block, value ? kBoolTrue : kBoolFalse) : nullptr;
      return text ? Give(text, std::strlen(text), room, out) : 0;
    }
    case kPjlTypeNumber: {
      const BYTE* block = NodeNumbers(node);
      int32_t shown = 0;
      if (block && value != 0) {
        const uint16_t m = ImgU16(block, kNumMultiplier), d = ImgU16(block, kNumDivisor);
        const auto v = static_cast<int32_t>(value);
        shown = IsMargin(ctx, node)
                    ? PjlScaleToResolution(v, m, d, static_cast<int32_t>(ItemGetRaw(ctx, kItemDstResolutionW, nullptr)))
                    : PjlScaleNumber(v, m, d);
        if (shown == 0) shown = 1;
      }
      char digits[12];
      const size_t n = PjlFormatNumber(shown, digits);
      return Give(digits, n, room, out);
    }
    case kPjlTypeString: {
      const ContextItem* item = StringItem(ctx, node);
      if (!item || !ItemSize(item)) return 0;
      // The ANSI form takes at most two bytes a unit, plus the quotes.
      const size_t capacity = 2 * static_cast<size_t>(ItemSize(item)) + 4;
      auto* quoted = static_cast<char*>(SysAllocZero(capacity));
      if (!quoted) return 0;
      const size_t n = SettingText(ctx, item, quoted + 1, capacity - 3);
      int32_t answer = 0;
      if (n) {
        quoted[0] = '"';
        quoted[n + 1] = '"';
        answer = Give(quoted, n + 2, room, out);
      }
      SysFreeBlock(quoted);
      return answer;
    }
    default:
      return 0;
  }
}

int32_t ExcAppendNodeValueText(PjlTextBuffer* text, DrvContext* ctx, const OptionNode* node, uint32_t value,
                               uint32_t type) {
  if (!text) return 0;
  const int32_t need = ExcNodeValueText(ctx, node, value, type, 0, nullptr);
  if (need <= 1) return 0;
  if (PjlTextReserve(text, static_cast<uint32_t>(need)) != 0) return 0;
  const int32_t got = ExcNodeValueText(ctx, node, value, type, text->capacity - text->length, text->data + text->length);
  if (got != need) {
    // The text changed between the two asks: whatever was copied goes.
    std::memset(text->data + text->length, 0, static_cast<size_t>(text->capacity - text->length));
    return 0;
  }
  // The counted NUL is dropped: the suffix follows the text.
  text->length += need - 1;
  return need - 1;
}

int32_t ExcWriteListLine(PjlTextBuffer* text, ExcSession* session, const PjlCommandDef* command, uint32_t value) {
  return WriteLine(text, session, command, value);
}

int32_t ExcWriteValueLine(PjlTextBuffer* text, ExcSession* session, const PjlCommandDef* command, uint32_t value) {
  return WriteLine(text, session, command, value);
}
