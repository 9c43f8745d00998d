// A two-page job through the stream's real operations: every frame and
// record type, the records' edge cases, a record that exactly fills a
// block, an image spanning drawing frames across a mid-page flush (with
// the empty drawing frame that flush leaves), and passthrough bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelt::stream {

// Writes the sample into `out`. Returns false with `why` when an operation
// failed (out of memory).
bool writeSample(std::vector<uint8_t>* out, std::string* why);

}  // namespace zelt::stream
