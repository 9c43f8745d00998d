/*
 * Turns a print stream into a flat list of items (frames, PJL lines, drawing records), checking
 * lengths and heads on the way. Decoder::run walks the frames; a drawing payload goes through
 * drawingPayload and decodeRecords to readRecord and fields, which check a record and, when
 * records are listed, write its values as text. Record positions are counted in a per-page record
 * stream and turned back into file offsets through records_. A record may cross drawing frames, so
 * either its bytes are carried or, for some images, its rows are skipped by count. The first
 * failure stops the decoding and keeps the items found before it.
 */
#include "stream_decoder.h"

#include <algorithm>
#include <cstdio>

#include "stream/le_bytes.h"
#include "stream/record_layout.h"
#include "stream_images.h"

namespace zelt::stream {
namespace {

// Takes 64 bits so that signed and unsigned 32-bit values both print with their own sign and size.
std::string num(int64_t v) { return std::to_string(v); }
std::string hex2(uint32_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", v & 0xFF);
  return b;
}
std::string hex8(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}
std::string rgb(const uint8_t* p) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X%02X%02X", p[0], p[1], p[2]);
  return b;
}
// Reads four signed 32-bit values, so 16 bytes must be readable at p; callers check the record's
// length beforehand.
std::string bounds(const uint8_t* p) {
  return num(GrGetI32(p)) + "," + num(GrGetI32(p + 4)) + "," + num(GrGetI32(p + 8)) + "," + num(GrGetI32(p + 12));
}
// Short byte runs as hex, longer ones by count.
std::string bytesText(const uint8_t* p, size_t n) {
  if (n > 16) return "<" + std::to_string(n) + " bytes>";
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02X", p[i]);
    s += b;
  }
  // An empty run prints as a dash, so the field still shows a value after its equals sign.
  return s.empty() ? "-" : s;
}
// Text of a PJL line or face name: printable ASCII as it is, the rest \xHH.
std::string printable(const uint8_t* p, size_t n) {
  std::string s;
  char b[8];
  for (size_t i = 0; i < n; ++i) {
    // The backslash is escaped as well, so a \x in the output can only come from an escaped byte.
    if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '\\') {
      s += static_cast<char>(p[i]);
    } else {
      std::snprintf(b, sizeof b, "\\x%02X", p[i]);
      s += b;
    }
  }
  return s;
}

// A DEVMODE copy's device name (dmDeviceName, 32 UTF-16 units up to the
// first zero): printable ASCII as it is, the rest \uHHHH.
std::string deviceName(const uint8_t* p) {
  std::string s;
  char b[8];
  for (size_t i = 0; i < 32; ++i) {
    const unsigned c = p[2 * i] | (p[2 * i + 1] << 8);
    if (c == 0) break;
    // The quote is escaped too, because the result is wrapped in quotes.
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      s += static_cast<char>(c);
    } else {
      std::snprintf(b, sizeof b, "\\u%04X", c);
      s += b;
    }
  }
  return "\"" + s + "\"";
}

// A DEVMODE's public head: the device name, then dmSize and dmDriverExtra.
constexpr uint64_t kDevmodeSizeAt = 68, kDevmodeHead = 72;

// Says how the length of a record is found: fixed by the op, or read from a 32-bit, 8-bit or
// 16-bit field, or worked out from a pattern's byte count. decodeRecords needs this before it can
// tell whether the record is complete.
struct RecordRule {
  uint8_t op;
  const char* name;
  uint32_t minLength;  // the head every record of the op holds
  enum { kFixed, kU32, kFillU8, kPatternCount, kFontU16 } rule;
};
// One row for each op the decoder accepts. The minimum length is checked before fields reads
// anything at a fixed offset, so lowering one here can let fields read past a short record. A new
// row also needs a case in fields, or its contents go unchecked.
constexpr RecordRule kRules[] = {
    {grr::kRectangle, "rectangle", 24, RecordRule::kU32},
    {grr::kPathBezier, "path", 28, RecordRule::kU32},
    {grr::kPathLines, "lines", 28, RecordRule::kU32},
    {grr::kSpans, "spans", 24, RecordRule::kU32},
    {grr::kImage, "image", 56, RecordRule::kU32},
    {grr::kFill, "fill", 8, RecordRule::kFillU8},
    {grr::kRop, "rop", 4, RecordRule::kFixed},
    {grr::kBackground, "background", 4, RecordRule::kFixed},
    {grr::kPen, "pen", 8, RecordRule::kFixed},
    {grr::kDashOffset, "dash-offset", 4, RecordRule::kFixed},
    {grr::kLineCap, "line-cap", 4, RecordRule::kFixed},
    {grr::kLineJoin, "line-join", 8, RecordRule::kFixed},
    {grr::kClipNone, "clip-none", 4, RecordRule::kFixed},
    {grr::kPattern, "pattern", 8, RecordRule::kPatternCount},
    {grr::kFontSelect, "font", 28, RecordRule::kFontU16},
    {grr::kGlyphPosition, "glyph", 36, RecordRule::kU32},
    {grr::kGlyphRun, "glyph-run", 36, RecordRule::kU32},
    {grr::kGlyphCached, "glyph-bitmap", 64, RecordRule::kU32},
    {grr::kGlyphDownload, "glyph-download", 28, RecordRule::kU32},
    {grr::kPositionRun, "position-run", 36, RecordRule::kU32},
    {grr::kFontSelectEx, "font-bitmap", 36, RecordRule::kFontU16},
    {grr::kGlyphUncached, "glyph-bitmap-nocache", 64, RecordRule::kU32},
    {grr::kPageStartRec, "page-start", 16, RecordRule::kFixed},
    {grr::kPageEndRec, "page-end", 4, RecordRule::kFixed},
};
// NULL means an unknown op. Without a rule there is no length, so the caller cannot step over the
// record and has to stop.
const RecordRule* ruleOf(uint8_t op) {
  for (const RecordRule& r : kRules)
    if (r.op == op) return &r;
  return nullptr;
}

