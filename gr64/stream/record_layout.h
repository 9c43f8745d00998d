// The byte layout of the ZELT stream: frames and drawing records.
//
// The stream is a sequence of frames, each an 8-byte head and a payload:
//
//   +0 u8  frame type        +1 3 bytes 0        +4 u32 payload length
//
// Frames are not padded. Text frames carry ANSI PJL text without a zero;
// drawing frames (0xF5) carry the used bytes of one command block. A page's
// records form one record stream made of its 0xF5 payloads in order, so a
// record may begin in one frame and end in the next. Every record starts at
// a multiple of 4 of that record stream and its length is a multiple of 4;
// byte +0 is the op. Reserved bytes and padding are 0. Integers are
// little-endian; colours in state records are red, green, blue; palettes and
// 24-bit rows blue, green, red.
//
// Each record's table below gives offsets from its first byte. Encoders
// (record_encoders.cpp, image_writer.cpp) and the decoder write and read
// through these names only.
#pragma once

#include <cstdint>

namespace grf {  // frames
constexpr uint32_t kHeadBytes = 8;
constexpr uint32_t kType = 0;
constexpr uint32_t kLength = 4;
constexpr uint8_t kPageBody = 0xF0;   // empty, right after each page-start frame
constexpr uint8_t kPageEnd = 0xF1;    // page-end text
constexpr uint8_t kJobStart = 0xF3;   // job-start text, job-name and notification lines
constexpr uint8_t kPageStart = 0xF4;  // page-start text
constexpr uint8_t kDrawing = 0xF5;    // drawing records
constexpr uint8_t kDevmode = 0xF7;    // the job's DEVMODE, public and private part
}  // namespace grf

namespace grr {  // records: offsets shared by every record
constexpr uint32_t kOp = 0;
constexpr uint32_t kLength32 = 4;  // u32 total length, head included, of variable records

// Ops.
constexpr uint8_t kRectangle = 0x10, kPathBezier = 0x11, kPathLines = 0x12, kSpans = 0x13, kImage = 0x20,
                  kFill = 0x30, kRop = 0x31, kBackground = 0x32, kPen = 0x33, kDashOffset = 0x34, kLineCap = 0x35,
                  kLineJoin = 0x36, kClipNone = 0x37, kPattern = 0x40, kFontSelect = 0x50, kGlyphPosition = 0x51,
                  kGlyphRun = 0x52, kGlyphCached = 0x53, kGlyphDownload = 0x54, kPositionRun = 0x55,
                  kFontSelectEx = 0x56, kGlyphUncached = 0x57, kPageStartRec = 0x60, kPageEndRec = 0x61;

// Bounds of the records that carry them: four i32 left, top, right, bottom.
constexpr uint32_t kBounds = 8;
}  // namespace grr

// 0x10 rectangle, 24 or 40 bytes
//   +0 u8 0x10  +1 u8 0  +2 u8 kind  +3 u8 0  +4 u32 length (24 for kinds 5, 6)
//   +8 rectangle: i32 left, top, right, bottom   +24 (40 only) second rectangle
namespace grRect {
constexpr uint32_t kKind = 2, kRect = 8, kSecond = 24, kShort = 24, kLong = 40;
}

// 0x11 / 0x12 path, 0x13 spans: +2 u8 kind or part flags, +4 u32 length,
// +8 bounds; paths +24 u32 value count, +28 figures; spans +24 spans.
namespace grPath {
constexpr uint32_t kFlags = 2, kValueCount = 24, kFigures = 28, kSpans = 24;
}

// 0x20 image, variable
//   +0 u8 0x20  +1 u8 format bits 16-23  +2 u8 pixel format  +3 u8 format bits 8-15
//   +4 u32 length
//   +8 i32 left  +12 top  +16 right  +20 bottom (destination)
//   +24 i32 source x  +28 source y  +32 u32 source width  +36 u32 rows
//   +40 i32 left  +44 top  +48 width  +52 height
//   +56 palette (6, 48 or 768 bytes, blue green red) when given, then the rows
//       without a gap, each padded to 4; the head's reservation is
//       (palette + 59) rounded down to 4.
namespace grImage {
constexpr uint32_t kFormatHigh = 1, kFormat = 2, kFormatMid = 3, kLeft = 8, kTop = 12, kRight = 16, kBottom = 20,
                   kSourceX = 24, kSourceY = 28, kSourceWidth = 32, kRows = 36, kOriginX = 40, kOriginY = 44,
                   kWidth = 48, kHeight = 52, kPalette = 56;
constexpr uint8_t kGrey = 0x10, kNoPalette = 0x20;
// The reservation of a head with `paletteBytes` of palette.
constexpr uint32_t HeadBytes(uint32_t paletteBytes) { return (paletteBytes + 59) & ~3u; }
}  // namespace grImage

// 0x30 fill state, 8, 12 or 16 bytes
//   +0 u8 0x30  +1 u8 length  +2 u8 flags  +3 u8 0
//   +4 foreground r g b, then background (flag 0x08), then pen (flag 0x10); zeros to the length
namespace grFill {
constexpr uint32_t kLength8 = 1, kFlags = 2, kColours = 4;
constexpr uint8_t kAlways = 0x01, kOpaque = 0x08, kPen = 0x10, kText = 0x40, kHostIcm = 0x80;
}  // namespace grFill

