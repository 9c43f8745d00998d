// Private-profile access for every ini file the driver keeps (per-printer
// ini, defaults and install ini, settings files), and the in-memory reader
// and builder of whole settings-file sections.
//
// Two rules hold for every profile access: a section name never contains
// '[' or ']' (each becomes ','), and every write is flushed at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zplat/zplat.h"

// Longest section name in UTF-16 units; longer names are refused.
constexpr size_t kProfSectionUnits = 260;
// Writes `section` into `out` (kProfSectionUnits + 1 units) with brackets as
// commas, the name the profile functions are given. False, `out` unset, when
// the name is missing or longer than kProfSectionUnits.
bool ProfPlainSection(const WCHAR* section, WCHAR* out);
// Size of the ANSI buffers that key and section names are converted into
// before the in-memory text is searched; a name that does not fit is never
// found.
constexpr size_t kProfAnsiNameBytes = 522;
// Largest file the in-memory reader accepts: a settings section holds at
// most 32 KB, and size + 1 must never wrap.
constexpr DWORD kProfMemMaxFileBytes = 16u * 1024u * 1024u;

// Reads a number from a profile file.
//   section in: section name (brackets read as commas), at most 260 units
//   key     in: key name
//   def     in: the answer when the key is missing or the section is refused
//   file    in: ini path
// Returns GetPrivateProfileIntW's value, or `def`.
UINT ProfGetInt(const WCHAR* section, const WCHAR* key, INT def, const WCHAR* file);

// Reads a text from a profile file.
//   section in: section name (brackets read as commas), at most 260 units
//   key     in: key name (NULL lists the section's keys)
//   def     in: the answer when the key is missing
//   buffer  out: `size` units, always terminated when size > 0
//   size    in: buffer size in units
//   file    in: ini path
// Returns the number of characters written. A refused or unallocatable
// section gives the default, cut to size - 1.
DWORD ProfGetString(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* buffer, DWORD size,
                    const WCHAR* file);

// Writes a text into a profile file and flushes the profile cache to disk.
//   section in: section name (brackets become commas), at most 260 units
//   key     in: key name; NULL deletes the section
//   value   in: text; NULL deletes the key
//   file    in: ini path
// Returns WritePrivateProfileStringW's result; 0 when the section is
// refused or its copy cannot be allocated (nothing is written).
BOOL ProfWriteString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file);

// Makes `file` UTF-16 text (with its byte-order mark) when `section` holds a
// character the ANSI code page cannot: written as ANSI, such a name would
// come back with '?' in its place and its section would never be found
// again (a printer named "Büro ✓", say). A missing or empty file is begun
// with the mark; an ANSI file is converted whole, keeping every line (a
// temporary file beside it, renamed over it). Files of other names keep
// their form. ProfWriteString and the settings-file writer call it before
// they write.
//   section in: the section name as it will be written
//   file    in: ini or settings-file path
void ProfBeginUnicodeFile(const WCHAR* section, const WCHAR* file);

// Writes as ProfWriteString and puts the file's last-write time back. Not
// for a file a ProfHeldWrites scope of this thread holds: its write would
// only reach the file at the scope's end.
//   mode in: 0 writes even when the file could not be opened; 1 writes only
//            when the time was read; any other mode writes nothing
// Never creates the file to read its time: a missing file is made only by
// writing a value into it, and a delete (value NULL) from a missing file
// does nothing and answers 1. Returns the write's result; 0 when nothing
// was written.
BOOL ProfWriteStringKeepTime(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file,
                             int mode);

// Copies `source` (NULL reads as empty) into `dest`, cut to `units` - 1
// units and always terminated; the storage code's one bounded text copy.
inline void SfileCopyText(WCHAR* dest, const WCHAR* source, size_t units) {
  size_t n = 0;
  if (source)
    while (n + 1 < units && source[n]) {
      dest[n] = source[n];
      ++n;
    }
  dest[n] = 0;
}

// Fixes the ANSI code page for this thread while it lives, so that a loop
// over a thousand keys asks the machine for it once rather than once per
// conversion. Scopes nest; the outermost one's page holds.
class ProfCodePageScope {
 public:
  ProfCodePageScope();
  ~ProfCodePageScope();
  ProfCodePageScope(const ProfCodePageScope&) = delete;
  ProfCodePageScope& operator=(const ProfCodePageScope&) = delete;

