// What the zeltctl print tests compare: a stream's page records as a hex
// listing against a reviewed golden, and a raster page assembled to pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "stream/le_bytes.h"
#include "stream_decoder.h"
#include "stream_images.h"

namespace zelt::test {

// The drawing records of a stream's pages joined (the 0xF5 payloads), in
// one drawing frame of their own: what a page draws, whatever the job's
// headers and the frame boundaries.
inline std::vector<uint8_t> pageRecords(const std::string& stream) {
  std::vector<uint8_t> records;
  size_t at = 0;
  while (at + 8 <= stream.size()) {
    const auto* head = reinterpret_cast<const uint8_t*>(stream.data() + at);
    const uint32_t n = GrGet32(head + 4);
    if (head[0] == 0xF5) records.insert(records.end(), head + 8, head + 8 + n);
    at += 8 + size_t(n);
  }
  std::vector<uint8_t> frame(8, 0);
  frame[0] = 0xF5;
  GrPut32(frame.data() + 4, static_cast<uint32_t>(records.size()));
  frame.insert(frame.end(), records.begin(), records.end());
  return frame;
}

// The listing of `bytes` with every record's bytes in hex, as stream show
// --hex prints it.
inline std::string recordListing(const std::vector<uint8_t>& bytes) {
  const auto d = zelt::stream::decodeStream(bytes.data(), bytes.size(), true);
  std::string out;
  char b[4];
  for (const auto& item : d.items) {
    out += zelt::stream::formatItem(item) + "\n";
    if (item.kind != zelt::stream::Item::kRecord) continue;
    for (size_t i = 0; i < item.bytes.size(); i += 16) {
      out += " ";
      for (size_t j = i; j < item.bytes.size() && j < i + 16; ++j) {
        std::snprintf(b, sizeof b, " %02X", item.bytes[j]);
        out += b;
      }
      out += "\n";
    }
  }
  if (!d.ok) out += "malformed at " + std::to_string(d.errorOffset) + ": " + d.reason + "\n";
  return out;
}

// The first lines where two listings part, for a failure message.
inline std::string listingDiff(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb, out;
  int line = 0, shown = 0;
  while (shown < 12) {
    const bool ha = static_cast<bool>(std::getline(a, la)), hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) break;
    ++line;
    if (ha && hb && la == lb) continue;
    out += "line " + std::to_string(line) + "\n  golden: " + (ha ? la : "(end)") + "\n  now:    " + (hb ? lb : "(end)") + "\n";
    ++shown;
  }
  return out;
}

// The one raster page of a printed stream, assembled to pixels.
inline ::testing::AssertionResult rasterPage(const std::string& bytes, zelt::stream::Pixels* printed) {
  const auto d = zelt::stream::decodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
  if (!d.ok) return ::testing::AssertionFailure() << "malformed: " << d.reason;
  const auto pages = zelt::stream::pagesOf(d);
  if (pages.size() != 1) return ::testing::AssertionFailure() << pages.size() << " pages";
  if (!pages[0].raster) return ::testing::AssertionFailure() << "the page is not raster";
  std::string why;
  if (!zelt::stream::assemblePage(d, pages[0], printed, &why)) return ::testing::AssertionFailure() << why;
  return ::testing::AssertionSuccess();
}

}  // namespace zelt::test
