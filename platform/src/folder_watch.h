// Internal: the process's watches over the folders whose reads are kept
// across read passes (the spooler's values files, registry keys), held in
// its change queue (change_queue.h).
#pragma once

#include <cstdint>
#include <string>

namespace zplat::detail {
// Each operation opens a read pass, and each pass looked at every file it
// read once more (one stat of a deep path). A watch on the file's folder and
// on every folder above it up to a top folder (spool/, registry/) answers
// instead whether anything there changed since a reader kept what it found:
// one look at the change queue stands for the stats of every file. Any notice
// at all (this process's writes or another's), a lost watch or a lost queue
// moves the generation, and whatever was kept at an older generation
// is looked at again. The kernel queues an event before the call that made
// the change returns, so a change another process has made is seen by the
// next pass that reads the file, as with the stat. A missing folder is
// covered by its parent's watch, armed from the top down, so a folder made
// meanwhile is either watched or reported.
//
// The generation whatever a reader kept must carry to be used by this
// thread's pass `pass` (readPassStamp(), not 0): the queue is read at the
// pass's first call, and again whenever the stamp moves (a write of this
// process, a wait), so the files one pass reads are as they stood together.
// 0 when no watch can answer (no instance left): the reader looks itself.
uint64_t watchGeneration(uint64_t pass);

// Watches `top` and every folder below it on the way to host folder
// `folder` (down to the first that is missing), before the caller looks at
// what it keeps: the generation to keep it with, or 0 when the chain cannot
// be covered (then nothing may be kept).
uint64_t watchArm(const std::string& top, const std::string& folder);
}  // namespace zplat::detail