// One page's record stream: the payloads of its drawing frames and where
// each piece lies in the file. Records are decoded in the frame's own bytes;
// only a record that runs on into the next frame is carried, so the
// decoder holds at most one record besides the file.
struct Piece {
  uint64_t streamOffset;
  uint64_t fileOffset;
};
struct RecordStream {
  std::vector<uint8_t> carry;  // the received bytes from `done` on, while a record is unfinished
  std::vector<Piece> pieces;
  uint64_t total = 0;  // bytes received
  uint64_t done = 0;   // bytes already decoded into records
  // Needs at least one piece, the first starting at stream offset 0, which drawingPayload and
  // endRecords keep true. With pieces (0, file 100) and (50, file 400), stream offset 60 falls in
  // the second and gives 400 + 10 = 410.
  uint64_t fileOffsetOf(uint64_t at) const {
    // The last piece starting at or before `at`: an empty frame shares its
    // offset with the next piece, which holds the byte.
    auto after = std::upper_bound(pieces.begin(), pieces.end(), at,
                                  [](uint64_t v, const Piece& p) { return v < p.streamOffset; });
    const Piece& hit = *(after - 1);
    return hit.fileOffset + (at - hit.streamOffset);
  }
};

// Good for one run: the result is built up in out_ and moved out at the end. The input bytes are
// borrowed and have to outlive the decoder; the items hold copies.
class Decoder {
 public:
  Decoder(const uint8_t* data, size_t size, const DecodeOptions& options)
      : data_(data),
        size_(size),
        keep_(options.keepBytes),
        checksums_(options.imageChecksums),
        list_(options.listRecords) {}

  Decoded run() {
    uint64_t at = 0;
    while (at < size_ && out_.ok) {
      // The loop condition keeps at below size_, so this subtraction cannot wrap, and no head byte
      // is read until all of them are known to be there.
      if (size_ - at < grf::kHeadBytes) {
        fail(at, "frame head cut short: " + std::to_string(size_ - at) + " of 8 bytes");
        break;
      }
      const uint8_t* head = data_ + at;
      uint8_t type = head[grf::kType];
      uint64_t length = GrGet32(head + grf::kLength);
      // Comes before the checks on this frame, so a record cut short is reported ahead of a fault
      // in the frame that interrupts it. It also resets the record stream for the next page.
      if (type != grf::kDrawing && !endRecords()) break;
      if (!knownFrame(type)) {
        fail(at, "unknown frame type " + hex2(type));
        break;
      }
      if (head[1] || head[2] || head[3]) {
        fail(at + 1, "reserved bytes of the frame head are not 0");
        break;
      }
      // The length is compared with what is left instead of being added to the position, so a huge
      // value cannot wrap past the test. Later steps read the payload relying on it.
      if (length > size_ - at - grf::kHeadBytes) {
        fail(at + grf::kLength, "frame length " + std::to_string(length) + " runs past the end of the stream (" +
                                    std::to_string(size_ - at - grf::kHeadBytes) + " bytes left)");
        break;
      }
      if (type == grf::kPageBody && length != 0) {
        fail(at + grf::kLength, "frame 0xF0 has length " + std::to_string(length) + "; it is always empty");
        break;
      }
      Item frame;
      frame.kind = Item::kFrame;
      frame.offset = at;
      frame.type = type;
      frame.length = length;
      const uint8_t* payload = head + grf::kHeadBytes;
      if (keep_) frame.bytes.assign(payload, payload + length);
      // A shorter DEVMODE frame is not an error; it is listed without these three fields. The 72
      // bytes cover the name (0 to 63), dmSize at 68 and dmDriverExtra at 70.
      if (type == grf::kDevmode && length >= kDevmodeHead) {
        frame.fields.push_back({"device", deviceName(payload)});
        frame.fields.push_back({"dmSize", std::to_string(GrGet16(payload + kDevmodeSizeAt))});
        frame.fields.push_back({"dmDriverExtra", std::to_string(GrGet16(payload + kDevmodeSizeAt + 2))});
      }
      // The frame is listed before its payload is read, so it stands ahead of the records or PJL
      // lines found in it.
      out_.items.push_back(std::move(frame));
      if (type == grf::kDrawing) {
        // The frame kinds left after drawing, DEVMODE and page body carry PJL text, which is split
        // into lines.
        drawingPayload(payload, length, at + grf::kHeadBytes);
      } else if (type != grf::kDevmode && type != grf::kPageBody) {
        pjlLines(payload, length);
      }
      at += grf::kHeadBytes + length;
    }
    // The end of the file closes the last page's records just as a non-drawing frame would. After
    // a failure this is skipped, since the leftovers mean nothing then.
    if (out_.ok) endRecords();
    return std::move(out_);
  }

 private:
  static bool knownFrame(uint8_t t) {
    return t == grf::kPageBody || t == grf::kPageEnd || t == grf::kJobStart || t == grf::kPageStart ||
           t == grf::kDrawing || t == grf::kDevmode;
  }