 private:
  UINT saved_;
};

// The ANSI code page the in-memory reader and writer convert with: the one
// a ProfCodePageScope of this thread holds, else GetACP().
UINT ProfAnsiCodePage();

// Holds this thread's key writes to `file` while it lives and writes them
// as one replacement of the file when it ends (or at Finish), with the bytes
// the same writes made one by one would leave: a pass that sets hundreds of
// keys of one file costs one write instead of one per key. Other processes
// see the writes when the scope ends; reads of held keys on this thread
// answer the held values. A file whose writes would fail, or NULL, holds
// nothing: each write then fails or succeeds on its own call. Scopes of one
// file nest; the outermost writes.
class ProfHeldWrites {
 public:
  explicit ProfHeldWrites(const WCHAR* file);
  ~ProfHeldWrites();
  ProfHeldWrites(const ProfHeldWrites&) = delete;
  ProfHeldWrites& operator=(const ProfHeldWrites&) = delete;

  // Whether scopes hold writes (1, the default) or leave every write to its
  // own call (0): tests compare the bytes of the two. Process-wide.
  static void SetEnabled(int on);

  // Writes what is held now.
  // Returns 0 when that write failed (every held key is then unwritten),
  // else 1; 1 again on later calls.
  int Finish();

 private:
  ProfCodePageScope codePage_;  // a pass converts in one code page
  const WCHAR* file_;
  bool open_;
};

// Remembers, for one file, the key lines this process's scopes of it wrote
// through ProfWriteString, with the identity of the file's content after
// them (zplat_ProfileContentId). While a later scope of the same file finds
// the same content, a write of a key to the value it was last written with
// would leave the file as it is: it answers TRUE and writes nothing, so a
// commit that changed no setting formats and writes no line. Any other
// write of the file in the scope (a delete, a name that is not plain ASCII,
// a failed write) keeps nothing for the next scope; a change of the file by
// any process gives another content and the next scope writes every key.
// Open it before the file's ProfHeldWrites and Finish it after that one's Finish; with
// holding off (ProfHeldWrites::SetEnabled(0)) it keeps and leaves out nothing. Scopes do not
// nest: an inner one keeps nothing. The caller keeps `file`'s text as it is while it lives.
struct ProfKeptNote {
  size_t section;  // SIZE_MAX: nothing to note
  uint64_t hash;
};
class ProfKeptLines {
 public:
  explicit ProfKeptLines(const WCHAR* file);
  ~ProfKeptLines();
  ProfKeptLines(const ProfKeptLines&) = delete;
  ProfKeptLines& operator=(const ProfKeptLines&) = delete;

  // Process-wide switch (1, the default): tests compare the bytes of both.
  static void SetEnabled(int on);

  // The scope's writes reached the file (`written` 1) or not (0); the lines
  // are kept for the next scope only in the first case.
  void Finish(int written);

  // For ProfWriteString: 1 when writing `value` under section/key of `file`
  // changes nothing (the write is then left out); 0 when it must be
  // written, with `note` telling Wrote where its outcome goes.
  static int Unchanged(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file,
                       struct ProfKeptNote* note);
  // The outcome of a write Unchanged answered 0 for.
  static void Wrote(const struct ProfKeptNote& note, const WCHAR* key, const WCHAR* value, BOOL ok);

 private:
  void* lines_;  // the kept lines of the file while the scope lives
  bool open_;
};

// Replaces every '[' and ']' of `name` by ',' in place.
//   name in-out: section name, NULL allowed
// Returns `name`.
WCHAR* ProfSanitizeSection(WCHAR* name);

// ---- In-memory ini text -------------------------------------------------------
// MemIniText: a whole file's bytes (ANSI text, LF or CR LF line ends) in one
// SysAllocZero block with one NUL added behind them.

// Loads a whole ini file into memory.
//   path    in: absolute path (second character ':'); else NULL, disk untouched
//   minSize in: nonzero refuses files of 0xFFFF bytes or fewer
// A missing file is created empty and gives an empty text. Files over
// 16 MiB are refused. Returns the block (free with ProfMemFree), NULL on
// failure.
char* ProfMemLoad(const WCHAR* path, int minSize);

// As ProfMemLoad without the absolute-path check. The first argument is
// ignored.
char* ProfMemReadFile(const void* unused, int minSize, const WCHAR* path);

