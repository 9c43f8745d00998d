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

}  // namespace

uint32_t MdlParseRefWord(const char* word) {
  if (!word) return kRefName;
  for (const RefPrefix& row : kRefPrefixes) {
    if (std::strncmp(word, row.prefix, std::strlen(row.prefix)) != 0) continue;
    if (!row.code) return 0;
    return row.code | (static_cast<uint32_t>(MdlParseRefNumber(word)) & 0xFFFF);
  }
  return kRefName;
}

uint64_t RuleFieldReference(const CompileState* state, const char* word, uint32_t kindCode,
                            MdlRegistryKind registry) {
  const uint32_t reference = MdlParseRefWord(word);
  const uint32_t kind = reference & kRefKindMask;
  if (kind == kRefName) return static_cast<uint32_t>(MdlFindRegisteredName(state, word, registry));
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
uint32_t nameHash(const char* name) {
  uint32_t h = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = (h ^ *p) * 16777619u;
  return h;
}
}  // namespace

namespace {
// The first entry named `name` (hash `h`) in the registry's chains, or NULL.
NameEntry* FindChained(const CompileState* state, const char* name, uint32_t h, MdlRegistryKind registry) {
  NameEntry* const* buckets = state->registryBuckets[registry];
  if (!buckets) return nullptr;
  for (NameEntry* entry = buckets[h & (state->registryBucketCounts[registry] - 1)]; entry; entry = entry->hashNext)
    if (entry->hash == h && std::strcmp(entry->name, name) == 0) return entry;
  return nullptr;
}

// Makes the chains of a registry at least as many as its distinct names
// after one more; 0 when memory is short.
int GrowChains(CompileState* state, MdlRegistryKind registry) {
  const uint32_t count = state->registryBucketCounts[registry];
  if (count && state->registryNames[registry] < count) return 1;
  const uint32_t grown = count ? count * 2 : kRegistryBuckets;
  auto** buckets = static_cast<NameEntry**>(MdlAlloc(state, sizeof(NameEntry*) * grown));
  if (!buckets) return 0;
  // Each chain holds distinct names, so their order within a chain does
  // not matter; the old table stays in the arena.
  for (uint32_t b = 0; b < count; ++b) {
    for (NameEntry* entry = state->registryBuckets[registry][b]; entry;) {
      NameEntry* next = entry->hashNext;
      NameEntry** at = &buckets[entry->hash & (grown - 1)];
      entry->hashNext = *at;
      *at = entry;
      entry = next;
    }
  }
  state->registryBuckets[registry] = buckets;
  state->registryBucketCounts[registry] = grown;
  return 1;
}
}  // namespace

int MdlRegisterName(CompileState* state, const char* name, int32_t number, MdlRegistryKind registry) {
  if (!name || !name[0] || registry < 0 || registry >= kRegistryCount) return 1;
  if (!GrowChains(state, registry)) return 0;
  const size_t length = std::strlen(name);
  // The name right behind its entry: a lookup that finds the entry finds
  // its text in the same cache line.
  auto* entry = static_cast<NameEntry*>(MdlAlloc(state, sizeof(NameEntry) + length + 1));
  if (!entry) return 0;
  char* copy = reinterpret_cast<char*>(entry + 1);
  std::memcpy(copy, name, length);
  entry->name = copy;
  entry->number = number;
  entry->hash = nameHash(copy);
  // Appended at the end of the list; chained only when it is the first
  // registration of its name, which is the one a lookup finds.
  if (NameEntry* tail = state->registryTails[registry])
    tail->next = entry;
  else
    state->registries[registry] = entry;
  state->registryTails[registry] = entry;
  if (!FindChained(state, copy, entry->hash, registry)) {
    NameEntry** at = &state->registryBuckets[registry][entry->hash & (state->registryBucketCounts[registry] - 1)];
    entry->hashNext = *at;
    *at = entry;
    ++state->registryNames[registry];
  }
  return 1;
}

int32_t MdlFindRegisteredName(const CompileState* state, const char* name, MdlRegistryKind registry) {
  if (!name || registry < 0 || registry >= kRegistryCount) return 0;
  const NameEntry* entry = FindChained(state, name, nameHash(name), registry);
  return entry ? entry->number : 0;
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
