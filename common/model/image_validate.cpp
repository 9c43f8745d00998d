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
//
// Judge programs are checked in batches after the records that reach them
// (their checks decide nothing the walk of records does). That refuses the
// same images as checking each where it is met: two claims that overlap
// are refused in either order, and so is a program whose bytes a record's
// relocation changed, since its claim then overlaps that record. Texts are
// checked where they are met, so texts and command strings keep the walk's
// order among themselves: a command string that starts on a text is held to
// the length of whichever was claimed first.
#include "model/image_layout.h"
#include "model/judge_program_scan.h"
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
};

enum ClaimResult { kClaimFresh, kClaimSeen, kClaimBad };


// What every step of the walk reads. Each walking function copies it into
// a local first: the walk writes image bytes and map words, which the
// compiler must otherwise assume may change these fields, reloading them
// after every write.
struct Ctx {
  BYTE* image;  // written only by the walk that relocates
  uint64_t size;
  uint64_t address;  // the image's address as a number (relocating walks)
  // One bit per image byte, set when the byte belongs to a claim; and one
  // bit per byte set at the first byte of each claim, whose ClaimKind is
  // then StartKind's.
  // The kinds are not filled first: one is read only where a start bit
  // says it was written. Claims are checked and marked a word at a time.
  uint64_t* covered;
  uint64_t* starts;
  BYTE* kinds;  // one per two image bytes
};

// Judge programs met by the walk wait in this queue and are checked in
// batches (when the queue fills, and at the end). Their checks steer
// nothing the walk does, so the walk of records runs on without waiting for
// their bytes, and the batch reads them with no record's pointer to follow.
constexpr uint32_t kLeafQueue = 512;

struct Validator {
  Ctx c;
  char* why;
  int failed;
  uint32_t programs;  // queued
  uint64_t program[kLeafQueue];
  // The RuleNode records lie one after another: [ruleNodes, ruleNodesEnd).
  uint64_t ruleNodes, ruleNodesEnd;
};

// The walking functions take `kRelocate`: true in the loader's walk, where
// each checked field becomes an address.

__attribute__((noinline, cold)) int Fail(Validator* v, const char* what, uint64_t at) {
  if (!v->failed && v->why) _snprintf(v->why, 127, "%s (at offset %llu)", what, static_cast<unsigned long long>(at));
  v->failed = 1;
  return 0;
}

ZELT_INLINE bool StartsAt(const Ctx& c, uint64_t at) { return (c.starts[at >> 6] >> (at & 63)) & 1; }

// Kinds are kept one per pair of bytes (an even offset and the odd one
// after it). A process that loads an image meets the walk's block as new
// memory, and each page of it first touched costs a page fault: half a byte
// per image byte touches half the pages. Claims never overlap, so two of
// them start in one pair only when the first is one byte long, and only a
// text is that short: the pair's entry holds the second's kind, and the
// first's is known.
// The kind of the claim whose start bit is set at `at`.
ZELT_INLINE BYTE StartKind(const Ctx& c, uint64_t at) {
  return !(at & 1) && StartsAt(c, at + 1) ? BYTE(kAnsi) : c.kinds[at >> 1];
}

// Records the kind of a claim just marked at `at`.
ZELT_INLINE void SetKind(const Ctx& c, uint64_t at, uint64_t length, BYTE kind) {
  if (length == 1 && !(at & 1) && StartsAt(c, at + 1)) return;  // the pair's second claim keeps the entry
  c.kinds[at >> 1] = kind;
}

// The kind of the claim that starts at `at`, or kFree where none starts
// (inside a claim too).
ZELT_INLINE BYTE KindAt(const Ctx& c, uint64_t at) {
  return at < c.size && StartsAt(c, at) ? StartKind(c, at) : BYTE(kFree);
}

// The masks of the bits [at, end) in the words holding at and end - 1.
ZELT_INLINE uint64_t FirstWordMask(uint64_t at) { return ~0ull << (at & 63); }
ZELT_INLINE uint64_t LastWordMask(uint64_t end) { return ~0ull >> (63 - ((end - 1) & 63)); }

