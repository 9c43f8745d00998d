// "DeviceFonts" and "FontCartridge": the two font lists of the header.
#include "model/model_statements.h"
#include "model/statement_handlers.h"

namespace {

int ReadFontStatement(CompileState* state, StatementTokens* tokens, uint32_t listSlot, uint32_t countSlot,
                      const char* statement) {
  uint32_t count = 0;
  ModelFontEntry** list = MdlReadFontList(state, &tokens->value, &count);
  if (state->outOfMemory) return 0;
  // An empty or malformed value leaves the list empty.
  MdlHeaderSetPointer(state, listSlot, list);
  MdlHeaderSetU32(state, countSlot, list ? count : 0);
  if (!list) MdlLintf(state, "%s: no entry read; the list is empty", statement);
  return list ? 1 : 0;
}

}  // namespace

ModelFontEntry** MdlReadFontList(CompileState* state, TokenBuffer* value, uint32_t* count) {
  *count = 0;
  if (!MdlSkipPast(value, '{')) return nullptr;
  // Each entry opens with "{", so the braces left bound the count; the
  // array is filled in the same pass and the count is what was filled.
  uint32_t bound = 0;
  for (uint32_t i = value->cursor; i < value->length; ++i)
    if (value->text[i] == '{') ++bound;
  if (!bound) return nullptr;
  auto** list = static_cast<ModelFontEntry**>(MdlAlloc(state, sizeof(ModelFontEntry*) * bound));
  if (!list) return nullptr;
  uint32_t filled = 0;
  while (filled < bound) {
    MdlTokenSkipBlanks(value, true);
    if (MdlTokenPeek(value) != '{') break;
    ++value->cursor;
    MdlTokenSkipBlanks(value, true);
    char* name = MdlTokenPeek(value) == '"' ? MdlCopyQuotedText(state, value, nullptr) : nullptr;
    if (!name) break;  // an entry without a name ends the list
    auto* entry = static_cast<ModelFontEntry*>(MdlAlloc(state, sizeof(ModelFontEntry)));
    if (!entry) return nullptr;
    entry->name = name;
    entry->id = MdlNextInteger(value, nullptr);
    list[filled++] = entry;
    if (!MdlSkipPast(value, '}')) break;
  }
  *count = filled;
  return filled ? list : nullptr;
}

int MdlHandleDeviceFonts(CompileState* state, StatementTokens* tokens) {
  return ReadFontStatement(state, tokens, kHdrDeviceFonts, kHdrDeviceFontCount, "DeviceFonts");
}

int MdlHandleFontCartridge(CompileState* state, StatementTokens* tokens) {
  return ReadFontStatement(state, tokens, kHdrFontCartridge, kHdrCartridgeCount, "FontCartridge");
}
