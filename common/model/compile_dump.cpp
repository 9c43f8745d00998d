// The text form of a compile state (docs/model-dump.md).
#include "model/compile_dump.h"

#include <cstring>

#include "model/model_records.h"

namespace {
void DumpHeader(const CompileState* state, MdlDumpWriter* out) {
  // The FileVersion field is 16 units; the conversion leaves a NUL in the
  // 15th, so reading up to the first NUL stays inside it.
  WCHAR version[16] = {};
  std::memcpy(version, state->header + kHdrFileVersion, 30);
  MdlDumpText(out, "file-version ");
  MdlDumpWide(out, version);
  MdlDumpText(out, "\n");
  MdlDumpText(out, "ui-res-dll ");
  MdlDumpWide(out, static_cast<const WCHAR*>(MdlHeaderGetPointer(state, kHdrUiResDllName)));
  MdlDumpText(out, "\n");
  MdlDumpText(out, "exc-dep-dll ");
  MdlDumpWide(out, static_cast<const WCHAR*>(MdlHeaderGetPointer(state, kHdrExcDepDllName)));
  MdlDumpText(out, "\n");
  MdlDumpf(out, "device-font-count %u\n", MdlHeaderGetU32(state, kHdrDeviceFontCount));
  MdlDumpf(out, "cartridge-count %u\n", MdlHeaderGetU32(state, kHdrCartridgeCount));
  if (state->openName) {
    // Only a state still being compiled has one; a finished compile has
    // closed every feature.
    MdlDumpText(out, "open-feature ");
    MdlDumpAnsi(out, state->openName);
    MdlDumpf(out, " key %d variant %d\n", state->openKey, state->openVariant);
  }
}

void DumpSlots(const CompileState* state, MdlDumpWriter* out) {
  // Option ids in ascending order; only slots in use are printed.
  static const uint32_t kRanges[3][2] = {{1, 716}, {717, 1585}, {10001, 10434}};
  MdlDumpText(out, "option-slots\n");
  for (const auto& range : kRanges) {
    for (uint32_t id = range[0]; id <= range[1]; ++id) {
      auto* node = static_cast<const OptionNode*>(MdlHeaderGetPointer(state, MdlOptionSlotOffset(id)));
      if (node) MdlDumpf(out, "  slot %u node %d\n", id, MdlDumpNodeOrdinal(state, node));
    }
  }
}
}  // namespace

void MdlDumpText(MdlDumpWriter* writer, const char* text) {
  if (writer && writer->write && text) writer->write(writer->context, text, std::strlen(text));
}

void MdlDumpBytes(MdlDumpWriter* writer, const char* bytes, size_t length) {
  if (!bytes) {
    MdlDumpText(writer, "-");
    return;
  }
  // Runs of plain bytes go out in one piece; the rest one escape each.
  char buffer[256];
  size_t used = 0;
  auto flush = [&] {
    if (used && writer && writer->write) writer->write(writer->context, buffer, used);
    used = 0;
  };
  buffer[used++] = '"';
  for (size_t i = 0; i < length; ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (used > sizeof(buffer) - 8) flush();
    if (byte == '"' || byte == '\\') {
      buffer[used++] = '\\';
      buffer[used++] = static_cast<char>(byte);
    } else if (byte >= 0x20 && byte <= 0x7E) {
      buffer[used++] = static_cast<char>(byte);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      buffer[used++] = '\\';
      buffer[used++] = 'x';
      buffer[used++] = kHex[byte >> 4];
      buffer[used++] = kHex[byte & 15];
    }
  }
  buffer[used++] = '"';
  flush();
}

void MdlDumpAnsi(MdlDumpWriter* writer, const char* text) { MdlDumpBytes(writer, text, text ? std::strlen(text) : 0); }

void MdlDumpWide(MdlDumpWriter* writer, const WCHAR* text) {
  if (!text) {
    MdlDumpText(writer, "-");
    return;
  }
  MdlDumpText(writer, "\"");
  for (const WCHAR* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\') {
      char pair[3] = {'\\', static_cast<char>(*p), 0};
      MdlDumpText(writer, pair);
    } else if (*p >= 0x20 && *p <= 0x7E) {
      char one[2] = {static_cast<char>(*p), 0};
      MdlDumpText(writer, one);
    } else {
      MdlDumpf(writer, "\\u%04X", static_cast<unsigned>(*p));
    }
  }
  MdlDumpText(writer, "\"");
}

