// The load's fast path: one pass over an image laid out exactly as
// MdlSerializeImage writes it, checking and relocating as it goes.
//
// The serialiser reserves every record at a cursor that only moves on, so
// the records of its images tile their sections in a fixed order:
//   - rule section: judge programs, then the rule lists kind by kind
//     (items, actions, transacts, alert actions, alerts), each list's
//     records one after another, then the RuleNodes one after another;
//   - option section: the nodes in reverse list order, each after its own
//     values (a list's values in reverse order, each after its texts and
//     arrays), its command texts and its OptionCommand;
//   - tail section: the command strings, the two library names, the five
//     command blocks (each after its nodes in reverse order, a nested
//     block before the node that holds it), the two font lists.
// The pass follows the same offsets as the walk of image_validate.cpp, but
// where the walk claims each record's bytes in maps of the whole image, this
// pass asks that each record sit exactly where the serialiser would have put
// it: the option and tail sections are walked down from their ends with one
// cursor, and each record must end where the one above it starts. Records
// that tile a range cannot overlap, and each is reached once. The rule
// section is reached in an order that has nothing to do with its layout, so
// there each list kind must keep to a range of its own that no other kind's
// range meets, every record of a kind at the same place modulo its size (two
// records of one kind then coincide or are apart), and every list's records
// one after another; one bit per four bytes says which list records were
// met. Judge programs may lie unreferenced between the referenced ones: the
// programs met are checked in address order at the end, each against the
// next.
//
// Anything else (a gap, a shared text, a list that jumps, a model without
// rules) makes the pass answer 0, and the loader falls back to the walk: the
// pass accepts only images the walk accepts, and relocates the same fields.
// A pass that fails after relocating some fields runs again over the same
// bytes, putting back the fields it changed in the same order, so the walk
// starts from the bytes as they were read.
#include <algorithm>

#include "model/image_layout.h"
#include "model/judge_program_scan.h"
#include "settings/context.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define ZELT_INLINE inline __attribute__((always_inline))

