// Checking an unrelocated image (a BCS file's bytes) before it is trusted.
//
// The walk follows the relocation's own dispatch and claims the bytes of
// every record, array and text it meets. Claims never overlap: a record may
// be reached again only at the same start as the same kind, and only where
// the serialiser shares records (texts, judge programs, rule lists); records
// reached by plain offsets are relocated without a mark, so each must be
// reached once. That keeps relocation from touching a field twice and any
// relocated field from landing in another record's data.
//
// The loader checks and relocates in one walk (MdlValidateAndRelocate): each
// field is relocated as soon as it has been checked, once its record is
// claimed, so relocation writes only into records the walk owns. A refused
// image is then partly relocated and is thrown away by its caller. Every
// byte the walk reads before claiming it is inside the claim that follows,
// so a byte already relocated can only be read where the claim overlaps a
// record: the walk refuses exactly the images the check alone refuses.
#include "model/image_layout.h"
#include "model/rule_compiler.h"
#include "settings/context.h"
#include "zplat/fmt.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define ZELT_INLINE inline __attribute__((always_inline))

namespace {

enum ClaimKind : BYTE {
  kFree = 0,
  kAnsi,
  kWide,
  kProgram,
  kRuleItem,
  kRuleAction,
  kRuleTransact,
  kRuleAlertAction,
  kRuleAlert,
  kRuleNodeRec,
  kNode,
  kOptionCommand,
  kValue24,
  kValuePage,
  kValueSlot,
  kValueFont,
  kArea,
  kSlotArray,
  kFontArray,
  kBoolean,
  kNumeric,
  kString,
  kBlock,
  kCmdNode,
  kFontEntry,
  kFontListArray,
  kKindMask = 0x3F,
  kCovered = 0x40,     // the byte belongs to a claim
  kInProgress = 0x80,  // a rule record of the chain being walked
};

enum ClaimResult { kClaimFresh, kClaimSeen, kClaimBad };

#if defined(__SSE2__)
// Lane masks of four judge cells: the cells before cell k, for k = 0-4.
const __m128i kCellsBefore[5] = {_mm_setr_epi32(0, 0, 0, 0), _mm_setr_epi32(-1, 0, 0, 0), _mm_setr_epi32(-1, -1, 0, 0),
                                 _mm_setr_epi32(-1, -1, -1, 0), _mm_setr_epi32(-1, -1, -1, -1)};
#endif

struct Validator {
  BYTE* image;  // written only by the walk that relocates
  uint64_t size;
  uint64_t address;  // the image's address as a number (relocating walks)
  // One bit per image byte, set when the byte belongs to a claim; and one
  // bit per byte set at the first byte of each claim, whose ClaimKind (with
  // kInProgress while a rule chain walks through it) is then kinds[at].
  // The kinds are not filled first: one is read only where its start bit
  // says it was written. Claims are checked and marked a word at a time.
  uint64_t* covered;
  uint64_t* starts;
  BYTE* kinds;
  char* why;
  int failed;
  bool relocate;  // each checked field becomes an address
};

__attribute__((noinline, cold)) int Fail(Validator* v, const char* what, uint64_t at) {
  if (!v->failed && v->why) _snprintf(v->why, 127, "%s (at offset %llu)", what, static_cast<unsigned long long>(at));
  v->failed = 1;
  return 0;
}

ZELT_INLINE bool StartsAt(const Validator* v, uint64_t at) { return (v->starts[at >> 6] >> (at & 63)) & 1; }

// The kind of the claim that starts at `at` (with its kInProgress bit), or
// kFree where none starts (inside a claim too).
ZELT_INLINE BYTE KindAt(const Validator* v, uint64_t at) { return at < v->size && StartsAt(v, at) ? v->kinds[at] : BYTE(kFree); }

// The masks of the bits [at, end) in the words holding at and end - 1.
ZELT_INLINE uint64_t FirstWordMask(uint64_t at) { return ~0ull << (at & 63); }
ZELT_INLINE uint64_t LastWordMask(uint64_t end) { return ~0ull >> (63 - ((end - 1) & 63)); }

bool AnyCovered(const Validator* v, uint64_t at, uint64_t length) {
  if (!length) return false;
  const uint64_t end = at + length;
  uint64_t word = at >> 6;
  const uint64_t last = (end - 1) >> 6;
  if (word == last) return (v->covered[word] & FirstWordMask(at) & LastWordMask(end)) != 0;
  if (v->covered[word] & FirstWordMask(at)) return true;
  for (++word; word < last; ++word)
    if (v->covered[word]) return true;
  return (v->covered[last] & LastWordMask(end)) != 0;
}

// 1 when [at, at + length) lies inside the one claim that starts at `at`:
// every byte covered and no other claim starting after `at`.
bool InsideClaimAt(const Validator* v, uint64_t at, uint64_t length) {
  for (uint64_t i = at + 1; i < at + length; ++i)
    if (!((v->covered[i >> 6] >> (i & 63)) & 1) || StartsAt(v, i)) return false;
  return true;
}

void Cover(Validator* v, uint64_t at, uint64_t length) {
  if (!length) return;
  const uint64_t end = at + length;
  uint64_t word = at >> 6;
  const uint64_t last = (end - 1) >> 6;
  if (word == last) {
    v->covered[word] |= FirstWordMask(at) & LastWordMask(end);
    return;
  }
  v->covered[word] |= FirstWordMask(at);
  for (++word; word < last; ++word) v->covered[word] = ~0ull;
  v->covered[last] |= LastWordMask(end);
}

ZELT_INLINE ClaimResult Claim(Validator* v, uint64_t at, uint64_t length, BYTE kind) {
  if (at < kModelHeaderSize || at >= v->size || length > v->size - at) {
    Fail(v, "a record lies outside the image", at);
    return kClaimBad;
  }
  const uint64_t word = at >> 6;
  const uint64_t bit = 1ull << (at & 63);
  const bool started = (v->starts[word] & bit) != 0;
  if (started && (v->kinds[at] & kKindMask) == kind) return kClaimSeen;
  const uint64_t end = at + length;
  // Most records lie inside one or two words of the map.
  if (!started && length) {
    const uint64_t last = (end - 1) >> 6;
    if (last == word) {
      const uint64_t mask = FirstWordMask(at) & LastWordMask(end);
      if (!(v->covered[word] & mask)) {
        v->covered[word] |= mask;
        v->starts[word] |= bit;
        v->kinds[at] = kind;
        return kClaimFresh;
      }
    } else if (last == word + 1) {
      const uint64_t first = FirstWordMask(at);
      const uint64_t second = LastWordMask(end);
      if (!(v->covered[word] & first) && !(v->covered[last] & second)) {
        v->covered[word] |= first;
        v->covered[last] |= second;
        v->starts[word] |= bit;
        v->kinds[at] = kind;
        return kClaimFresh;
      }
    }
  }
  if (AnyCovered(v, at, length)) {
    Fail(v, "a record overlaps another", at);
    return kClaimBad;
  }
  Cover(v, at, length);
  v->kinds[at] = static_cast<BYTE>((started ? v->kinds[at] : 0) | kind);
  v->starts[at >> 6] |= 1ull << (at & 63);
  return kClaimFresh;
}

// A record reached by a plain offset: must be new.
ZELT_INLINE int ClaimOnce(Validator* v, uint64_t at, uint64_t length, BYTE kind) {
  const ClaimResult r = Claim(v, at, length, kind);
  if (r == kClaimSeen) return Fail(v, "a record is reached twice", at);
  return r == kClaimFresh;
}

// The offset of the first NUL at or after `at`, or the size when none:
// texts are short, so eight bytes at a time in place of a library call.
ZELT_INLINE uint64_t NulFrom(const Validator* v, uint64_t at) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  for (; at + 8 <= v->size; at += 8) {
    const uint64_t word = ImgU64(v->image, at);
    const uint64_t zeros = (word - kOnes) & ~word & kHighs;
    if (zeros) return at + (__builtin_ctzll(zeros) >> 3);
  }
  for (; at < v->size; ++at)
    if (!v->image[at]) return at;
  return v->size;
}

