// The keyword table, the dispatch of statements to their handlers, and the
// compile loop.
#include "model/model_compile.h"

#include <cstring>

#include "settings/context.h"

// clang-format off
const KeywordEntry g_mdlKeywords[24] = {
    {"FileVersion", MdlHandleFileVersion},
    {"OpenUI", MdlHandleOpenUI},
    {"CloseUI", MdlHandleCloseUI},
    {"NumericValue", MdlHandleNumericValue},
    {"StringValue", MdlHandleStringValue},
    {"PageValue", MdlHandlePageValue},
    {"PageMMValue", MdlHandlePageMMValue},
    {"SlotPaper", MdlHandleSlotPaper},
    {"OptionCommand", MdlHandleOptionCommand},
    {"CommandGroup", MdlHandleCommandGroup},
    {"DeviceFonts", MdlHandleDeviceFonts},
    {"FontCartridge", MdlHandleFontCartridge},
    {"TTFS", MdlHandleTTFS},
    {"CommandString", MdlHandleCommandString},
    {"Judge", MdlHandleJudge},
    {"Item", MdlHandleItem},
    {"Action", MdlHandleAction},
    {"Transact", MdlHandleTransact},
    {"AlertAction", MdlHandleAlertAction},
    {"Alert", MdlHandleAlert},
    {"Exclusive", MdlHandleExclusive},
    {"UIResDLLName", MdlHandleUIResDLLName},
    {"ExcDepDLLName", MdlHandleExcDepDLLName},
    {nullptr, nullptr},
};
// clang-format on

namespace {
// Runs one handler; notes a refusal the handler did not explain.
int RunHandler(CompileState* state, StatementTokens* tokens, MdlStatementHandler handler) {
  uint32_t notesBefore = state->lintNotes;
  int taken = handler(state, tokens) == 1;
  if (!taken && state->lintNotes == notesBefore) MdlLintf(state, "\"%hs\" statement refused", tokens->keyword.text);
  return taken ? kMdlDispatchTaken : kMdlDispatchSkipped;
}

// The lint's note on digit runs that do not fit 32 bits outside quotes: the
// number scanners keep their low 32 bits (and the rules their low 16).
void NoteLongNumbers(CompileState* state, const TokenBuffer* token) {
  bool quoted = false;
  uint32_t run = 0;
  uint64_t value = 0;
  for (uint32_t i = 0; i <= token->length; ++i) {
    char c = i < token->length ? token->text[i] : 0;
    if (c >= '0' && c <= '9' && !quoted) {
      ++run;
      value = run > 19 ? value : value * 10 + uint64_t(c - '0');
      continue;
    }
    if (run && (run > 10 || value > 0x7FFFFFFFull)) {
      MdlLintf(state, "number of %u digits does not fit 32 bits; its low 32 bits are used", run);
      return;
    }
    run = 0;
    value = 0;
    if (c == '"') quoted = !quoted;
  }
}
}  // namespace

int MdlDispatchStatement(CompileState* state, StatementTokens* tokens) {
  const char* keyword = tokens->keyword.text;
  if (state->lint) {
    NoteLongNumbers(state, &tokens->option1);
    NoteLongNumbers(state, &tokens->option2);
    NoteLongNumbers(state, &tokens->value);
  }
  if (state->openName) {
    // The open feature's own statements come before the keyword table, so
    // a feature named like a keyword still gets its values.
    if (std::strcmp(keyword, state->openName) == 0) return RunHandler(state, tokens, MdlHandleValue);
    if (std::strncmp(keyword, "Default", 7) == 0 && std::strcmp(keyword + 7, state->openName) == 0)
      return RunHandler(state, tokens, MdlHandleDefault);
  }
  int row = -1;
  int cached = state->keywordCache - 1;
  if (state->useKeywordCache && cached >= 0 && cached < 23 && std::strcmp(g_mdlKeywords[cached].keyword, keyword) == 0)
    row = cached;
  for (int i = 0; row < 0 && g_mdlKeywords[i].keyword; ++i)
    if (std::strcmp(g_mdlKeywords[i].keyword, keyword) == 0) row = i;
  if (row < 0) {
    state->keywordCache = 0;
    MdlLintf(state, "unknown keyword \"%hs\"", keyword);
    return kMdlDispatchSkipped;
  }
  state->keywordCache = row + 1;
  return RunHandler(state, tokens, g_mdlKeywords[row].handler);
}

CompileState* MdlCompileSource(SourceReader* reader, const MdlCompileOptions* options) {
  if (!reader) return nullptr;
  StatementTokens* tokens = MdlNewStatementTokens();
  if (!tokens) return nullptr;
  CompileState* state = MdlNewCompileState();
  if (!state) {
    MdlFreeStatementTokens(tokens);
    return nullptr;
  }
  MdlCompileStats local{};
  MdlCompileStats* stats = options && options->stats ? options->stats : &local;
  *stats = {};
  state->lint = options ? options->lint : nullptr;
  state->useKeywordCache = options && options->keywordCacheOff ? 0 : 1;
  MdlClearNameRegistries(state);
  int result;
  for (;;) {
    MdlReadNote note{};
    result = MdlReadStatement(tokens, reader, &note);
    if (result == kMdlReadStatement) {
      state->line = tokens->line;
      ++stats->statements;
      if (MdlDispatchStatement(state, tokens) == kMdlDispatchTaken)
        ++stats->taken;
      else
        ++stats->skipped;
      if (state->outOfMemory) break;
      continue;
    }
    if (note.why) {
      state->line = note.line;
      MdlLintNote(state, note.why);
    }
    if (result != kMdlReadSyntaxError) break;
    ++stats->syntaxErrors;
  }
  if (result == kMdlReadEnd && !state->outOfMemory && state->openName) {
    // Readers take a list feature's default as an index, which only the
    // close makes of it; a feature left open is closed here.
    state->line = reader->line;
    MdlLintf(state, "feature \"%hs\" is still open at the end of the text; closed", state->openName);
    MdlHandleCloseUI(state, tokens);
    state->openName = nullptr;
    state->openKey = 0;
    state->openVariant = 0;
  }
  MdlFreeNameRegistries(state);
  MdlFreeStatementTokens(tokens);
  if (result != kMdlReadEnd || state->outOfMemory) {
    // No partial description: whatever ran short, the compile gives none.
    MdlFreeCompileState(state);
    return nullptr;
  }
  state->lint = nullptr;  // the sink belongs to the caller's call
  return state;
}

CompileState* MdlCompileFile(const WCHAR* path, const MdlCompileOptions* options) {
  SourceReader* reader = MdlOpenSource(path);
  if (!reader) return nullptr;
  CompileState* state = MdlCompileSource(reader, options);
  MdlCloseSource(reader);
  return state;
}

CompileState* MdlCompileBuffer(const void* bytes, uint32_t size, const MdlCompileOptions* options) {
  SourceReader* reader = MdlOpenSourceBuffer(bytes, size);
  if (!reader) return nullptr;
  CompileState* state = MdlCompileSource(reader, options);
  MdlCloseSource(reader);
  return state;
}
