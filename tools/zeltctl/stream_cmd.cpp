// zeltctl stream show FILE [--hex]   the frames, PJL lines and records of a
//                                    ZELT stream file
// zeltctl stream sample -o FILE      writes the sample job through the
//                                    stream's real encoders
#include <cstdio>
#include <string>
#include <vector>

#include "stream_decoder.h"
#include "stream_sample.h"
#include "zeltctl.h"

namespace {

const char* kStreamHelp =
    "usage: zeltctl stream show FILE [--hex]\n"
    "       zeltctl stream sample -o FILE\n"
    "show lists a ZELT stream: one line per frame (OFFSET frame 0xTT len N),\n"
    "its PJL text (pjl TEXT) and one line per drawing record (OFFSET record\n"
    "0xOO NAME len N field=value ...); --hex adds the bytes. sample writes\n"
    "a two-page job through the driver's encoders.\n"
    "example: zeltctl stream sample -o job.zelt && zeltctl stream show job.zelt\n";

// A stream file is read whole; the decoder holds at most its bytes again.
constexpr size_t kMaxStreamFile = size_t(1) << 31;

void hexLines(const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); i += 16) {
    std::printf("  ");
    for (size_t j = i; j < bytes.size() && j < i + 16; ++j) std::printf("%s%02X", j == i ? "" : " ", bytes[j]);
    std::printf("\n");
  }
}

int showCommand(const std::vector<std::string>& args) {
  std::string path;
  bool hex = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--hex") {
      hex = true;
    } else if (path.empty() && args[i].rfind("--", 0) != 0) {
      path = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (path.empty()) return fail(2, "stream show needs a file");
  std::vector<BYTE> bytes;
  std::string why;
  if (!readFile(path, bytes, kMaxStreamFile, &why)) return fail(1, why);
  if (bytes.size() > kMaxStreamFile) return fail(1, path + " is larger than 2 GB");
  zelt::stream::Decoded d = zelt::stream::decodeStream(bytes.data(), bytes.size(), hex);
  for (zelt::stream::Item& item : d.items) {
    // The file keeps the job header's secrets; the terminal sees none.
    if (item.kind == zelt::stream::Item::kPjl) item.text = shownPjlLine(item.text);
    std::printf("%s\n", zelt::stream::formatItem(item).c_str());
    if (hex && item.kind != zelt::stream::Item::kPjl && item.kind != zelt::stream::Item::kFrame) hexLines(item.bytes);
    if (hex && item.kind == zelt::stream::Item::kFrame && item.type != 0xF5) {
      maskSecretBytes(item.type, item.bytes);
      hexLines(item.bytes);
    }
  }
  // The reason follows the lines before the bad byte, also when both go to
  // one pipe.
  std::fflush(stdout);
  if (!d.ok) return fail(1, "malformed stream at offset " + std::to_string(d.errorOffset) + ": " + d.reason);
  return 0;
}

int sampleCommand(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::string out;
  if (int r = parseWithOutput(args, 0, plain, out)) return r;
  if (out.empty()) return fail(2, "stream sample needs -o FILE");
  std::vector<uint8_t> bytes;
  std::string why;
  if (!zelt::stream::writeSample(&bytes, &why)) return fail(1, why);
  if (!writeFileWhole(out, bytes.data(), bytes.size(), &why)) return fail(1, why);
  std::printf("wrote the sample stream to %s (%zu bytes)\n", out.c_str(), bytes.size());
  return 0;
}

}  // namespace

int streamCommand(const std::vector<std::string>& args) {
  if (args.size() >= 2 && (args[1] == "--help" || args[1] == "-h")) {
    std::fputs(kStreamHelp, stdout);
    return 0;
  }
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kStreamHelp, stdout);
      return 0;
    }
  }
  if (args.size() >= 2 && args[1] == "show") return showCommand(args);
  if (args.size() >= 2 && args[1] == "sample") return sampleCommand(args);
  std::fputs(kStreamHelp, stderr);
  return fail(2, args.size() < 2 ? "stream needs show or sample" : "unknown stream command '" + args[1] + "'");
}