namespace {

enum Mode { kCheck, kRelocate, kRestore };

enum { kItems, kActions, kTransacts, kAlertActions, kAlerts, kListKinds };
constexpr uint64_t kListSize[kListKinds] = {kImgRuleItemSize, kImgRuleActionSize, kImgRuleTransactSize,
                                            kImgRuleAlertActionSize, kImgRuleAlertSize};

// Beyond these, the image goes to the walk.
constexpr uint32_t kMaxVariants = 256;
constexpr uint32_t kMaxCommandStrings = 1024;

struct CommandString {
  uint64_t at, length;
};

template <Mode kMode>
struct Pass {
  BYTE* image;
  uint64_t size;
  uint64_t address;
  int failed;
  // Fields taken so far: relocated (kRelocate) or put back (kRestore); a
  // restoring pass stops once it has put back `relocated` of them.
  uint64_t taken, relocated;
  // [kModelHeaderSize, ruleNodes) holds the programs and rule lists,
  // [ruleNodes, ruleEnd) the RuleNodes.
  uint64_t ruleNodes, ruleEnd;
  // One bit per four bytes of [kModelHeaderSize, ruleNodes): the rule list
  // records met, and the starts of programs referenced.
  uint64_t* listsMet;
  uint64_t* programsMet;
  // Per list kind: the range its records take ([lo, hi), hi 0 while none is
  // met) and their place modulo the record size.
  uint64_t lo[kListKinds], hi[kListKinds], phase[kListKinds];
  uint64_t mark;  // where the record being checked must end
  uint32_t variants, strings;
  uint64_t variantList[kMaxVariants];  // the lists variant nodes name
  CommandString string[kMaxCommandStrings];
};

template <Mode M>
ZELT_INLINE bool Fail(Pass<M>& __restrict p) {
  p.failed = 1;
  return false;
}

// Takes a plain field: its offset. Relocating, the field becomes an address.
template <Mode M>
ZELT_INLINE uint64_t Plain(Pass<M>& __restrict p, uint64_t at) {
  uint64_t field = ImgU64(p.image, at);
  if constexpr (M == kRelocate) {
    if (!p.failed) {
      if (field) ImgPutU64(p.image, at, p.address + field);
      ++p.taken;
    }
  } else if constexpr (M == kRestore) {
    if (p.taken < p.relocated) {
      if (field) ImgPutU64(p.image, at, field -= p.address);
      if (++p.taken == p.relocated) p.failed = 1;  // everything put back: stop
    }
  }
  return field;
}

// Takes a tagged field: its offset, or 0 for none (and for a field without
// its tag, which fails the pass).
template <Mode M>
ZELT_INLINE uint64_t Tagged(Pass<M>& __restrict p, uint64_t at) {
  const uint64_t field = ImgU64(p.image, at);
  if (!field) return 0;
  if constexpr (M == kRestore) {
    if (p.taken < p.relocated) {
      const uint64_t offset = field - p.address;
      ImgPutU64(p.image, at, ImgTag(offset));
      if (++p.taken == p.relocated) p.failed = 1;
      return offset;
    }
  }
  const uint64_t offset = ImgUntag(field);
  if (field != ImgTag(offset) || !offset) return Fail(p), 0;  // tagged 0 names no record
  if constexpr (M == kRelocate) {
    if (!p.failed) {
      ImgPutU64(p.image, at, p.address + offset);
      ++p.taken;
    }
  }
  return offset;
}

// 1 when a record of `length` bytes at `at` ends at the cursor, which then
// moves to its start.
template <Mode M>
ZELT_INLINE bool Below(Pass<M>& __restrict p, uint64_t at, uint64_t length) {
  if (at >= p.mark || p.mark - at != length) return Fail(p);
  p.mark = at;
  return true;
}

// 1 when one of the eight bytes of `word` is zero.
ZELT_INLINE bool HasZeroByte(uint64_t word) { return ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0; }

// A text (0: none) padded as the serialiser pads it, ending at the cursor:
// its NUL lies in its last eight bytes, and none comes before them.
template <Mode M>
ZELT_INLINE bool TextBelow(Pass<M>& __restrict p, uint64_t at) {
  if (!at) return true;
  if (at >= p.mark) return Fail(p);
  const uint64_t last = p.mark - 8;
  if ((p.mark - at) % 8 || !HasZeroByte(ImgU64(p.image, last))) return Fail(p);
  uint64_t word = at;
#if defined(__SSE2__)
  for (const __m128i zero = _mm_setzero_si128(); word + 16 <= last; word += 16)
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.image + word)), zero)))
      return Fail(p);
#endif
  for (; word < last; word += 8)
    if (HasZeroByte(ImgU64(p.image, word))) return Fail(p);
  p.mark = at;
  return true;
}

template <Mode M>
ZELT_INLINE void SetBit(uint64_t* map, uint64_t at) {
  const uint64_t bit = (at - kModelHeaderSize) >> 2;
  map[bit >> 6] |= 1ull << (bit & 63);
}

// The judge program of a tagged field: noted, and checked at the end.
template <Mode M>
ZELT_INLINE void Program(Pass<M>& __restrict p, uint64_t fieldAt) {
  const uint64_t at = Tagged(p, fieldAt);
  if (!at) return;
  if (at < kModelHeaderSize || at >= p.ruleNodes || at % 4) return (void)Fail(p);
  SetBit<M>(p.programsMet, at);
}

