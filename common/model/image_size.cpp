// Sizing an image from its compile records: each section's bytes, walked
// from the same records the writers copy, so the writers stay inside them.
#include "model/image_layout.h"

namespace {

// Every rule record begins with its next pointer.
const void* NextRecord(const void* record) {
  const void* next;
  std::memcpy(&next, record, sizeof(next));
  return next;
}

uint64_t StatementRecords(const RuleStatementRecord* list, uint64_t recordSize) {
  uint64_t bytes = 0;
  for (; list; list = list->next)
    for (const void* r = list->first; r; r = NextRecord(r)) bytes += recordSize;
  return bytes;
}

uint64_t ListValuesSize(const OptionNode* node) {
  const uint16_t kind = MdlValueKind(node->typeFlags);
  uint64_t bytes = 0;
  for (auto* v = static_cast<const OptionValue*>(node->values); v; v = v->next) {
    bytes += ImgAnsiSize(v->command);
    if (kind == kUiPickPage) {
      bytes += kImgPageValueSize;
      for (auto* a = reinterpret_cast<const PageValue*>(v)->areas; a; a = a->next) bytes += kImgPageAreaSize;
    } else if (kind == kUiPickSlot) {
      auto* s = reinterpret_cast<const SlotValue*>(v);
      bytes += kImgSlotValueSize + 2 * static_cast<uint64_t>(s->count > 0 ? s->count : 0);
    } else if (kind == kUiFontTbl) {
      auto* f = reinterpret_cast<const FontTblValue*>(v);
      bytes += kImgFontTblValueSize;
      for (int32_t i = 0; i < f->count; ++i) bytes += 16 + ImgAnsiSize(f->faces[i]) + ImgAnsiSize(f->deviceFonts[i]);
    } else {
      bytes += kImgListValueSize;
    }
  }
  return bytes;
}

uint64_t BlockSize(const CommandBlock* block, int depth);

uint64_t CommandListSize(const CommandNode* node, int depth) {
  uint64_t bytes = 0;
  for (; node; node = node->next) {
    bytes += MdlCommandNodeSize(node->kind);
    if (node->kind == kCmdBlock) bytes += BlockSize(reinterpret_cast<const CommandNestNode*>(node)->block, depth + 1);
  }
  return bytes;
}

uint64_t BlockSize(const CommandBlock* block, int depth) {
  if (!block || depth > kImgMaxCommandDepth) return 0;
  return kImgCommandBlockSize + CommandListSize(block->thenList, depth) + CommandListSize(block->elseList, depth);
}

uint64_t FontListSize(const CompileState* state, uint32_t slot, uint32_t countSlot) {
  auto* const* list = static_cast<ModelFontEntry* const*>(MdlHeaderGetPointer(state, slot));
  const uint32_t count = MdlHeaderGetU32(state, countSlot);
  if (!list) return 0;
  uint64_t bytes = 8ull * count;
  for (uint32_t i = 0; i < count && list[i]; ++i) bytes += kImgFontEntrySize + ImgAnsiSize(list[i]->name);
  return bytes;
}

}  // namespace

uint64_t MdlRuleSectionSize(const CompileState* state) {
  uint64_t bytes = 0;
  for (const RuleNode* n = state->exclusives; n; n = n->next) bytes += kImgRuleNodeSize;
  for (const JudgeRecord* j = state->judges; j; j = j->next) bytes += j->program && j->length > 0 ? j->length : 0;
  bytes += StatementRecords(state->items, kImgRuleItemSize);
  bytes += StatementRecords(state->actions, kImgRuleActionSize);
  bytes += StatementRecords(state->transacts, kImgRuleTransactSize);
  bytes += StatementRecords(state->alertActions, kImgRuleAlertActionSize);
  bytes += StatementRecords(state->alerts, kImgRuleAlertSize);
  return bytes;
}

uint64_t MdlOptionSectionSize(const CompileState* state) {
  uint64_t bytes = 0;
  for (auto* n = static_cast<const OptionNode*>(MdlHeaderGetPointer(state, kHdrNodeList)); n; n = n->next) {
    bytes += kImgOptionNodeSize;
    if (n->command) bytes += kImgOptionCommandSize + ImgAnsiSize(n->command->prefix) + ImgAnsiSize(n->command->suffix);
    if (n->variant || !n->values) continue;
    switch (MdlValueKind(n->typeFlags)) {
      case kUiBoolean: {
        auto* b = static_cast<const BooleanBlock*>(n->values);
        bytes += kImgBooleanSize + ImgAnsiSize(b->trueCommand) + ImgAnsiSize(b->falseCommand);
        break;
      }
      case kUiNumeric:
        bytes += kImgNumericSize;
        break;
      case kUiString:
        bytes += kImgStringSize;
        break;
      default:
        bytes += ListValuesSize(n);
    }
  }
  return bytes;
}

uint64_t MdlTailSectionSize(const CompileState* state) {
  uint64_t bytes = 0;
  // A command string is written whole, NULs of its own included: its node
  // carries its length, and a reader takes that many bytes.
  for (const CommandStringRecord* s = state->commandStrings; s; s = s->next)
    bytes += ImgAnsiSizeN(s->text, s->length > 0 ? static_cast<uint64_t>(s->length) - 1 : 0);
  bytes += ImgWideSize(static_cast<const WCHAR*>(MdlHeaderGetPointer(state, kHdrUiResDllName)));
  bytes += ImgWideSize(static_cast<const WCHAR*>(MdlHeaderGetPointer(state, kHdrExcDepDllName)));
  for (uint32_t slot = kHdrJobStart; slot <= kHdrPageEnd; slot += 8)
    bytes += BlockSize(static_cast<const CommandBlock*>(MdlHeaderGetPointer(state, slot)), 0);
  bytes += FontListSize(state, kHdrDeviceFonts, kHdrDeviceFontCount);
  bytes += FontListSize(state, kHdrFontCartridge, kHdrCartridgeCount);
  return bytes;
}

uint64_t MdlImageSize(const CompileState* state) {
  return kModelHeaderSize + MdlRuleSectionSize(state) + MdlOptionSectionSize(state) + MdlTailSectionSize(state);
}
