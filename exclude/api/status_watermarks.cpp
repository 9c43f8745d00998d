// Status items of the watermarks: item 16 defines the interface's own
// watermark, kept in slot 256 of the per-printer ini's watermark list;
// item 17 chooses which watermark prints.
//
// Item 16's record (WatermarkStatusRecord; 372, 412 or 420 bytes by
// structure version 1, 2, 3): kind 4, position 8, opaque 12, first page
// only 16, font style 20, effect 24, colour 28, density 32, size 36,
// angle 40, text char[33] 44, font name char[32] 77, image or overlay path
// char[260] 109; from version 2 line pitch 372, text pattern 376, tile
// pattern 380, tile colour 384, tile density 388, tile mask 392, tile
// rotation 396, hidden pattern 400, reserved 404-411; from version 3 the
// two-plane stamp 412 and the stamp order 416.
#include <cstring>

#include "api/api_caps.h"
#include "api/api_caps_internal.h"
#include "api/api_services.h"
#include "api/status_files.h"
#include "api/status_paths.h"
#include "api/status_shared.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/value_sets.h"
#include "storage/user_lists.h"

namespace {

// The watermark colour and the tile colour each take four ids: one for the colour index and three
// for its red, green and blue parts. storeWatermark writes the index first and then the parts that
// setColour finds for it, so a change to one has to keep the other in step.
enum : WORD {
  kFuncSelectWaterMark = 60,  // rdmFuncSelectWaterMark
  kWmKind = 117,              // rdmWmKind
  kWmId = 118,                // rdmWmID
  kWmChar = 949,
  kWmImage = 950,
  kWmOpaque = 955,
  kWmUnit = 956,
  kWmDensity = 957,
  kWmEffect = 958,
  kWmPosi = 959,
  kWmPage = 961,
  kWmStartPage = 962,
  kWmEndPage = 963,
  kWmAngle = 964,
  kWmFontName = 965,
  kWmFontPoint = 966,
  kWmColor = 967,
  kWmColorR = 968,
  kWmColorG = 969,
  kWmColorB = 970,
  kWmFontStyle = 971,
  kWmFontScale = 972,
  kWmLinePitch = 1051,
  kWmTextPattern = 1052,
  kWmTilePattern = 1053,
  kWmTileColor = 1054,
  kWmTileColorR = 1055,
  kWmTileColorG = 1056,
  kWmTileColorB = 1057,
  kWmTileDensity = 1058,
  kWmTileMask = 1059,
  kWmTileRotate = 1060,
  kWmSecretPattern = 1061,
  kWmTwoPlane = 1110,   // wdmWMPrinterStamp2PlanePrint
  kWmStampOrder = 1127,  // wdmWMFuncSelectOrder
};

// Byte offsets into item 16's record. The byte fields follow each other without gaps (44 + 33 =
// 77, 77 + 32 = 109), while the numbers resume at 372, a multiple of four. Offsets from 372 on may
// be touched only for version 2 or later, and those from 412 on only for version 3.
enum : size_t {
  kKindAt = 4,
  kPosiAt = 8,
  kOpaqueAt = 12,
  kPageAt = 16,
  kStyleAt = 20,
  kEffectAt = 24,
  kColourAt = 28,
  kDensityAt = 32,
  kSizeAt = 36,
  kAngleAt = 40,
  kTextAt = 44,
  kFontAt = 77,
  kPathAt = 109,
  kLinePitchAt = 372,
  kTextPatternAt = 376,
  kTilePatternAt = 380,
  kTileColourAt = 384,
  kTileDensityAt = 388,
  kTileMaskAt = 392,
  kTileRotateAt = 396,
  kHiddenPatternAt = 400,
  kReservedAt = 404,
  kTwoPlaneAt = 412,
  kOrderAt = 416,
};
// Field sizes count the closing NUL, so a 33-byte text field holds at most 32 bytes of text.
constexpr size_t kTextBytes = 33;
constexpr size_t kFontBytes = 32;
// Counted in characters, not bytes: 32 double-byte characters pass although they take 64 bytes.
constexpr size_t kPatternPathChars = 32;
// Also the number by which item 17 selects this watermark; it is exempt from the shift by one that
// the other numbers get there.
constexpr int kSlot = 256;
// A pattern kind whose text is optional. With a text it also goes through most of the text
// watermark's checks and stores; without one only its path field, hidden pattern and general
// fields matter.
constexpr uint32_t kKindPattern = 128;

enum : uint32_t { kErrFontMissing = 8, kErrNoSlot = 9, kErrFileUnusable = 10 };

const char* field(const void* record, size_t offset) { return static_cast<const char*>(record) + offset; }
char* field(void* record, size_t offset) { return static_cast<char*>(record) + offset; }
// Looks for the NUL within the field only. It has to succeed before a field is used as a C string,
// since checkWatermark and putAnsi read on until they meet a NUL.
bool terminated(const void* record, size_t offset, size_t bytes) {
  return std::memchr(field(record, offset), 0, bytes) != nullptr;
}
bool zeroOrOne(uint32_t v) { return v <= 1; }
// Only the answer 1 counts as allowed; any other result of the table lookup refuses the value.
bool allowed(WORD setting, uint32_t v) { return TblIsValueAllowed(setting, static_cast<int32_t>(v)) == 1; }

// The handle's last error stays as it was across the capability asks of a
// handler: only the handler's own verdict sets one.
struct KeepLastError {
  ApiState* state;
  uint32_t saved;
  explicit KeepLastError(DrvContext* ctx) : state(ApiStateOf(ctx)), saved(state ? state->lastError : 0) {}
  // Runs at the end of the enclosing block, so an error meant for the caller must be set after
  // that block; set inside it, it would be overwritten here.
  ~KeepLastError() {
    if (state) state->lastError = saved;
  }
};

// The kinds capability 77 lists (those the two-plane printer stamp takes),
// fetched within what was allocated for them. False when that allocation
// failed.
struct StampKinds {
  bool text = false;   // kind 1
  bool image = false;  // kind 2
  // False for every kind other than 1 and 2, whatever the capability listed.
  bool holds(uint32_t kind) const { return (kind == 1 && text) || (kind == 2 && image); }
};
// Asks twice, first for the count and then for the list. A count of zero or less is a success with
// no kinds, so false means only that memory ran out, which the set handler reports as a general
// error.
bool fetchStampKinds(DrvContext* ctx, StampKinds* kinds) {
  KeepLastError keep(ctx);
  const ApiHandle handle = ApiHandleOfContext(ctx);
  const int32_t count = ApiGetCapsDispatch(handle, 77, nullptr);
  if (count <= 0) return true;
  auto* list = static_cast<uint32_t*>(SysAllocZero(size_t(count) * sizeof(uint32_t)));
  if (!list) return false;
  const int32_t filled = ApiGetCapsDispatchUpTo(handle, 77, list, count);
  // Bounded by both numbers: the second ask may fill fewer entries than were counted, and must not
  // be trusted beyond the allocation if it reports more.
  for (int32_t i = 0; i < filled && i < count; ++i) {
    if (list[i] == 1) kinds->text = true;
    if (list[i] == 2) kinds->image = true;
  }
  SysFreeBlock(list);
  return true;
}

// Characters of an ANSI text (a double-byte character counts once).
size_t ansiCharacters(const char* text) {
  size_t n = 0;
  for (size_t i = 0; text[i]; ++i, ++n)
    if (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && text[i + 1]) ++i;
  return n;
}

// Stores an ANSI text item from a terminated text, cut to the item on a
// character boundary.
void putAnsi(DrvContext* ctx, WORD id, const char* text) {
  ContextItem* item = ItemFind(ctx, id);
  if (!item) return;
  ItemWriteValue(ctx, item, 0);  // empties the text and marks the change
  BYTE* bytes = ItemFieldPtr(ctx, item);
  const size_t size = ItemSize(item);
  // With fewer than two bytes there is no room for a character and its NUL.
  if (!bytes || size < 2) return;
  size_t n = 0;
  while (text[n]) {
    const size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[n])) && text[n + 1] ? 2 : 1;
    // Stops before a character that would not fit whole. In an item of 33 bytes, 32 are usable:
    // with 31 already taken, a double-byte character would need 33, so the text ends at 31 and no
    // lead byte is left without its trail.
    if (n + step > size - 1) break;
    n += step;
  }
  std::memcpy(bytes, text, n);
  bytes[n] = 0;
}