int Ansi(Validator* v, uint64_t at) {
  if (!at) return 1;
  if (at >= v->size) return Fail(v, "a text lies outside the image", at);
  const uint64_t end = NulFrom(v, at);
  if (end == v->size) return Fail(v, "a text has no end", at);
  return Claim(v, at, end - at + 1, kAnsi) != kClaimBad;
}

// A command string: `length` bytes including its NUL, which may hold NULs of
// its own; its last byte must be the NUL.
int AnsiN(Validator* v, uint64_t at, uint64_t length) {
  if (!at) return 1;
  if (at >= v->size || length == 0 || length > v->size - at) return Fail(v, "a text lies outside the image", at);
  if (v->image[at + length - 1] != 0) return Fail(v, "a command string does not end in its NUL", at);
  const ClaimResult r = Claim(v, at, length, kAnsi);
  // Command nodes share their numbered strings; one that starts on a text
  // already claimed must end inside it, or its bytes would run over records
  // that nothing checks it against.
  if (r == kClaimSeen && !InsideClaimAt(v, at, length))
    return Fail(v, "a command string runs past the text it shares", at);
  return r != kClaimBad;
}

int Wide(Validator* v, uint64_t at) {
  if (!at) return 1;
  if (at % 2) return Fail(v, "a UTF-16 text is misaligned", at);
  uint64_t i = at;
  while (i + 1 < v->size && ImgU16(v->image, i)) i += 2;
  if (i + 1 >= v->size) return Fail(v, "a UTF-16 text has no end", at);
  return Claim(v, at, i + 2 - at, kWide) != kClaimBad;
}