  void fail(uint64_t offset, const std::string& reason) {
    // Keeps the first failure; a later one, often only a result of it, does not replace its offset
    // and reason.
    if (!out_.ok) return;
    out_.ok = false;
    out_.errorOffset = offset;
    out_.reason = reason;
  }

  void pjlLines(const uint8_t* p, uint64_t n) {
    uint64_t start = 0;
    // Runs one step past the last byte so that a final line without a newline is also taken. For
    // "A\r\n\nB" it lists "A", an empty line and "B".
    for (uint64_t i = 0; i <= n; ++i) {
      if (i < n && p[i] != '\n') continue;
      uint64_t end = i;
      if (end > start && p[end - 1] == '\r') --end;
      // A blank line counts when a newline ended it. The empty rest after a final newline, where i
      // equals n, does not.
      if (end > start || i < n) {
        Item line;
        line.kind = Item::kPjl;
        line.offset = uint64_t(p - data_) + start;
        line.text = printable(p + start, end - start);
        out_.items.push_back(std::move(line));
      }
      start = i + 1;
    }
  }

  // A page's record stream ends at any frame but a drawing frame, and at the
  // end of the file; a record may not run on past it.
  bool endRecords() {
    // An image taken from its head still waits for rows. Its bytes were already counted as done,
    // so the size received is measured from pendingStart_ and not from carry.
    if (skip_ > 0) {
      fail(records_.fileOffsetOf(pendingStart_), "record cut short: " +
                                                     std::to_string(records_.total - pendingStart_) +
                                                     " bytes before the drawing frames end");
      return false;
    }
    if (!records_.carry.empty()) {
      fail(records_.fileOffsetOf(records_.done),
           "record cut short: " + std::to_string(records_.carry.size()) + " bytes before the drawing frames end");
      return false;
    }
    // The next page's record stream starts at 0 again, and the pieces have to go with the
    // counters, or old file offsets would answer for new positions.
    records_.pieces.clear();
    records_.total = records_.done = 0;
    return true;
  }

  // One drawing frame's payload, at `fileOffset`: the records it finishes
  // or holds whole are decoded, the start of an unfinished one is carried.
  void drawingPayload(const uint8_t* payload, uint64_t length, uint64_t fileOffset) {
    // The piece must be known before any record is decoded, because listing a record and reporting
    // a failure both look up file offsets through it.
    records_.pieces.push_back({records_.total, fileOffset});
    records_.total += length;
    // Rows of a pending image are passed over by count. If 700 bytes are owed and the frame holds
    // 500, all 500 are dropped and 200 stay owed; if the next holds 600, its last 400 are decoded
    // as new records. carry is empty throughout, since the bytes before the skip were all used up.
    if (skip_ > 0) {
      const uint64_t passed = skip_ < length ? skip_ : length;
      skip_ -= passed;
      records_.done += passed;
      payload += passed;
      length -= passed;
      if (skip_ > 0) return;
      // pendingBadAt_ is already a file offset, so it is passed on as it is. The failure also
      // comes out when records are not listed.
      if (!pendingWhy_.empty()) {
        fail(pendingBadAt_, pendingWhy_);
        return;
      }
      if (list_) insertRecord(std::move(pending_));
    }
    std::vector<uint8_t>& carry = records_.carry;
    // With nothing carried, records are decoded straight from the file's bytes and just the
    // unfinished tail is copied.
    if (carry.empty()) {
      const uint64_t used = decodeRecords(payload, length);
      if (out_.ok) carry.assign(payload + used, payload + length);
      return;
    }
    // The carried start and the new payload must lie side by side, as fields reads a record
    // through one pointer. The bytes used are then dropped, which leaves carry beginning at the
    // record stream's done position again.
    carry.insert(carry.end(), payload, payload + length);
    const uint64_t used = decodeRecords(carry.data(), carry.size());
    if (out_.ok) carry.erase(carry.begin(), carry.begin() + static_cast<ptrdiff_t>(used));
  }