// A rule list from the tagged field at `fieldAt`: its records one after
// another, up to the last or to one met before.
template <Mode M, int K>
void Chain(Pass<M>& __restrict p, uint64_t fieldAt) {
  constexpr uint64_t kSize = kListSize[K];
  uint64_t record = Tagged(p, fieldAt);
  if (!record || p.failed) return;
  if (record < kModelHeaderSize || record % 4 || record > p.ruleNodes || p.ruleNodes - record < kSize)
    return (void)Fail(p);
  if (!p.hi[K]) {
    p.lo[K] = record;
    p.hi[K] = record + kSize;
    p.phase[K] = record % kSize;
  } else if (record % kSize != p.phase[K]) {
    return (void)Fail(p);
  }
  p.lo[K] = std::min(p.lo[K], record);
  while (!p.failed) {
    const uint64_t bit = (record - kModelHeaderSize) >> 2;
    uint64_t& word = p.listsMet[bit >> 6];
    if ((word >> (bit & 63)) & 1) break;  // the rest of the list was walked
    word |= 1ull << (bit & 63);
    if constexpr (K == kItems) {
      Program(p, record + 8);
      Program(p, record + 16);
      Program(p, record + 24);
    } else if constexpr (K == kTransacts) {
      Program(p, record + 8);
      Chain<M, kActions>(p, record + 16);
    } else if constexpr (K == kAlertActions) {
      Chain<M, kTransacts>(p, record + 16);
    } else if constexpr (K == kAlerts) {
      Program(p, record + 8);
      Chain<M, kAlertActions>(p, record + 24);
    }
    const uint64_t next = Tagged(p, record);
    if (!next) break;
    if (next != record + kSize || p.ruleNodes - next < kSize) return (void)Fail(p);
    record = next;
  }
  p.hi[K] = std::max(p.hi[K], record + kSize);
}

template <Mode M>
bool Rules(Pass<M>& __restrict p) {
  uint64_t node = Plain(p, kHdrRuleNodes);
  for (;;) {
    if (p.size - node < kImgRuleNodeSize) return Fail(p);
    Program(p, node + 8);
    Program(p, node + 16);
    Program(p, node + 56);
    Chain<M, kItems>(p, node + 24);
    Chain<M, kAlerts>(p, node + 32);
    Chain<M, kTransacts>(p, node + 40);
    Chain<M, kTransacts>(p, node + 48);
    const uint64_t next = Plain(p, node);
    if (p.failed) return false;
    if (!next) break;
    if (next != node + kImgRuleNodeSize) return Fail(p);
    node = next;
  }
  p.ruleEnd = node + kImgRuleNodeSize;
  // The kinds' ranges must keep apart.
  for (int a = 0; a < kListKinds; ++a)
    for (int b = a + 1; b < kListKinds; ++b)
      if (p.hi[a] && p.hi[b] && p.lo[a] < p.hi[b] && p.lo[b] < p.hi[a]) return Fail(p);
  return true;
}

// A node's values below the cursor, by the walk's dispatch.
template <Mode M>
bool Values(Pass<M>& __restrict p, uint64_t node, uint64_t value) {
  const uint16_t kind = MdlValueKind(ImgU16(p.image, node + 38));
  switch (kind) {
    case kUiPickOne:
    case kUiPickMany:
    case kUiPickPage:
    case kUiPickSlot:
    case kUiFontTbl:
      break;
    case kUiBoolean: {
      if (!Below(p, value, kImgBooleanSize)) return false;
      const uint64_t on = Plain(p, value + 8), off = Plain(p, value + 16);
      return TextBelow(p, off) && TextBelow(p, on);
    }
    case kUiNumeric:
      return Below(p, value, kImgNumericSize);
    case kUiString:
      return Below(p, value, kImgStringSize);
    default:
      return Fail(p);
  }
  const uint64_t size = kind == kUiPickPage   ? kImgPageValueSize
                        : kind == kUiPickSlot ? kImgSlotValueSize
                        : kind == kUiFontTbl  ? kImgFontTblValueSize
                                              : kImgListValueSize;
  while (value && !p.failed) {
    if (!Below(p, value, size)) return false;
    const uint64_t next = Plain(p, value);
    if (!TextBelow(p, Plain(p, value + 16))) return false;
    if (kind == kUiPickPage) {
      for (uint64_t area = Plain(p, value + 32); area && !p.failed; area = Plain(p, area))
        if (!Below(p, area, kImgPageAreaSize)) return false;
    } else if (kind == kUiPickSlot || kind == kUiFontTbl) {
      const int32_t count = ImgI32(p.image, value + 24);
      if (count < 0) return Fail(p);
      const uint64_t first = Plain(p, value + 32);
      const uint64_t second = kind == kUiFontTbl ? Plain(p, value + 40) : 0;
      if (!count) {
        if (first || second) return Fail(p);
      } else if (kind == kUiPickSlot) {
        if (!Below(p, first, 2ull * count)) return false;
      } else {
        // Both arrays after every text, the faces' before the devices'.
        if (!Below(p, second, 8ull * count) || !Below(p, first, 8ull * count)) return false;
        for (uint64_t i = static_cast<uint64_t>(count); i-- > 0 && !p.failed;) {
          const uint64_t face = Plain(p, first + 8 * i), device = Plain(p, second + 8 * i);
          if (!TextBelow(p, device) || !TextBelow(p, face)) return false;
        }
      }
    }
    value = next;
  }
  return !p.failed;
}

