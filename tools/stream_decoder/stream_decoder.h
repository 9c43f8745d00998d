// Reads a ZELT stream back into frames, PJL lines and drawing records.
//
// Every length is checked against the bytes at hand before it is used, and
// the decoder holds at most one record (one that runs on into the next
// drawing frame) besides the file and the list it returns. Each op's length comes from its own rule:
// u32 at +4; 0x30 u8 at +1; 0x40 its byte count + 8; 0x50 and 0x56 u16 at
// +14; the state and page records their fixed sizes. An unknown op or frame
// type (raw passthrough included) is malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt::stream {

struct Field {
  std::string name;
  std::string value;
};

struct Item {
  enum Kind { kFrame, kPjl, kRecord } kind = kFrame;
  uint64_t offset = 0;  // file offset of the frame head, the PJL line or the record's first byte
  uint8_t type = 0;     // frame type or op
  uint64_t length = 0;  // payload length of a frame, total length of a record
  std::string text;     // the record's name, or the PJL line
  std::vector<Field> fields;
  std::vector<uint8_t> bytes;  // the record's or frame payload's bytes (records and frames alike)
};

struct Decoded {
  std::vector<Item> items;  // in file order
  bool ok = true;
  uint64_t errorOffset = 0;  // the first malformed byte
  std::string reason;
};

struct DecodeOptions {
  bool keepBytes = false;      // keep each item's bytes (for hex dumps and tests)
  bool imageChecksums = true;  // give each image its crc field (a pass over its rows)
  // Without it the records are checked as ever but left out of `items`: a
  // caller after the frames and PJL lines does not pay for a list of every
  // glyph's record.
  bool listRecords = true;
};

// Decodes `size` bytes of `data`. Stops at the first malformed byte: the
// items before it stay, `ok` is false and the offset and reason say what
// was wrong. Without image checksums every item and verdict is the same,
// less the images' crc fields.
Decoded decodeStream(const uint8_t* data, size_t size, const DecodeOptions& options);
// The same with the default options, `keepBytes` as given.
Decoded decodeStream(const uint8_t* data, size_t size, bool keepBytes = false);

// The item as one line of `zeltctl stream show`: "OFFSET frame 0xTT len N"
// (a DEVMODE frame of at least the public head adds device="NAME" dmSize=N
// dmDriverExtra=N),
// "pjl TEXT" or "OFFSET record 0xOO NAME len N field=value ...".
std::string formatItem(const Item& item);

// The value of field `name` of `item`, or "" when it has none.
std::string fieldValue(const Item& item, const std::string& name);

}  // namespace zelt::stream
