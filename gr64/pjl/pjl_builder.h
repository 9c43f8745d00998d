// The PJL builder's parts: one cursor that either counts (measuring) or
// writes (filling) so that both passes run the same code, the statement
// runner, the type writers, the special value kinds and the font and
// chapter lines.
//
// Texts from the model image (command texts, literals) are written as they
// stand; value texts (names, paths, setting texts) go through
// PjlSanitizeValueText first. No text is written with a terminating zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/model_records.h"
#include "settings/context.h"
#include "settings/item.h"

// A builder text never grows past this (a group over it fails).
constexpr int64_t kGrPjlMaxText = 16 * 1024 * 1024;

struct GrPjlCursor {
  char* buffer;       // NULL: the measuring pass
  int64_t capacity;   // filling: bytes the buffer may take
  int64_t position;   // bytes produced so far
  int failed;         // a write would pass the capacity or kGrPjlMaxText
};

// Appends `n` bytes (counted only when measuring). A write that would pass
// the capacity or kGrPjlMaxText writes nothing and marks the cursor failed.
void GrPjlEmit(GrPjlCursor* out, const void* bytes, size_t n);
// Appends a terminated text without its zero; NULL writes nothing.
void GrPjlEmitText(GrPjlCursor* out, const char* text);
// Appends a signed decimal.
void GrPjlEmitNumber(GrPjlCursor* out, int64_t value);
// Prefix and suffix of the OptionCommand pair around `text` (`n` bytes);
// each absent part is skipped.
//   command  in, optional: the pair (an image record, 16 bytes)
void GrPjlAppendCommand(GrPjlCursor* out, const BYTE* command, const char* text, size_t n);
// "@PJL SET " name " = " value " \r\n"; nothing when either is NULL.
void GrPjlSetLine(GrPjlCursor* out, const char* name, const char* value, size_t valueBytes);

// Runs a group: the block's chosen lists into the cursor's buffer (or
// counted). See pjl_text.h for the result.
int32_t GrPjlRunGroup(DrvContext* ctx, const BYTE* block, int32_t capacity, char* buffer, int32_t* length);
// The block's then-list when it has no judge or the judge holds, else its
// else-list; 0 without block or list. Depth 0 is a group's block; a block
// deeper than the compiler's cap fails (-1).
int32_t GrPjlRunBlock(DrvContext* ctx, const BYTE* block, GrPjlCursor* out, int depth);
int32_t GrPjlRunStatements(DrvContext* ctx, const BYTE* list, GrPjlCursor* out, int depth);
// The item of a feature key: as ItemFindByControl (the first item with the
// symbol, else the item the symbol names), through a per-process index.
ContextItem* GrPjlFindItem(DrvContext* ctx, WORD key);
void GrPjlFreeItemIndex(void);
// One GroupType statement (a kind-1 node). -1 without item or node.
int32_t GrPjlEmitFeature(DrvContext* ctx, const BYTE* node, GrPjlCursor* out);
// The first node of the image's node list with `featureKey` that has
// `variant` or carries Identity; NULL when none. Through a per-image index
// (pjl_node_index.cpp) that keeps the list order.
const OptionNode* GrPjlFindOptionNode(WORD featureKey, WORD variant, DrvContext* ctx);
// Frees the per-image node indexes and the item index (library detach,
// tests freeing images).
void GrPjlFreeNodeIndexes(void);

// The value of an item with a special kind. Result: non-zero when the kind
// produced the value (or chose to produce nothing), 0 when the type writer
// is to run.
int32_t GrPjlEmitSpecialValue(DrvContext* ctx, const ContextItem* item, uint64_t value, const OptionNode* node,
                              GrPjlCursor* out);
// The DEVFONTID line of the user's device-font table.
void GrPjlEmitDeviceFonts(DrvContext* ctx, GrPjlCursor* out);
// The SUBFONTTABLE line of the user's substitution table, when `value` (the
// FontTbl value chosen, an image record) names pairs.
void GrPjlEmitFontSubst(DrvContext* ctx, const BYTE* value, GrPjlCursor* out);
// The chapter lines of kind 11.
void GrPjlValueChapters(DrvContext* ctx, uint64_t value, const OptionNode* node, GrPjlCursor* out);
// The colour-matching table file of kinds 101 and 102.
void GrPjlValueColorMatching(DrvContext* ctx, uint64_t kind, const OptionNode* node, GrPjlCursor* out);

// UTF-16 text (at most `units` units, stopping at a zero) converted to the
// ANSI code page into `dest` (at most `bytes` bytes, no terminator) and
// sanitised as a PJL value. Returns the bytes written.
size_t GrPjlWideValue(const WCHAR* text, size_t units, char* dest, size_t bytes);
// The same for ANSI bytes (at most `n`, stopping at a zero) copied and sanitised.
size_t GrPjlAnsiValue(const char* text, size_t n, char* dest, size_t bytes);
