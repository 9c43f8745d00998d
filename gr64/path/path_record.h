// Path and span-region records: GDI paths as the printer's figures, and
// clip regions as rows of spans.
//
// 0x11 (a figure holds a Bezier) / 0x12 (lines only) path record:
//   +0 u8 op  +1 u8 0  +2 u8 kind flags  +3 u8 0  +4 u32 length
//   +8 bounds, four i32 device pixels (the 28.4 bounds shifted right by 4)
//   +24 u32 value count: 3 per figure, 3 per line, 7 per Bezier, +1 when
//       the record holds more than one figure
//   +28 figures: u32 segment count, i32 x0, y0, then per segment
//       {u32 0, i32 x, y} (line) or {u32 1, i32 x1, y1, x2, y2, x3, y3}
//       (Bezier); points in 28.4
// Kind flags: bits 0-2 the use (kGrPath*), 0x08 a figure is closed, 0x10
// more than one figure.
//
// 0x13 span region:
//   +0 u8 0x13  +1 u8 0  +2 u8 part flags  +3 u8 0  +4 u32 length
//   +8 bounds, four i32  +24 spans {row, left, right} (inclusive), i16
//   each, or i32 with part flag 0x10; padded to 4
// Part flags: 0x02 first, 0x04 later, 0x08 last (one record: 0x0A), 0x10
// spans of 32 bits. At most 2,000 spans per record.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct GrPdev;
struct GrOutputStream;

// Uses of a path record (bits 0-2 of its kind flags).
constexpr BYTE kGrPathStroke = 0;
constexpr BYTE kGrPathFillAlternate = 1;
constexpr BYTE kGrPathFillWinding = 2;
constexpr BYTE kGrPathFillStrokeAlternate = 3;
constexpr BYTE kGrPathFillStrokeWinding = 4;
constexpr BYTE kGrPathClip = 5;

// Most curves a path may have before the engine draws it when the curve
// limit is on.
constexpr ULONG kGrPathCurveLimit = 5000;
// Most spans of one region record.
constexpr uint32_t kGrSpansPerRecord = 2000;

// GrEmitPathRecord's answers.
constexpr int kGrPathSent = 1;
constexpr int kGrPathEmpty = 0;     // no figure: nothing sent
constexpr int kGrPathInvalid = -1;  // points before a figure's start, a start inside an open figure,
                                    // Bezier points not in threes, or over 4 GB: nothing sent
constexpr int kGrPathFailed = -2;   // no room for the record: nothing sent

// Sends `path` as one record of use `kind` (strokes of several figures with
// a closed one: one record per figure). The path is measured before
// anything is reserved, so the record is exactly its size; a failure
// leaves nothing of it in the stream. `record` receives the first record.
int GrEmitPathRecord(GrPdev* pdev, PATHOBJ* path, BYTE kind, const BYTE** record);
// The same, answering the first record or NULL.
const BYTE* GrEmitPath(GrPdev* pdev, PATHOBJ* path, BYTE kind);
// 0 when the curve limit is on and the path has more than 5,000 curves.
int GrCanSendPath(GrPdev* pdev, PATHOBJ* path);

// GrBuildSpanRegion's answers.
constexpr int kGrSpansSent = 1;
constexpr int kGrSpansNone = 0;     // no span (or no room for the first record): nothing sent
constexpr int kGrSpansFailed = -1;  // a later record had no room: nothing of the region stays
// Sends the part of `clip` inside `bounds` as span-region records, each
// clip rectangle cut to `bounds`.
int GrBuildSpanRegion(GrOutputStream* stream, CLIPOBJ* clip, const RECTL* bounds);