  // Decodes every record that `bytes` (the record stream from `done` on)
  // holds whole; the count of bytes they took.
  uint64_t decodeRecords(const uint8_t* bytes, uint64_t size) {
    // done moves only when finish is called on return, so positions inside the loop are this
    // starting value plus the bytes used.
    const uint64_t start = records_.done;
    uint64_t used = 0;
    while (out_.ok && used < size) {
      uint64_t at = start + used;
      const uint8_t* r = bytes + used;
      uint64_t left = size - used;
      const RecordRule* rule = ruleOf(r[grr::kOp]);
      if (!rule) {
        fail(records_.fileOffsetOf(at), "unknown op " + hex2(r[grr::kOp]));
        return finish(used);
      }
      uint64_t length = 0;
      uint32_t lengthAt = 0;
      // Each case first waits until the length field itself has arrived; returning here leaves the
      // partial head to be carried into the next frame. lengthAt is where an error about the
      // length will point.
      switch (rule->rule) {
        case RecordRule::kFixed:
          length = rule->minLength;
          break;
        case RecordRule::kU32:
          if (left < 8) return finish(used);
          length = GrGet32(r + grr::kLength32);
          lengthAt = grr::kLength32;
          break;
        case RecordRule::kFillU8:
          if (left < 2) return finish(used);
          length = r[grFill::kLength8];
          lengthAt = grFill::kLength8;
          break;
        case RecordRule::kPatternCount:
          if (left < 6) return finish(used);
          // A pattern stores the size of its data, not of the record, so the fixed part is added.
          // The sum still has to pass the multiple of 4 test below.
          length = uint64_t(GrGet16(r + grPattern::kByteCount)) + grPattern::kExtra;
          lengthAt = grPattern::kByteCount;
          break;
        case RecordRule::kFontU16:
          if (left < 16) return finish(used);
          length = GrGet16(r + grFont::kLength16);
          lengthAt = grFont::kLength16;
          break;
      }
      // Checked before waiting for the rest, so a bad length fails at once and does not gather
      // later frames first. It also keeps the loop moving: a length of 0 would never advance past
      // the record.
      if (length < rule->minLength || length % 4 != 0) {
        fail(records_.fileOffsetOf(at + lengthAt), std::string(rule->name) + " record length " +
                                                       std::to_string(length) + " (at least " +
                                                       std::to_string(rule->minLength) + ", a multiple of 4)");
        return finish(used);
      }
      if (length > left) {
        // An image whose rows no field reads is taken from its head: its
        // rows are passed over as they come, never gathered.
        if (!checksums_ && !keep_ && r[grr::kOp] == grr::kImage && left >= imageHeadBytes(r, length)) {
          pendingWhy_.clear();
          // The result is not tested here: a failure stays in pendingWhy_ until the rows have
          // passed, and if the stream ends first, the cut record is reported instead.
          readRecord(rule, r, at, length, list_ ? &pending_ : nullptr, &pendingWhy_, &pendingBadAt_);
          pendingStart_ = at;
          // What is owed is the record's length less the bytes present: 1,000 with 300 at hand
          // leaves 700. The 300 count as used, so they are not carried.
          skip_ = length - left;
          return finish(used + left);
        }
        return finish(used);  // the rest comes in the next drawing frame
      }
      Item item;
      std::string why;
      uint64_t whyAt = 0;
      // A NULL item still has the record checked in full, so turning the listing off does not let
      // a malformed record through.
      if (!readRecord(rule, r, at, length, list_ ? &item : nullptr, &why, &whyAt)) {
        fail(whyAt, why);
        return finish(used);
      }
      used += length;
      if (!list_) continue;
      // The bytes are copied now because r may point into carry, which is changed once this call
      // returns.
      if (keep_) item.bytes.assign(r, r + length);
      insertRecord(std::move(item));
    }
    return finish(used);
  }

  // The record at `at` (in the record stream) as an item with its fields
  // (`item` NULL: checked only); false, with the reason and the file offset
  // of the bad field, when one is malformed.
  bool readRecord(const RecordRule* rule, const uint8_t* r, uint64_t at, uint64_t length, Item* item,
                  std::string* why, uint64_t* whyAt) {
    // The offset is looked up from the record's first byte, so a record spread over several frames
    // is listed where it began.
    if (item) {
      *item = Item{};
      item->kind = Item::kRecord;
      item->offset = records_.fileOffsetOf(at);
      item->type = r[grr::kOp];
      item->length = length;
      item->text = rule->name;
    }
    std::string reason;
    uint32_t badAt = 0;
    // fields reports a fault relative to the record. The callers' offset is worked out from the
    // bad byte itself, which may lie in a later frame than the record's start.
    if (fields(r, static_cast<uint32_t>(length), checksums_, item, &reason, &badAt)) return true;
    *why = std::string(rule->name) + " record: " + reason;
    *whyAt = records_.fileOffsetOf(at + badAt);
    return false;
  }

  // A record that ran on through later drawing frames goes before their
  // lines, so that the list stays in file order. Records do not overlap,
  // so each frame is stepped over at most once.
  void insertRecord(Item item) {
    // Usually the record belongs at the end and nothing moves. If it began at 100 and ended in a
    // frame at 400, that frame is already listed, so the record is put in front of it.
    auto pos = out_.items.end();
    while (pos != out_.items.begin() && (pos - 1)->offset > item.offset) --pos;
    out_.items.insert(pos, std::move(item));
  }

  // The bytes of an image record its fields read without checksums: the
  // head and the palette its format names (at most its length).
  static uint64_t imageHeadBytes(const uint8_t* r, uint64_t length) {
    // The bit depths and the palette rule must stay the same as in the image case of fields, which
    // reads the same head. An 8-bit image with a palette has 256 entries of 3 bytes, so 768 bytes
    // follow the fixed head. An unknown code counts no palette and is refused by fields.
    const uint8_t format = r[grImage::kFormat];
    const uint32_t code = format & 0x0F;
    const int bits = code == 0 ? 1 : code == 1 ? 4 : code == 2 ? 8 : code == 4 ? 24 : 0;
    const uint64_t entries = (bits && bits <= 8 && !(format & grImage::kNoPalette)) ? uint64_t(1) << bits : 0;
    const uint64_t head = grImage::kPalette + 3 * entries;
    return head < length ? head : length;
  }

  uint64_t finish(uint64_t used) {
    // Every return from decodeRecords goes through here, which keeps done in step with the count
    // the caller uses to trim its bytes.
    records_.done += used;
    return used;
  }

  // Adds field `name` to a listed item (`it` not NULL). `value` makes the
  // field's text only then: a stream that is checked, not listed, builds
  // none of its records' text.
  template <class Make>
  static void add(Item* it, const char* name, Make&& value) {
    if (it) it->fields.push_back({name, value()});
  }

