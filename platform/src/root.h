// Internal: hooks that depend on the root folder.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

namespace zplat {
struct MachineState;
}

namespace zplat::detail {
// Registers a function that drops a cache tied to the current root; called
// by setRootDir(). Register from a function-local static, once.
void onRootChange(void (*reset)());
}  // namespace zplat::detail

namespace zplat::detail {
// The current machine, as machine() answers it, without copying it: the hot
// calls (the code page of every conversion, the tick count, the version)
// read a field or two.
std::shared_ptr<const MachineState> machineRef();
}  // namespace zplat::detail

namespace zplat::detail {
// Read passes (zplat_BeginReadPass): a cache that checks its source with a
// stat may skip the check when it already checked it in the same pass.
//
// The stamp of this thread's open pass: 0 when none is open; otherwise a
// number no other pass or thread ever gets, which changes whenever this
// process has written since (any write may change what a pass read).
uint64_t readPassStamp();

// Called around every write of this process to the root (files, folders,
// printer data, registry, machine, ini files): ends the reuse of what open
// passes read. Writers call it before the write lands and again after.
void noteLocalWrite();

// Ends the reuse for this thread's open pass only: called after a wait for
// an object another process may hold while it writes.
void restartReadPass();

// The stamp of this thread's open pass that this process's own writes leave
// alone: 0 when none is open; otherwise a number no other pass or thread
// ever gets, which changes only when the pass restarts. A cache keyed by it
// must end its reuse itself at the local writes that change what it read.
uint64_t readPassSession();
}  // namespace zplat::detail

namespace zplat::detail {
// The status of host path `path` (stat, following links) as this thread's
// open read pass first found it: 0 and `st` filled, or the errno value of
// the failed stat. Outside a pass it is a plain stat. Any caller that checks
// a file or folder within a pass may ask here: many files of one operation
// share a folder (every missing ini of a drive checks the same deepest
// existing folder), and each is then checked once per pass. It ends with the
// pass stamp, so the next pass, or a write of this process, checks again.
int passStat(const std::string& path, struct stat& st);
}  // namespace zplat::detail
