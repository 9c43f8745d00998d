// zeltctl stream show FILE [--hex] [--patterns] [--images DIR]
//                                    the frames, PJL lines and records of a
//                                    ZELT stream file, its 1-bit patterns
//                                    drawn and its images written as PNG
// zeltctl stream render FILE -o PNG [--page N] [--dpi N]
//                                    a picture of one printed page
// zeltctl stream sample -o FILE      writes the sample job through the
//                                    stream's real encoders
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "glyph_listing.h"
#include "stream/le_bytes.h"
#include "stream/record_layout.h"
#include "stream_decoder.h"
#include "stream_images.h"
#include "stream_render.h"
#include "stream_sample.h"
#include "zeltctl.h"

namespace {

// Handles the stream subcommands by checking arguments, loading or building a whole stream in
// memory, and handing the decoding, drawing and PNG packing to the zelt::stream and zelt::render
// code. show and render both turn the file into a Decoded, whose items carry everything the later
// steps read. show writes its pictures before it prints, because an item's line names the PNG made
// from it, and it lists the items decoded before an error. render refuses a stream with any
// decoding error. In the argument parsers, bad usage returns 2; failures while reading, decoding
// or writing return 1.
const char* kStreamHelp =
    "usage: zeltctl stream show FILE [--hex] [--patterns] [--glyphs] [--images DIR]\n"
    "       zeltctl stream render FILE -o PNG [--page N] [--dpi N]\n"
    "       zeltctl stream sample -o FILE\n"
    "show lists a ZELT stream: one line per frame (OFFSET frame 0xTT len N),\n"
    "its PJL text (pjl TEXT) and one line per drawing record (OFFSET record\n"
    "0xOO NAME len N field=value ...); --hex adds the bytes, --patterns draws\n"
    "each 1-bit pattern below its line (# for 1, . for 0), --glyphs each glyph\n"
    "bitmap, --images writes what was printed into DIR as PNG: page-N.png per\n"
    "raster page (its bands assembled), page-N-image-K.png per image of a vector\n"
    "page (each image line gains png=FILE), page-N-glyphs.png of the page's\n"
    "bitmap glyphs. A page with glyphs ends with a line of its downloads,\n"
    "references and glyph bytes raw against sent. sample writes a two-page job\n"
    "through the driver's encoders.\n"
    "render draws page N (default 1) of the stream as the printer would, vector\n"
    "or raster, into a PNG file at N dpi (default 100, at most the page's own):\n"
    "paths, fills, pens, patterns, clips, images, downloaded glyphs and\n"
    "device-font text (in DejaVu through FreeType, or the platform's synthetic\n"
    "font when the record names it).\n"
    "example: zeltctl stream show job.zelt --patterns --images pngs\n";

// A stream file is read whole; the decoder holds at most its bytes again.
constexpr size_t kMaxStreamFile = size_t(1) << 31;

// Prints 16 bytes to a row, and the last row may be shorter. Empty input prints nothing. The test
// j == i leaves out the separator before a row's first byte.
void hexLines(const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); i += 16) {
    std::printf("  ");
    for (size_t j = i; j < bytes.size() && j < i + 16; ++j) std::printf("%s%02X", j == i ? "" : " ", bytes[j]);
    std::printf("\n");
  }
}

// A 1-bit pattern record's rows, '#' for 1 and '.' for 0, indented.
void patternRows(const zelt::stream::Item& item) {
  // The fields are read straight from the record's bytes, so the caller must pass a pattern record
  // decoded with its bytes kept.
  const uint8_t* r = item.bytes.data();
  const uint32_t side = r[grPattern::kSide];
  const uint32_t count = GrGet16(r + grPattern::kByteCount);
  // Colour patterns, a zero side and a byte count that does not match the side print nothing. One
  // bit per pixel gives side * side / 8 bytes: a side of 32 needs 128.
  if ((r[grPattern::kFlags] & grPattern::kColour) || side == 0 || count != side * side / 8) return;
  for (uint32_t y = 0; y < side; ++y) {
    std::string line = "  ";
    // Rows are packed without padding and the highest bit of a byte is its leftmost pixel. With
    // side 32, pixel x=10, y=2 is in byte 2 * 32 / 8 + 10 / 8 = 9, shifted right by 7 - 2 = 5.
    for (uint32_t x = 0; x < side; ++x) line += (r[grPattern::kBytes + y * side / 8 + x / 8] >> (7 - x % 8)) & 1 ? '#' : '.';
    std::printf("%s\n", line.c_str());
  }
}

