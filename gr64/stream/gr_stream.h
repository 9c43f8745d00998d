// The ZELT output stream: the command buffer that collects a page's drawing
// records, the write path to the spool-side module or first output filter,
// the frames, and the record encoders the drawing hooks call.
//
// Byte layouts are in stream/record_layout.h. Every operation takes the
// stream first; results are 1 for success and 0 for failure unless said.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/graphics_state.h"
#include "text/font_record.h"
#include "zplat/wintypes.h"

struct GrPdev;
struct DrvContext;

constexpr uint32_t kGrBlockRecordBytes = 10240;   // the unit of every block's record room
constexpr uint64_t kGrFlushAbove = 1048576;       // buffered bytes that force a flush for a new block
constexpr uint32_t kGrWritePiece = 4096;          // most bytes one write call is given
constexpr uint32_t kGrImageChunkBytes = 1048576;  // most row bytes of one image reservation

// A drawing record as the encoders hand it back: its first byte inside the
// command buffer. Records are not aligned for any wider type.
typedef BYTE GrDrawRecord;

// The 8-byte head of every frame: type, three zero bytes, u32 payload length.
struct GrFrameHeader {
  BYTE type;
  BYTE reserved[3];
  BYTE length[4];  // little-endian
};
static_assert(sizeof(GrFrameHeader) == 8);

// One block of the chain: the head, then the record bytes up to `end`.
struct GrCommandBlock {
  GrCommandBlock* next;
  BYTE* position;  // the first free byte
  BYTE* end;       // past the last usable byte
};
static_assert(sizeof(GrCommandBlock) == 24);

// The first block lives inside the stream.
struct GrEmbeddedBlock {
  GrCommandBlock head;
  BYTE records[kGrBlockRecordBytes];
};

// The writer's entry: the module's DrvSplWritePrinter or the filter's Write.
typedef BOOL(WINAPI* GrWriteFunction)(HANDLE job, LPVOID bytes, DWORD count, LPDWORD written);

struct GrOutputStream {
  HANDLE printer;
  GrPdev* owner;
  GrEmbeddedBlock first;
  GrCommandBlock* head;     // the embedded block after a reset
  GrCommandBlock* current;  // the block records are appended to
  uint64_t bytesBuffered;   // reserved record bytes since the last flush
  uint32_t recordCount;
  HMODULE module;           // spool-side module or first output filter
  HANDLE job;               // its job handle from the start-document call
  GrWriteFunction write;
  // Flushes since the stream was made; a record mark taken before a flush
  // can no longer be rolled back.
  uint32_t flushes;
  // Pool blocks a flush emptied, kept for the next page (at most
  // kGrSpareRoom bytes of record room): refilling them costs no allocation
  // and no fresh pages. They belong to the device's pool and go with it.
  GrCommandBlock* spare;
};

constexpr uint64_t kGrSpareRoom = 1048576 + 4 * 10240;

// Where an abandoned record began (GrMarkRecord, GrAbandonRecord).
struct GrRecordMark {
  GrCommandBlock* block;
  BYTE* position;
  uint64_t bytesBuffered;
  uint32_t recordCount;
  uint32_t flushes;
};

// ---- What the stream asks of the device that owns it ----------------------
// Defined beside the device record.

struct GrStreamDeviceFacts {
  BOOL holdDrawing;  // passthrough mode on the first page: drawing frames are not written
  BOOL plainImages;  // images go whole through GrEmitImagePlain
  BOOL greyImages;   // 24-bit images become 8-bit grey (monochrome machine or dmColor 1)
  BOOL rasterMode;   // images are bands of a rendered page
};
// The pool the device allocates from; NULL for no device.
struct GrPool* GrPdevPool(GrPdev* pdev);
// Sets the device's output-failed state flag (0x8); it stays set.
void GrPdevSetOutputFailed(GrPdev* pdev);
// The device facts above (all 0 for no device).
void GrPdevStreamFacts(const GrPdev* pdev, GrStreamDeviceFacts* out);

