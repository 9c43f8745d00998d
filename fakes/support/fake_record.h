// Recording helpers of the stand-ins: each call leaves a text line, each
// job a copy of the bytes it carried (see fake_files.h for the places).
#pragma once

#include <string>

#include "fake_files.h"

#define ZELT_FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace zelt::fakes {

// Appends `line` and a line end to the stand-in's log. Lines of one process
// never interleave.
void appendLog(const std::u16string& who, const std::string& line);

// The stand-in's log opened for a run of calls (a job's writes), so that a
// line costs a seek and a write rather than an open and a close; lines
// still reach the file one by one, as appendLog's do. INVALID_HANDLE_VALUE
// when it cannot be opened; the caller closes it.
HANDLE openLog(const std::u16string& who);

// appendLog through a log from openLog (appendLog itself when `log` is
// INVALID_HANDLE_VALUE).
void appendLogTo(HANDLE log, const std::u16string& who, const std::string& line);

// A key of the stand-in's control file; 0 when the file or key is absent.
UINT control(const std::u16string& who, const char16_t* key);

// Creates (empties) the stand-in's stream file of `job`; INVALID_HANDLE_VALUE
// when it cannot.
HANDLE createStream(const std::u16string& who, DWORD job);

// Appends all `count` bytes to a stream file; false when any is lost.
bool writeAll(HANDLE stream, const void* bytes, DWORD count);

// The printer's name in UTF-8 ("?" for a handle the spooler does not know).
std::string printerName(HANDLE printer);

// UTF-8 of an ANSI text (the code page's bytes kept as they are: the log
// shows what the caller passed).
std::string text(const char* s);

}  // namespace zelt::fakes