// Fixed state records:
//   0x31 ROP, 4:          +1 u8 ROP3
//   0x32 background, 4:   +1 u8 mode
//   0x33 pen, 8:          +1 u8 dash step  +2 u16 width  +4 u32 dash pattern
//   0x34 dash offset, 4:  +1 u8 offset
//   0x35 line cap, 4:     +1 u8 cap
//   0x36 line join, 8:    +1 u8 join  +4 u32 miter limit x 256
//   0x37 clip reset, 4
//   0x60 page start, 16:  +4 u32 width  +8 u32 height  +12 u16 x dpi  +14 u16 y dpi
//   0x61 page end, 4
namespace grState {
constexpr uint32_t kValue = 1, kPenWidth = 2, kPenPattern = 4, kMiter = 4;
constexpr uint32_t kPageWidth = 4, kPageHeight = 8, kPageXdpi = 12, kPageYdpi = 14;
}  // namespace grState

// 0x40 pattern, byte count + 8
//   +0 u8 0x40  +1 u8 flags  +2 u8 side (16, 32, 64, else 0)  +3 u8 1
//   +4 u16 byte count  +6 the pattern bytes  then 2 bytes 0
namespace grPattern {
constexpr uint32_t kFlags = 1, kSide = 2, kOne = 3, kByteCount = 4, kBytes = 6, kExtra = 8;
constexpr uint8_t kColour = 0x01, kHostIcm = 0x40, kFollows = 0x80;
}  // namespace grPattern

// 0x50 font select, (L + 28) rounded down to 4; 0x56 the same at (L + 36)
//   +0 u8 op  +1 u8 0 (0x56: character set)  +2 u8 character set (0x56: pitch
//   and family)  +3 u8 pitch and family (0x56: 0)
//   +4 u16 style  +6 u16 weight  +8 u16 escapement  +10 u16 em width
//   +12 u16 em height  +14 u16 record length  +16 u32 0
//   +20 u16 internal leading  +22 u16 default character
//   +24 face name, L bytes and a zero (0x56: 8 bytes 0, name at +32)
namespace grFont {
constexpr uint32_t kStyle = 4, kWeight = 6, kEscapement = 8, kEmWidth = 10, kEmHeight = 12, kLength16 = 14,
                   kLeading = 20, kDefaultChar = 22, kName = 24, kNameEx = 32;
constexpr uint32_t Length(uint32_t nameBytes) { return (nameBytes + 28) & ~3u; }
constexpr uint32_t LengthEx(uint32_t nameBytes) { return (nameBytes + 36) & ~3u; }
}  // namespace grFont

// 0x51 positioned character, 36 + outline
//   +2 u8 flags (0x01 outline follows)  +4 u32 length  +8 bounds
//   +24 i32 x  +28 i32 y  +32 u16 character  +34 u16 0  +36 outline
namespace grGlyphPos {
constexpr uint32_t kFlags = 2, kX = 24, kY = 28, kChar = 32, kOutline = 36;
constexpr uint8_t kHasOutline = 0x01;
}  // namespace grGlyphPos

// 0x52 glyph run, 36 + (advances + characters) x 2 rounded up to 4
//   +2 u8 flags (0x80 one advance per character)  +4 u32 length  +8 bounds
//   +24 i32 x  +28 i32 y  +32 u16 character count  +34 u16 0
//   +36 advances (i16), then characters (u16)
namespace grGlyphRun {
constexpr uint32_t kFlags = 2, kX = 24, kY = 28, kCount = 32, kData = 36;
constexpr uint8_t kPerChar = 0x80;
}  // namespace grGlyphRun

// 0x53 cached / 0x57 uncached glyph bitmap, 64 + padded length
//   +2 u8 flags  +4 u32 length  +8 bounds  +24 i32 x  +28 i32 y
//   +32 u32 bitmap offset (64, or 0 without bitmap)  +36 i32 bitmap left
//   +40 i32 bitmap top  +44 i32 width  +48 i32 height  +52 u32 byte count
//   +56 u32 0  +60 u16 character  +62 u8 compression  +63 u8 0  +64 bitmap
namespace grGlyphBmp {
constexpr uint32_t kFlags = 2, kX = 24, kY = 28, kBitmapOffset = 32, kBitmapLeft = 36, kBitmapTop = 40,
                   kWidth = 44, kHeight = 48, kByteCount = 52, kChar = 60, kCompression = 62, kBitmap = 64;
}  // namespace grGlyphBmp

// 0x54 glyph download, 28 + padded length
//   +2 u8 flags  +4 u32 length  +8 u32 byte count  +12 i32 width
//   +16 i32 height  +20 u32 0  +24 u16 character  +26 u8 compression
//   +27 u8 0  +28 bitmap
namespace grDownload {
constexpr uint32_t kFlags = 2, kByteCount = 8, kWidth = 12, kHeight = 16, kChar = 24, kCompression = 26,
                   kBitmap = 28;
}  // namespace grDownload

// 0x55 position run, 36 + 6 x entries rounded up to 4
//   +2 u8 flags  +4 u32 length  +8 bounds  +24 i32 x  +28 i32 y
//   +32 u16 entry count  +34 u16 0  +36 entries {i16 dx, i16 dy, u16 character}
namespace grPosRun {
constexpr uint32_t kFlags = 2, kX = 24, kY = 28, kCount = 32, kEntries = 36, kEntryBytes = 6;
}  // namespace grPosRun