// ---- The command buffer -----------------------------------------------------

// Makes the embedded block the whole, empty chain; counts to 0. Blocks
// already chained are not freed (GrFreeExtraBlocks does that).
void GrResetCommandBuffer(GrOutputStream* stream);
// Reserves `size` bytes for one record, which the caller fills whole
// (reserved and padding bytes included); a size that is not a multiple of
// 4 is rounded up to one, which the caller fills too.
// Result: the record's first byte, or NULL for size 0 (or one that rounds
// past 32 bits), a failed flush or a failed block allocation (nothing
// reserved then).
GrDrawRecord* GrReserveRecord(GrOutputStream* stream, uint32_t size);
// Ends a record reserved with an upper bound: the block's position becomes
// `recordEnd` rounded up to 4 and the padding bytes are zeroed. The
// buffered count keeps the reserved size. An end outside the current
// block's used bytes is ignored.
void GrCloseRecord(GrOutputStream* stream, BYTE* recordEnd);
// Notes where the next record begins.
GrRecordMark GrMarkRecord(const GrOutputStream* stream);
// Drops everything reserved since `mark`: position, buffered bytes and
// record count go back and blocks chained since are freed. When a flush
// has already sent part of it, the device's output-failed flag is set
// instead, so that no part-record reaches the printer unnoticed.
void GrAbandonRecord(GrOutputStream* stream, const GrRecordMark* mark);
// Returns every block after the embedded one to the pool, and the spare
// blocks with them.
void GrFreeExtraBlocks(GrOutputStream* stream);
// Writes the buffered records as drawing frames, then releases the extra
// blocks (kept as spares up to kGrSpareRoom, the rest freed) and resets
// the buffer (always). Result: that of the frame writing; 1 when nothing
// is buffered.
int GrFlushCommandBuffer(GrOutputStream* stream);
// Flushes `from` and hands its writer (module, job handle, write function)
// to `to`, whose buffer is reset onto its own embedded block; `from` keeps
// no writer. No block of `from`'s pool moves. The first two fields of each
// stay. Result: the flush's.
int GrMoveStream(GrOutputStream* to, GrOutputStream* from);

// ---- Writing ------------------------------------------------------------------

// Hands `length` bytes to the writer in pieces of at most 4,096 bytes.
// Without a module or write function the bytes are dropped as written.
// Result: 1 when every piece went (length 0 included); 0 at the first
// failed or short piece, with the output-failed flag set.
int GrWriteOutput(GrOutputStream* stream, const void* bytes, uint64_t length);
// One 0xF5 frame per block of the chain (an empty block an empty frame);
// nothing while the device holds drawing. Result: 0 at a failed write.
int GrWriteDrawingFrames(GrOutputStream* stream);
// The PJL text builder: with capacity 0 and no buffer it measures, else it
// fills `buffer` (which holds capacity + 4 bytes). It stores the text's
// byte count in *length; a negative result is a failure.
typedef int32_t (*GrPjlTextBuilder)(DrvContext* ctx, int32_t capacity, char* buffer, int32_t* length);
// One text frame of `type` with the builder's text. A failing builder, a
// fill longer than its measure, or a failed allocation gives no frame and 0.
int GrWritePjlFrame(GrOutputStream* stream, DrvContext* ctx, BYTE type, GrPjlTextBuilder builder);
int GrWriteJobStartFrame(GrOutputStream* stream, DrvContext* ctx);   // 0xF3
int GrWritePageStartFrame(GrOutputStream* stream, DrvContext* ctx);  // 0xF4, then an empty 0xF0
int GrWritePageEndFrame(GrOutputStream* stream, DrvContext* ctx);    // 0xF1
// Flushes the command buffer, then writes the bytes raw (no frame).
// Result: 0 when the flush or the write fails.
int GrWritePassthrough(GrOutputStream* stream, const void* bytes, uint64_t length);