  // A pixel position of 28.4 fixed point: whole, or with its sixteenths
  // as a decimal fraction.
  static std::string fix(int32_t v) {
    // Four decimals hold any sixteenth exactly, as 1/16 is 0.0625. A value of 24 prints as 1.5000
    // and is trimmed to 1.5; whole values leave above, so trimming stops at a digit before it
    // reaches the point.
    if (v % 16 == 0) return num(v / 16);
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", v / 16.0);
    std::string t = b;
    while (t.back() == '0') t.pop_back();
    return t;
  }
  static std::string point(const uint8_t* p) { return fix(GrGetI32(p)) + "," + fix(GrGetI32(p + 4)); }

  // The figures of a path record, one field each: "figure=M:x,y L:x,y
  // C:x,y:x,y:x,y" written without blanks (M:x,y;L:x,y;C:...). The value
  // count must match the figures the record holds, within its length.
  static bool pathFigures(const uint8_t* r, uint32_t len, Item* it, std::string* why, uint32_t* badAt) {
    const uint64_t values = GrGet32(r + grPath::kValueCount);
    const bool several = r[grPath::kFlags] & 0x10;
    // Without this test the subtraction below would wrap for a count of 0.
    if (several && values == 0) {
      *why = "several figures flagged but no value counted";
      *badAt = grPath::kValueCount;
      return false;
    }
    const uint64_t want = values - (several ? 1 : 0);
    uint64_t counted = 0, at = grPath::kFigures, figures = 0;
    while (counted < want) {
      // The start of a figure must fit before its segment count is read. The offset reported is
      // held to the record's last 4 bytes, so it stays inside the record.
      if (at + 12 > len) {
        *why = "figure " + std::to_string(figures + 1) + " runs past the record";
        *badAt = static_cast<uint32_t>(std::min<uint64_t>(at, len - 4));
        return false;
      }
      const uint64_t segments = GrGet32(r + at);
      std::string f = it ? "M:" + point(r + at + 4) : std::string();
      at += 12;
      counted += 3;
      // The segment count comes from the stream and may be far too large, but the loop ends at the
      // first segment that does not fit the record.
      for (uint64_t k = 0; k < segments; ++k) {
        // Type 2 stands in when not even the type's 4 bytes are left; it fails the next test and
        // gives the message about running past the record.
        const uint32_t type = at + 4 <= len ? GrGet32(r + at) : 2;
        const uint64_t need = type == 0 ? 12 : 28;
        if (type > 1 || at + need > len) {
          *why = type > 1 && at + 4 <= len ? "segment type " + std::to_string(type) + " is neither line (0) nor Bezier (1)"
                                           : "a segment runs past the record";
          *badAt = static_cast<uint32_t>(std::min<uint64_t>(at, len - 4));
          return false;
        }
        // Only the text stops growing at about 4,096 characters; the segments are still checked
        // and counted, and the dots added later show that some were left out.
        if (it && f.size() < 4096) {
          f += type == 0 ? ";L:" + point(r + at + 4)
                         : ";C:" + point(r + at + 4) + ":" + point(r + at + 12) + ":" + point(r + at + 20);
        }
        at += need;
        counted += type == 0 ? 3 : 7;
      }
      ++figures;
      if (f.size() >= 4096) f += ";...";
      if (it) it->fields.push_back({"figure", std::move(f)});
    }
    // A figure is taken whole, so the sum can overshoot the wanted count as well as meet it. A
    // count of 8 against a figure of 9 ends up here.
    if (counted != want) {
      *why = "value count " + std::to_string(values) + " does not match the " + std::to_string(figures) +
             " figures the record holds";
      *badAt = grPath::kValueCount;
      return false;
    }
    return true;
  }

