// zeltctl api caps / api record: capabilities as an application reads them
// through ZELTDrvGetCaps, with the two-call protocol and buffers of exactly
// the counted size.
//   caps PRINTER ID... [--api V]   each answer by its layout
//   record PRINTER [--api V]       the all-capabilities record, every field
//                                  by offset, then freed
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/api_caps.h"
#include "api/api_exports.h"
#include "api/api_state.h"
#include "zeltctl.h"

ApiHandle apiOpenHandle(const std::string& printer, int32_t version);

namespace {

// Base 0 takes decimal, 0x hexadecimal and octal with a leading zero, so 010 is id 8. The minus
// sign is refused first because strtoull would accept it and wrap the value.
bool parseId(const std::string& text, uint32_t* out) {
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // Trailing characters leave end short of the NUL. A number too big for strtoull comes back as
  // its maximum and fails the range test.
  if (*end || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Copied bytewise because a field or entry need not be aligned for a 32-bit read.
int32_t readI32(const BYTE* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A name cell as text: up to its NUL (or the cell's end), bytes above 0x7E
// in hexadecimal so the output stays one line of plain text.
std::string cellText(const BYTE* cell, size_t width) {
  std::string out = "\"";
  for (size_t i = 0; i < width && cell[i]; ++i) {
    const BYTE c = cell[i];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

// The entries of a list by its layout, one line each after the count.
void printEntries(const ApiCapsShape* shape, const BYTE* entries, int32_t count, const char* indent) {
  // The shape gives both the step between entries and their form. Any layout other than values or
  // sizes is printed as a text cell.
  for (int32_t i = 0; i < count; ++i) {
    const BYTE* e = entries + static_cast<size_t>(i) * shape->entryBytes;
    if (shape->layout == kCapsValues) std::printf("%s[%d] %u\n", indent, i, static_cast<uint32_t>(readI32(e)));
    else if (shape->layout == kCapsSizes) std::printf("%s[%d] %d x %d\n", indent, i, readI32(e), readI32(e + 4));
    else std::printf("%s[%d] %s\n", indent, i, cellText(e, shape->entryBytes).c_str());
  }
}

// The status ids a bitmap marks: bit (id - 1), byte 32 on for ids from 257.
void printStatusIds(const BYTE* bitmap, int32_t length) {
  std::string ids;
  // Bits count from the top of each byte: bit 9 is mask 0x40 of byte 1 and stands for id 10.
  for (int32_t bit = 0; bit < length * 8; ++bit)
    if (bitmap[bit >> 3] & (0x80u >> (bit & 7))) ids += " " + std::to_string(bit + 1);
  std::printf("  status ids:%s\n", ids.empty() ? " none" : ids.c_str());
}

// One capability by the two-call protocol. False when the export failed.
bool showCapability(ApiHandle h, uint32_t id) {
  // Id 0 has no shape; its count is the bitmap's length in bytes. A count of 0 is a valid empty
  // answer, a negative one a failure.
  if (id == 0) {
    const int32_t n = ApiGetCaps(h, 0, nullptr);
    if (n <= 0) {
      std::printf("0: %d\n", n);
      return n >= 0;
    }
    std::vector<BYTE> bitmap(static_cast<size_t>(n), 0);
    std::printf("0: %d bytes\n", ApiGetCaps(h, 0, bitmap.data()));
    printStatusIds(bitmap.data(), n);
    return true;
  }
  const ApiCapsShape* shape = ApiFindCapsShape(id);
  // Only these three layouts have a count and entries. Everything else is answered by one call
  // into a small fixed record.
  const bool list = shape && (shape->layout == kCapsValues || shape->layout == kCapsCells || shape->layout == kCapsSizes);
  char name[16];
  // Ids above 0xFFFF are shown in hexadecimal, so 0x80000001 stays recognisable.
  std::snprintf(name, sizeof name, id > 0xFFFF ? "0x%X" : "%u", id);
  if (!list) {
    // Eight bytes hold the largest fixed answer, a pair of 32-bit values. An id without a shape
    // gets a null buffer, as its layout is not known here.
    BYTE record[8] = {};
    const int32_t r = ApiGetCaps(h, id, shape ? record : nullptr);
    if (r == -1) {
      std::printf("%s: -1 (failed, last error %d)\n", name, ApiGetLastError(h));
      return false;
    }
    if (!shape) std::printf("%s: %d\n", name, r);
    else if (shape->layout == kCapsPair16) {
      int16_t a, b;
      std::memcpy(&a, record, 2);
      std::memcpy(&b, record + 2, 2);
      std::printf("%s: %d (pair %d, %d)\n", name, r, a, b);
    } else if (shape->layout == kCapsPair32) {
      std::printf("%s: %d (pair %d, %d)\n", name, r, readI32(record), readI32(record + 4));
    } else {
      std::printf("%s: %d (sign %d)\n", name, r, readI32(record));
    }
    return true;
  }
  // The null buffer asks for the count only. Of the answers that are not positive, only -1 is a
  // failure; the rest print as no entries.
  const int32_t n = ApiGetCaps(h, id, nullptr);
  if (n <= 0) {
    if (n == -1) std::printf("%s: -1 (failed, last error %d)\n", name, ApiGetLastError(h));
    else std::printf("%s: 0 entries\n", name);
    return n != -1;
  }
  // Exactly the counted size: what an application allocates.
  std::vector<BYTE> entries(static_cast<size_t>(n) * shape->entryBytes, 0);
  const int32_t got = ApiGetCaps(h, id, entries.data());
  if (got == -1) {
    std::printf("%s: -1 (failed, last error %d)\n", name, ApiGetLastError(h));
    return false;
  }
  std::printf("%s: %d entries\n", name, got);
  // The second call may report more entries than the first, but the buffer holds n, so no more
  // than n are read.
  printEntries(shape, entries.data(), got < n ? got : n, "  ");
  return true;
}

// Reads the words from index from on and returns 0 or the exit code of the failure. A null ids
// means the command takes no ids, so any word but --api is refused.
int parseCommon(const std::vector<std::string>& args, size_t from, int32_t* version, std::vector<uint32_t>* ids) {
  for (size_t i = from; i < args.size(); ++i) {
    if (args[i] == "--api") {
      if (i + 1 >= args.size()) return fail(2, "--api needs a number");
      char* end = nullptr;
      const long v = std::strtol(args[++i].c_str(), &end, 0);
      // The index has already moved to the number's text here. Empty text needs its own test,
      // because strtol leaves end on the NUL as if all had been read.
      if (*end || args[i].empty() || v < -1000 || v > 1000) return fail(2, "--api needs a number");
      *version = static_cast<int32_t>(v);
    } else if (ids) {
      uint32_t id = 0;
      if (!parseId(args[i], &id)) return fail(2, "'" + args[i] + "' is not a capability id");
      ids->push_back(id);
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  return 0;
}

}  // namespace

int apiCapsCommand(const std::vector<std::string>& args) {
  // A word starting with -- in the printer's place means the name was left out.
  if (args.size() < 3 || args[2].rfind("--", 0) == 0) return fail(2, "api caps needs a printer name");
  int32_t version = 20;
  std::vector<uint32_t> ids;
  if (const int rc = parseCommon(args, 3, &version, &ids)) return rc;
  if (ids.empty()) return fail(2, "api caps needs at least one capability id");
  const ApiHandle h = apiOpenHandle(args[2], version);
  if (!h) return 1;
  std::printf("version %d\n", ApiVersionInEffect());
  bool ok = true;
  // The query stands before && ok so that it runs for every id, even after one has failed.
  for (uint32_t id : ids) ok = showCapability(h, id) && ok;
  ApiDisable(h);
  return ok ? 0 : fail(1, "a capability query failed");
}

int apiRecordCommand(const std::vector<std::string>& args) {
  if (args.size() < 3 || args[2].rfind("--", 0) == 0) return fail(2, "api record needs a printer name");
  int32_t version = 20;
  if (const int rc = parseCommon(args, 3, &version, nullptr)) return rc;
  const ApiHandle h = apiOpenHandle(args[2], version);
  if (!h) return 1;
  // This id returns the record's address as a 32-bit answer, with 0 for failure. The last error is
  // read before the handle is disabled.
  const int32_t answer = ApiGetCaps(h, 0x80000001u, nullptr);
  if (answer == 0) {
    const int32_t error = ApiGetLastError(h);
    ApiDisable(h);
    return fail(1, "no record (last error " + std::to_string(error) + ")");
  }
  // The answer goes through uint32_t before it is widened. An address from 2 GB up is negative as
  // int32_t and would otherwise be sign-extended into a wrong 64-bit pointer.
  const BYTE* record = reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
  std::printf("version %d, record below 2 GB: %s\n", ApiVersionInEffect(), answer > 0 ? "yes" : "no");
  uint32_t count = 0;
  const CapsRecordField* fields = ApiCapsRecordFields(&count);
  // 32 bytes mark ids up to 256, 64 bytes ids up to 512. The length follows the version in effect,
  // not the one asked for.
  const int32_t bitmapLength = ApiVersionInEffect() < 6 ? 32 : 64;
  for (uint32_t i = 0; i < count; ++i) {
    const CapsRecordField& f = fields[i];
    uint64_t pointer = 0;
    if (f.kind == kCapsRecordBitmap) {
      // Pointers are stored in the record as 8 bytes and copied out, so the field's alignment does
      // not matter.
      std::memcpy(&pointer, record + f.offset, 8);
      std::printf("%4u  bitmap (%d bytes)\n", f.offset, bitmapLength);
      if (pointer) printStatusIds(reinterpret_cast<const BYTE*>(pointer), bitmapLength);
    } else if (f.kind == kCapsRecordSingle) {
      std::printf("%4u  %u: %d\n", f.offset, f.cap, readI32(record + f.offset));
    } else if (f.kind == kCapsRecordPair16) {
      int16_t a, b;
      std::memcpy(&a, record + f.offset, 2);
      std::memcpy(&b, record + f.offset + 2, 2);
      std::printf("%4u  %u: pair %d, %d\n", f.offset, f.cap, a, b);
    } else if (f.kind == kCapsRecordPair32) {
      std::printf("%4u  %u: pair %d, %d\n", f.offset, f.cap, readI32(record + f.offset), readI32(record + f.offset + 4));
    } else {
      // A list field has its count at offset and its pointer separately at pointerAt. With a null
      // pointer, an unknown shape or no entries, only the count line is printed.
      const int32_t n = readI32(record + f.offset);
      std::memcpy(&pointer, record + f.pointerAt, 8);
      std::printf("%4u  %u: %d entries\n", f.offset, f.cap, n);
      const ApiCapsShape* shape = ApiFindCapsShape(f.cap);
      if (pointer && shape && n > 0) printEntries(shape, reinterpret_cast<const BYTE*>(pointer), n, "        ");
    }
  }
  // Freed only after the walk, since the lists and the bitmap are read through the record's
  // pointers, and while the handle is still enabled.
  const int32_t freed = ApiGetCaps(h, 0x80000002u, const_cast<BYTE*>(record));
  std::printf("freed: %d\n", freed);
  ApiDisable(h);
  return freed == 1 ? 0 : fail(1, "the record was not freed");
}