bool AnyCovered(const Ctx& c, uint64_t at, uint64_t length) {
  if (!length) return false;
  const uint64_t end = at + length;
  uint64_t word = at >> 6;
  const uint64_t last = (end - 1) >> 6;
  if (word == last) return (c.covered[word] & FirstWordMask(at) & LastWordMask(end)) != 0;
  if (c.covered[word] & FirstWordMask(at)) return true;
  for (++word; word < last; ++word)
    if (c.covered[word]) return true;
  return (c.covered[last] & LastWordMask(end)) != 0;
}

// 1 when [at, at + length) lies inside the one claim that starts at `at`:
// every byte covered and no other claim starting after `at`.
// A word of the maps at a time, as claims are marked.
bool InsideClaimAt(const Ctx& c, uint64_t at, uint64_t length) {
  if (length <= 1) return true;
  const uint64_t from = at + 1, end = at + length;
  const uint64_t first = from >> 6, last = (end - 1) >> 6;
  for (uint64_t word = first; word <= last; ++word) {
    const uint64_t mask = (word == first ? FirstWordMask(from) : ~0ull) & (word == last ? LastWordMask(end) : ~0ull);
    if ((~c.covered[word] & mask) || (c.starts[word] & mask)) return false;
  }
  return true;
}

void Cover(const Ctx& c, uint64_t at, uint64_t length) {
  if (!length) return;
  const uint64_t end = at + length;
  uint64_t word = at >> 6;
  const uint64_t last = (end - 1) >> 6;
  if (word == last) {
    c.covered[word] |= FirstWordMask(at) & LastWordMask(end);
    return;
  }
  c.covered[word] |= FirstWordMask(at);
  for (++word; word < last; ++word) c.covered[word] = ~0ull;
  c.covered[last] |= LastWordMask(end);
}

// A claim the fast path of Claim does not settle: a start already taken,
// more than two map words, or an overlap.
__attribute__((noinline)) ClaimResult ClaimSlow(Validator* v, const Ctx& c, uint64_t at, uint64_t length, BYTE kind) {
  if (StartsAt(c, at) && StartKind(c, at) == kind) return kClaimSeen;
  if (AnyCovered(c, at, length)) {
    Fail(v, "a record overlaps another", at);
    return kClaimBad;
  }
  Cover(c, at, length);
  c.starts[at >> 6] |= 1ull << (at & 63);
  SetKind(c, at, length, kind);
  return kClaimFresh;
}

// Claims [at, at + length) for a record of `kind`; `at` is an offset a
// field check has let through (inside the image, past the header).
ZELT_INLINE ClaimResult Claim(Validator* v, const Ctx& c, uint64_t at, uint64_t length, BYTE kind) {
  // One test for both bounds: an offset below the header wraps past the size.
  if (at - kModelHeaderSize >= c.size - kModelHeaderSize || length > c.size - at) {
    Fail(v, "a record lies outside the image", at);
    return kClaimBad;
  }
  // Most records are short: their bits lie in one or two words of the map.
  // Every claim covers its own first byte, so one whose bytes are all free
  // starts where no other claim does: the start map is asked only on the
  // slow path (a record met again is found there by its covered bytes).
  const uint64_t word = at >> 6, shift = at & 63;
  const uint64_t startBit = 1ull << shift;
  uint64_t* const covered = c.covered + word;
  if (length - 1 < 64 - shift) {
    const uint64_t mask = (~0ull >> (64 - length)) << shift;
    if (!(covered[0] & mask)) {
      covered[0] |= mask;
      c.starts[word] |= startBit;
      SetKind(c, at, length, kind);
      return kClaimFresh;
    }
  } else if (length - 1 < 128 - shift) {
    const uint64_t firstMask = ~0ull << shift, secondMask = ~0ull >> (128 - shift - length);
    if (!(covered[0] & firstMask) && !(covered[1] & secondMask)) {
      covered[0] |= firstMask;
      covered[1] |= secondMask;
      c.starts[word] |= startBit;
      SetKind(c, at, length, kind);
      return kClaimFresh;
    }
  }
  return ClaimSlow(v, c, at, length, kind);
}

