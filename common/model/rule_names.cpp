// Names and references of the rule language: the registries of one
// compile, reference words, and the alert word tables.
#include <cstring>

#include "model/rule_compiler.h"
#include "model/value_scanners.h"

namespace {

struct RefPrefix {
  const char* prefix;
  uint32_t code;
};
// "AlertAction" is tried before "Alert", which is its prefix.
const RefPrefix kRefPrefixes[] = {
    {"Judge", kRefJudge},           {"Item", kRefItem},   {"Action", kRefAction}, {"Transact", kRefTransact},
    {"AlertAction", kRefAlertAction}, {"Alert", kRefAlert}, {"NULL", 0},
};

const NameValueEntry kIconWords[] = {
    {"MB_ICONEXCLAMATION", 0x30}, {"MB_ICONINFORMATION", 0x40}, {"MB_ICONQUESTION", 0x20},
    {"MB_ICONSTOP", 0x10},        {nullptr, -1},
};
const NameValueEntry kButtonWords[] = {
    {"MB_ABORTRETRYIGNORE", 2}, {"MB_OK", 0},    {"MB_OKCANCEL", 1},    {"MB_RETRYCANCEL", 5},
    {"MB_YESNO", 4},            {"MB_YESNOCANCEL", 3}, {nullptr, -1},
};
const NameValueEntry kTimingWords[] = {
    {"AlertAtOnce", 0}, {"AlertProperty", 1}, {"AlertOkApply", 2}, {"AlertDialog", 3}, {nullptr, -1},
};

// 1 when `word` begins with `prefix`.
bool StartsWith(const char* word, const char* prefix) {
  for (; *prefix; ++word, ++prefix)
    if (*word != *prefix) return false;
  return true;
}
}  // namespace

uint32_t MdlParseRefWord(const char* word) {
  if (!word) return kRefName;
  for (const RefPrefix& row : kRefPrefixes) {
    if (word[0] != row.prefix[0] || !StartsWith(word, row.prefix)) continue;
    if (!row.code) return 0;
    return row.code | (static_cast<uint32_t>(MdlParseRefNumber(word)) & 0xFFFF);
  }
  return kRefName;
}

uint64_t RuleFieldReference(const CompileState* state, const char* word, uint32_t kindCode,
                            MdlRegistryKind registry) {
  const uint32_t reference = MdlParseRefWord(word);
  const uint32_t kind = reference & kRefKindMask;
  if (kind == kRefName) {
    const int32_t number = MdlFindRegisteredName(state, word, registry);
    // A name is looked up when its field is read: one defined further down
    // the file reads as none here, and the rule it names silently never runs.
    if (!number)
      MdlLintf(const_cast<CompileState*>(state), "name \"%s\" is not defined above this statement and reads as none",
               word);
    return static_cast<uint32_t>(number);
  }
  if (kind != kindCode && reference != 0)
    // A reference of another rule kind in this field reads as none; the
    // lint says so (notes change no result).
    MdlLintf(const_cast<CompileState*>(state), "reference \"%s\" is of another rule kind here and is ignored", word);
  return kind == kindCode ? reference : 0;
}

int RuleIsKnownWord(const NameValueEntry* table, const char* word) {
  for (const NameValueEntry* row = table; row->word; ++row)
    if (word && std::strcmp(row->word, word) == 0) return 1;
  return 0;
}