// An ANSI text item into a record field, NUL inside the field.
void getAnsi(DrvContext* ctx, WORD id, void* record, size_t offset, size_t bytes) {
  size_t size = 0;
  const BYTE* text = ApiAnsiItemBytes(ctx, id, &size);
  ApiCopyAnsiCell(field(record, offset), static_cast<int>(bytes), text, text ? size : 0);
}
// Clears the whole field, not just its first byte, so nothing the caller had there survives.
void emptyField(void* record, size_t offset, size_t bytes) { std::memset(field(record, offset), 0, bytes); }

uint32_t raw(DrvContext* ctx, WORD id) { return static_cast<uint32_t>(ItemGetRaw(ctx, id, nullptr)); }
void setRaw(DrvContext* ctx, WORD id, uint32_t v) { ItemSetRaw(ctx, id, v); }

void setColour(DrvContext* ctx, uint32_t index, WORD red, WORD green, WORD blue) {
  // The range is tested before the cast, because a BYTE would turn index 256 into 0 and find the
  // wrong colour. An index without a table row leaves the three parts as they were.
  const ApiColourEntry* row = index <= 0xFF ? ApiFindColour(static_cast<BYTE>(index)) : nullptr;
  if (!row) return;
  setRaw(ctx, red, row->red);
  setRaw(ctx, green, row->green);
  setRaw(ctx, blue, row->blue);
}