// A record reached by a plain offset: must be new.
ZELT_INLINE int ClaimOnce(Validator* v, const Ctx& c, uint64_t at, uint64_t length, BYTE kind) {
  const ClaimResult r = Claim(v, c, at, length, kind);
  if (r == kClaimSeen) return Fail(v, "a record is reached twice", at);
  return r == kClaimFresh;
}

// The offset of the first NUL at or after `at`, or the size when none:
// texts are short, so sixteen bytes at a time in place of a library call.
ZELT_INLINE uint64_t NulFrom(const Ctx& c, uint64_t at) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; at + 16 <= c.size; at += 16) {
    const int zeros =
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.image + at)), zero));
    if (zeros) return at + static_cast<uint64_t>(__builtin_ctz(static_cast<unsigned>(zeros)));
  }
#endif
  for (; at < c.size; ++at)
    if (!c.image[at]) return at;
  return c.size;
}

ZELT_INLINE int CheckText(Validator* v, const Ctx& c, uint64_t at) {
  if (at >= c.size) return Fail(v, "a text lies outside the image", at);
  const uint64_t end = NulFrom(c, at);
  if (end == c.size) return Fail(v, "a text has no end", at);
  return Claim(v, c, at, end - at + 1, kAnsi) != kClaimBad;
}

// The claim of a command string whose bounds and NUL are checked.
int CheckCommandString(Validator* v, const Ctx& c, uint64_t at, uint64_t length) {
  const ClaimResult r = Claim(v, c, at, length, kAnsi);
  // Command nodes share their numbered strings; one that starts on a text
  // already claimed must end inside it, or its bytes would run over records
  // that nothing checks it against.
  if (r == kClaimSeen && !InsideClaimAt(c, at, length))
    return Fail(v, "a command string runs past the text it shares", at);
  return r != kClaimBad;
}

// A text at `at` (0: none), up to its NUL, checked where the walk meets it.
ZELT_INLINE void Ansi(Validator* v, const Ctx& c, uint64_t at) {
  if (at) CheckText(v, c, at);
}

// A command string: `length` bytes including its NUL, which may hold NULs of
// its own; its last byte must be the NUL.
int AnsiN(Validator* v, uint64_t at, uint64_t length) {
  const Ctx c = v->c;
  if (!at) return 1;
  if (at >= c.size || length == 0 || length > c.size - at) return Fail(v, "a text lies outside the image", at);
  if (c.image[at + length - 1] != 0) return Fail(v, "a command string does not end in its NUL", at);
  return CheckCommandString(v, c, at, length);
}

int Wide(Validator* v, uint64_t at) {
  const Ctx c = v->c;
  if (!at) return 1;
  if (at % 2) return Fail(v, "a UTF-16 text is misaligned", at);
  uint64_t i = at;
  while (i + 1 < c.size && ImgU16(c.image, i)) i += 2;
  if (i + 1 >= c.size) return Fail(v, "a UTF-16 text has no end", at);
  return Claim(v, c, at, i + 2 - at, kWide) != kClaimBad;
}

// A plain field: 0 or an offset inside the image past the header.
template <bool kRelocate>
ZELT_INLINE uint64_t PlainField(Validator* v, const Ctx& c, uint64_t at) {
  const uint64_t offset = ImgU64(c.image, at);
  // One test for both bounds; 0 passes below the header.
  if (offset - kModelHeaderSize >= c.size - kModelHeaderSize) {
    if (offset) Fail(v, "an offset points outside the image", at);
    return 0;
  }
  if (kRelocate) ImgPutU64(c.image, at, c.address + offset);
  return offset;
}