// A plain field: 0 or an offset inside the image past the header.
ZELT_INLINE uint64_t PlainField(Validator* v, uint64_t at) {
  const uint64_t offset = ImgU64(v->image, at);
  if (offset && (offset < kModelHeaderSize || offset >= v->size)) {
    Fail(v, "an offset points outside the image", at);
    return 0;
  }
  if (v->relocate && offset) ImgPutU64(v->image, at, v->address + offset);
  return offset;
}

// A tagged field: 0 or ((offset << 4) | 1) with an even offset inside the
// image.
ZELT_INLINE uint64_t TaggedField(Validator* v, uint64_t at) {
  const uint64_t field = ImgU64(v->image, at);
  if (!field) return 0;
  const uint64_t offset = ImgUntag(field);
  if (!(field & 1) || field != ImgTag(offset)) {
    Fail(v, "a tagged field has no tag", at);
    return 0;
  }
  if (offset < kModelHeaderSize || offset >= v->size || offset % 2) {
    Fail(v, "a tagged offset points outside the image", at);
    return 0;
  }
  if (v->relocate) ImgPutU64(v->image, at, v->address + offset);
  return offset;
}

// The offset held by a field the walk has checked (and relocated, when it
// relocates) already.
uint64_t CheckedField(const Validator* v, uint64_t at) {
  const uint64_t field = ImgU64(v->image, at);
  return v->relocate && field ? field - v->address : field;
}