// ---- Record encoders ----------------------------------------------------------
// Each reserves its record, fills it and returns its first byte, or NULL
// when an argument does not fit its field or the reservation failed; a
// failed encoder leaves nothing of its record in the buffer.

// 0x10: `second` NULL repeats `rect`; kinds 5 and 6 carry one rectangle.
GrDrawRecord* GrEmitRectangle(GrOutputStream* stream, const RECTL* rect, const RECTL* second, BYTE kind);
// 0x30 from a fill state whose colours are red-low.
GrDrawRecord* GrEmitFill(GrOutputStream* stream, const GrFillState* fill);
// 0x31: 0xF0 (PATCOPY) goes out as 0xCC (SRCCOPY).
GrDrawRecord* GrEmitRop(GrOutputStream* stream, BYTE rop3);
GrDrawRecord* GrEmitTransparency(GrOutputStream* stream, BYTE mode);  // 0x32
GrDrawRecord* GrEmitPenRecord(GrOutputStream* stream, uint32_t width, DWORD dashPattern, uint32_t dashStep);  // 0x33
GrDrawRecord* GrEmitDashOffset(GrOutputStream* stream, uint32_t offset);         // 0x34
GrDrawRecord* GrEmitLineCap(GrOutputStream* stream, BYTE cap);                   // 0x35
GrDrawRecord* GrEmitLineJoin(GrOutputStream* stream, BYTE join, DWORD miter256);  // 0x36
GrDrawRecord* GrEmitClipNone(GrOutputStream* stream);                            // 0x37
// 0x40: a brush of another kind, or of kind 3 with another pixel size, or
// whose pattern bytes exceed the count field or are not a multiple of 4
// (the record has no padding of its own), gives no record.
GrDrawRecord* GrEmitPattern(GrOutputStream* stream, const GrRealizedBrush* brush);
GrDrawRecord* GrEmitFontSelect(GrOutputStream* stream, const GrFontRecord* font);    // 0x50
GrDrawRecord* GrEmitFontSelectEx(GrOutputStream* stream, const GrFontRecord* font);  // 0x56
// 0x51 without and with an outline (`outline` holds `outlineLength` bytes:
// value count and figures).
GrDrawRecord* GrEmitGlyphPosition(GrOutputStream* stream, const RECTL* bounds, LONG x, LONG y, WCHAR character);
GrDrawRecord* GrEmitGlyphOutline(GrOutputStream* stream, const RECTL* bounds, LONG x, LONG y, WCHAR character,
                                 const BYTE* outline, uint32_t outlineLength);
// 0x52: `advanceCount` is 1 (one advance for all) or `count`.
GrDrawRecord* GrEmitGlyphRun(GrOutputStream* stream, const RECTL* bounds, LONG x, LONG y, const WCHAR* characters,
                             const SHORT* advances, uint32_t count, uint32_t advanceCount);
// 0x53 (useCache) or 0x57: `bitmap` holds `dataLength` bytes, sent padded to
// `paddedLength` (0 or NULL bitmap: no bitmap follows).
GrDrawRecord* GrEmitGlyphBitmap(GrOutputStream* stream, BOOL useCache, const RECTL* bounds, BYTE flags,
                                WCHAR character, LONG x, LONG y, LONG bitmapLeft, LONG bitmapTop,
                                const SIZEL* bitmapSize, const BYTE* bitmap, uint32_t paddedLength,
                                uint32_t dataLength, BYTE compression);
// 0x54: a download without bitmap bytes is not written.
GrDrawRecord* GrEmitGlyphDownload(GrOutputStream* stream, BYTE flags, WCHAR character, const SIZEL* bitmapSize,
                                  const BYTE* bitmap, uint32_t paddedLength, uint32_t dataLength,
                                  BYTE compression);
