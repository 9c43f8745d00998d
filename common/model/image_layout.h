// The ModelImage: the compiled model description in one block, and the BCS
// file's bytes before relocation (the file has no header of its own).
//
// Layout, little-endian, every offset counted from the image start (0: none):
//
//   header, 16,288 bytes (offsets in compile_state.h, kHdr*):
//     0      32  FileVersion, UTF-16, at most 14 characters, NUL, zero-filled
//     32      4  u32 total size of the image, header included
//     36      4  zero (part of the format; the validator refuses anything else)
//     40      8  first OptionNode
//     48  5,728  option slots of ids 1-716        (48 + 8 (n - 1))
//     5,776 3,472 option slots of ids 10001-10434 (5,776 + 8 (n - 10001))
//     9,248 6,952 option slots of ids 717-1585    (9,248 + 8 (n - 717))
//     16,200 / 16,208  UIResDLLName, ExcDepDLLName (UTF-16 texts)
//     16,216 .. 16,248 JobStart, JobEnd, DocReset, PageStart, PageEnd
//     16,256 / 16,264  DeviceFonts, FontCartridge (offset arrays)
//     16,272  8  first RuleNode (plain)
//     16,280 / 16,284  u32 entry counts of the two font lists
//   rule section (judge programs, RuleItem, RuleAction, RuleTransact,
//     RuleAlertAction, RuleAlert records, then the RuleNode records);
//   option section (nodes, value lists, parameter and command blocks, texts);
//   tail section (command-string texts, library names, command groups, fonts).
//
// Two forms of offset: plain (the offset itself, 64 bits) and tagged
// ((offset << 4) | 1), used by the rule records' references and a
// CommandBlock's judge; bit 0 marks a field not yet relocated. Records are
// the 64-bit-wide structs of model_records.h, byte for byte. Judge programs
// (4-byte cells) and PickSlot arrays (2 bytes per paper) are not padded, so
// later records may sit off 8-byte alignment: every field of an image is
// read and written through the byte-copy accessors below, never through a
// typed pointer into the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/compile_state.h"
#include "model/model_records.h"

// The image is a byte block whose first kModelHeaderSize bytes are the header.
struct ModelImage {
  BYTE bytes[kModelHeaderSize];
};
static_assert(sizeof(ModelImage) == 16288);
static_assert(kHdrTotalSize == 32 && kHdrNodeList == 40 && kHdrRuleNodes == 16272);
constexpr uint32_t kHdrZero = 36;  // u32, always 0

// Record sizes of the image.
constexpr uint32_t kImgRuleItemSize = 40, kImgRuleActionSize = 24, kImgRuleTransactSize = 24;
constexpr uint32_t kImgRuleAlertActionSize = 32, kImgRuleAlertSize = 32, kImgRuleNodeSize = 72;
constexpr uint32_t kImgOptionNodeSize = 48, kImgOptionCommandSize = 16;
constexpr uint32_t kImgListValueSize = 24, kImgPageValueSize = 40, kImgSlotValueSize = 40, kImgFontTblValueSize = 48;
constexpr uint32_t kImgPageAreaSize = 40, kImgBooleanSize = 24, kImgNumericSize = 24, kImgStringSize = 8;
constexpr uint32_t kImgCommandBlockSize = 24, kImgFontEntrySize = 16;
static_assert(sizeof(RuleItem) == kImgRuleItemSize && sizeof(RuleNode) == kImgRuleNodeSize);
static_assert(sizeof(OptionNode) == kImgOptionNodeSize && sizeof(PageValue) == kImgPageValueSize);
static_assert(sizeof(FontTblValue) == kImgFontTblValueSize && sizeof(CommandBlock) == kImgCommandBlockSize);

// Size limits: the total is a signed 32-bit number, and a tagged offset keeps
// 28 bits once shifted into the low 32 bits of its field.
constexpr uint64_t kImgMaxSize = 0x7FFFFFFFu;
constexpr uint64_t kImgMaxTaggedTarget = (1u << 28) - 1;
// Command blocks nest at most this deep (the compiler refuses deeper ones).
constexpr int kImgMaxCommandDepth = 64;

// ---- Byte-copy accessors ------------------------------------------------------
inline uint16_t ImgU16(const void* base, uint64_t at) {
  uint16_t v;
  std::memcpy(&v, static_cast<const BYTE*>(base) + at, 2);
  return v;
}
inline int16_t ImgI16(const void* base, uint64_t at) { return static_cast<int16_t>(ImgU16(base, at)); }
inline uint32_t ImgU32(const void* base, uint64_t at) {
  uint32_t v;
  std::memcpy(&v, static_cast<const BYTE*>(base) + at, 4);
  return v;
}
inline int32_t ImgI32(const void* base, uint64_t at) { return static_cast<int32_t>(ImgU32(base, at)); }
inline uint64_t ImgU64(const void* base, uint64_t at) {
  uint64_t v;
  std::memcpy(&v, static_cast<const BYTE*>(base) + at, 8);
  return v;
}
inline void ImgPutU16(void* base, uint64_t at, uint16_t v) { std::memcpy(static_cast<BYTE*>(base) + at, &v, 2); }
inline void ImgPutU32(void* base, uint64_t at, uint32_t v) { std::memcpy(static_cast<BYTE*>(base) + at, &v, 4); }
inline void ImgPutU64(void* base, uint64_t at, uint64_t v) { std::memcpy(static_cast<BYTE*>(base) + at, &v, 8); }
// An address field of a relocated image (or of any record reached by address).
inline const BYTE* ImgPtr(const void* record, uint64_t at) {
  return reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(ImgU64(record, at)));
}
inline uint64_t ImgTag(uint64_t offset) { return (offset << 4) | 1; }
inline uint64_t ImgUntag(uint64_t field) { return (field & 0xFFFFFFFFu) >> 4; }