// A tagged field: 0 or ((offset << 4) | 1) with an even offset inside the
// image.
template <bool kRelocate>
ZELT_INLINE uint64_t TaggedField(Validator* v, const Ctx& c, uint64_t at) {
  const uint64_t field = ImgU64(c.image, at);
  if (!field) return 0;
  const uint64_t offset = ImgUntag(field);
  if (field != ImgTag(offset)) {
    Fail(v, "a tagged field has no tag", at);
    return 0;
  }
  if (offset - kModelHeaderSize >= c.size - kModelHeaderSize || offset % 2) {
    Fail(v, "a tagged offset points outside the image", at);
    return 0;
  }
  if (kRelocate) ImgPutU64(c.image, at, c.address + offset);
  return offset;
}

// The offset held by a field the walk has checked (and relocated, when it
// relocates) already.
template <bool kRelocate>
uint64_t CheckedField(const Ctx& c, uint64_t at) {
  const uint64_t field = ImgU64(c.image, at);
  return kRelocate && field ? field - c.address : field;
}

// A judge program: ends with its end cell inside the image and passes the
// expression check; a program met again is not checked again.
ZELT_INLINE int CheckProgram(Validator* v, const Ctx& c, uint64_t at) {
  // Programs are shared: one met again was scanned and claimed already.
  if (StartsAt(c, at) && StartKind(c, at) == kProgram) return 1;
  bool passes = false;
  const uint64_t end = ImgScanProgram(c.image, c.size, at, &passes);
  if (end == kImgNoEndCell) return Fail(v, "a judge program has no end cell", at);
  const ClaimResult r = Claim(v, c, at, end + 4 - at, kProgram);
  if (r != kClaimFresh) return r == kClaimSeen;
  return passes ? 1 : Fail(v, "a judge program fails the expression check", at);
}

void CheckPrograms(Validator* v) {
  const Ctx c = v->c;
  const uint32_t count = v->programs;
  v->programs = 0;
  // The programs lie scattered over the rule section: each is asked for a
  // few programs ahead, so its bytes and its map words are on their way
  // while earlier ones are checked.
  constexpr uint32_t kAhead = 8;
  for (uint32_t i = 0; i < count && i < kAhead; ++i) {
    __builtin_prefetch(c.image + v->program[i]);
    __builtin_prefetch(c.kinds + (v->program[i] >> 1));
  }
  for (uint32_t i = 0; i < count && !v->failed; ++i) {
    if (i + kAhead < count) {
      __builtin_prefetch(c.image + v->program[i + kAhead]);
      __builtin_prefetch(c.kinds + (v->program[i + kAhead] >> 1));
    }
    CheckProgram(v, c, v->program[i]);
  }
}

// The judge program of the tagged field at `fieldAt`, checked with the next
// batch.
template <bool kRelocate>
ZELT_INLINE void Program(Validator* v, const Ctx& c, uint64_t fieldAt) {
  const uint64_t at = TaggedField<kRelocate>(v, c, fieldAt);
  if (!at) return;
  v->program[v->programs++] = at;
  if (v->programs == kLeafQueue) CheckPrograms(v);
}

const uint32_t kChainSize[] = {kImgRuleItemSize, kImgRuleActionSize, kImgRuleTransactSize, kImgRuleAlertActionSize,
                               kImgRuleAlertSize};
const BYTE kChainClaim[] = {kRuleItem, kRuleAction, kRuleTransact, kRuleAlertAction, kRuleAlert};
enum { kItems, kActions, kTransacts, kAlertActions, kAlerts };

// The next field of a rule record the walk has passed: relocated already
// when the walk relocates.
template <bool kRelocate>
uint64_t PassedNext(const Ctx& c, uint64_t record) {
  return kRelocate ? CheckedField<kRelocate>(c, record) : ImgUntag(ImgU64(c.image, record));
}