// A judge program: ends with its end cell inside the image and passes the
// expression check (RuleCheckExpression's rule: at most 127 values pending,
// exactly one left at the end cell), both found in one pass over the cells
// in place; a program met again is not checked again.
int Program(Validator* v, uint64_t fieldAt) {
  const uint64_t at = TaggedField(v, fieldAt);
  if (!at) return !v->failed;
  // Programs are shared: one met again was scanned and claimed already.
  if (StartsAt(v, at) && (v->kinds[at] & kKindMask) == kProgram) return 1;
  // A cell pushes a value (item, literal) or takes two and pushes one
  // (operator); the count pending must stay within 1-127 after every cell,
  // which is the same as taking two only where two are pending. Counted
  // without a branch per cell: only the end cell stops the loop.
  constexpr uint32_t kEndCell = (uint32_t{kOpEnd} << 16) | kCellOperator;
  const BYTE* image = v->image;
  const uint64_t last = v->size - 4;  // the size is past the header
  uint64_t end = at;
  int64_t pending = 0;
  uint32_t bad = 0;
#if defined(__SSE2__)
  {
    // Four cells at a time up to the four that hold the end cell, whose
    // cells from the end cell on take no step: the counts after each cell
    // are a running sum of +1 and -1 steps.
    const __m128i endCell = _mm_set1_epi32(static_cast<int>(kEndCell)), low = _mm_set1_epi32(0xFFFF);
    const __m128i op = _mm_set1_epi32(kCellOperator), one = _mm_set1_epi32(1), most = _mm_set1_epi32(127);
    __m128i run = _mm_setzero_si128();  // the count pending, in every lane
    __m128i wrong = _mm_setzero_si128();
    for (; end + 16 <= v->size; end += 16) {
      const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + end));
      const int ends = _mm_movemask_epi8(_mm_cmpeq_epi32(cells, endCell));
      const __m128i keep = kCellsBefore[ends ? __builtin_ctz(static_cast<unsigned>(ends)) >> 2 : 4];
      const __m128i kind = _mm_and_si128(cells, low);
      const __m128i isOp = _mm_cmpeq_epi32(kind, op);
      __m128i step = _mm_and_si128(_mm_add_epi32(one, _mm_add_epi32(isOp, isOp)), keep);
      step = _mm_add_epi32(step, _mm_slli_si128(step, 4));
      step = _mm_add_epi32(step, _mm_slli_si128(step, 8));
      const __m128i after = _mm_add_epi32(run, step);
      const __m128i outside = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(kind, one), _mm_cmpgt_epi32(kind, op)),
                                           _mm_or_si128(_mm_cmplt_epi32(after, one), _mm_cmpgt_epi32(after, most)));
      wrong = _mm_or_si128(wrong, _mm_and_si128(outside, keep));
      run = _mm_shuffle_epi32(after, 0xFF);
      if (ends) {
        end += static_cast<uint64_t>(__builtin_ctz(static_cast<unsigned>(ends)) & ~3);  // on the end cell
        break;
      }
    }
    pending = _mm_cvtsi128_si32(run);
    bad = _mm_movemask_epi8(wrong) != 0;
  }
#endif
  for (; end <= last; end += 4) {
    const uint32_t cell = ImgU32(image, end);
    if (cell == kEndCell) break;
    const uint32_t kind = cell & 0xFFFF;
    bad |= static_cast<uint32_t>(kind - 1u > 2u);
    pending += kind == kCellOperator ? -1 : 1;
    bad |= static_cast<uint32_t>(static_cast<uint64_t>(pending - 1) > 126u);
  }
  if (end > last) return Fail(v, "a judge program has no end cell", at);
  const ClaimResult r = Claim(v, at, end + 4 - at, kProgram);
  if (r != kClaimFresh) return r == kClaimSeen;
  return !bad && pending == 1 ? 1 : Fail(v, "a judge program fails the expression check", at);
}

const uint32_t kChainSize[] = {kImgRuleItemSize, kImgRuleActionSize, kImgRuleTransactSize, kImgRuleAlertActionSize,
                               kImgRuleAlertSize};
const BYTE kChainClaim[] = {kRuleItem, kRuleAction, kRuleTransact, kRuleAlertAction, kRuleAlert};
enum { kItems, kActions, kTransacts, kAlertActions, kAlerts };

