// The statement handlers the dispatch calls.
//
// Contract: every handler takes the compile state and the statement's four
// tokens (cursors at 0) and returns 1 when it took the statement, 0 when it
// refused it; either way compilation goes on. A handler that refuses tells
// the lint why (MdlLintf / MdlLintNote; no effect on any result). Records go
// into the state's arena (MdlAlloc); a NULL from it means the whole compile
// has failed (state->outOfMemory is set), and the handler returns 0.
// The keyword table rows, in order: FileVersion, OpenUI, CloseUI,
// NumericValue, StringValue, PageValue, PageMMValue, SlotPaper,
// OptionCommand, CommandGroup, DeviceFonts, FontCartridge, TTFS,
// CommandString, Judge, Item, Action, Transact, AlertAction, Alert,
// Exclusive, UIResDLLName, ExcDepDLLName. With a feature open, a keyword
// equal to its name goes to MdlHandleValue and "Default" + its name to
// MdlHandleDefault before the table is consulted.
// MdlHandleCloseUI is also called by the compile loop, with the tokens of
// the last statement read, when a feature is still open at the end of the
// text; it must not read the tokens.
#pragma once

#include "model/compile_state.h"
#include "model/statement_tokens.h"

typedef int (*MdlStatementHandler)(CompileState* state, StatementTokens* tokens);

// Header and library names.
int MdlHandleFileVersion(CompileState* state, StatementTokens* tokens);
int MdlHandleUIResDLLName(CompileState* state, StatementTokens* tokens);
int MdlHandleExcDepDLLName(CompileState* state, StatementTokens* tokens);

// Features and their values.
int MdlHandleOpenUI(CompileState* state, StatementTokens* tokens);
int MdlHandleCloseUI(CompileState* state, StatementTokens* tokens);
int MdlHandleValue(CompileState* state, StatementTokens* tokens);
int MdlHandleDefault(CompileState* state, StatementTokens* tokens);
int MdlHandleNumericValue(CompileState* state, StatementTokens* tokens);
int MdlHandleStringValue(CompileState* state, StatementTokens* tokens);
int MdlHandlePageValue(CompileState* state, StatementTokens* tokens);
int MdlHandlePageMMValue(CompileState* state, StatementTokens* tokens);
int MdlHandleSlotPaper(CompileState* state, StatementTokens* tokens);
int MdlHandleOptionCommand(CompileState* state, StatementTokens* tokens);
int MdlHandleTTFS(CompileState* state, StatementTokens* tokens);

// Command groups, command strings and font lists.
int MdlHandleCommandGroup(CompileState* state, StatementTokens* tokens);
int MdlHandleCommandString(CompileState* state, StatementTokens* tokens);
int MdlHandleDeviceFonts(CompileState* state, StatementTokens* tokens);
int MdlHandleFontCartridge(CompileState* state, StatementTokens* tokens);

// The rule language.
int MdlHandleJudge(CompileState* state, StatementTokens* tokens);
int MdlHandleItem(CompileState* state, StatementTokens* tokens);
int MdlHandleAction(CompileState* state, StatementTokens* tokens);
int MdlHandleTransact(CompileState* state, StatementTokens* tokens);
int MdlHandleAlertAction(CompileState* state, StatementTokens* tokens);
int MdlHandleAlert(CompileState* state, StatementTokens* tokens);
int MdlHandleExclusive(CompileState* state, StatementTokens* tokens);