// Writes the PNG files of --images; `pngOf` gets, per item index, the file
// its line names. A page or image that cannot be decoded gets no file and
// a reason in `why` (the first one).
bool writeImages(const zelt::stream::Decoded& d, const std::string& dir, std::vector<std::string>& pngOf,
                 std::string* why) {
  // The folder is made with the first file, so a stream that prints
  // nothing leaves nothing behind.
  bool made = false;
  // Both kinds of page write through this lambda, so the folder is created once, and only after a
  // PNG has been compressed. An empty png counts as a failed compression and is refused before the
  // folder is touched.
  auto write = [&](const std::string& file, const std::vector<uint8_t>& png, std::string* reason) {
    if (png.empty()) {
      *reason = "out of memory compressing " + file;
      return false;
    }
    if (!made) {
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      if (ec) {
        *reason = "cannot make " + dir + ": " + ec.message();
        return false;
      }
      made = true;
    }
    return writeFileWhole(file, png.data(), png.size(), reason);
  };
  bool ok = true;
  // ok turns false on the first call, so later reasons are dropped while the loop still tries the
  // remaining pages and images.
  auto note = [&](const std::string& reason) {
    if (ok) *why = reason;
    ok = false;
  };
  const auto pages = zelt::stream::pagesOf(d);
  for (size_t n = 0; n < pages.size(); ++n) {
    const auto& page = pages[n];
    const std::string stem = dir + "/page-" + std::to_string(n + 1);
    if (page.raster) {
      // A page whose stream breaks before its end gets no picture.
      if (!page.ended) continue;
      zelt::stream::Pixels px;
      std::string reason;
      if (!zelt::stream::assemblePage(d, page, &px, &reason)) {
        note("page " + std::to_string(n + 1) + ": " + reason);
        continue;
      }
      const std::vector<uint8_t> png = zelt::stream::pngFile(px);
      if (!write(stem + ".png", png, &reason)) {
        note(reason);
        continue;
      }
      // The bands of a raster page share one picture, so each of their items gets the same file
      // name.
      for (size_t index : page.images) pngOf[index] = stem + ".png";
      continue;
    }
    for (size_t k = 0; k < page.images.size(); ++k) {
      const auto& item = d.items[page.images[k]];
      zelt::stream::Pixels px;
      std::string reason;
      if (!zelt::stream::decodeImage(item.bytes.data(), item.bytes.size(), &px, &reason)) {
        note("image at offset " + std::to_string(item.offset) + ": " + reason);
        continue;
      }
      // The number is the image's place on its page, not a count of files written: if the second
      // of three images fails, files 1 and 3 remain.
      const std::string file = stem + "-image-" + std::to_string(k + 1) + ".png";
      const std::vector<uint8_t> png = zelt::stream::pngFile(px);
      if (!write(file, png, &reason)) {
        note(reason);
        continue;
      }
      // Set only after the write succeeded, so a png= note on a line names a file that was
      // written.
      pngOf[page.images[k]] = file;
    }
  }
  return ok;
}