// A rule list from the tagged field at `fieldAt`. Lists may merge into one
// already checked; a chain that meets itself is refused.
int Chain(Validator* v, uint64_t fieldAt, int kind) {
  const uint64_t head = TaggedField(v, fieldAt);
  uint64_t record = head;
  while (record && !v->failed) {
    const ClaimResult r = Claim(v, record, kChainSize[kind], kChainClaim[kind]);
    if (r == kClaimBad) return 0;
    if (r == kClaimSeen) {
      if (v->kinds[record] & kInProgress) return Fail(v, "a rule list cycles", record);
      break;
    }
    v->kinds[record] |= kInProgress;
    switch (kind) {
      case kItems:
        for (uint64_t f = 8; f <= 24; f += 8) Program(v, record + f);
        break;
      case kTransacts:
        Program(v, record + 8);
        Chain(v, record + 16, kActions);
        break;
      case kAlertActions:
        Chain(v, record + 16, kTransacts);
        break;
      case kAlerts:
        Program(v, record + 8);
        Chain(v, record + 24, kAlertActions);
        break;
      default:
        break;
    }
    record = TaggedField(v, record);
  }
  if (v->failed) return 0;
  for (record = head; record && (KindAt(v, record) & kInProgress);) {
    v->kinds[record] &= static_cast<BYTE>(~kInProgress);
    record = v->relocate ? CheckedField(v, record) : ImgUntag(ImgU64(v->image, record));
  }
  return !v->failed;
}

int Rules(Validator* v) {
  uint64_t node = PlainField(v, kHdrRuleNodes);
  while (node && !v->failed) {
    if (!ClaimOnce(v, node, kImgRuleNodeSize, kRuleNodeRec)) return 0;
    Program(v, node + 8);
    Program(v, node + 16);
    Program(v, node + 56);
    Chain(v, node + 24, kItems);
    Chain(v, node + 32, kAlerts);
    Chain(v, node + 40, kTransacts);
    Chain(v, node + 48, kTransacts);
    const uint64_t next = PlainField(v, node);
    if (next && next != node + kImgRuleNodeSize) return Fail(v, "a RuleNode's next is not the record after it", node);
    node = next;
  }
  return !v->failed;
}

int Values(Validator* v, uint64_t value, uint16_t kind) {
  const uint32_t size = kind == kUiPickPage   ? kImgPageValueSize
                        : kind == kUiPickSlot ? kImgSlotValueSize
                        : kind == kUiFontTbl  ? kImgFontTblValueSize
                                              : kImgListValueSize;
  const BYTE claim = kind == kUiPickPage   ? kValuePage
                     : kind == kUiPickSlot ? kValueSlot
                     : kind == kUiFontTbl  ? kValueFont
                                           : kValue24;
  while (value && !v->failed) {
    if (!ClaimOnce(v, value, size, claim)) return 0;
    Ansi(v, PlainField(v, value + 16));
    if (kind == kUiPickPage) {
      for (uint64_t area = PlainField(v, value + 32); area && !v->failed; area = PlainField(v, area))
        if (!ClaimOnce(v, area, kImgPageAreaSize, kArea)) return 0;
    } else if (kind == kUiPickSlot || kind == kUiFontTbl) {
      const int32_t count = ImgI32(v->image, value + 24);
      if (count < 0 || static_cast<uint64_t>(count) > v->size / 2)
        return Fail(v, "a value's count is out of range", value);
      for (uint64_t field = value + 32; field <= value + (kind == kUiFontTbl ? 40u : 32u); field += 8) {
        const uint64_t array = PlainField(v, field);
        if (count && !array) return Fail(v, "a value's array is missing", value);
        if (!count || !array) continue;
        if (kind == kUiPickSlot) {
          if (!ClaimOnce(v, array, 2ull * count, kSlotArray)) return 0;
          continue;
        }
        if (!ClaimOnce(v, array, 8ull * count, kFontArray)) return 0;
        for (int32_t i = 0; i < count && !v->failed; ++i) Ansi(v, PlainField(v, array + 8ull * i));
      }
    }
    value = PlainField(v, value);
  }
  return !v->failed;
}

// The value list or parameter block of a node that owns it, by the same
// dispatch as relocation; a kind the serialiser has no writer for must
// hold none.
int NodeValues(Validator* v, uint64_t node, uint64_t values) {
  const uint16_t kind = MdlValueKind(ImgU16(v->image, node + 38));
  switch (kind) {
    case kUiPickOne:
    case kUiPickMany:
    case kUiPickPage:
    case kUiPickSlot:
    case kUiFontTbl:
      return Values(v, values, kind);
    case kUiBoolean:
      if (!ClaimOnce(v, values, kImgBooleanSize, kBoolean)) return 0;
      return Ansi(v, PlainField(v, values + 8)) && Ansi(v, PlainField(v, values + 16));
    case kUiNumeric:
      return ClaimOnce(v, values, kImgNumericSize, kNumeric);
    case kUiString:
      return ClaimOnce(v, values, kImgStringSize, kString);
    default:
      return Fail(v, "a node of a kind without values holds a value list", node);
  }
}

