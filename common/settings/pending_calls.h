// A small log of the calls that stand-ins of later work receive, so that a
// test can check in which order an operation reaches them. Every stand-in
// (*_pending.cpp) records its own name on entry; the log is per process and
// holds at most the last kPendingLogCalls names.
#pragma once

#include <cstddef>

constexpr size_t kPendingLogCalls = 256;

// Appends `name` (a static text) to the log.
void DmPendingRecord(const char* name);
// The names recorded since the last clear, in call order, joined by single
// spaces ("" when none). The text stays valid until the next record or clear.
const char* DmPendingCallLog(void);
// Empties the log.
void DmPendingClearLog(void);