// Pops the snapshot a handler pushed, restoring the settings, on every
// path.
struct SnapshotHold {
  DrvContext* ctx;
  bool pushed;
  explicit SnapshotHold(DrvContext* c) : ctx(c) {
    // Whether the push worked is read from the change in depth. Without that test the destructor
    // could pop a snapshot that belongs to someone else.
    const int depth = CtxSnapshotDepth(ctx);
    CtxPushSnapshot(ctx);
    pushed = CtxSnapshotDepth(ctx) > depth;
  }
  ~SnapshotHold() {
    if (pushed) CtxPopSnapshot(ctx, 1);
  }
};

// The fields of item 16's set, read within the record's version.
struct WatermarkFields {
  uint32_t version, kind, posi, opaque, page, style, effect, colour, density, size, angle;
  // These three point into the caller's record or at an empty literal and are not copies, so the
  // record must stay in place until storeWatermark is done.
  const char* text;
  const char* font;
  const char* path;
  // Stay 0 when the record's version is too old to hold them.
  uint32_t linePitch = 0, textPattern = 0, tilePattern = 0, tileColour = 0, tileDensity = 0, tileMask = 0,
           tileRotate = 0, hiddenPattern = 0, twoPlane = 0, order = 0;
  bool patternText = false;
  bool textWatermark = false;
};