// One entry of a position run.
struct GrPositionEntry {
  SHORT dx;
  SHORT dy;
  WCHAR character;
};
GrDrawRecord* GrEmitPositionRun(GrOutputStream* stream, const RECTL* bounds, BYTE flags, LONG x, LONG y,
                                const GrPositionEntry* entries, uint32_t count);  // 0x55
GrDrawRecord* GrEmitPageStart(GrOutputStream* stream, uint32_t width, uint32_t height, uint32_t xdpi,
                              uint32_t ydpi);  // 0x60
GrDrawRecord* GrEmitPageEnd(GrOutputStream* stream);  // 0x61

// 0x20. `bits` is the top row's first byte; the next row lies `row bytes`
// further on, or back for a bottom-up bitmap. `palette` holds the format's
// full palette of 3-byte entries (6, 48 or 768 bytes) or is NULL. The
// format word: low byte the pixel-format byte, bits 8-15 and 16-23 the
// bytes +3 and +1. GrEmitImage sends rows in chunks of at most 1 MB with
// the grey conversion and the 1-bit shift; it hands over to the plain
// writer as the device asks. Result: the head (its bytes may already have
// gone out when a flush fell between chunks), or NULL (nothing of the
// record stays buffered unless a flush already sent part of it, which then
// marks the output failed).
GrDrawRecord* GrEmitImage(GrOutputStream* stream, LONG left, LONG top, LONG width, LONG height, LONG sourceX,
                          LONG sourceY, uint32_t sourceWidth, uint32_t rowCount, DWORD formatWord,
                          const BYTE* bits, const BYTE* palette, BOOL bottomUp);
// One reservation, the palette and the rows as they are.
GrDrawRecord* GrEmitImagePlain(GrOutputStream* stream, LONG left, LONG top, LONG width, LONG height,
                               LONG sourceX, LONG sourceY, uint32_t sourceWidth, uint32_t rowCount,
                               DWORD formatWord, const BYTE* bits, const BYTE* palette, BOOL bottomUp);
// One image as the writers take it: destination, the part of the sent
// bitmap drawn, the bitmap's width and rows, the format word, the top row
// and the signed step from one row to the next (any stride at least the
// row's bytes: rows need not be contiguous), and the full palette or NULL.
struct GrImageDesc {
  LONG left, top, width, height;
  LONG sourceX, sourceY;
  uint32_t sourceWidth, rowCount;
  DWORD formatWord;
  const BYTE* bits;
  int64_t stride;
  const BYTE* palette;
  // Optional, for 24-bit rows that the caller makes one at a time (from a
  // format the writer does not read): fills row `row`'s rowBytes at `out`
  // in place of reading `bits`.
  void (*readRow)(void* context, uint64_t row, BYTE* out) = nullptr;
  void* readContext = nullptr;
};
// The writers of GrEmitImage and GrEmitImagePlain over a description.
GrDrawRecord* GrEmitImageDesc(GrOutputStream* stream, const GrImageDesc* image);
GrDrawRecord* GrEmitImagePlainDesc(GrOutputStream* stream, const GrImageDesc* image);
// The same record as GrEmitImageDesc (the same plain-or-grey choice, the
// same bytes), reserved row by row after the head, so that it needs only a
// row's worth of contiguous buffer. NULL when a reservation fails; nothing
// of the record then stays buffered (or, when a flush already sent part of
// it, the output is marked failed).
GrDrawRecord* GrEmitImageRows(GrOutputStream* stream, const GrImageDesc* image);
// The length the record of `image` would have, 0 when it cannot be sent
// (unknown format, no row bytes, over 0xFFFFFFFF bytes).
uint64_t GrImageRecordLength(const GrOutputStream* stream, const GrImageDesc* image);

// The grey value of one blue, green, red pixel.
inline BYTE GrGreyOf(const BYTE* bgr) {
  return static_cast<BYTE>((bgr[2] * 306u + bgr[1] * 601u + bgr[0] * 117u) >> 10);
}
