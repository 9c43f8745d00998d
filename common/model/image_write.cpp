// Serialising a CompileState into the image block: the rule, option and tail
// sections, every write through a bounded cursor, every reference resolved
// to an offset.
#include "model/image_layout.h"
#include "settings/context.h"

namespace {

// Statement kinds of the resolution tables.
enum { kTabJudge, kTabItem, kTabAction, kTabTransact, kTabAlertAction, kTabAlert, kTabCount };

struct Writer {
  ImgCursor c;
  CompileState* state;
  // Per kind, by the low 16 bits of a statement number: 1 + the tagged-target
  // offset of the first statement with that number (0: none). Writing 1 +
  // offset keeps an empty statement (head 0) apart from no statement.
  uint32_t* table[kTabCount];
  uint32_t* ruleNodeByKey;  // by feature key: offset of the first RuleNode
  uint32_t* sharedList;     // by key: 1 + offset of the shared value list (0: no entry)
  BYTE* slotWritten;        // by slot index: 1 once a node wrote the slot
  int ruleNodesWritten;
};

// Reserves `bytes` at the cursor; returns their offset, or 0 with the
// cursor failed when they would pass the block's end.
uint64_t Reserve(Writer* w, uint64_t bytes) {
  if (w->c.failed || bytes > w->c.size - w->c.used) {
    w->c.failed = 1;
    return 0;
  }
  const uint64_t at = w->c.used;
  w->c.used += bytes;
  return at;
}

uint64_t Tag(Writer* w, uint64_t offset) {
  if (!offset) return 0;
  if (offset > kImgMaxTaggedTarget) {
    w->c.failed = 1;
    return 0;
  }
  return ImgTag(offset);
}

uint64_t WriteAnsi(Writer* w, const char* text) {
  if (!text) return 0;
  const uint64_t length = std::strlen(text);
  const uint64_t at = Reserve(w, ImgAnsiSize(text));
  if (!at) return 0;
  std::memcpy(w->c.base + at, text, length);
  return at;
}

// A text of `length` bytes, NULs of its own included, and its NUL.
uint64_t WriteAnsiN(Writer* w, const char* text, uint64_t length) {
  if (!text) return 0;
  const uint64_t at = Reserve(w, ImgAnsiSizeN(text, length));
  if (!at) return 0;
  std::memcpy(w->c.base + at, text, length);
  return at;
}

uint64_t WriteWide(Writer* w, const WCHAR* text) {
  if (!text) return 0;
  uint64_t units = 0;
  while (text[units]) ++units;
  const uint64_t at = Reserve(w, ImgWideSize(text));
  if (!at) return 0;
  std::memcpy(w->c.base + at, text, 2 * units);
  return at;
}

const void* NextRecord(const void* record) {
  const void* next;
  std::memcpy(&next, record, sizeof(next));
  return next;
}

// The records of a chain, in order, in a temporary array (freed by the caller).
const void** ChainArray(Writer* w, const void* head, uint32_t* count) {
  uint32_t n = 0;
  for (const void* r = head; r; r = NextRecord(r)) ++n;
  *count = n;
  if (!n) return nullptr;
  auto** items = static_cast<const void**>(SysAllocZero(sizeof(void*) * n));
  if (!items) {
    w->c.failed = 1;
    return nullptr;
  }
  n = 0;
  for (const void* r = head; r; r = NextRecord(r)) items[n++] = r;
  return items;
}

uint64_t Resolve(const Writer* w, int table, uint64_t reference) {
  if (!reference) return 0;
  const uint32_t entry = w->table[table][reference & 0xFFFF];
  return entry ? entry - 1 : 0;
}

void Remember(Writer* w, int table, int32_t number, uint64_t tagged) {
  uint32_t& entry = w->table[table][static_cast<uint32_t>(number) & 0xFFFF];
  if (!entry) entry = static_cast<uint32_t>(tagged) + 1;
}

// ---- Rule section ----------------------------------------------------------------
void WriteStatements(Writer* w, RuleStatementRecord* list, int table, uint32_t size) {
  for (; list; list = list->next) {
    uint64_t head = 0, previous = 0;
    for (const void* r = list->first; r; r = NextRecord(r)) {
      const uint64_t at = Reserve(w, size);
      if (!at) return;
      BYTE* out = w->c.base + at;
      std::memcpy(out, r, size);
      ImgPutU64(out, 0, 0);
      switch (table) {
        case kTabItem:
          for (uint32_t f = 8; f <= 24; f += 8) ImgPutU64(out, f, Resolve(w, kTabJudge, ImgU64(r, f)));
          break;
        case kTabTransact:
          ImgPutU64(out, 8, Resolve(w, kTabJudge, ImgU64(r, 8)));
          ImgPutU64(out, 16, Resolve(w, kTabAction, ImgU64(r, 16)));
          break;
        case kTabAlertAction:
          ImgPutU64(out, 16, Resolve(w, kTabTransact, ImgU64(r, 16)));
          break;
        case kTabAlert:
          ImgPutU64(out, 8, Resolve(w, kTabJudge, ImgU64(r, 8)));
          ImgPutU64(out, 24, Resolve(w, kTabAlertAction, ImgU64(r, 24)));
          break;
        default:
          break;
      }
      const uint64_t tagged = Tag(w, at);
      if (previous) ImgPutU64(w->c.base, previous, tagged);
      if (!head) head = tagged;
      previous = at;
    }
    Remember(w, table, list->number, head);
  }
}

void WriteRuleSection(Writer* w) {
  CompileState* s = w->state;
  for (JudgeRecord* j = s->judges; j; j = j->next) {
    uint64_t tagged = 0;
    if (j->program && j->length > 0) {
      const uint64_t at = Reserve(w, static_cast<uint64_t>(j->length));
      if (!at) return;
      std::memcpy(w->c.base + at, j->program, static_cast<size_t>(j->length));
      tagged = Tag(w, at);
    }
    Remember(w, kTabJudge, j->number, tagged);
  }
  WriteStatements(w, s->items, kTabItem, kImgRuleItemSize);
  WriteStatements(w, s->actions, kTabAction, kImgRuleActionSize);
  WriteStatements(w, s->transacts, kTabTransact, kImgRuleTransactSize);
  WriteStatements(w, s->alertActions, kTabAlertAction, kImgRuleAlertActionSize);
  WriteStatements(w, s->alerts, kTabAlert, kImgRuleAlertSize);
  ImgPutU64(s->header, kHdrRuleNodes, 0);
  if (w->c.used == kModelHeaderSize || w->c.failed) return;  // nothing written: no RuleNode either
  w->ruleNodesWritten = 1;
  for (const RuleNode* g = s->exclusives; g; g = g->next) {
    const uint64_t at = Reserve(w, kImgRuleNodeSize);
    if (!at) return;
    BYTE* out = w->c.base + at;
    std::memcpy(out, g, kImgRuleNodeSize);
    ImgPutU64(out, 0, g->next ? at + kImgRuleNodeSize : 0);
    ImgPutU64(out, 8, Resolve(w, kTabJudge, g->judgeA));
    ImgPutU64(out, 16, Resolve(w, kTabJudge, g->judgeB));
    ImgPutU64(out, 24, Resolve(w, kTabItem, g->items));
    ImgPutU64(out, 32, Resolve(w, kTabAlert, g->alerts));
    ImgPutU64(out, 40, Resolve(w, kTabTransact, g->transacts1));
    ImgPutU64(out, 48, Resolve(w, kTabTransact, g->transacts2));
    ImgPutU64(out, 56, Resolve(w, kTabJudge, g->judgeC));
    if (g == s->exclusives) ImgPutU64(s->header, kHdrRuleNodes, at);
    uint32_t& byKey = w->ruleNodeByKey[static_cast<uint16_t>(g->featureKey)];
    if (!byKey) byKey = static_cast<uint32_t>(at);
  }
}

// ---- Option section --------------------------------------------------------------
uint64_t WritePageAreas(Writer* w, const PageAreaEntry* head) {
  uint32_t n = 0;
  const void** areas = ChainArray(w, head, &n);
  uint64_t next = 0;
  for (uint32_t i = n; i-- > 0 && !w->c.failed;) {
    const uint64_t at = Reserve(w, kImgPageAreaSize);
    if (!at) break;
    std::memcpy(w->c.base + at, areas[i], kImgPageAreaSize);
    ImgPutU64(w->c.base + at, 0, next);
    next = at;
  }
  SysFreeBlock(areas);
  return w->c.failed ? 0 : next;
}

// MdlWriteListValues, MdlWritePageValues, MdlWriteSlotValues and
// MdlWriteFontTblValues: one walk, the record's extra parts by kind.
uint64_t WriteValues(Writer* w, const OptionValue* head, uint16_t kind) {
  uint32_t n = 0;
  const void** values = ChainArray(w, head, &n);
  uint64_t next = 0;
  for (uint32_t i = n; i-- > 0 && !w->c.failed;) {
    auto* v = static_cast<const OptionValue*>(values[i]);
    uint64_t extra1 = 0, extra2 = 0, recordSize = kImgListValueSize;
    int32_t count = 0;
    if (kind == kUiPickPage) {
      extra1 = WritePageAreas(w, reinterpret_cast<const PageValue*>(v)->areas);
      recordSize = kImgPageValueSize;
    } else if (kind == kUiPickSlot) {
      auto* s = reinterpret_cast<const SlotValue*>(v);
      count = s->count > 0 ? s->count : 0;
      if (count) {
        extra1 = Reserve(w, 2ull * count);
        if (extra1) std::memcpy(w->c.base + extra1, s->papers, 2ull * count);
      }
      recordSize = kImgSlotValueSize;
    } else if (kind == kUiFontTbl) {
      auto* f = reinterpret_cast<const FontTblValue*>(v);
      count = f->count > 0 ? f->count : 0;
      uint64_t* offsets = count ? static_cast<uint64_t*>(SysAllocZero(16ull * count)) : nullptr;
      if (count && !offsets) w->c.failed = 1;
      for (int32_t k = 0; k < count && offsets; ++k) {
        offsets[2 * k] = WriteAnsi(w, f->faces[k]);
        offsets[2 * k + 1] = WriteAnsi(w, f->deviceFonts[k]);
      }
      if (offsets) {
        extra1 = Reserve(w, 8ull * count);
        extra2 = Reserve(w, 8ull * count);
        for (int32_t k = 0; k < count && extra2; ++k) {
          ImgPutU64(w->c.base, extra1 + 8ull * k, offsets[2 * k]);
          ImgPutU64(w->c.base, extra2 + 8ull * k, offsets[2 * k + 1]);
        }
      }
      SysFreeBlock(offsets);
      recordSize = kImgFontTblValueSize;
    }
    const uint64_t command = WriteAnsi(w, v->command);
    const uint64_t at = Reserve(w, recordSize);
    if (!at) break;
    BYTE* out = w->c.base + at;
    ImgPutU64(out, 0, next);
    ImgPutU64(out, 8, v->valueId);
    ImgPutU64(out, 16, command);
    if (kind == kUiPickPage) {
      auto* p = reinterpret_cast<const PageValue*>(v);
      ImgPutU32(out, 24, static_cast<uint32_t>(p->paperWidth));
      ImgPutU32(out, 28, static_cast<uint32_t>(p->paperLength));
      ImgPutU64(out, 32, extra1);
    } else if (kind == kUiPickSlot || kind == kUiFontTbl) {
      ImgPutU32(out, 24, static_cast<uint32_t>(count));
      ImgPutU64(out, 32, extra1);
      if (kind == kUiFontTbl) ImgPutU64(out, 40, extra2);
    }
    next = at;
  }
  SysFreeBlock(values);
  return w->c.failed ? 0 : next;
}

// The value list or parameter block of a node by its value kind; 0 for a
// kind without a writer.
uint64_t WriteNodeValues(Writer* w, const OptionNode* node) {
  if (!node->values) return 0;
  const uint16_t kind = MdlValueKind(node->typeFlags);
  switch (kind) {
    case kUiPickOne:
    case kUiPickMany:
    case kUiPickPage:
    case kUiPickSlot:
    case kUiFontTbl:
      return WriteValues(w, static_cast<const OptionValue*>(node->values), kind);
    case kUiBoolean: {  // MdlWriteBooleanBlock
      auto* b = static_cast<const BooleanBlock*>(node->values);
      const uint64_t onText = WriteAnsi(w, b->trueCommand);
      const uint64_t offText = WriteAnsi(w, b->falseCommand);
      const uint64_t at = Reserve(w, kImgBooleanSize);
      if (!at) return 0;
      ImgPutU64(w->c.base + at, 0, static_cast<uint64_t>(b->defaultValue));
      ImgPutU64(w->c.base + at, 8, onText);
      ImgPutU64(w->c.base + at, 16, offText);
      return at;
    }
    case kUiNumeric:   // MdlWriteNumericBlock
    case kUiString: {  // MdlWriteStringBlock
      const uint32_t size = kind == kUiNumeric ? kImgNumericSize : kImgStringSize;
      const uint64_t at = Reserve(w, size);
      if (at) std::memcpy(w->c.base + at, node->values, size);
      return at;
    }
    default:
      return 0;
  }
}

void WriteOptionSection(Writer* w) {
  CompileState* s = w->state;
  auto* head = static_cast<OptionNode*>(MdlHeaderGetPointer(s, kHdrNodeList));
  // Readers walking the node list meet every variant and Identity node
  // before the node it derives from.
  int seenPlain = 0;
  for (OptionNode *prev = nullptr, *node = head; node;) {
    OptionNode* following = node->next;
    if (node->variant && seenPlain) {
      prev->next = following;
      node->next = head;
      head = node;
    } else {
      seenPlain |= !node->variant;
      prev = node;
    }
    node = following;
  }
  for (const OptionNode* n = head; n && n->variant; n = n->next) {
    const uint16_t key = static_cast<uint16_t>((n->typeFlags & kUiIdentity) ? n->variant : n->featureKey);
    w->sharedList[key] = 1;  // an entry, no list yet
  }
  std::memset(s->header + kHdrSlotsLow, 0, kHdrUiResDllName - kHdrSlotsLow);
  uint32_t count = 0;
  const void** nodes = ChainArray(w, head, &count);
  uint64_t next = 0;
  for (uint32_t i = count; i-- > 0 && !w->c.failed;) {
    auto* node = static_cast<const OptionNode*>(nodes[i]);
    uint64_t values = 0;
    if (!node->variant) {
      values = WriteNodeValues(w, node);
      uint32_t& entry = w->sharedList[static_cast<uint16_t>(node->featureKey)];
      if (entry) entry = static_cast<uint32_t>(values) + 1;
    } else if (node->values) {
      const uint16_t key = static_cast<uint16_t>((node->typeFlags & kUiIdentity) ? node->variant : node->featureKey);
      values = w->sharedList[key] ? w->sharedList[key] - 1 : 0;
    }
    uint64_t command = 0;
    if (node->command) {
      const uint64_t prefix = WriteAnsi(w, node->command->prefix);
      const uint64_t suffix = WriteAnsi(w, node->command->suffix);
      command = Reserve(w, kImgOptionCommandSize);
      if (command) {
        ImgPutU64(w->c.base + command, 0, prefix);
        ImgPutU64(w->c.base + command, 8, suffix);
      }
    }
    const uint64_t rules = w->ruleNodesWritten ? w->ruleNodeByKey[static_cast<uint16_t>(node->featureKey)] : 0;
    const uint64_t at = Reserve(w, kImgOptionNodeSize);
    if (!at) break;
    BYTE* out = w->c.base + at;
    std::memcpy(out, node, kImgOptionNodeSize);
    ImgPutU64(out, 0, next);
    ImgPutU64(out, 8, command);
    ImgPutU64(out, 16, rules);
    ImgPutU64(out, 24, values);
    if (const uint32_t slot = MdlOptionSlotOffset(node->optionId)) {
      BYTE& written = w->slotWritten[(slot - kHdrSlotsLow) / 8];
      if (!node->variant || !written) ImgPutU64(s->header, slot, at);
      written = 1;
    }
    next = at;
  }
  SysFreeBlock(nodes);
  ImgPutU64(s->header, kHdrNodeList, w->c.failed ? 0 : next);
}

// ---- Tail section -------------------------------------------------------------------
uint64_t WriteBlock(Writer* w, const CommandBlock* block, int depth);

uint64_t WriteCommandList(Writer* w, const CommandNode* head, int depth) {
  uint32_t n = 0;
  const void** nodes = ChainArray(w, head, &n);
  uint64_t next = 0;
  for (uint32_t i = n; i-- > 0 && !w->c.failed;) {
    auto* node = static_cast<const CommandNode*>(nodes[i]);
    const uint64_t size = MdlCommandNodeSize(node->kind);
    if (!size) continue;
    uint64_t nested = 0;
    if (node->kind == kCmdBlock)
      nested = WriteBlock(w, reinterpret_cast<const CommandNestNode*>(node)->block, depth + 1);
    const uint64_t at = Reserve(w, size);
    if (!at) break;
    BYTE* out = w->c.base + at;
    std::memcpy(out, node, size);
    ImgPutU64(out, 0, next);
    if (node->kind == kCmdBlock) ImgPutU64(out, 16, nested);
    if (node->kind == kCmdString) {
      const uint64_t number = reinterpret_cast<const CommandStringNode*>(node)->numberOrLength;
      ImgPutU64(out, 24, 0);
      for (const CommandStringRecord* cs = w->state->commandStrings; cs; cs = cs->next) {
        if (static_cast<uint64_t>(static_cast<int64_t>(cs->number)) != number) continue;
        ImgPutU64(out, 16, static_cast<uint64_t>(cs->length));
        ImgPutU64(out, 24,
                  reinterpret_cast<uintptr_t>(cs->text));  // the text's offset by now
        break;
      }
    }
    next = at;
  }
  SysFreeBlock(nodes);
  return w->c.failed ? 0 : next;
}

uint64_t WriteBlock(Writer* w, const CommandBlock* block, int depth) {
  if (!block || depth > kImgMaxCommandDepth) return 0;
  const uint64_t thenList = WriteCommandList(w, block->thenList, depth);
  const uint64_t elseList = WriteCommandList(w, block->elseList, depth);
  const uint64_t at = Reserve(w, kImgCommandBlockSize);
  if (!at) return 0;
  ImgPutU64(w->c.base + at, 0, Resolve(w, kTabJudge, block->judge));
  ImgPutU64(w->c.base + at, 8, thenList);
  ImgPutU64(w->c.base + at, 16, elseList);
  return at;
}

void WriteFontList(Writer* w, uint32_t slot, uint32_t countSlot) {
  CompileState* s = w->state;
  auto* const* list = static_cast<ModelFontEntry* const*>(MdlHeaderGetPointer(s, slot));
  const uint32_t count = MdlHeaderGetU32(s, countSlot);
  ImgPutU64(s->header, slot, 0);
  if (!list || !count) return;
  auto* offsets = static_cast<uint64_t*>(SysAllocZero(8ull * count));
  if (!offsets) {
    w->c.failed = 1;
    return;
  }
  for (uint32_t i = 0; i < count && list[i] && !w->c.failed; ++i) {
    const uint64_t name = WriteAnsi(w, list[i]->name);
    const uint64_t at = Reserve(w, kImgFontEntrySize);
    if (!at) break;
    ImgPutU32(w->c.base + at, 0, static_cast<uint32_t>(list[i]->id));
    ImgPutU64(w->c.base + at, 8, name);
    offsets[i] = at;
  }
  const uint64_t array = Reserve(w, 8ull * count);
  if (array) std::memcpy(w->c.base + array, offsets, 8ull * count);
  SysFreeBlock(offsets);
  ImgPutU64(s->header, slot, array);
}

void WriteTailSection(Writer* w) {
  CompileState* s = w->state;
  for (CommandStringRecord* cs = s->commandStrings; cs && !w->c.failed; cs = cs->next) {
    const uint64_t at = WriteAnsiN(w, cs->text, cs->length > 0 ? static_cast<uint64_t>(cs->length) - 1 : 0);
    cs->text = reinterpret_cast<char*>(static_cast<uintptr_t>(at));  // resolved by the kind-2 nodes below
  }
  for (uint32_t slot : {kHdrUiResDllName, kHdrExcDepDllName}) {
    const uint64_t at = WriteWide(w, static_cast<const WCHAR*>(MdlHeaderGetPointer(s, slot)));
    ImgPutU64(s->header, slot, at);
  }
  for (uint32_t slot : {kHdrJobStart, kHdrJobEnd, kHdrDocReset, kHdrPageStart, kHdrPageEnd}) {
    const uint64_t at = WriteBlock(w, static_cast<const CommandBlock*>(MdlHeaderGetPointer(s, slot)), 0);
    ImgPutU64(s->header, slot, at);
  }
  WriteFontList(w, kHdrDeviceFonts, kHdrDeviceFontCount);
  WriteFontList(w, kHdrFontCartridge, kHdrCartridgeCount);
}

void FreeTables(Writer* w) {
  for (auto*& t : w->table) SysFreeBlock(t);
  SysFreeBlock(w->ruleNodeByKey);
  SysFreeBlock(w->sharedList);
  SysFreeBlock(w->slotWritten);
}

}  // namespace