// The checks of item 16's set, in their order. Returns 1, or -1 with the
// error the core reports (7 unless set here). `colourToBlack` asks the
// caller to write black into the record's colour.
int32_t checkWatermark(DrvContext* ctx, WatermarkFields& f, const StampKinds& stamp, bool* colourToBlack) {
  // Each check applies only to the kinds that use the field, so a caller may leave unused fields
  // with any content. The order matters where several fields are bad: the first refusal decides
  // which error the caller sees.
  const uint32_t k = f.kind;
  const bool textWm = f.textWatermark;
  if ((k == 1 || k == 2 || f.patternText) && !allowed(kWmPosi, f.posi)) return -1;
  if ((k == 1 || k == 2 || k == 3 || f.patternText) && !zeroOrOne(f.opaque)) return -1;
  if (!zeroOrOne(f.page)) return -1;
  if (textWm) {
    if (!allowed(kWmFontStyle, f.style) || !allowed(kWmEffect, f.effect)) return -1;
    // With a version 3 record on a model whose stamp takes text, the given colour is replaced by
    // black instead of being checked against the table.
    if (k == 1 && f.version >= 3 && stamp.text) {
      *colourToBlack = true;
      f.colour = 0;
    } else if (k == 1 && !allowed(kWmColor, f.colour)) {
      return -1;
    }
    // A pattern's text accepts only the colour indexes 0, 4 and 5, a fixed list in place of the
    // table used for kind 1.
    if (f.patternText && f.colour != 0 && f.colour != 4 && f.colour != 5) return -1;
    if (f.density > 100) return -1;
  }
  // The same record field is a font size for texts and a scale for kind 2, hence the two lower
  // limits: 20 is accepted for a text and refused for an image.
  if (textWm && (f.size < 6 || f.size > 999)) return -1;
  if (k == 2 && (f.size < 30 || f.size > 999)) return -1;
  if (textWm && f.angle > 359) return -1;
  if (k == 1 && !f.text[0]) return -1;
  if (textWm) {
    if (!f.font[0]) return -1;
    if (!ApiIsFontInstalled(ctx, f.font)) {
      ApiSetContextError(ctx, kErrFontMissing);
      return -1;
    }
  }
  if (k == 2 || k == 3) {
    WCHAR wide[kApiPathUnits];
    // The order is needed: the path field is converted into `wide` before the path check reads it,
    // and an empty path is refused before either. Every failure here gives the same error, 10.
    if (!f.path[0] || !ApiReadPathField(f.path, kApiPathFieldBytes, wide) || !ApiCheckApplicationPath(wide) ||
        !ApiCheckFileType(ctx, static_cast<int32_t>(k), f.path)) {
      ApiSetContextError(ctx, kErrFileUnusable);
      return -1;
    }
  }
  if (k == kKindPattern && ansiCharacters(f.path) > kPatternPathChars) return -1;
  // Only positions 0 and 64 can be combined with an angle. At another position, such as 4, an
  // angle of 45 is refused and 0 is accepted.
  if (textWm && f.posi != 0 && f.posi != 64 && f.angle != 0) return -1;
  if (f.patternText) {
    if (f.linePitch > 999 || !allowed(kWmTextPattern, f.textPattern) || !allowed(kWmTilePattern, f.tilePattern) ||
        !allowed(kWmTileColor, f.tileColour) || f.tileDensity > 100 || !allowed(kWmTileMask, f.tileMask))
      return -1;
  }
  if (k == kKindPattern && !allowed(kWmSecretPattern, f.hiddenPattern)) return -1;
  // An out-of-range stamp field is refused only where the model supports it; elsewhere it is
  // ignored here and storeWatermark skips it as well.
  if (f.version >= 3 && (k == 1 || k == 2)) {
    if (stamp.holds(k) && !zeroOrOne(f.twoPlane)) return -1;
    if (ApiCapabilityAnswers(ctx, 78) && !zeroOrOne(f.order)) return -1;
  }
  return 1;
}

// Overwrites the live watermark settings, so the caller must hold a snapshot and save the slot
// before it is popped. It expects fields that checkWatermark has passed and repeats the same kind
// conditions; a change to one belongs in both.
void storeWatermark(DrvContext* ctx, const WatermarkFields& f, const StampKinds& stamp) {
  const uint32_t k = f.kind;
  const bool textWm = f.textWatermark;
  setRaw(ctx, kWmKind, k);
  if (textWm) setRaw(ctx, kWmUnit, 0);
  if (k == 1 || k == 2 || f.patternText) setRaw(ctx, kWmPosi, f.posi);
  setRaw(ctx, kWmOpaque, f.opaque);
  setRaw(ctx, kWmPage, f.page);
  // The record carries no page range, so both ends are fixed at 1.
  setRaw(ctx, kWmStartPage, 1);
  setRaw(ctx, kWmEndPage, 1);
  if (textWm) {
    setRaw(ctx, kWmFontStyle, f.style);
    setRaw(ctx, kWmEffect, f.effect);
    setRaw(ctx, kWmColor, f.colour);
    setColour(ctx, f.colour, kWmColorR, kWmColorG, kWmColorB);
    setRaw(ctx, kWmDensity, f.density);
  }
  if (textWm) setRaw(ctx, kWmFontPoint, f.size);
  else if (k == 2) setRaw(ctx, kWmFontScale, f.size);
  if (textWm) {
    setRaw(ctx, kWmAngle, f.angle);
    putAnsi(ctx, kWmChar, f.text);
    putAnsi(ctx, kWmFontName, f.font);
  }
  if (k == 2 || k == 3 || k == kKindPattern) putAnsi(ctx, kWmImage, f.path);
  if (f.patternText) {
    setRaw(ctx, kWmLinePitch, f.linePitch);
    setRaw(ctx, kWmTextPattern, f.textPattern);
    setRaw(ctx, kWmTilePattern, f.tilePattern);
    setRaw(ctx, kWmTileColor, f.tileColour);
    setColour(ctx, f.tileColour, kWmTileColorR, kWmTileColorG, kWmTileColorB);
    setRaw(ctx, kWmTileDensity, f.tileDensity);
    setRaw(ctx, kWmTileMask, f.tileMask);
    // Only bit 0 of the record's value counts, and the setting uses 2 for on: 1 and 3 are stored
    // as 2, while 2 is stored as 0. The get turns 2 back into 1.
    setRaw(ctx, kWmTileRotate, (f.tileRotate & 1) ? 2 : 0);
  }
  // Needed for a pattern without text, which skipped the text branch above: its empty text is
  // stored here. For a pattern with text this writes the same text again.
  if (k == kKindPattern) {
    putAnsi(ctx, kWmChar, f.text);
    setRaw(ctx, kWmSecretPattern, f.hiddenPattern);
  }
  if (f.version >= 3 && (k == 1 || k == 2)) {
    if (stamp.holds(k)) setRaw(ctx, kWmTwoPlane, f.twoPlane);
    if (ApiCapabilityAnswers(ctx, 78)) setRaw(ctx, kWmStampOrder, f.order);
  }
}

}  // namespace

