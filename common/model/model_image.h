// The compiled model description as the rest of the driver reaches it: the
// per-process image list and the BCS cache file beside the data file.
#pragma once

#include <cstdint>

#include "settings/context.h"
#include "settings/key_index.h"

struct OptionNode;
using MdlNodeKeys = KeyIndex<const OptionNode*>;
// The first node of each feature key and of each option id, in node-list
// order.
struct MdlNodeIndex {
  MdlNodeKeys byKey;
  MdlNodeKeys byOption;
  explicit MdlNodeIndex(size_t nodes) : byKey(nodes), byOption(nodes) {}
};

// The process-wide image of the context's printer, from the image list, a
// valid BCS file or a new compile (which writes the BCS file when allowed).
//   ctx  in: the context being built (its owner handle names the data file;
//        a context built with flag 0x100 takes no named mutex)
// Returns the relocated image, or NULL when the printer has no data file,
// the file cannot be compiled, or memory is short (the build then fails).
ModelImage* MdlGetModelImage(DrvContext* ctx);

// Compiles the data file at `path`, serialises it, writes its BCS file when
// allowed, relocates it.
//   ctx       in, optional: its model record's expected FileVersion must
//             equal the new image's for the BCS file to be written
//   mayWrite  in: 0 never writes the BCS file
// Returns a relocated image the caller owns (SysFreeBlock), or NULL.
ModelImage* MdlBuildImage(DrvContext* ctx, const WCHAR* path, int mayWrite);

// The BCS file name of a data file: everything after the last '.' of its
// file name replaced by "BCS", or ".BCS" appended when the file name has no
// '.' (a '.' in a folder name does not count).
// Returns a new text (SysFreeBlock), or NULL for NULL or no memory.
WCHAR* MdlMakeCachePath(const WCHAR* path);

// An unrelocated copy of the BCS file of `path` when it is fresh (not older
// than the data file), longer than the header and as long as its total-size
// field says; NULL otherwise. `size` (out, optional) gets its length.
BYTE* MdlReadCacheFile(const WCHAR* path, uint32_t* size);
// Writes `size` bytes of the unrelocated `image` as the BCS file of `path`:
// a new file in the same folder, flushed and renamed over the BCS file, so
// readers see the old file or the new one whole. Failures are ignored and
// leave the old file as it was.
void MdlWriteCacheFile(const BYTE* image, uint32_t size, const WCHAR* path);
// Deletes the BCS file of `path`; failures are ignored.
void MdlDeleteCacheFile(const WCHAR* path);

// The listed image of `path` (compared whole, without regard to case), or NULL.
ModelImage* MdlFindCachedImage(const WCHAR* path);
// Frees every listed image and empties the list (library detach).
void MdlFreeAllImages(void);
// The generation of a listed image: a number given once per image listed in
// this process, so two images never share one even at the same address. 0
// for an image the list does not hold.
uint64_t MdlImageGeneration(const ModelImage* image);
// The follow-up-change bits of a listed image (MdlBuildTransactIds), built
// at the first ask and freed with the image. NULL for an image the list
// does not hold, or when memory is short.
const uint64_t* MdlTransactIds(const ModelImage* image);
// The same for the ids whose node exists (MdlBuildDescribedIds).
const uint64_t* MdlDescribedIds(const ModelImage* image);
// The first node of each feature key (what MdlFindNodeByKey answers) and
// of each option id (what an option without a header slot finds) of a
// listed image, indexed at the first ask and freed with the image. NULL for
// an image the list does not hold, or when memory is short (the caller then
// walks the list). Not to be asked while holding the image list's lock.
const MdlNodeIndex* MdlNodeIndexOf(const void* image);

// Frees the arena blocks that finished compiles keep for the next one (at
// detach, and wherever a caller wants that memory back).
void MdlFreeArenaReserve(void);

// The UIResDLLName of the context's image, or NULL when it has no image or
// the model names none (the callers then name no resource library).
const WCHAR* MdlGetUiResDllName(const DrvContext* ctx);

// Counters of the image list, for tests and tools: compiles run and BCS
// files accepted since the process started.
struct MdlImageStats {
  long compiles;
  long cacheLoads;
};
MdlImageStats MdlGetImageStats(void);

// Test seam: when set, a printer whose data file does not exist gets the
// image of this description text instead (never written as a BCS file);
// NULL (the default in the libraries) makes it missing. The text is not
// copied and must outlive the process's use of it.
void MdlSetMissingModelText(const char* text, uint32_t size);