uint64_t MdlSerializeImage(BYTE* image, uint64_t size, CompileState* state) {
  if (!image || !state || size < kModelHeaderSize) {
    MdlFreeCompileState(state);
    return 0;
  }
  Writer w{};
  w.c = ImgCursor{image, size, kModelHeaderSize, 0};
  w.state = state;
  int ok = 1;
  for (auto*& t : w.table) ok &= (t = static_cast<uint32_t*>(SysAllocZero(4 * 65536))) != nullptr;
  ok &= (w.ruleNodeByKey = static_cast<uint32_t*>(SysAllocZero(4 * 65536))) != nullptr;
  ok &= (w.sharedList = static_cast<uint32_t*>(SysAllocZero(4 * 65536))) != nullptr;
  ok &= (w.slotWritten = static_cast<BYTE*>(SysAllocZero((kHdrUiResDllName - kHdrSlotsLow) / 8))) != nullptr;
  if (ok) {
    WriteRuleSection(&w);
    if (!w.c.failed) WriteOptionSection(&w);
    if (!w.c.failed) WriteTailSection(&w);
  }
  const uint64_t written = ok && !w.c.failed ? w.c.used : 0;
  if (written) {
    ImgPutU32(state->header, kHdrTotalSize, static_cast<uint32_t>(size));
    ImgPutU32(state->header, kHdrZero, 0);
    std::memcpy(image, state->header, kModelHeaderSize);
  }
  FreeTables(&w);
  MdlFreeCompileState(state);
  return written;
}

BYTE* MdlBuildUnrelocated(CompileState* state, uint32_t* size) {
  if (!state) return nullptr;
  const uint64_t total = MdlImageSize(state);
  if (state->outOfMemory || total > kImgMaxSize) {
    MdlFreeCompileState(state);
    return nullptr;
  }
  auto* image = static_cast<BYTE*>(SysAllocZero(static_cast<size_t>(total)));
  if (!image) {
    MdlFreeCompileState(state);
    return nullptr;
  }
  ImgPutU32(image, kHdrTotalSize, static_cast<uint32_t>(total));
  if (!MdlSerializeImage(image, total, state)) {
    SysFreeBlock(image);
    return nullptr;
  }
  if (size) *size = static_cast<uint32_t>(total);
  return image;
}