// A rule list from the tagged field at `fieldAt`. Lists may merge into one
// already checked; a chain that meets itself is refused. A record met again
// belongs to this chain exactly when the records this walk claimed, from
// the head to the one before, include it: lists nest only inside lists of
// other kinds, so no other chain of this kind is walked meanwhile. Merges
// are rare, and each walk back covers only records this chain claimed.
template <bool kRelocate, int kKind>
ZELT_INLINE int Chain(Validator* v, const Ctx& c, uint64_t fieldAt) {
  const uint64_t head = TaggedField<kRelocate>(v, c, fieldAt);
  uint64_t record = head, before = 0;
  while (record && !v->failed) {
    const ClaimResult r = Claim(v, c, record, kChainSize[kKind], kChainClaim[kKind]);
    if (r == kClaimBad) return 0;
    if (r == kClaimSeen) {
      for (uint64_t walked = before ? head : 0; walked;
           walked = walked == before ? 0 : PassedNext<kRelocate>(c, walked))
        if (walked == record) return Fail(v, "a rule list cycles", record);
      break;
    }
    if constexpr (kKind == kItems) {
      Program<kRelocate>(v, c, record + 8);
      Program<kRelocate>(v, c, record + 16);
      Program<kRelocate>(v, c, record + 24);
    } else if constexpr (kKind == kTransacts) {
      Program<kRelocate>(v, c, record + 8);
      Chain<kRelocate, kActions>(v, c, record + 16);
    } else if constexpr (kKind == kAlertActions) {
      Chain<kRelocate, kTransacts>(v, c, record + 16);
    } else if constexpr (kKind == kAlerts) {
      Program<kRelocate>(v, c, record + 8);
      Chain<kRelocate, kAlertActions>(v, c, record + 24);
    }
    before = record;
    record = TaggedField<kRelocate>(v, c, record);
  }
  return !v->failed;
}

template <bool kRelocate>
int Rules(Validator* v) {
  const Ctx c = v->c;
  uint64_t node = PlainField<kRelocate>(v, c, kHdrRuleNodes);
  v->ruleNodes = v->ruleNodesEnd = node;
  while (node && !v->failed) {
    if (!ClaimOnce(v, c, node, kImgRuleNodeSize, kRuleNodeRec)) return 0;
    Program<kRelocate>(v, c, node + 8);
    Program<kRelocate>(v, c, node + 16);
    Program<kRelocate>(v, c, node + 56);
    Chain<kRelocate, kItems>(v, c, node + 24);
    Chain<kRelocate, kAlerts>(v, c, node + 32);
    Chain<kRelocate, kTransacts>(v, c, node + 40);
    Chain<kRelocate, kTransacts>(v, c, node + 48);
    const uint64_t next = PlainField<kRelocate>(v, c, node);
    if (next && next != node + kImgRuleNodeSize) return Fail(v, "a RuleNode's next is not the record after it", node);
    v->ruleNodesEnd = node + kImgRuleNodeSize;
    node = next;
  }
  return !v->failed;
}

