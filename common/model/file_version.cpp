// The FileVersion statement and the probe that reads it without compiling.
#include <cstring>

#include "model/model_compile.h"
#include "settings/ansi_text.h"

namespace {
// The value as read (leading blanks were dropped by the reader), at most 14
// characters: 15 units with the 15th forced to NUL.
void ConvertVersion(const char* value, WCHAR* version) {
  SysAnsiToWide(version, value, static_cast<int>(kHdrFileVersionUnits));
  version[kHdrFileVersionUnits - 1] = 0;
}

int Probe(SourceReader* reader, WCHAR* version) {
  if (!reader) return 1;
  StatementTokens* tokens = MdlNewStatementTokens();
  if (tokens) {
    int result;
    while ((result = MdlReadStatement(tokens, reader)) == kMdlReadStatement || result == kMdlReadSyntaxError) {
      if (result == kMdlReadStatement && std::strcmp(tokens->keyword.text, "FileVersion") == 0) {
        ConvertVersion(tokens->value.text, version);
        break;
      }
    }
    MdlFreeStatementTokens(tokens);
  }
  MdlCloseSource(reader);
  return 1;
}
}  // namespace

int MdlHandleFileVersion(CompileState* state, StatementTokens* tokens) {
  if (tokens->value.text && tokens->value.text[0] == '"')
    MdlLintf(state, "FileVersion is taken with its quotes (%s)", tokens->value.text);
  WCHAR version[kHdrFileVersionUnits] = {};
  ConvertVersion(tokens->value.text, version);
  // The whole 32-byte field is rewritten, so a later, shorter version
  // leaves none of an earlier one behind the NUL.
  std::memset(state->header + kHdrFileVersion, 0, 32);
  std::memcpy(state->header + kHdrFileVersion, version, sizeof(version));
  return 1;
}

int MdlReadFileVersion(const WCHAR* path, WCHAR* version) {
  if (!version) return 1;
  return Probe(MdlOpenSource(path), version);
}

int MdlReadFileVersionBuffer(const void* bytes, uint32_t size, WCHAR* version) {
  if (!version) return 1;
  return Probe(MdlOpenSourceBuffer(bytes, size), version);
}