// ---- Item 16 -----------------------------------------------------------------------------------

int32_t ApiStatusWatermarkSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const uint32_t version = ApiGateSetVersion(id, record);
  if (!version) return -1;
  WatermarkFields f{};
  f.version = version;
  f.kind = ApiRecordU32(record, kKindAt);
  StampKinds stamp;
  // Fetched once and passed to both the checks and the store, so they decide on the same list.
  if (version >= 3 && (f.kind == 1 || f.kind == 2) && !fetchStampKinds(ctx, &stamp)) {
    ApiSetContextError(ctx, kApiErrGeneral);
    return -1;
  }
  if (!allowed(kWmKind, f.kind)) return -1;
  // The pattern kind needs all three: interface version 3 or later in effect, a record with the
  // version 2 fields, and the function bit.
  if (f.kind == kKindPattern && (ApiVersionInEffect() < 3 || version < 2 || !ApiTestFuncBits(ctx, 1))) return -1;

  // The texts are read only inside their fields.
  const bool readsText = f.kind == 1 || f.kind == kKindPattern;
  if (readsText && !terminated(record, kTextAt, kTextBytes)) return -1;
  f.text = readsText ? field(record, kTextAt) : "";
  // Reading the first byte is sound only because the field was found terminated above. This flag
  // decides whether the font field is read at all, so it must be settled before the next check.
  f.patternText = f.kind == kKindPattern && f.text[0];
  f.textWatermark = f.kind == 1 || f.patternText;
  if (f.textWatermark && !terminated(record, kFontAt, kFontBytes)) return -1;
  f.font = f.textWatermark ? field(record, kFontAt) : "";
  const bool readsPath = f.kind == 2 || f.kind == 3 || f.kind == kKindPattern;
  if (readsPath && !terminated(record, kPathAt, kApiPathFieldBytes)) {
    ApiSetContextError(ctx, kErrFileUnusable);
    return -1;
  }
  f.path = readsPath ? field(record, kPathAt) : "";

  f.posi = ApiRecordU32(record, kPosiAt);
  f.opaque = ApiRecordU32(record, kOpaqueAt);
  f.page = ApiRecordU32(record, kPageAt);
  f.style = ApiRecordU32(record, kStyleAt);
  f.effect = ApiRecordU32(record, kEffectAt);
  f.colour = ApiRecordU32(record, kColourAt);
  f.density = ApiRecordU32(record, kDensityAt);
  f.size = ApiRecordU32(record, kSizeAt);
  f.angle = ApiRecordU32(record, kAngleAt);
  if (version >= 2) {
    f.linePitch = ApiRecordU32(record, kLinePitchAt);
    f.textPattern = ApiRecordU32(record, kTextPatternAt);
    f.tilePattern = ApiRecordU32(record, kTilePatternAt);
    f.tileColour = ApiRecordU32(record, kTileColourAt);
    f.tileDensity = ApiRecordU32(record, kTileDensityAt);
    f.tileMask = ApiRecordU32(record, kTileMaskAt);
    f.tileRotate = ApiRecordU32(record, kTileRotateAt);
    f.hiddenPattern = ApiRecordU32(record, kHiddenPatternAt);
  }
  if (version >= 3) {
    f.twoPlane = ApiRecordU32(record, kTwoPlaneAt);
    f.order = ApiRecordU32(record, kOrderAt);
  }

  putAnsi(ctx, kWmChar, "");
  putAnsi(ctx, kWmImage, "");
  bool colourToBlack = false;
  if (checkWatermark(ctx, f, stamp, &colourToBlack) != 1) return -1;
  // Done only after every check passed, so a refused call leaves the caller's colour alone.
  if (colourToBlack) ApiRecordPutU32(record, kColourAt, 0);

  // Written into slot 256 from a copy of the settings: the job's own
  // watermark settings stay as they were.
  SnapshotHold hold(ctx);
  if (!hold.pushed) {
    ApiSetContextError(ctx, kApiErrGeneral);
    return -1;
  }
  storeWatermark(ctx, f, stamp);
  // Must come before the function returns, as `hold` then restores the settings that the save
  // reads from.
  UlistSaveWatermarkByIndex(ctx, kSlot);
  return 1;
}

