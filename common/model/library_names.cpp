// "UIResDLLName" and "ExcDepDLLName": the two library names of the header,
// kept as UTF-16.
#include "model/statement_handlers.h"
#include "model/value_scanners.h"

namespace {

int ReadLibraryName(CompileState* state, StatementTokens* tokens, uint32_t slot) {
  WCHAR* name = MdlCopyQuotedWide(state, &tokens->value, nullptr);
  if (state->outOfMemory) return 0;
  MdlHeaderSetPointer(state, slot, name);  // an empty text gives none
  return 1;
}

}  // namespace

int MdlHandleUIResDLLName(CompileState* state, StatementTokens* tokens) {
  return ReadLibraryName(state, tokens, kHdrUiResDllName);
}

int MdlHandleExcDepDLLName(CompileState* state, StatementTokens* tokens) {
  return ReadLibraryName(state, tokens, kHdrExcDepDllName);
}