namespace {
// A name's slot key: FNV-1a of its bytes with the low byte replaced by its
// length (255 for any longer), never 0 for a name of one byte or more.
uint32_t NameKey(const char* name, uint32_t* length) {
  uint32_t h = 2166136261u;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  for (; *p; ++p) h = (h ^ *p) * 16777619u;
  *length = static_cast<uint32_t>(p - reinterpret_cast<const unsigned char*>(name));
  return (h & ~0xFFu) | (*length < 255 ? *length : 255);
}

// The first slot to probe for `key`: its hash bits spread again, so names
// that differ in their last bytes alone still land far apart.
uint32_t FirstSlot(uint32_t key, uint32_t capacity) {
  uint32_t x = (key >> 8) * 0x9E3779B1u;
  return (x ^ x >> 16) & (capacity - 1);
}

// The slot holding `name`, or the empty slot where it would go (NULL when
// the registry has no table yet). A name of up to 8 bytes is compared
// zero-padded within the slot.
MdlNameSlot* FindSlot(const CompileState* state, const char* name, uint32_t key, uint32_t length,
                      MdlRegistryKind registry) {
  MdlNameSlot* slots = state->registrySlots[registry];
  if (!slots) return nullptr;
  char inlined[kRegistryInlineBytes] = {};
  if (length <= kRegistryInlineBytes) std::memcpy(inlined, name, length);
  const uint32_t mask = state->registryCapacity[registry] - 1;
  for (uint32_t at = FirstSlot(key, mask + 1);; at = (at + 1) & mask) {
    MdlNameSlot& slot = slots[at];
    if (!slot.key) return &slot;
    if (slot.key != key) continue;
    if (length <= kRegistryInlineBytes ? std::memcmp(slot.text, inlined, sizeof(inlined)) == 0
                                       : std::strcmp(slot.name, name) == 0)
      return &slot;
  }
}

// Makes room in a registry's table for one more name: at most three
// quarters full after it (a denser table stays in cache, and the slot holds
// the short name, so a longer probe costs little). 0 when memory is short.
int GrowTable(CompileState* state, MdlRegistryKind registry) {
  const uint32_t capacity = state->registryCapacity[registry];
  if (capacity && (state->registryNames[registry] + 1) * 4 <= capacity * 3) return 1;
  const uint32_t grown = capacity ? capacity * 2 : kRegistryFirstSlots;
  auto* slots = static_cast<MdlNameSlot*>(MdlAlloc(state, sizeof(MdlNameSlot) * grown));
  if (!slots) return 0;
  // The names of a table are distinct: each goes to the first free slot of
  // its probe. The old table stays in the arena.
  for (uint32_t i = 0; i < capacity; ++i) {
    const MdlNameSlot& old = state->registrySlots[registry][i];
    if (!old.key) continue;
    uint32_t at = FirstSlot(old.key, grown);
    while (slots[at].key) at = (at + 1) & (grown - 1);
    slots[at] = old;
  }
  state->registrySlots[registry] = slots;
  state->registryCapacity[registry] = grown;
  return 1;
}
}  // namespace

int MdlRegisterName(CompileState* state, const char* name, int32_t number, MdlRegistryKind registry) {
  if (!name || !name[0] || registry < 0 || registry >= kRegistryCount) return 1;
  if (!GrowTable(state, registry)) return 0;
  uint32_t length = 0;
  const uint32_t key = NameKey(name, &length);
  // The name right behind its entry, in the arena.
  auto* entry = static_cast<NameEntry*>(MdlAlloc(state, sizeof(NameEntry) + size_t(length) + 1));
  if (!entry) return 0;
  char* copy = reinterpret_cast<char*>(entry + 1);
  std::memcpy(copy, name, length);
  entry->name = copy;
  entry->number = number;
  // Appended at the end of the list; entered in the table only when it is
  // the first registration of its name, which is the one a lookup finds.
  if (NameEntry* tail = state->registryTails[registry])
    tail->next = entry;
  else
    state->registries[registry] = entry;
  state->registryTails[registry] = entry;
  MdlNameSlot* slot = FindSlot(state, copy, key, length, registry);
  if (!slot->key) {
    slot->key = key;
    slot->number = number;
    if (length <= kRegistryInlineBytes)
      std::memcpy(slot->text, copy, length);
    else
      slot->name = copy;
    ++state->registryNames[registry];
  }
  return 1;
}

int32_t MdlFindRegisteredName(const CompileState* state, const char* name, MdlRegistryKind registry) {
  if (!name || registry < 0 || registry >= kRegistryCount) return 0;
  uint32_t length = 0;
  const uint32_t key = NameKey(name, &length);
  if (!length) return 0;  // the empty name is never entered
  const MdlNameSlot* slot = FindSlot(state, name, key, length, registry);
  return slot && slot->key ? slot->number : 0;
}

const char* MdlNameAfterEquals(const char* text) {
  const char* equals = text ? std::strchr(text, '=') : nullptr;
  return equals ? equals + 1 : nullptr;
}

int RuleLookupIcon(const char* word) { return MdlLookupWord(kIconWords, word); }
int RuleIsKnownIcon(const char* word) { return RuleIsKnownWord(kIconWords, word); }
int RuleIsKnownButtons(const char* word) { return RuleIsKnownWord(kButtonWords, word); }
int RuleIsKnownTiming(const char* word) { return RuleIsKnownWord(kTimingWords, word); }
int RuleLookupButtons(const char* word) { return MdlLookupWord(kButtonWords, word); }
int RuleLookupTiming(const char* word) { return MdlLookupWord(kTimingWords, word); }