int IsListStart(BYTE kind) {
  return kind == kValue24 || kind == kValuePage || kind == kValueSlot || kind == kValueFont || kind == kBoolean ||
         kind == kNumeric || kind == kString;
}

int Options(Validator* v) {
  // Variant and Identity nodes share the list of the node they derive from,
  // which comes later: a variant whose list is not claimed yet is checked
  // once every list is. Past this many, the list is walked again instead.
  constexpr size_t kLaterMax = 512;
  uint64_t later[kLaterMax];
  size_t laterCount = 0;
  bool walkAgain = false;
  const uint64_t head = PlainField(v, kHdrNodeList);
  for (uint64_t node = head; node && !v->failed; node = PlainField(v, node)) {
    if (!ClaimOnce(v, node, kImgOptionNodeSize, kNode)) return 0;
    if (const uint64_t command = PlainField(v, node + 8)) {
      if (!ClaimOnce(v, command, kImgOptionCommandSize, kOptionCommand)) return 0;
      Ansi(v, PlainField(v, command));
      Ansi(v, PlainField(v, command + 8));
    }
    const uint64_t rules = PlainField(v, node + 16);
    if (rules && (KindAt(v, rules) & kKindMask) != kRuleNodeRec)
      return Fail(v, "a node's RuleNode field names no RuleNode", node);
    const uint64_t values = PlainField(v, node + 24);
    if (!values) continue;
    if (!ImgI16(v->image, node + 34))
      NodeValues(v, node, values);
    else if (!IsListStart(KindAt(v, values) & kKindMask) && laterCount < kLaterMax)
      later[laterCount++] = node;
    else if (!IsListStart(KindAt(v, values) & kKindMask))
      walkAgain = true;
  }
  // A list start stays one, so a variant that passed stays passed; the
  // first to fail is the first in list order either way.
  for (size_t i = 0; i < laterCount && !walkAgain && !v->failed; ++i)
    if (!IsListStart(KindAt(v, CheckedField(v, later[i] + 24)) & kKindMask))
      return Fail(v, "a variant node's list is no list of the image", later[i]);
  for (uint64_t node = head; walkAgain && node && !v->failed; node = CheckedField(v, node)) {
    const uint64_t values = CheckedField(v, node + 24);
    if (values && ImgI16(v->image, node + 34) && !IsListStart(KindAt(v, values) & kKindMask))
      return Fail(v, "a variant node's list is no list of the image", node);
  }
  for (uint64_t slot = kHdrSlotsLow; slot < kHdrUiResDllName && !v->failed; slot += 8) {
    const uint64_t node = PlainField(v, slot);
    if (node && (KindAt(v, node) & kKindMask) != kNode) return Fail(v, "an option slot names no node", slot);
  }
  return !v->failed;
}

int Block(Validator* v, uint64_t block, int depth) {
  if (!block) return 1;
  if (depth > kImgMaxCommandDepth) return Fail(v, "command blocks nest too deep", block);
  if (!ClaimOnce(v, block, kImgCommandBlockSize, kBlock)) return 0;
  Program(v, block);
  for (uint64_t list = 8; list <= 16 && !v->failed; list += 8) {
    for (uint64_t node = PlainField(v, block + list); node && !v->failed; node = PlainField(v, node)) {
      if (node + 16 > v->size) return Fail(v, "a command node lies outside the image", node);
      const uint64_t kind = ImgU64(v->image, node + 8);
      const size_t size = MdlCommandNodeSize(kind);
      if (!size) return Fail(v, "a command node has an unknown kind", node);
      if (!ClaimOnce(v, node, size, kCmdNode)) return 0;
      if (kind == kCmdString) {
        const uint64_t text = PlainField(v, node + 24);
        if (text && ImgU64(v->image, node + 16) > v->size - text)
          return Fail(v, "a command string's length passes the image end", node);
        AnsiN(v, text, ImgU64(v->image, node + 16));
      } else if (kind == kCmdBlock) {
        Block(v, PlainField(v, node + 16), depth + 1);
      }
    }
  }
  return !v->failed;
}

