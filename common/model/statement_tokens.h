// The model description's bytes, its character classes, and one statement
// as the reader hands it to a handler.
//
// Contract for the statement handlers:
// - A statement is four tokens: keyword, option 1, option 2, value. Each
//   TokenBuffer holds `length` bytes of text and a NUL at text[length]; the
//   text may itself hold NUL bytes (a NUL byte of the source, or one a
//   scanner wrote), so `length`, never strlen, is the end of the token.
// - `cursor` is the handlers' scanning position (0 after reading). The
//   value scanners (value_scanners.h) read from it, move it, and never go
//   past `length`. Handlers may overwrite bytes before the cursor; they
//   never write at or beyond text[length].
// - `line` is the 1-based line on which the statement began (for the lint).
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

// ---- Character classes --------------------------------------------------------
constexpr BYTE kMdlDigit = 0x80;      // 0-9
constexpr BYTE kMdlHexLetter = 0x40;  // A-F, a-f
constexpr BYTE kMdlEndOfLine = 0x20;  // LF, CR
constexpr BYTE kMdlBlank = 0x10;      // tab, space
constexpr BYTE kMdlOptionChar = 0x04; // 0x21-0x7E except "/" and ":"
constexpr BYTE kMdlKeywordChar = 0x02;// A-Z a-z 0-9 / @ [ ] \ ^ _ `
constexpr BYTE kMdlSeparator = 0x01;  // blanks, ends of line and " # $ % & ' ( ) * , . / : ; < = > ? { | }

// The class bits of every byte; bytes 0x80-0xFF have none.
extern const BYTE g_mdlCharClass[256];

inline bool MdlIsClass(unsigned char byte, BYTE classBits) { return (g_mdlCharClass[byte] & classBits) != 0; }

// ---- Tokens ----------------------------------------------------------------
constexpr uint32_t kMdlTokenInitialCapacity = 1024;

struct TokenBuffer {
  uint32_t capacity;  // bytes the text can hold, its NUL not counted
  uint32_t length;    // bytes read into the text
  uint32_t cursor;    // handlers' scanning position, 0 ... length
  uint32_t reserved;
  char* text;         // capacity + 1 bytes; text[length] == 0
};

struct StatementTokens {
  TokenBuffer keyword;
  TokenBuffer option1;
  TokenBuffer option2;
  TokenBuffer value;
  uint32_t line;  // 1-based line of the statement's first byte
};

// Four empty buffers of capacity 1024; NULL when memory is short (nothing
// is left allocated).
StatementTokens* MdlNewStatementTokens(void);
// Frees the tokens and their texts; NULL is ignored.
void MdlFreeStatementTokens(StatementTokens* tokens);

// ---- Source ----------------------------------------------------------------
// {mapped view; cursor; bytes left}, and the line counter of the lint.
struct SourceReader {
  const BYTE* view;    // first byte of the text
  const BYTE* cursor;  // next byte to read
  uint32_t left;       // bytes from the cursor to the end
  uint32_t size;       // bytes of the whole text
  uint32_t line;       // 1-based line of the cursor
  int mapped;          // 1: the view is a file mapping to unmap on close
  BYTE leadByte[256];  // 1 for each lead byte of the ANSI code page (taken at open)
  // 1 for each byte with a meaning inside a value (ends of line, quote,
  // "%", parentheses, braces, lead bytes): the reader takes the bytes
  // between two of them as one run.
  BYTE valueSpecial[256];
};

// The data-file path of the printer's driver.
//   printer  in: open printer handle
// Returns a new zero-filled UTF-16 copy (free with SysFreeBlock), or NULL
// when the spooler gives none or memory is short. Tests and zeltctl can
// make it answer a path of their own with MdlSetDataFilePathOverride.
WCHAR* MdlGetDataFilePath(HANDLE printer);
// Makes MdlGetDataFilePath answer a copy of `path` for every printer (tests
// and tools); NULL returns to the spooler. The text is copied.
void MdlSetDataFilePathOverride(const WCHAR* path);

// Maps a whole file read-only.
//   path  in: the file (must exist; read sharing allowed)
//   view, cursor, size  out: the view (also the cursor) and its size
// Returns 1, or 0 when the file cannot be opened, sized or mapped (an empty
// file cannot be mapped; a file of 4 GB or more is refused).
int MdlMapFile(const WCHAR* path, const BYTE** view, const BYTE** cursor, uint32_t* size);

// A reader over the mapped file, or NULL (no file, no mapping, no memory).
SourceReader* MdlOpenSource(const WCHAR* path);
// A reader over `size` bytes the caller keeps alive (tests, fuzzing,
// zeltctl); NULL when memory is short. An empty buffer gives a reader at
// its end.
SourceReader* MdlOpenSourceBuffer(const void* bytes, uint32_t size);
// Unmaps the view (when mapped) and frees the reader; NULL is ignored.
void MdlCloseSource(SourceReader* reader);
// The next byte.
//   byte  out: the byte (0 at the end)
// Returns 0, or 1 at the end of the text.
int MdlReadByte(SourceReader* reader, BYTE* byte);

// ---- Reading ---------------------------------------------------------------
enum MdlReadResult {
  kMdlReadStatement = 0,
  kMdlReadEnd = 1,
  kMdlReadSyntaxError = 3,
  kMdlReadOutOfMemory = 4,
};

// Why the last MdlReadStatement stopped short, for the lint (never changes
// a result): a constant text, or NULL after a statement.
struct MdlReadNote {
  const char* why;
  uint32_t line;  // line of the statement it concerns
};

// Reads one statement into the tokens (all four emptied first).
//   tokens  in-out: filled; cursors set to 0
//   reader  in-out: moved past the statement
//   note    out, optional: why a statement was dropped (syntax error, or a
//           statement cut off by the end of the text)
// Returns kMdlReadStatement, kMdlReadEnd, kMdlReadSyntaxError (the reader
// stands just after the offending byte) or kMdlReadOutOfMemory.
int MdlReadStatement(StatementTokens* tokens, SourceReader* reader, MdlReadNote* note = nullptr);