// 1 when a RuleNode starts at `at`.
template <Mode M>
ZELT_INLINE bool IsRuleNode(const Pass<M>& __restrict p, uint64_t at) {
  return at - p.ruleNodes < p.ruleEnd - p.ruleNodes && (at - p.ruleNodes) % kImgRuleNodeSize == 0;
}

// The nodes, down from the head of the list; `slots` (out) gets the option
// slots that name a node of the list.
template <Mode M>
bool Options(Pass<M>& __restrict p, uint64_t* slots) {
  const uint64_t head = Plain(p, kHdrNodeList);
  p.mark = head ? head + kImgOptionNodeSize : p.ruleEnd;
  if (head && (head < p.ruleEnd || head > p.size - kImgOptionNodeSize)) return Fail(p);
  const uint64_t tailStart = p.mark;
  // Variant nodes come first and name lists of nodes further on, whose
  // lists lie lower and lower: the lists they name, highest first, are
  // crossed off as the nodes owning them go by.
  bool plainMet = false;
  uint32_t crossed = 0;
  for (uint64_t node = head; node && !p.failed;) {
    if (!Below(p, node, kImgOptionNodeSize)) return false;
    if (const uint64_t command = Plain(p, node + 8)) {
      if (!Below(p, command, kImgOptionCommandSize)) return false;
      const uint64_t prefix = Plain(p, command), suffix = Plain(p, command + 8);
      if (!TextBelow(p, suffix) || !TextBelow(p, prefix)) return false;
    }
    const uint64_t rules = Plain(p, node + 16);
    if (rules && !IsRuleNode(p, rules)) return Fail(p);
    const uint64_t values = Plain(p, node + 24);
    if (ImgI16(p.image, node + 34)) {
      if (plainMet || p.variants == kMaxVariants) return Fail(p);
      if (values) p.variantList[p.variants++] = values;
    } else {
      if (!plainMet) {
        plainMet = true;
        std::sort(p.variantList, p.variantList + p.variants, [](uint64_t a, uint64_t b) { return a > b; });
      }
      if (values) {
        if (!Values(p, node, values)) return false;
        if (crossed < p.variants && p.variantList[crossed] > values) return Fail(p);  // names no list
        while (crossed < p.variants && p.variantList[crossed] == values) ++crossed;
      }
    }
    // The slot of the node's option id, when it names this node.
    if (const uint32_t slot = MdlOptionSlotOffset(ImgU16(p.image, node + 36)))
      *slots += ImgU64(p.image, slot) == node;
    node = Plain(p, node);
  }
  if (p.failed || p.mark != p.ruleEnd || crossed != p.variants) return Fail(p);
  p.mark = tailStart;
  return true;
}

template <Mode M>
bool FontsBelow(Pass<M>& __restrict p, uint32_t slot, uint32_t countSlot) {
  const uint64_t array = Plain(p, slot);
  const uint64_t count = ImgU32(p.image, countSlot);
  if (!array) return true;
  if (!count || !Below(p, array, 8 * count)) return Fail(p);
  uint64_t entries = 0;  // up to the first empty one, as readers stop there
  while (entries < count && ImgU64(p.image, array + 8 * entries)) ++entries;
  for (uint64_t i = entries; i-- > 0 && !p.failed;) {
    if (!Below(p, Plain(p, array + 8 * i), kImgFontEntrySize)) return false;
    if (!TextBelow(p, Plain(p, p.mark + 8))) return false;
  }
  return !p.failed;
}