void MdlDumpCompileState(const CompileState* state, MdlDumpWriter* writer) {
  if (!state || !state->header) {
    MdlDumpText(writer, "no-image\n");
    return;
  }
  MdlDumpText(writer, "zelt-model-dump 1\n");
  DumpHeader(state, writer);
  DumpSlots(state, writer);
  MdlDumpNodes(state, writer);
  MdlDumpCommandStrings(state, writer);
  MdlDumpCommandGroups(state, writer);
  MdlDumpFontLists(state, writer);
  MdlDumpRules(state, writer);
  MdlDumpText(writer, "end\n");
}

// ---- Records of the feature, command-group and rule statements ---------------
// Filled in with those handlers: each prints its heading line and its
// records as docs/model-dump.md shows. Until then the headings alone.

namespace {

const OptionNode* FirstNode(const CompileState* state) {
  return static_cast<const OptionNode*>(MdlHeaderGetPointer(state, kHdrNodeList));
}

// A rule reference that still holds a number: "Kind:N", "name:N" or 0.
void DumpReference(MdlDumpWriter* out, uint64_t reference) {
  static const char* const kKinds[] = {nullptr, "Judge", "Item", "Action", "Transact", "Alert", "AlertAction"};
  const uint32_t kind = static_cast<uint32_t>(reference >> 16);
  if (!reference)
    MdlDumpText(out, "0");
  else if (kind >= 1 && kind <= 6)
    MdlDumpf(out, "%s:%u", kKinds[kind], static_cast<unsigned>(reference & 0xFFFF));
  else
    MdlDumpf(out, "name:%d", static_cast<int32_t>(reference));
}

void DumpValues(MdlDumpWriter* out, const OptionNode* node) {
  const uint16_t kind = MdlValueKind(node->typeFlags);
  int position = 0;
  for (auto* value = static_cast<const OptionValue*>(node->values); value; value = value->next) {
    MdlDumpf(out, "    value %d id %u command ", ++position, static_cast<unsigned>(value->valueId & 0xFFFF));
    MdlDumpAnsi(out, value->command);
    if (kind == kUiPickPage) {
      auto* paper = reinterpret_cast<const PageValue*>(value);
      MdlDumpf(out, " paper %d %d\n", paper->paperWidth, paper->paperLength);
      for (const PageAreaEntry* a = paper->areas; a; a = a->next)
        MdlDumpf(out, "      area %u %u cond %d %d x %d y %d w %d h %d paper %d %d\n", a->resolution, a->orientation,
                 a->conditionKey, a->conditionValue, a->xOffset, a->yOffset, a->width, a->height, a->paperWidth,
                 a->paperLength);
    } else if (kind == kUiPickSlot) {
      auto* tray = reinterpret_cast<const SlotValue*>(value);
      MdlDumpText(out, " papers [");
      for (int32_t i = 0; i < tray->count; ++i) MdlDumpf(out, i ? " %u" : "%u", tray->papers[i]);
      MdlDumpText(out, "]\n");
    } else if (kind == kUiFontTbl) {
      auto* fonts = reinterpret_cast<const FontTblValue*>(value);
      MdlDumpText(out, "\n");
      for (int32_t i = 0; i < fonts->count; ++i) {
        MdlDumpText(out, "      pair ");
        MdlDumpAnsi(out, fonts->faces[i]);
        MdlDumpText(out, " ");
        MdlDumpAnsi(out, fonts->deviceFonts[i]);
        MdlDumpText(out, "\n");
      }
    } else {
      MdlDumpText(out, "\n");
    }
  }
}

void DumpParameters(MdlDumpWriter* out, const OptionNode* node) {
  // Blocks are held only by exactly their kinds; every other kind holds a list.
  switch (MdlValueKind(node->typeFlags)) {
    case kUiBoolean: {
      auto* b = static_cast<const BooleanBlock*>(node->values);
      MdlDumpf(out, "    boolean default %d true ", static_cast<int>(b->defaultValue));
      MdlDumpAnsi(out, b->trueCommand);
      MdlDumpText(out, " false ");
      MdlDumpAnsi(out, b->falseCommand);
      MdlDumpText(out, "\n");
      break;
    }
    case kUiNumeric: {
      auto* n = static_cast<const NumericBlock*>(node->values);
      MdlDumpf(out, "    numeric lead %d list1 %d list5 %d list6 %d multiplier %d divisor %d default %d min %d max %d\n",
               n->lead, n->list1, n->list5, n->list6, n->multiplier, n->divisor, n->defaultValue, n->minimum,
               n->maximum);
      break;
    }
    case kUiString: {
      auto* t = static_cast<const StringBlock*>(node->values);
      MdlDumpf(out, "    string default %u number %d kind %d display 0x%04X\n", static_cast<uint16_t>(t->defaultId),
               t->number, t->textKind, static_cast<uint16_t>(t->displayFlags));
      break;
    }
    default:
      DumpValues(out, node);
  }
}

void DumpBlock(MdlDumpWriter* out, const CommandBlock* block, int indent);

void DumpCommandList(MdlDumpWriter* out, const CommandNode* node, int indent) {
  for (; node; node = node->next) {
    if (node->kind == kCmdBlock) {
      DumpBlock(out, reinterpret_cast<const CommandNestNode*>(node)->block, indent);
      continue;
    }
    MdlDumpf(out, "%*s", indent, "");
    if (node->kind == kCmdFeature) {
      auto* f = reinterpret_cast<const CommandFeatureNode*>(node);
      MdlDumpf(out, "feature %d variant %d\n", f->featureKey, f->variant);
    } else if (node->kind == kCmdString) {
      MdlDumpf(out, "string %d\n",
               static_cast<int32_t>(reinterpret_cast<const CommandStringNode*>(node)->numberOrLength));
    } else {
      MdlDumpText(out, "fonts\n");
    }
  }
}

void DumpBlock(MdlDumpWriter* out, const CommandBlock* block, int indent) {
  MdlDumpf(out, "%*sblock judge ", indent, "");
  DumpReference(out, block->judge);
  MdlDumpf(out, "\n%*sthen\n", indent + 2, "");
  DumpCommandList(out, block->thenList, indent + 4);
  MdlDumpf(out, "%*selse\n", indent + 2, "");
  DumpCommandList(out, block->elseList, indent + 4);
}

void DumpFontList(const CompileState* state, MdlDumpWriter* out, const char* name, uint32_t slot, uint32_t countSlot) {
  const uint32_t count = MdlHeaderGetU32(state, countSlot);
  auto* list = static_cast<ModelFontEntry* const*>(MdlHeaderGetPointer(state, slot));
  MdlDumpf(out, "  %s %u\n", name, count);
  for (uint32_t i = 0; list && i < count; ++i) {
    MdlDumpf(out, "    font %d ", list[i]->id);
    MdlDumpAnsi(out, list[i]->name);
    MdlDumpText(out, "\n");
  }
}

void DumpStatements(MdlDumpWriter* out, const RuleStatementRecord* record, const char* heading, const char* word) {
  MdlDumpf(out, "%s\n", heading);
  for (; record; record = record->next) {
    MdlDumpf(out, "  %s %d\n", word, record->number);
    switch (record->kind) {
      case kRuleItemStatement:
        for (const RuleItem* g = record->items; g; g = g->next) {
          MdlDumpf(out, "    group value %u exclusion ", g->valueId);
          DumpReference(out, g->judgeA);
          MdlDumpText(out, " state ");
          DumpReference(out, g->judgeB);
          MdlDumpText(out, " lock ");
          DumpReference(out, g->judgeC);
          MdlDumpText(out, "\n");
        }
        break;
      case kRuleActionStatement:
        for (const RuleAction* g = record->actions; g; g = g->next)
          MdlDumpf(out, "    group target %u kind %u value %d\n", g->targetId, g->targetKind, g->value);
        break;
      case kRuleTransactStatement:
        for (const RuleTransact* g = record->transacts; g; g = g->next) {
          MdlDumpText(out, "    group judge ");
          DumpReference(out, g->judge);
          MdlDumpText(out, " actions ");
          DumpReference(out, g->actions);
          MdlDumpText(out, "\n");
        }
        break;
      case kRuleAlertActionStatement:
        for (const RuleAlertAction* g = record->alertActions; g; g = g->next) {
          MdlDumpf(out, "    group feature %d transacts ", g->featureKey);
          DumpReference(out, g->transacts);
          MdlDumpf(out, " page %u control %u\n", g->pageId, g->controlId);
        }
        break;
      case kRuleAlertStatement:
        for (const RuleAlert* g = record->alerts; g; g = g->next) {
          MdlDumpText(out, "    group judge ");
          DumpReference(out, g->judge);
          MdlDumpf(out, " message %u icon %d buttons %d timing %d alert-actions ", g->messageId, g->icon, g->buttons,
                   g->timing);
          DumpReference(out, g->alertActions);
          MdlDumpText(out, "\n");
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

int MdlDumpNodeOrdinal(const CompileState* state, const OptionNode* node) {
  int position = 1;
  for (const OptionNode* at = FirstNode(state); at; at = at->next, ++position)
    if (at == node) return position;
  return 0;
}

void MdlDumpNodes(const CompileState* state, MdlDumpWriter* writer) {
  MdlDumpText(writer, "nodes\n");
  int position = 0;
  for (const OptionNode* node = FirstNode(state); node; node = node->next) {
    MdlDumpf(writer, "  node %d key %d variant %d option %u type 0x%04X default %d\n", ++position, node->featureKey,
             node->variant, node->optionId, node->typeFlags, node->defaultValue);
    if (node->command) {
      MdlDumpText(writer, "    command ");
      MdlDumpAnsi(writer, node->command->prefix);
      MdlDumpText(writer, " ");
      MdlDumpAnsi(writer, node->command->suffix);
      MdlDumpText(writer, "\n");
    }
    if (node->values) DumpParameters(writer, node);
    if (node->rules) MdlDumpf(writer, "    rules %d\n", node->rules->featureKey);
  }
}

void MdlDumpCommandStrings(const CompileState* state, MdlDumpWriter* writer) {
  MdlDumpText(writer, "command-strings\n");
  for (const CommandStringRecord* s = state->commandStrings; s; s = s->next) {
    MdlDumpf(writer, "  string %d length %d ", s->number, s->length);
    MdlDumpBytes(writer, s->text, s->length > 0 ? static_cast<size_t>(s->length - 1) : 0);
    MdlDumpText(writer, "\n");
  }
}

void MdlDumpCommandGroups(const CompileState* state, MdlDumpWriter* writer) {
  static const struct {
    const char* name;
    uint32_t slot;
  } kGroups[] = {{"JobStart", kHdrJobStart}, {"JobEnd", kHdrJobEnd}, {"DocReset", kHdrDocReset},
                 {"PageStart", kHdrPageStart}, {"PageEnd", kHdrPageEnd}};
  MdlDumpText(writer, "command-groups\n");
  for (const auto& group : kGroups) {
    auto* block = static_cast<const CommandBlock*>(MdlHeaderGetPointer(state, group.slot));
    if (!block) {
      MdlDumpf(writer, "  %s -\n", group.name);
      continue;
    }
    MdlDumpf(writer, "  %s\n", group.name);
    DumpBlock(writer, block, 4);
  }
}

void MdlDumpFontLists(const CompileState* state, MdlDumpWriter* writer) {
  MdlDumpText(writer, "fonts\n");
  DumpFontList(state, writer, "DeviceFonts", kHdrDeviceFonts, kHdrDeviceFontCount);
  DumpFontList(state, writer, "FontCartridge", kHdrFontCartridge, kHdrCartridgeCount);
}

void MdlDumpRules(const CompileState* state, MdlDumpWriter* writer) {
  MdlDumpText(writer, "judges\n");
  for (const JudgeRecord* j = state->judges; j; j = j->next) {
    MdlDumpf(writer, "  judge %d length %d cells [", j->number, j->length);
    for (int32_t i = 0; i < j->length / static_cast<int32_t>(sizeof(RuleCell)); ++i)
      MdlDumpf(writer, i ? " %u:%u" : "%u:%u", j->program[i].kind, j->program[i].value);
    MdlDumpText(writer, "]\n");
  }
  DumpStatements(writer, state->items, "items", "item");
  DumpStatements(writer, state->actions, "actions", "action");
  DumpStatements(writer, state->transacts, "transacts", "transact");
  DumpStatements(writer, state->alertActions, "alert-actions", "alert-action");
  DumpStatements(writer, state->alerts, "alerts", "alert");
  MdlDumpText(writer, "exclusive\n");
  for (const RuleNode* g = state->exclusives; g; g = g->next) {
    MdlDumpf(writer, "  group feature %d exclusion ", g->featureKey);
    DumpReference(writer, g->judgeA);
    MdlDumpText(writer, " state ");
    DumpReference(writer, g->judgeB);
    MdlDumpText(writer, " items ");
    DumpReference(writer, g->items);
    MdlDumpText(writer, " alerts ");
    DumpReference(writer, g->alerts);
    MdlDumpText(writer, " transacts1 ");
    DumpReference(writer, g->transacts1);
    MdlDumpText(writer, " transacts2 ");
    DumpReference(writer, g->transacts2);
    MdlDumpText(writer, " lock ");
    DumpReference(writer, g->judgeC);
    MdlDumpText(writer, "\n");
  }
}