int showCommand(const std::vector<std::string>& args) {
  std::string path, imageDir;
  bool hex = false, patterns = false, images = false, glyphs = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--hex") {
      hex = true;
    } else if (args[i] == "--glyphs") {
      glyphs = true;
    } else if (args[i] == "--patterns") {
      patterns = true;
    } else if (args[i] == "--images") {
      if (i + 1 >= args.size()) return fail(2, "--images needs a folder");
      images = true;
      // Takes the next argument as it stands, even one that starts with "--".
      imageDir = args[++i];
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
  // The limit itself is allowed: a file of exactly 2147483648 bytes passes and one byte more is
  // refused.
  if (bytes.size() > kMaxStreamFile) return fail(1, path + " is larger than 2 GB");
  // The glyph figures read the records' bytes.
  zelt::stream::Decoded d = zelt::stream::decodeStream(bytes.data(), bytes.size(), true);
  // One slot per decoded item, since writeImages stores by item index; an empty string means the
  // item has no picture.
  std::vector<std::string> pngOf(d.items.size());
  std::string imageWhy;
  bool imagesOk = !images || writeImages(d, imageDir, pngOf, &imageWhy);
  std::vector<std::string> glyphPictures;  // per page: its glyph picture line, or ""
  if (images) {
    std::string glyphWhy;
    // The call stands first in the condition so that glyph pictures are written even after an
    // image failed. Its reason is kept only when the images had none to report.
    if (!writeGlyphPictures(d, imageDir, &glyphPictures, &glyphWhy) && imagesOk) {
      imagesOk = false;
      imageWhy = glyphWhy;
    }
  }
  GlyphTally tally;
  // Counts page start records, so it is 0 before the first page and numbers pages from 1.
  size_t page = 0;
  for (size_t i = 0; i < d.items.size(); ++i) {
    zelt::stream::Item& item = d.items[i];
    // The file keeps the job header's secrets; the terminal sees none.
    if (item.kind == zelt::stream::Item::kPjl) item.text = shownPjlLine(item.text);
    std::string line = zelt::stream::formatItem(item);
    if (!pngOf[i].empty()) line += " png=" + pngOf[i];
    std::printf("%s\n", line.c_str());
    if (hex && item.kind != zelt::stream::Item::kPjl && item.kind != zelt::stream::Item::kFrame) hexLines(item.bytes);
    if (hex && item.kind == zelt::stream::Item::kFrame && item.type != 0xF5) {
      // Masking changes item.bytes in place, so it has to come before hexLines prints them.
      maskSecretBytes(item.type, item.bytes);
      hexLines(item.bytes);
    }
    if (patterns && item.kind == zelt::stream::Item::kRecord && item.type == grr::kPattern) patternRows(item);
    if (glyphs && item.kind == zelt::stream::Item::kRecord) {
      GlyphBitmapView g;
      std::string reason;
      // A record that gives neither a decoded bitmap nor a reason prints nothing here.
      if (glyphBitmapOf(item, &g, &reason) && g.decoded)
        printGlyphPicture(g);
      else if (!reason.empty())
        std::printf("  (bitmap not drawn: %s)\n", reason.c_str());
    }
    // The page bookkeeping below works on records alone; frames and PJL lines stop here.
    if (item.kind != zelt::stream::Item::kRecord) continue;
    if (item.type == grr::kPageStartRec) {
      ++page;
      // The reset comes before add, so a page's figures include its own start record and nothing
      // from the page before.
      tally = GlyphTally{};
    }
    tally.add(item);
    if (item.type == grr::kPageEndRec) {
      if (tally.any()) std::printf("%s\n", tally.line(int(page)).c_str());
      // The list stays empty without --images, and page is 0 when an end record comes with no
      // start before it; both tests must pass before page - 1 is used as an index.
      if (page && page <= glyphPictures.size() && !glyphPictures[page - 1].empty())
        std::printf("%s\n", glyphPictures[page - 1].c_str());
    }
  }
  // The reason follows the lines before the bad byte, also when both go to
  // one pipe.
  std::fflush(stdout);
  // A decoding error is reported ahead of a picture failure, so only one reason is given when both
  // occurred.
  if (!d.ok) return fail(1, "malformed stream at offset " + std::to_string(d.errorOffset) + ": " + d.reason);
  if (!imagesOk) return fail(1, imageWhy);
  return 0;
}