int32_t ApiStatusWatermarkGet(DrvContext* ctx, uint32_t id, void* record, uint32_t version) {
  uint32_t used = 0;
  const int32_t size = ApiGateGetSize(ctx, id, version, &used);
  if (size < 0) return -1;
  // A call without a record only asks for the size, and is answered before the slot is looked for.
  if (!record) return size;
  if (!ApiStampSlotExists(ctx)) {
    ApiSetContextError(ctx, kErrNoSlot);
    return -1;
  }
  SnapshotHold hold(ctx);
  if (!hold.pushed) return -1;
  // Emptied before the load so that, if the slot brings no text or path, the job's own cannot show
  // up in the answer. `hold` puts them back on each return.
  putAnsi(ctx, kWmChar, "");
  putAnsi(ctx, kWmImage, "");
  UlistLoadWatermarkByIndex(ctx, kSlot);

  const uint32_t kind = raw(ctx, kWmKind);
  // A version 1 record has no room for the pattern fields, so the caller is told that a newer
  // version is needed.
  if (kind == kKindPattern && used < 2) {
    ApiSetContextError(ctx, kApiErrNewerVersion);
    return -1;
  }
  size_t textBytes = 0;
  const BYTE* text = ApiAnsiItemBytes(ctx, kWmChar, &textBytes);
  const bool patternText = kind == kKindPattern && text && textBytes && text[0];
  const bool textWm = kind == 1 || patternText;

  ApiRecordPutU32(record, kKindAt, kind);
  // Fields that the kind does not use are written as 0 here and below, in place of values that may
  // have been left in the settings by another watermark.
  ApiRecordPutU32(record, kPosiAt, kind == 1 || kind == 2 || patternText ? raw(ctx, kWmPosi) : 0);
  ApiRecordPutU32(record, kOpaqueAt, kind == 1 || kind == 2 || kind == 3 || patternText ? raw(ctx, kWmOpaque) : 0);
  ApiRecordPutU32(record, kPageAt, raw(ctx, kWmPage));
  ApiRecordPutU32(record, kStyleAt, textWm ? raw(ctx, kWmFontStyle) : 0);
  ApiRecordPutU32(record, kEffectAt, textWm ? raw(ctx, kWmEffect) : 0);
  ApiRecordPutU32(record, kColourAt, textWm ? raw(ctx, kWmColor) : 0);
  ApiRecordPutU32(record, kDensityAt, textWm ? raw(ctx, kWmDensity) : 0);
  ApiRecordPutU32(record, kSizeAt, textWm ? raw(ctx, kWmFontPoint) : kind == 2 ? raw(ctx, kWmFontScale) : 0);
  ApiRecordPutU32(record, kAngleAt, textWm ? raw(ctx, kWmAngle) : 0);
  if (textWm) {
    getAnsi(ctx, kWmChar, record, kTextAt, kTextBytes);
    getAnsi(ctx, kWmFontName, record, kFontAt, kFontBytes);
  } else {
    emptyField(record, kTextAt, kTextBytes);
    emptyField(record, kFontAt, kFontBytes);
  }
  if (kind == 2 || kind == 3 || kind == kKindPattern) getAnsi(ctx, kWmImage, record, kPathAt, kApiPathFieldBytes);
  else emptyField(record, kPathAt, kApiPathFieldBytes);

  if (used >= 2) {
    const bool tiles = patternText;
    ApiRecordPutU32(record, kLinePitchAt, tiles ? raw(ctx, kWmLinePitch) : 0);
    ApiRecordPutU32(record, kTextPatternAt, tiles ? raw(ctx, kWmTextPattern) : 0);
    ApiRecordPutU32(record, kTilePatternAt, tiles ? raw(ctx, kWmTilePattern) : 0);
    ApiRecordPutU32(record, kTileColourAt, tiles ? raw(ctx, kWmTileColor) : 0);
    ApiRecordPutU32(record, kTileDensityAt, tiles ? raw(ctx, kWmTileDensity) : 0);
    ApiRecordPutU32(record, kTileMaskAt, tiles ? raw(ctx, kWmTileMask) : 0);
    ApiRecordPutU32(record, kTileRotateAt, tiles && raw(ctx, kWmTileRotate) == 2 ? 1 : 0);
    ApiRecordPutU32(record, kHiddenPatternAt, kind == kKindPattern ? raw(ctx, kWmSecretPattern) : 0);
    // Two 32-bit writes cover the eight reserved bytes, 404 to 411.
    ApiRecordPutU32(record, kReservedAt, 0);
    ApiRecordPutU32(record, kReservedAt + 4, 0);
  }
  if (used >= 3) {
    // Zeroed first, so a kind or model without stamp support still gives defined values.
    ApiRecordPutU32(record, kTwoPlaneAt, 0);
    ApiRecordPutU32(record, kOrderAt, 0);
    if (kind == 1 || kind == 2) {
      StampKinds stamp;
      // Without room for the list both fields stay 0.
      if (fetchStampKinds(ctx, &stamp) && stamp.holds(kind)) ApiRecordPutU32(record, kTwoPlaneAt, raw(ctx, kWmTwoPlane));
      if (ApiCapabilityAnswers(ctx, 78)) ApiRecordPutU32(record, kOrderAt, raw(ctx, kWmStampOrder));
    }
  }
  return size;
}