  // The fields of one whole record; false with the reason and the offset of
  // the byte that contradicts the record's own length.
  // `it` is NULL when the record is only checked.
  static bool fields(const uint8_t* r, uint32_t len, bool checksums, Item* it, std::string* why, uint32_t* badAt) {
    // Checks come with the reading: a case returns false before it reads data that a count or flag
    // in the record wrongly claims. Fields added before the failure do not reach the list, as the
    // caller drops the item.
    switch (r[grr::kOp]) {
      case grr::kRectangle: {
        uint8_t kind = r[grRect::kKind];
        // Kinds 5 and 6 carry one rectangle, the others two, so the kind alone decides the exact
        // length.
        uint32_t want = (kind == 5 || kind == 6) ? grRect::kShort : grRect::kLong;
        if (len != want) {
          *why = "kind " + std::to_string(kind) + " needs length " + std::to_string(want);
          *badAt = grr::kLength32;
          return false;
        }
        add(it, "kind", [&] { return num(kind); });
        add(it, "rect", [&] { return bounds(r + grRect::kRect); });
        if (len == grRect::kLong) add(it, "second", [&] { return bounds(r + grRect::kSecond); });
        return true;
      }
      case grr::kPathBezier:
      case grr::kPathLines:
        add(it, "flags", [&] { return hex2(r[grPath::kFlags]); });
        add(it, "bounds", [&] { return bounds(r + grr::kBounds); });
        add(it, "values", [&] { return num(GrGet32(r + grPath::kValueCount)); });
        return pathFigures(r, len, it, why, badAt);
      case grr::kSpans: {
        add(it, "flags", [&] { return hex2(r[grPath::kFlags]); });
        add(it, "bounds", [&] { return bounds(r + grr::kBounds); });
        // Spans of 6 bytes are padded to 4 by at most 2, so the count is
        // the whole spans the record holds.
        const bool wide = r[grPath::kFlags] & 0x10;
        const uint32_t size = wide ? 12 : 6;
        // Three narrow spans take 18 bytes and are padded to 20; 20 / 6 is still 3.
        const uint32_t count = (len - grPath::kSpans) / size;
        if (count == 0) {
          *why = "a span region without spans";
          *badAt = grr::kLength32;
          return false;
        }
        // Prints a span as row:left-right. It is called for the first and last span only, and the
        // test above makes sure there is at least one.
        auto span = [&](uint32_t i) {
          const uint8_t* p = r + grPath::kSpans + i * size;
          const int64_t row = wide ? GrGetI32(p) : GrGetI16(p);
          const int64_t l = wide ? GrGetI32(p + 4) : GrGetI16(p + 2);
          const int64_t rt = wide ? GrGetI32(p + 8) : GrGetI16(p + 4);
          return num(row) + ":" + num(l) + "-" + num(rt);
        };
        add(it, "spans", [&] { return num(count); });
        add(it, "first", [&] { return span(0); });
        add(it, "last", [&] { return span(count - 1); });
        return true;
      }
      case grr::kImage: {
        add(it, "format", [&] { return hex2(r[grImage::kFormat]); });
        add(it, "high", [&] { return hex2(r[grImage::kFormatHigh]); });
        add(it, "mid", [&] { return hex2(r[grImage::kFormatMid]); });
        add(it, "dest", [&] { return bounds(r + grImage::kLeft); });
        add(it, "source", [&] {
          return num(GrGetI32(r + grImage::kSourceX)) + "," + num(GrGetI32(r + grImage::kSourceY));
        });
        add(it, "width", [&] { return num(GrGet32(r + grImage::kSourceWidth)); });
        add(it, "rows", [&] { return num(GrGet32(r + grImage::kRows)); });
        add(it, "extent", [&] { return bounds(r + grImage::kOriginX); });
        const uint8_t format = r[grImage::kFormat];
        const uint32_t code = format & 0x0F;
        const int bits = code == 0 ? 1 : code == 1 ? 4 : code == 2 ? 8 : code == 4 ? 24 : 0;
        if (!bits) {
          *why = "format code " + std::to_string(code) + " is none of 0, 1, 2 and 4";
          *badAt = grImage::kFormat;
          return false;
        }
        const uint64_t width = GrGet32(r + grImage::kSourceWidth), rows = GrGet32(r + grImage::kRows);
        const uint64_t entries = (bits <= 8 && !(format & grImage::kNoPalette)) ? uint64_t(1) << bits : 0;
        // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which become 8 words or
        // 32 bytes. The 64-bit width keeps the product with the bit depth from wrapping.
        const uint64_t rowBytes = (width * bits + 31) / 32 * 4;
        const uint64_t rowsAt = grImage::kPalette + 3 * entries;
        if (rowsAt > len || rowBytes * rows > len - rowsAt) {
          *why = std::to_string(rows) + " rows of " + std::to_string(rowBytes) + " bytes run past the record";
          *badAt = grImage::kRows;
          return false;
        }
        add(it, "bits", [&] { return num(bits) + ((format & grImage::kGrey) ? "-grey" : ""); });
        add(it, "palette", [&] { return num(entries); });
        // The sum covers the padded rows alone, not the head or palette. They are all in memory
        // here, because asking for checksums stops decodeRecords from skipping them.
        if (checksums && it) {
          char crc[16];
          std::snprintf(crc, sizeof crc, "%08X", crc32(r + rowsAt, size_t(rowBytes * rows)));
          add(it, "crc", [&] { return crc; });
        }
        return true;
      }
      case grr::kFill: {
        uint8_t flags = r[grFill::kFlags];
        uint32_t colours = 1 + ((flags & grFill::kOpaque) ? 1 : 0) + ((flags & grFill::kPen) ? 1 : 0);
        // A 4-byte head and 3 bytes a colour, rounded up to 4: one colour needs 8 bytes, two need
        // 12 and three need 16.
        if (len != ((3 * colours + 7) & ~3u)) {
          *why = "length " + std::to_string(len) + " does not hold the " + std::to_string(colours) +
                 " colours its flags name";
          *badAt = grFill::kLength8;
          return false;
        }
        add(it, "flags", [&] { return hex2(flags); });
        // The colours are packed in a fixed order with absent ones left out, so the pointer moves
        // on only past those present. With no background colour, the pen colour follows the
        // foreground directly.
        const uint8_t* c = r + grFill::kColours;
        add(it, "fg", [&] { return rgb(c); });
        c += 3;
        if (flags & grFill::kOpaque) {
          add(it, "bg", [&] { return rgb(c); });
          c += 3;
        }
        if (flags & grFill::kPen) add(it, "pen", [&] { return rgb(c); });
        return true;
      }
      case grr::kRop:
        add(it, "rop", [&] { return hex2(r[grState::kValue]); });
        return true;
      case grr::kBackground:
        add(it, "mode", [&] { return num(r[grState::kValue]); });
        return true;
      case grr::kPen:
        add(it, "step", [&] { return num(r[grState::kValue]); });
        add(it, "width", [&] { return num(GrGet16(r + grState::kPenWidth)); });
        add(it, "pattern", [&] { return hex8(GrGet32(r + grState::kPenPattern)); });
        return true;
      case grr::kDashOffset:
        add(it, "offset", [&] { return num(r[grState::kValue]); });
        return true;
      case grr::kLineCap:
        add(it, "cap", [&] { return num(r[grState::kValue]); });
        return true;
      case grr::kLineJoin:
        add(it, "join", [&] { return num(r[grState::kValue]); });
        add(it, "miter", [&] { return num(GrGet32(r + grState::kMiter)); });
        return true;
      case grr::kClipNone:
      case grr::kPageEndRec:
        return true;
      case grr::kPattern: {
        // decodeRecords worked out the record's length from this same count, so there is no second
        // length to compare it with.
        uint32_t count = GrGet16(r + grPattern::kByteCount);
        add(it, "flags", [&] { return hex2(r[grPattern::kFlags]); });
        add(it, "side", [&] { return num(r[grPattern::kSide]); });
        add(it, "count", [&] { return num(count); });
        add(it, "bytes", [&] { return bytesText(r + grPattern::kBytes, count); });
        return true;
      }
      case grr::kFontSelect:
      case grr::kFontSelectEx: {
        // The two font records differ in where the name starts and in which bytes hold charset and
        // pitch; the remaining fields are read at the same offsets.
        bool ex = r[grr::kOp] == grr::kFontSelectEx;
        uint32_t nameAt = ex ? grFont::kNameEx : grFont::kName;
        uint32_t n = 0;
        while (nameAt + n < len && r[nameAt + n]) ++n;
        // The scan stops at the record's end, so an unterminated name is refused and never read on
        // into the next record.
        if (nameAt + n >= len) {
          *why = "the face name has no zero within the record";
          *badAt = nameAt;
          return false;
        }
        add(it, "charset", [&] { return num(ex ? r[1] : r[2]); });
        add(it, "pitch", [&] { return hex2(ex ? r[2] : r[3]); });
        // hex8 gives ten characters, 0x and eight digits; dropping the first six leaves the low
        // four digits, so 0x0021 prints for a style of 0x21.
        add(it, "style", [&] { return "0x" + std::string(hex8(GrGet16(r + grFont::kStyle))).substr(6); });
        add(it, "weight", [&] { return num(GrGet16(r + grFont::kWeight)); });
        add(it, "escapement", [&] { return num(GrGet16(r + grFont::kEscapement)); });
        add(it, "em", [&] { return num(GrGet16(r + grFont::kEmWidth)) + "x" + num(GrGet16(r + grFont::kEmHeight)); });
        add(it, "leading", [&] { return num(GrGet16(r + grFont::kLeading)); });
        add(it, "default", [&] { return num(GrGet16(r + grFont::kDefaultChar)); });
        add(it, "name", [&] { return "\"" + printable(r + nameAt, n) + "\""; });
        return true;
      }
      case grr::kGlyphPosition:
        add(it, "flags", [&] { return hex2(r[grGlyphPos::kFlags]); });
        add(it, "bounds", [&] { return bounds(r + grr::kBounds); });
        add(it, "at", [&] { return num(GrGetI32(r + grGlyphPos::kX)) + "," + num(GrGetI32(r + grGlyphPos::kY)); });
        add(it, "char", [&] { return num(GrGet16(r + grGlyphPos::kChar)); });
        if (r[grGlyphPos::kFlags] & grGlyphPos::kHasOutline) {
          // The value count at the outline's head takes 4 bytes, and they must be present before
          // it is read. The outline's figures are not checked beyond that.
          if (len < grGlyphPos::kOutline + 4) {
            *why = "an outline is flagged but the record ends at its head";
            *badAt = grr::kLength32;
            return false;
          }
          add(it, "values", [&] { return num(GrGet32(r + grGlyphPos::kOutline)); });
        }
        return true;
      case grr::kGlyphRun: {
        uint32_t count = GrGet16(r + grGlyphRun::kCount);
        bool perChar = r[grGlyphRun::kFlags] & grGlyphRun::kPerChar;
        // Either each character has its own advance or one advance serves the whole run, even when
        // the run is empty.
        uint64_t advances = perChar ? count : 1;
        // Advances and characters take 2 bytes each, rounded up to 4. Four characters with one
        // shared advance make 10 bytes, so 12; with their own advances they make 16.
        uint64_t want = grGlyphRun::kData + (((advances + count) * 2 + 3) & ~uint64_t(3));
        if (want != len) {
          *why = std::to_string(count) + " characters need length " + std::to_string(want);
          *badAt = grGlyphRun::kCount;
          return false;
        }
        add(it, "flags", [&] { return hex2(r[grGlyphRun::kFlags]); });
        add(it, "bounds", [&] { return bounds(r + grr::kBounds); });
        add(it, "at", [&] { return num(GrGetI32(r + grGlyphRun::kX)) + "," + num(GrGetI32(r + grGlyphRun::kY)); });
        add(it, "count", [&] { return num(count); });
        // The two lists are built in loops outside add, so a record that is only checked leaves
        // before that work.
        if (!it) return true;
        std::string adv, chars;
        // Advances are signed and come first; the characters, unsigned, start right after the last
        // advance, so their place depends on whether there is one or one for each.
        for (uint64_t i = 0; i < advances; ++i)
          adv += (i ? "," : "") + num(GrGetI16(r + grGlyphRun::kData + 2 * i));
        for (uint64_t i = 0; i < count; ++i)
          chars += (i ? "," : "") + num(GrGet16(r + grGlyphRun::kData + 2 * (advances + i)));
        add(it, "advances", [&] { return adv.empty() ? "-" : adv; });
        add(it, "chars", [&] { return chars.empty() ? "-" : chars; });
        return true;
      }
      case grr::kGlyphCached:
      case grr::kGlyphUncached: {
        uint32_t count = GrGet32(r + grGlyphBmp::kByteCount);
        uint32_t offset = GrGet32(r + grGlyphBmp::kBitmapOffset);
        // The byte count is held against the record only when the offset is not 0. With an offset
        // of 0 the record passes whatever its count says, and both values are still listed.
        if (offset != 0 && uint64_t(count) > len - grGlyphBmp::kBitmap) {
          *why = "bitmap byte count " + std::to_string(count) + " runs past the record";
          *badAt = grGlyphBmp::kByteCount;
          return false;
        }
        add(it, "flags", [&] { return hex2(r[grGlyphBmp::kFlags]); });
        add(it, "bounds", [&] { return bounds(r + grr::kBounds); });
        add(it, "at", [&] { return num(GrGetI32(r + grGlyphBmp::kX)) + "," + num(GrGetI32(r + grGlyphBmp::kY)); });
        add(it, "bitmap", [&] { return bounds(r + grGlyphBmp::kBitmapLeft); });
        add(it, "offset", [&] { return num(offset); });
        add(it, "count", [&] { return num(count); });
        add(it, "char", [&] { return num(GrGet16(r + grGlyphBmp::kChar)); });
        add(it, "compression", [&] { return num(r[grGlyphBmp::kCompression]); });
        return true;
      }
      case grr::kGlyphDownload: {
        uint32_t count = GrGet32(r + grDownload::kByteCount);
        // Unlike the glyph bitmap records above, a download has its byte count checked in each
        // case.
        if (uint64_t(count) > len - grDownload::kBitmap) {
          *why = "bitmap byte count " + std::to_string(count) + " runs past the record";
          *badAt = grDownload::kByteCount;
          return false;
        }
        add(it, "flags", [&] { return hex2(r[grDownload::kFlags]); });
        add(it, "count", [&] { return num(count); });
        add(it, "size", [&] {
          return num(GrGetI32(r + grDownload::kWidth)) + "x" + num(GrGetI32(r + grDownload::kHeight));
        });
        add(it, "char", [&] { return num(GrGet16(r + grDownload::kChar)); });
        add(it, "compression", [&] { return num(r[grDownload::kCompression]); });
        return true;
      }
      case grr::kPositionRun: {
        uint32_t count = GrGet16(r + grPosRun::kCount);
        // The entries are rounded up to 4 bytes as one block, not one by one, and the count is
        // widened first so that the product is worked out in 64 bits.
        uint64_t want = grPosRun::kEntries + ((uint64_t(count) * grPosRun::kEntryBytes + 3) & ~uint64_t(3));
        if (want != len) {
          *why = std::to_string(count) + " entries need length " + std::to_string(want);
          *badAt = grPosRun::kCount;
          return false;
        }
        add(it, "flags", [&] { return hex2(r[grPosRun::kFlags]); });
        add(it, "bounds", [&] { return bounds(r + grr::kBounds); });
        add(it, "at", [&] { return num(GrGetI32(r + grPosRun::kX)) + "," + num(GrGetI32(r + grPosRun::kY)); });
        add(it, "count", [&] { return num(count); });
        return true;
      }
      case grr::kPageStartRec:
        add(it, "size", [&] {
          return num(GrGet32(r + grState::kPageWidth)) + "x" + num(GrGet32(r + grState::kPageHeight));
        });
        add(it, "dpi", [&] {
          return num(GrGet16(r + grState::kPageXdpi)) + "x" + num(GrGet16(r + grState::kPageYdpi));
        });
        return true;
      // Every op in kRules has a case above, so this is reached only if a row is added there
      // without one; such a record would pass with no fields.
      default:
        return true;
    }
  }