// A whole number of at most `max` for an option, or false.
bool readCount(const std::string& text, uint32_t max, uint32_t* out) {
  // Only digits pass, which rules out signs and spaces. Nine of them make at most 999999999, which
  // fits even a 32-bit unsigned long, so stoul cannot throw.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long v = std::stoul(text);
  // Zero is refused because pages and dpi both start at 1; *out keeps its old value on every
  // failure.
  if (v == 0 || v > max) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

int renderCommand(const std::vector<std::string>& args) {
  std::string path, out;
  uint32_t page = 1, dpi = 100;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--page" || a == "--dpi") {
      if (i + 1 >= args.size()) return fail(2, a + " needs a value");
      const std::string& v = args[++i];
      if (a == "-o") {
        out = v;
      } else if (a == "--page" ? !readCount(v, 1u << 30, &page) : !readCount(v, 65535, &dpi)) {
        return fail(2, a + " takes a whole number from 1" + (a == "--dpi" ? " to 65535" : "") + ", not '" + v + "'");
      }
    } else if (path.empty() && a.rfind("-", 0) != 0) {
      path = a;
    } else {
      return fail(2, "unexpected argument '" + a + "'");
    }
  }
  if (path.empty()) return fail(2, "stream render needs a file");
  if (out.empty()) return fail(2, "stream render needs -o FILE.png");
  std::string why;
  // The output path is checked before the stream is read, so a path it refuses costs no decoding
  // or drawing.
  if (!acceptOutputPath(out, &why)) return fail(1, why);
  std::vector<BYTE> bytes;
  if (!readFile(path, bytes, kMaxStreamFile, &why)) return fail(1, why);
  if (bytes.size() > kMaxStreamFile) return fail(1, path + " is larger than 2 GB");
  const zelt::stream::Decoded d = zelt::stream::decodeStream(bytes.data(), bytes.size(), true);
  // A stream that does not decode whole draws nothing: its pages cannot be
  // trusted to be what was printed.
  if (!d.ok) return fail(1, "malformed stream at offset " + std::to_string(d.errorOffset) + ": " + d.reason);
  zelt::render::Options options;
  options.dpi = dpi;
  zelt::stream::Pixels px;
  zelt::render::Report report;
  // The option counts pages from 1 and renderPage from 0, so --page 1 asks for page 0.
  if (!zelt::render::renderPage(d, page - 1, options, &px, &report, &why)) return fail(1, why);
  const std::vector<uint8_t> png = zelt::stream::pngFile(px);
  if (png.empty()) return fail(1, "out of memory compressing " + out);
  if (!writeFileWhole(out, png.data(), png.size(), &why)) return fail(1, why);
  std::printf("wrote page %u (%s, %u dpi) to %s: %u x %u pixels at %u dpi, %zu records", page,
              report.raster ? "raster" : "vector", report.pageDpi, out.c_str(), px.width, px.height, dpi,
              report.records);
  if (!report.fonts.empty()) std::printf(", fonts %s", report.fonts.c_str());
  std::printf("\n");
  // Records that could not be drawn are reported but do not fail the command: the picture is
  // already written and the result is still 0.
  if (report.skipped)
    std::printf("%zu records not drawn; the first at %s\n", report.skipped, report.firstSkipped.c_str());
  return 0;
}

int sampleCommand(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::string out;
  if (int r = parseWithOutput(args, 0, plain, out)) return r;
  if (out.empty()) return fail(2, "stream sample needs -o FILE");
  std::vector<uint8_t> bytes;
  std::string why;
  // The job is built in memory first, so a failing encoder leaves no partial output file.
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
  // Help is looked for among all later arguments before any subcommand runs, so "stream show FILE
  // --help" prints the text and reads no file.
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kStreamHelp, stdout);
      return 0;
    }
  }
  if (args.size() >= 2 && args[1] == "show") return showCommand(args);
  if (args.size() >= 2 && args[1] == "render") return renderCommand(args);
  if (args.size() >= 2 && args[1] == "sample") return sampleCommand(args);
  // Reached with a missing or unknown subcommand: the usage goes to stderr, unlike requested help,
  // which goes to stdout and returns 0.
  std::fputs(kStreamHelp, stderr);
  return fail(2, args.size() < 2 ? "stream needs show, render or sample" : "unknown stream command '" + args[1] + "'");
}