// Frees a block of ProfMemLoad. Returns 1.
int ProfMemFree(char* text);

// Keeps the text of `path` for this thread's ProfMemLoad calls while it
// lives: the first load reads the file, later loads of the same path get a
// copy of that text as long as this process has written nothing since (the
// read pass's stamp stays the same). Outside a read pass it keeps nothing.
// For a run of loads of one file, such as a list's sections one by one.
// Scopes nest; the innermost keeps.
class ProfMemKeptFile {
 public:
  explicit ProfMemKeptFile(const WCHAR* path);
  ~ProfMemKeptFile();
  ProfMemKeptFile(const ProfMemKeptFile&) = delete;
  ProfMemKeptFile& operator=(const ProfMemKeptFile&) = delete;

  // ProfMemLoad's answer from the kept text (a new block), or NULL when
  // this thread keeps no text of `path` that is still current.
  static char* Take(const WCHAR* path, int minSize);
  // Keeps a copy of `text` (`bytes` long), read with the pass at `stamp`.
  static void Keep(const WCHAR* path, const char* text, DWORD bytes, ULONGLONG stamp);

 private:
  WCHAR path_[261];
  char* text_ = nullptr;
  DWORD bytes_ = 0;
  ULONGLONG stamp_ = 0;
  ProfMemKeptFile* saved_;
};

// Finds a section.
//   section in: name, compared without regard to case after conversion to ANSI
//   text    in: MemIniText
// Returns the start of the line behind the section's header line; NULL when
// absent, when the name does not fit 522 ANSI bytes or an argument is NULL.
const char* ProfMemFindSection(const WCHAR* section, const char* text);

// 1 and *cursor behind ']' when the text at *cursor is `name` (ANSI, no
// regard to case) followed by ']'; else 0, cursor unchanged.
int ProfMemMatchSection(const char* name, const char** cursor);

// Finds a key in a section, starting at the reader's offset and wrapping
// once to the section start.
//   key          in: key name
//   def          in: the answer when the key is absent (NULL reads as "")
//   buffer       out: `size` units, terminated
//   size         in: buffer size in units
//   sectionStart in: result of ProfMemFindSection, or NULL
//   offset       in-out: where the search starts, relative to sectionStart;
//                behind the found value afterwards, 0 after a failed search
// Returns in its low 16 bits the number of value bytes when found, else the
// default's length.
DWORD ProfMemGetString(const WCHAR* key, const WCHAR* def, WCHAR* buffer, DWORD size, const char* sectionStart,
                       DWORD* offset);

// Indexes the keys of one in-memory section for ProfMemGetString on this
// thread while it lives: a search then costs a hash lookup instead of a walk
// over the section's lines, whatever the order of the keys, and answers
// exactly as the walk would (the first match from the offset, wrapping
// once). Without memory for the index the searches walk as before.
class ProfMemSectionScope {
 public:
  explicit ProfMemSectionScope(const char* sectionStart);
  ~ProfMemSectionScope();
  ProfMemSectionScope(const ProfMemSectionScope&) = delete;
  ProfMemSectionScope& operator=(const ProfMemSectionScope&) = delete;

 private:
  void* index_;
  void* saved_;
};

// 1 and *cursor behind '=' when the line at *cursor starts with `key` (ANSI,
// no regard to case) followed by '='; else 0, cursor unchanged.
int ProfMemMatchKey(const char* key, const char** cursor);

// Copies a value up to CR, LF or NUL, at most size - 1 bytes, never cutting
// a double-byte character of the ANSI code page, and terminates it.
//   dest out: `size` bytes
// Returns the number of bytes copied.
DWORD ProfMemCopyValue(char* dest, const char* source, DWORD size);

// Returns the start of the line behind the cursor's line, or the
// terminating NUL.
const char* ProfMemNextLine(const char* cursor);

// ProfMemGetString read as a decimal number (at most ten value bytes).
// Returns the number, or `def` when the key is absent or its value empty.
int ProfMemGetInt(const WCHAR* key, int def, const char* sectionStart, DWORD* offset);

// Appends "key=value\r\n" in ANSI at buffer + *offset and advances *offset.
// An empty key writes nothing; an empty value writes "key=\r\n". The caller
// sizes the buffer.
// Returns 1; 0 when an argument is NULL.
int ProfMemAppendKey(DWORD* offset, const WCHAR* key, const WCHAR* value, char* buffer);