// The padded size of an ANSI text (NUL and zeros to a multiple of 8); 0 for
// NULL.
inline uint64_t ImgAnsiSize(const char* text) { return text ? (std::strlen(text) + 8) & ~uint64_t{7} : 0; }
// A text of `length` bytes that may hold NULs of its own (a command string
// decoded from hex): its bytes, a NUL and zero bytes up to a multiple of 8.
inline uint64_t ImgAnsiSizeN(const char* text, uint64_t length) { return text ? (length + 8) & ~uint64_t{7} : 0; }
// The padded size of a UTF-16 text; 0 for NULL.
inline uint64_t ImgWideSize(const WCHAR* text) {
  if (!text) return 0;
  uint64_t units = 0;
  while (text[units]) ++units;
  return (2 * units + 9) & ~uint64_t{7};
}

// ---- Sizing (image_size.cpp) ---------------------------------------------------
// Each returns the bytes its section may take for `state` (in); the writers never go past them.
uint64_t MdlRuleSectionSize(const CompileState* state);
uint64_t MdlOptionSectionSize(const CompileState* state);
uint64_t MdlTailSectionSize(const CompileState* state);
// 16,288 plus the three sections.
uint64_t MdlImageSize(const CompileState* state);

// ---- Serialisation (image_write.cpp) -------------------------------------------
// A bounded write cursor over the image block: each reservation fails (and the cursor stays failed) when it
// would pass the end.
struct ImgCursor {
  BYTE* base;
  uint64_t size;  // bytes of the block
  uint64_t used;  // next free offset
  int failed;     // 1: a reservation overflowed, a target passed the limits, or
                  // memory ran short
};

// Serialises `state` into `image`.
//   image  in-out: zero-filled block of `size` bytes (MdlImageSize), its
//          total-size field already set
//   state  in: the compile state; freed here in every case
// Returns the bytes written (at most `size`), or 0 when the image must not
// be used: a write would pass the size, a tagged target passes 2^28 - 1, or
// a temporary array could not be allocated.
uint64_t MdlSerializeImage(BYTE* image, uint64_t size, CompileState* state);

// Sizes, allocates and serialises `state` (freed in every case).
//   state  in: compile state
//   size   out, optional: the image's total size
// Returns the unrelocated image (free with SysFreeBlock), or NULL when the
// size passes 2^31 - 1, memory is short or serialisation failed.
BYTE* MdlBuildUnrelocated(CompileState* state, uint32_t* size);

// ---- Validation (image_validate.cpp) -------------------------------------------
// Checks an unrelocated image before it is trusted: every offset, record, array and text inside the image,
// tag bits where expected, no cycle, no record overlapping another or relocated
// twice, every judge program checked and ended, offset 36 zero, font arrays
// bounded by their counts.
//   image  in: `size` bytes
//   why    out, optional: the reason of a refusal (at least 128 bytes)
// Returns 1 when the image is safe to relocate and read, else 0 (also when
// memory for the check is short).
int MdlValidateImage(const BYTE* image, uint64_t size, char* why);
// Checks an unrelocated image as MdlValidateImage does and relocates it in
// the same walk (the loader's path: one pass over the bytes).
//   image  in-out: `size` bytes, unrelocated
//   why    out, optional: the reason of a refusal (at least 128 bytes)
// Returns the relocated image, or NULL when MdlValidateImage would refuse
// it: the bytes are then partly relocated and must be thrown away.
ModelImage* MdlValidateAndRelocate(BYTE* image, uint64_t size, char* why);
// The walk of the two above alone, without their fast path: it checks
// (and, when `relocate` is 1, relocates) any image by following its
// offsets and claiming every record's bytes in maps of the whole image.
// Answers as MdlValidateImage (relocate 0) or MdlValidateAndRelocate.
int MdlWalkImage(BYTE* image, uint64_t size, char* why, int relocate);

// ---- Fast path of a load (image_writer_layout.cpp) ---------------------------------
// One pass over an image laid out exactly as MdlSerializeImage lays it out
// (every record where the serialiser puts it, and a RuleNode at least),
// without the walk's maps. It accepts only images the walk accepts, and
// relocates the same fields to the same values.
// Returns 1 when `image` (`size` bytes, unrelocated) is laid out so and
// passes; 0 says only that the walk must decide.
int MdlCheckWriterLayout(const BYTE* image, uint64_t size);
// The same pass, relocating as it goes. Returns the relocated image, or NULL
// with the bytes as they were (the walk must decide).
ModelImage* MdlRelocateWriterLayout(BYTE* image, uint64_t size);

// ---- Relocation (image_relocate.cpp) -------------------------------------------
// Turns every offset of a serialised (or validated) image into an address.
//   image  in-out: unrelocated image
// Returns the image.
ModelImage* MdlRelocateImage(ModelImage* image);

// ---- Dump of a relocated image (image_dump.cpp) ------------------------------------
struct MdlDumpWriter;
// Writes a text form of a relocated image: every record reached from the
// header, each address printed as its offset from the image start, so two
// relocations of the same bytes at different addresses dump the same.
void MdlDumpImage(const ModelImage* image, MdlDumpWriter* writer);