template <Mode M>
bool BlockBelow(Pass<M>& __restrict p, uint64_t block, int depth) {
  if (depth > kImgMaxCommandDepth || !Below(p, block, kImgCommandBlockSize)) return Fail(p);
  Program(p, block);
  const uint64_t thenList = Plain(p, block + 8), elseList = Plain(p, block + 16);
  for (uint64_t node : {elseList, thenList}) {
    while (node && !p.failed) {
      if (node >= p.mark || p.mark - node < 16) return Fail(p);
      const uint64_t kind = ImgU64(p.image, node + 8);
      const uint64_t size = MdlCommandNodeSize(kind);
      if (!size || !Below(p, node, size)) return Fail(p);
      if (kind == kCmdString) {
        if (const uint64_t text = Plain(p, node + 24)) {
          if (p.strings == kMaxCommandStrings) return Fail(p);
          p.string[p.strings++] = {text, ImgU64(p.image, node + 16)};
        }
      } else if (kind == kCmdBlock) {
        if (const uint64_t nested = Plain(p, node + 16))
          if (!BlockBelow(p, nested, depth + 1)) return false;
      }
      node = Plain(p, node);
    }
  }
  return !p.failed;
}

template <Mode M>
bool WideBelow(Pass<M>& __restrict p, uint32_t slot) {
  const uint64_t at = Plain(p, slot);
  if (!at) return true;
  if (at % 2 || at >= p.mark) return Fail(p);
  uint64_t end = at;
  while (end + 1 < p.mark && ImgU16(p.image, end)) end += 2;
  if (end + 1 >= p.mark) return Fail(p);
  return Below(p, at, (end - at + 9) & ~uint64_t{7});
}

// The command strings the nodes named: in address order between the tail's
// start and the cursor, each padded as the serialiser pads it and apart
// from the next (a string no node names may lie between), and a string
// named twice named with one length.
template <Mode M>
bool CommandStrings(Pass<M>& __restrict p, uint64_t from) {
  std::sort(p.string, p.string + p.strings, [](const CommandString& a, const CommandString& b) { return a.at < b.at; });
  uint64_t at = from;
  for (uint32_t i = 0; i < p.strings; ++i) {
    const CommandString s = p.string[i];
    if (i && s.at == p.string[i - 1].at) {
      if (s.length != p.string[i - 1].length) return Fail(p);
      continue;
    }
    if (s.at < at || s.at >= p.mark || !s.length || s.length > p.mark - s.at || p.image[s.at + s.length - 1])
      return Fail(p);
    const uint64_t padded = (s.length + 7) & ~uint64_t{7};
    if (padded > p.mark - s.at) return Fail(p);
    at = s.at + padded;
  }
  return true;
}

template <Mode M>
bool Tail(Pass<M>& __restrict p) {
  const uint64_t from = p.mark;
  p.mark = p.size;
  if (!FontsBelow(p, kHdrFontCartridge, kHdrCartridgeCount) || !FontsBelow(p, kHdrDeviceFonts, kHdrDeviceFontCount))
    return false;
  for (uint32_t slot = kHdrPageEnd + 8; slot > kHdrJobStart && !p.failed;) {
    slot -= 8;
    if (const uint64_t block = Plain(p, slot))
      if (!BlockBelow(p, block, 0)) return false;
  }
  return WideBelow(p, kHdrExcDepDllName) && WideBelow(p, kHdrUiResDllName) && CommandStrings(p, from);
}

// The programs referenced, in address order: each ends before the next
// starts and before the first rule list, and passes the check.
template <Mode M>
bool Programs(Pass<M>& __restrict p) {
  uint64_t end = p.ruleNodes;
  for (int k = 0; k < kListKinds; ++k)
    if (p.hi[k]) end = std::min(end, p.lo[k]);
  const uint64_t words = ((p.ruleNodes - kModelHeaderSize) / 4 + 63) / 64;
  uint64_t free = kModelHeaderSize;  // the first byte no checked program holds
  for (uint64_t w = 0; w < words; ++w) {
    for (uint64_t bits = p.programsMet[w]; bits; bits &= bits - 1) {
      const uint64_t at = kModelHeaderSize + 4 * (64 * w + static_cast<uint64_t>(__builtin_ctzll(bits)));
      if (at < free || at >= end) return Fail(p);
      bool passes = false;
      const uint64_t last = ImgScanProgram(p.image, end, at, &passes);
      if (last == kImgNoEndCell || !passes) return Fail(p);
      free = last + 4;
    }
  }
  return true;
}