  const uint8_t* data_;
  size_t size_;
  bool keep_;
  bool checksums_;
  // An image taken from its head whose rows are still to come: the bytes
  // left to pass over, where it began in the record stream, its item, and
  // the failure its fields found (raised once the record is whole, as it
  // would be were the rows gathered).
  uint64_t skip_ = 0;
  uint64_t pendingStart_ = 0;
  Item pending_;
  std::string pendingWhy_;
  uint64_t pendingBadAt_ = 0;
  bool list_;
  Decoded out_;
  RecordStream records_;
};

}  // namespace

Decoded decodeStream(const uint8_t* data, size_t size, const DecodeOptions& options) {
  return Decoder(data, size, options).run();
}

// Keeping the bytes also means that images are gathered whole, since their rows are then part of
// the item. The other options stay at their defaults.
Decoded decodeStream(const uint8_t* data, size_t size, bool keepBytes) {
  DecodeOptions options;
  options.keepBytes = keepBytes;
  return decodeStream(data, size, options);
}

// Frames and records begin with their file offset, PJL lines do not, although their items hold
// one. Fields follow in the order they were added, which keeps the output the same for the same
// stream.
std::string formatItem(const Item& item) {
  switch (item.kind) {
    case Item::kFrame: {
      std::string s = std::to_string(item.offset) + " frame " + hex2(item.type) + " len " + std::to_string(item.length);
      for (const Field& f : item.fields) s += " " + f.name + "=" + f.value;
      return s;
    }
    case Item::kPjl:
      return "pjl " + item.text;
    case Item::kRecord: {
      std::string s = std::to_string(item.offset) + " record " + hex2(item.type) + " " + item.text + " len " +
                      std::to_string(item.length);
      for (const Field& f : item.fields) s += " " + f.name + "=" + f.value;
      return s;
    }
  }
  return {};
}

// Gives the first match, so for a path with several figures only the first "figure" is returned. A
// missing field and an empty value look the same to the caller.
std::string fieldValue(const Item& item, const std::string& name) {
  for (const Field& f : item.fields)
    if (f.name == name) return f.value;
  return {};
}

}  // namespace zelt::stream
