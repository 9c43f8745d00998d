// Compiling a model description into a CompileState: the keyword table,
// the dispatch, the compile loop and the FileVersion probe.
#pragma once

#include "model/compile_state.h"
#include "model/statement_handlers.h"
#include "model/statement_tokens.h"

// One row of the keyword table: {keyword; handler}. The table has 23 rows
// and ends with a row without a keyword.
struct KeywordEntry {
  const char* keyword;
  MdlStatementHandler handler;
};
extern const KeywordEntry g_mdlKeywords[24];

enum MdlDispatchResult {
  kMdlDispatchTaken = 0,
  kMdlDispatchSkipped = 3,
};

// Hands one statement to its handler.
//   state   in-out: the open feature decides value and Default statements;
//           the keyword cache remembers the row used last
//   tokens  in: the statement (cursors at 0)
// Returns kMdlDispatchTaken when a handler took it, kMdlDispatchSkipped
// when the keyword is unknown or the handler refused it.
int MdlDispatchStatement(CompileState* state, StatementTokens* tokens);

// How a compile went, for tools and tests (never needed to use the result).
struct MdlCompileStats {
  uint32_t statements;  // statements read
  uint32_t taken;       // taken by a handler
  uint32_t skipped;     // unknown keyword or refused
  uint32_t syntaxErrors;
};

// Options of a compile; all optional (NULL pointer: the defaults).
struct MdlCompileOptions {
  MdlLintSink* lint;        // diagnostics; NULL: none
  int keywordCacheOff;      // 1: search the keyword table every time (tests)
  MdlCompileStats* stats;   // out, optional
};

// Compiles the model description at `path`.
// Returns the state (free with MdlFreeCompileState, or hand it to the image
// builder), or NULL when the file cannot be read, it is empty, or memory
// ran short anywhere during the compile.
CompileState* MdlCompileFile(const WCHAR* path, const MdlCompileOptions* options = nullptr);
// The same over `size` bytes in memory (an empty buffer compiles to an
// empty description, unlike an empty file, which cannot be mapped).
CompileState* MdlCompileBuffer(const void* bytes, uint32_t size, const MdlCompileOptions* options = nullptr);
// The compile loop over an open reader (the two forms above end here).
CompileState* MdlCompileSource(SourceReader* reader, const MdlCompileOptions* options);

// Reads the FileVersion of the description at `path` without compiling it.
//   version  out: at least 15 units; receives at most 14 characters and a
//            NUL from the first "FileVersion" statement; left as it was
//            when there is none or the file cannot be read
// Returns 1 always (callers preset the buffer).
int MdlReadFileVersion(const WCHAR* path, WCHAR* version);
// The same over `size` bytes in memory.
int MdlReadFileVersionBuffer(const void* bytes, uint32_t size, WCHAR* version);