int Fonts(Validator* v, uint32_t slot, uint32_t countSlot) {
  const uint64_t array = PlainField(v, slot);
  const uint32_t count = ImgU32(v->image, countSlot);
  if (!array) return !v->failed;
  if (!count) return Fail(v, "a font list without entries has an array", slot);
  if (!ClaimOnce(v, array, 8ull * count, kFontListArray)) return 0;
  for (uint32_t i = 0; i < count && !v->failed; ++i) {
    const uint64_t entry = PlainField(v, array + 8ull * i);
    if (!entry) break;
    if (!ClaimOnce(v, entry, kImgFontEntrySize, kFontEntry)) return 0;
    Ansi(v, PlainField(v, entry + 8));
  }
  return !v->failed;
}

int Header(Validator* v) {
  if (v->size < kModelHeaderSize) return Fail(v, "the image is shorter than its header", v->size);
  if (v->size > kImgMaxSize) return Fail(v, "the image is larger than 2 GB", v->size);
  if (ImgU32(v->image, kHdrTotalSize) != v->size)
    return Fail(v, "the total size is not the image's size", kHdrTotalSize);
  if (ImgU32(v->image, kHdrZero) != 0) return Fail(v, "the reserved word is not zero", kHdrZero);
  int ended = 0;
  for (uint32_t i = 0; i < kHdrFileVersionUnits && !ended; ++i) ended = !ImgU16(v->image, 2 * i);
  if (!ended) return Fail(v, "the FileVersion has no end", kHdrFileVersion);
  return 1;
}

}  // namespace

namespace {

int Walk(BYTE* image, uint64_t size, char* why, bool relocate) {
  if (why) why[0] = 0;
  Validator v{image, size, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(image)), nullptr, nullptr, nullptr, why, 0,
              relocate};
  if (!image) return Fail(&v, "no image", 0);
  if (!Header(&v)) return 0;
  // One block: the two bit maps, zero-filled, then the kinds, not filled.
  const size_t words = static_cast<size_t>((size + 63) / 64);
  auto* block = static_cast<BYTE*>(SysAllocUnfilled(2 * words * sizeof(uint64_t) + static_cast<size_t>(size)));
  if (block) {
    std::memset(block, 0, 2 * words * sizeof(uint64_t));
    v.covered = reinterpret_cast<uint64_t*>(block);
    v.starts = v.covered + words;
    v.kinds = block + 2 * words * sizeof(uint64_t);
  }
  if (!block) {
    Fail(&v, "no memory for the check", 0);
  } else if (Rules(&v) && Options(&v)) {
    Wide(&v, PlainField(&v, kHdrUiResDllName));
    Wide(&v, PlainField(&v, kHdrExcDepDllName));
    for (uint32_t slot = kHdrJobStart; slot <= kHdrPageEnd && !v.failed; slot += 8) Block(&v, PlainField(&v, slot), 0);
    if (!v.failed) Fonts(&v, kHdrDeviceFonts, kHdrDeviceFontCount);
    if (!v.failed) Fonts(&v, kHdrFontCartridge, kHdrCartridgeCount);
  }
  SysFreeBlock(block);
  return v.failed ? 0 : 1;
}

}  // namespace

// The walk that only checks writes nothing.
int MdlValidateImage(const BYTE* image, uint64_t size, char* why) {
  return Walk(const_cast<BYTE*>(image), size, why, false);
}

ModelImage* MdlValidateAndRelocate(BYTE* image, uint64_t size, char* why) {
  return Walk(image, size, why, true) ? reinterpret_cast<ModelImage*>(image) : nullptr;
}