// ---- Item 17 -----------------------------------------------------------------------------------

int32_t ApiStatusWatermarkChoiceSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const uint32_t on = ApiRecordU32(record, 28);
  // Switching off looks at nothing else in the record: the number is not checked and the stored
  // choice stays.
  if (on == 0) {
    setRaw(ctx, kFuncSelectWaterMark, 0);
    return 1;
  }
  const uint32_t number = ApiRecordU32(record, 4);
  if (number == uint32_t(kSlot)) {
    if (!ApiStampSlotExists(ctx)) return -1;
  } else {
    // The numbers capability 32 offers, fetched within what was allocated.
    bool offered = false, noRoom = false;
    {
      KeepLastError keep(ctx);
      const ApiHandle handle = ApiHandleOfContext(ctx);
      // Called without a list it gives the count; the second call is limited to that count, so the
      // list cannot be overrun.
      const int32_t count = ApiQueryCapability(handle, 32, nullptr, kCapsUnbounded);
      auto* list = count > 0 ? static_cast<uint32_t*>(SysAllocZero(size_t(count) * sizeof(uint32_t))) : nullptr;
      noRoom = count > 0 && !list;
      const int32_t filled = list ? ApiQueryCapability(handle, 32, list, count) : 0;
      for (int32_t i = 0; i < filled && i < count && !offered; ++i) offered = list[i] == number;
      SysFreeBlock(list);
    }
    // Set after the inner block, because the end of that block puts the earlier error back.
    // `offered` is still false here, so the next line refuses the call.
    if (noRoom) ApiSetContextError(ctx, kApiErrGeneral);
    if (!offered) return -1;
  }
  // Callers count list watermarks from 1 and the setting counts from 0, so number 1 is stored as
  // 0; 256 is stored unchanged. The get reverses this and must keep the same exception.
  setRaw(ctx, kWmId, number == uint32_t(kSlot) ? number : number - 1);
  setRaw(ctx, kFuncSelectWaterMark, on);
  return 1;
}

// Writes only the numbers at 4 and 28; the rest of the 32 bytes stays as the caller left it.
int32_t ApiStatusWatermarkChoiceGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return 32;
  const uint32_t id = raw(ctx, kWmId);
  ApiRecordPutU32(record, 4, id == uint32_t(kSlot) ? id : id + 1);
  ApiRecordPutU32(record, 28, raw(ctx, kFuncSelectWaterMark));
  return 32;
}