template <bool kRelocate>
int Values(Validator* v, uint64_t value, uint16_t kind) {
  const Ctx c = v->c;
  const uint32_t size = kind == kUiPickPage   ? kImgPageValueSize
                        : kind == kUiPickSlot ? kImgSlotValueSize
                        : kind == kUiFontTbl  ? kImgFontTblValueSize
                                              : kImgListValueSize;
  const BYTE claim = kind == kUiPickPage   ? kValuePage
                     : kind == kUiPickSlot ? kValueSlot
                     : kind == kUiFontTbl  ? kValueFont
                                           : kValue24;
  while (value && !v->failed) {
    if (!ClaimOnce(v, c, value, size, claim)) return 0;
    Ansi(v, c, PlainField<kRelocate>(v, c, value + 16));
    if (kind == kUiPickPage) {
      for (uint64_t area = PlainField<kRelocate>(v, c, value + 32); area && !v->failed;
           area = PlainField<kRelocate>(v, c, area))
        if (!ClaimOnce(v, c, area, kImgPageAreaSize, kArea)) return 0;
    } else if (kind == kUiPickSlot || kind == kUiFontTbl) {
      const int32_t count = ImgI32(c.image, value + 24);
      if (count < 0 || static_cast<uint64_t>(count) > c.size / 2)
        return Fail(v, "a value's count is out of range", value);
      for (uint64_t field = value + 32; field <= value + (kind == kUiFontTbl ? 40u : 32u); field += 8) {
        const uint64_t array = PlainField<kRelocate>(v, c, field);
        if (count && !array) return Fail(v, "a value's array is missing", value);
        if (!count || !array) continue;
        if (kind == kUiPickSlot) {
          if (!ClaimOnce(v, c, array, 2ull * count, kSlotArray)) return 0;
          continue;
        }
        if (!ClaimOnce(v, c, array, 8ull * count, kFontArray)) return 0;
        for (int32_t i = 0; i < count && !v->failed; ++i) Ansi(v, c, PlainField<kRelocate>(v, c, array + 8ull * i));
      }
    }
    value = PlainField<kRelocate>(v, c, value);
  }
  return !v->failed;
}

// The value list or parameter block of a node that owns it, by the same
// dispatch as relocation; a kind the serialiser has no writer for must
// hold none.
template <bool kRelocate>
ZELT_INLINE int NodeValues(Validator* v, const Ctx& c, uint64_t node, uint64_t values) {
  const uint16_t kind = MdlValueKind(ImgU16(c.image, node + 38));
  switch (kind) {
    case kUiPickOne:
    case kUiPickMany:
    case kUiPickPage:
    case kUiPickSlot:
    case kUiFontTbl:
      return Values<kRelocate>(v, values, kind);
    case kUiBoolean:
      if (!ClaimOnce(v, c, values, kImgBooleanSize, kBoolean)) return 0;
      Ansi(v, c, PlainField<kRelocate>(v, c, values + 8));
      Ansi(v, c, PlainField<kRelocate>(v, c, values + 16));
      return !v->failed;
    case kUiNumeric:
      return ClaimOnce(v, c, values, kImgNumericSize, kNumeric);
    case kUiString:
      return ClaimOnce(v, c, values, kImgStringSize, kString);
    default:
      return Fail(v, "a node of a kind without values holds a value list", node);
  }
}

// 1 when a RuleNode starts at `at`: the walk of the rules claimed them one
// after another, each where the one before it ends.
ZELT_INLINE int IsRuleNode(const Validator* v, uint64_t at) {
  return at - v->ruleNodes < v->ruleNodesEnd - v->ruleNodes && (at - v->ruleNodes) % kImgRuleNodeSize == 0;
}

ZELT_INLINE int IsListStart(BYTE kind) {
  return kind == kValue24 || kind == kValuePage || kind == kValueSlot || kind == kValueFont || kind == kBoolean ||
         kind == kNumeric || kind == kString;
}