bool HeaderPasses(const BYTE* image, uint64_t size) {
  if (size < kModelHeaderSize || size > kImgMaxSize || ImgU32(image, kHdrTotalSize) != size ||
      ImgU32(image, kHdrZero) != 0)
    return false;
  for (uint32_t i = 0; i < kHdrFileVersionUnits; ++i)
    if (!ImgU16(image, 2 * i)) return true;
  return false;
}

// One pass in mode M; `relocated` is what a restoring pass puts back.
// Returns 1 when the image is in the serialiser's layout; `taken` (out)
// gets the fields taken.
template <Mode M>
int Run(BYTE* image, uint64_t size, uint64_t relocated, uint64_t* taken) {
  *taken = 0;
  if (!image || !HeaderPasses(image, size)) return 0;
  // A restoring pass finds this field relocated (it is the first taken).
  const uint64_t ruleNodes =
      ImgU64(image, kHdrRuleNodes) - (M == kRestore ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(image)) : 0);
  if (ruleNodes < kModelHeaderSize || ruleNodes % 4 || ruleNodes > size - kImgRuleNodeSize) return 0;
  auto* pass = static_cast<Pass<M>*>(SysAllocUnfilled(sizeof(Pass<M>)));
  const size_t words = static_cast<size_t>((ruleNodes - kModelHeaderSize) / 4 + 63) / 64 + 1;
  auto* maps = static_cast<uint64_t*>(SysAllocZero(2 * words * sizeof(uint64_t)));
  if (!pass || !maps) {
    SysFreeBlock(pass);
    SysFreeBlock(maps);
    return 0;
  }
  Pass<M>& __restrict p = *pass;
  p.image = image;
  p.size = size;
  p.address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(image));
  p.failed = 0;
  p.taken = 0;
  p.relocated = relocated;
  p.ruleNodes = ruleNodes;
  p.ruleEnd = 0;
  p.listsMet = maps;
  p.programsMet = maps + words;
  for (int k = 0; k < kListKinds; ++k) p.lo[k] = p.hi[k] = p.phase[k] = 0;
  p.mark = 0;
  p.variants = p.strings = 0;
  uint64_t named = 0, named2 = 0;
  if (Rules(p) && Options(p, &named) && Tail(p)) {
    // The slots last: a node's slot was compared before any slot moved.
    // Most are empty: four at a time are passed over when all are.
    uint32_t slot = kHdrSlotsLow;
#if defined(__SSE2__)
    for (; slot + 32 <= kHdrUiResDllName; slot += 32) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + slot));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + slot + 16));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, b), _mm_setzero_si128())) == 0xFFFF) continue;
      for (uint32_t one = slot; one < slot + 32; one += 8) named2 += Plain(p, one) != 0;
    }
#endif
    for (; slot < kHdrUiResDllName; slot += 8) named2 += Plain(p, slot) != 0;
    if (named2 != named) Fail(p);
    if (!p.failed) Programs(p);
  }
  const int passed = !p.failed;
  *taken = p.taken;
  SysFreeBlock(maps);
  SysFreeBlock(pass);
  return passed;
}

}  // namespace

int MdlCheckWriterLayout(const BYTE* image, uint64_t size) {
  uint64_t taken = 0;
  return Run<kCheck>(const_cast<BYTE*>(image), size, 0, &taken);
}

ModelImage* MdlRelocateWriterLayout(BYTE* image, uint64_t size) {
  uint64_t taken = 0, restored = 0;
  if (Run<kRelocate>(image, size, 0, &taken)) return reinterpret_cast<ModelImage*>(image);
  if (taken) Run<kRestore>(image, size, taken, &restored);
  return nullptr;
}