template <bool kRelocate>
int Options(Validator* v) {
  const Ctx c = v->c;
  // Variant and Identity nodes share the list of the node they derive from,
  // which comes later: a variant whose list is not claimed yet is checked
  // once every list is. Past this many, the list is walked again instead.
  constexpr size_t kLaterMax = 512;
  uint64_t later[kLaterMax];
  size_t laterCount = 0;
  bool walkAgain = false;
  const uint64_t head = PlainField<kRelocate>(v, c, kHdrNodeList);
  for (uint64_t node = head; node && !v->failed; node = PlainField<kRelocate>(v, c, node)) {
    if (!ClaimOnce(v, c, node, kImgOptionNodeSize, kNode)) return 0;
    if (const uint64_t command = PlainField<kRelocate>(v, c, node + 8)) {
      if (!ClaimOnce(v, c, command, kImgOptionCommandSize, kOptionCommand)) return 0;
      Ansi(v, c, PlainField<kRelocate>(v, c, command));
      Ansi(v, c, PlainField<kRelocate>(v, c, command + 8));
    }
    const uint64_t rules = PlainField<kRelocate>(v, c, node + 16);
    if (rules && !IsRuleNode(v, rules)) return Fail(v, "a node's RuleNode field names no RuleNode", node);
    const uint64_t values = PlainField<kRelocate>(v, c, node + 24);
    if (!values) continue;
    if (!ImgI16(c.image, node + 34))
      NodeValues<kRelocate>(v, c, node, values);
    else if (!IsListStart(KindAt(c, values)) && laterCount < kLaterMax)
      later[laterCount++] = node;
    else if (!IsListStart(KindAt(c, values)))
      walkAgain = true;
  }
  // A list start stays one, so a variant that passed stays passed; the
  // first to fail is the first in list order either way.
  for (size_t i = 0; i < laterCount && !walkAgain && !v->failed; ++i)
    if (!IsListStart(KindAt(c, CheckedField<kRelocate>(c, later[i] + 24))))
      return Fail(v, "a variant node's list is no list of the image", later[i]);
  for (uint64_t node = head; walkAgain && node && !v->failed; node = CheckedField<kRelocate>(c, node)) {
    const uint64_t values = CheckedField<kRelocate>(c, node + 24);
    if (values && ImgI16(c.image, node + 34) && !IsListStart(KindAt(c, values)))
      return Fail(v, "a variant node's list is no list of the image", node);
  }
  for (uint64_t slot = kHdrSlotsLow; slot < kHdrUiResDllName && !v->failed; slot += 8) {
    const uint64_t node = PlainField<kRelocate>(v, c, slot);
    if (node && KindAt(c, node) != kNode) return Fail(v, "an option slot names no node", slot);
  }
  return !v->failed;
}

template <bool kRelocate>
int Block(Validator* v, uint64_t block, int depth) {
  const Ctx c = v->c;
  if (!block) return 1;
  if (depth > kImgMaxCommandDepth) return Fail(v, "command blocks nest too deep", block);
  if (!ClaimOnce(v, c, block, kImgCommandBlockSize, kBlock)) return 0;
  Program<kRelocate>(v, c, block);
  for (uint64_t list = 8; list <= 16 && !v->failed; list += 8) {
    for (uint64_t node = PlainField<kRelocate>(v, c, block + list); node && !v->failed;
         node = PlainField<kRelocate>(v, c, node)) {
      if (node + 16 > c.size) return Fail(v, "a command node lies outside the image", node);
      const uint64_t kind = ImgU64(c.image, node + 8);
      const size_t size = MdlCommandNodeSize(kind);
      if (!size) return Fail(v, "a command node has an unknown kind", node);
      if (!ClaimOnce(v, c, node, size, kCmdNode)) return 0;
      if (kind == kCmdString) {
        const uint64_t text = PlainField<kRelocate>(v, c, node + 24);
        if (text && ImgU64(c.image, node + 16) > c.size - text)
          return Fail(v, "a command string's length passes the image end", node);
        AnsiN(v, text, ImgU64(c.image, node + 16));
      } else if (kind == kCmdBlock) {
        Block<kRelocate>(v, PlainField<kRelocate>(v, c, node + 16), depth + 1);
      }
    }
  }
  return !v->failed;
}

template <bool kRelocate>
int Fonts(Validator* v, uint32_t slot, uint32_t countSlot) {
  const Ctx c = v->c;
  const uint64_t array = PlainField<kRelocate>(v, c, slot);
  const uint32_t count = ImgU32(c.image, countSlot);
  if (!array) return !v->failed;
  if (!count) return Fail(v, "a font list without entries has an array", slot);
  if (!ClaimOnce(v, c, array, 8ull * count, kFontListArray)) return 0;
  for (uint32_t i = 0; i < count && !v->failed; ++i) {
    const uint64_t entry = PlainField<kRelocate>(v, c, array + 8ull * i);
    if (!entry) break;
    if (!ClaimOnce(v, c, entry, kImgFontEntrySize, kFontEntry)) return 0;
    Ansi(v, c, PlainField<kRelocate>(v, c, entry + 8));
  }
  return !v->failed;
}

int Header(Validator* v) {
  const Ctx c = v->c;
  if (c.size < kModelHeaderSize) return Fail(v, "the image is shorter than its header", c.size);
  if (c.size > kImgMaxSize) return Fail(v, "the image is larger than 2 GB", c.size);
  if (ImgU32(c.image, kHdrTotalSize) != c.size) return Fail(v, "the total size is not the image's size", kHdrTotalSize);
  if (ImgU32(c.image, kHdrZero) != 0) return Fail(v, "the reserved word is not zero", kHdrZero);
  int ended = 0;
  for (uint32_t i = 0; i < kHdrFileVersionUnits && !ended; ++i) ended = !ImgU16(c.image, 2 * i);
  if (!ended) return Fail(v, "the FileVersion has no end", kHdrFileVersion);
  return 1;
}

template <bool kRelocate>
int Walk(BYTE* image, uint64_t size, char* why) {
  if (why) why[0] = 0;
  Validator v{{image, size, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(image)), nullptr, nullptr, nullptr}, why,
              0, 0, {}};
  if (!image) return Fail(&v, "no image", 0);
  if (!Header(&v)) return 0;
  // One block: the two bit maps, zero-filled, then the kinds, not filled.
  // Each map has a spare word at its end: a claim's second word may lie
  // past the last word that holds an image byte's bit.
  const size_t words = static_cast<size_t>((size + 63) / 64) + 1;
  auto* block = static_cast<BYTE*>(SysAllocUnfilled(2 * words * sizeof(uint64_t) + static_cast<size_t>(size / 2 + 1)));
  if (!block) return Fail(&v, "no memory for the check", 0);
  std::memset(block, 0, 2 * words * sizeof(uint64_t));
  v.c.covered = reinterpret_cast<uint64_t*>(block);
  v.c.starts = v.c.covered + words;
  v.c.kinds = block + 2 * words * sizeof(uint64_t);
  if (Rules<kRelocate>(&v) && Options<kRelocate>(&v)) {
    const Ctx c = v.c;
    Wide(&v, PlainField<kRelocate>(&v, c, kHdrUiResDllName));
    Wide(&v, PlainField<kRelocate>(&v, c, kHdrExcDepDllName));
    for (uint32_t slot = kHdrJobStart; slot <= kHdrPageEnd && !v.failed; slot += 8)
      Block<kRelocate>(&v, PlainField<kRelocate>(&v, c, slot), 0);
    if (!v.failed) Fonts<kRelocate>(&v, kHdrDeviceFonts, kHdrDeviceFontCount);
    if (!v.failed) Fonts<kRelocate>(&v, kHdrFontCartridge, kHdrCartridgeCount);
  }
  if (!v.failed) CheckPrograms(&v);
  SysFreeBlock(block);
  return v.failed ? 0 : 1;
}

}  // namespace

// Images in the serialiser's own layout pass without the walk and its maps
// (image_writer_layout.cpp); any other image gets the walk's verdict.
int MdlValidateImage(const BYTE* image, uint64_t size, char* why) {
  if (MdlCheckWriterLayout(image, size)) {
    if (why) why[0] = 0;
    return 1;
  }
  return MdlWalkImage(const_cast<BYTE*>(image), size, why, 0);
}

ModelImage* MdlValidateAndRelocate(BYTE* image, uint64_t size, char* why) {
  if (ModelImage* fast = MdlRelocateWriterLayout(image, size)) {
    if (why) why[0] = 0;
    return fast;
  }
  return MdlWalkImage(image, size, why, 1) ? reinterpret_cast<ModelImage*>(image) : nullptr;
}

// The walk that only checks writes nothing.
int MdlWalkImage(BYTE* image, uint64_t size, char* why, int relocate) {
  return relocate ? Walk<true>(image, size, why) : Walk<false>(image, size, why);
}
