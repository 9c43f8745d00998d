// Page scripts: drawing calls written one a line, played on a surface as
// the engine would hand them to a driver (docs/page-script.md).
//
// A script is read whole and checked before anything is drawn: every line
// is tokenised, its command looked up in the one command table, and the
// script played once without drawing, so that a bad number, an unknown name
// or a BMP file that cannot be used stops it with the line's number before
// the first page. Playing a page then builds the engine's objects afresh
// (paths, clips, brushes, bitmaps) and makes each drawing call through
// zplat::gdi's drawing calls: to the driver's hooks when a hook table is
// given, else to the engine alone (the reference rendering).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zplat/gdi_host.h"

namespace zelt::script {

// A word with '=' in it: the key before the first '=' and the value after.
struct Option {
  std::string_view key;
  std::string_view value;
};

// One line of a script: the command and its words. Words with '=' are
// options (key=value); a word of the command's flags is a flag; the rest
// are positional arguments, in order. The words are views into the
// program's text, the lists views into the player's: a statement is made
// from its line when the line is played and lives as long as that call.
struct Statement {
  int line = 0;
  size_t command = 0;  // index into the command table
  std::span<const std::string_view> args;
  std::span<const Option> options;  // each key once
  std::span<const std::string_view> flags;
};

// Where a checked line of a script lies in the program's text. A line is
// kept as its place, not its words: a script of many pages is a million
// words, and the line is cut into them again, in place, when it is played.
struct Line {
  uint32_t number = 0;   // 1-based, in the script
  uint32_t command = 0;  // index into the command table
  uint32_t at = 0;       // its first byte in the text, and its length
  uint32_t size = 0;     // (a comment cut off)
  // A line that defines a brush, pen, transform, clip or path: the first
  // page (0-based) on which a later line defines the same name again. The
  // line is not played for the pages after that one: no other definition
  // reads those objects, so the later line alone decides what the name is.
  uint32_t redefinedOnPage = UINT32_MAX;
};

// A bitmap read from a BMP file: its format, size and pixels as the engine
// stores them (top row first, rows of `stride` bytes), with its colour table.
struct BmpImage {
  ULONG format = BMF_24BPP;
  LONG cx = 0;
  LONG cy = 0;
  LONG stride = 0;
  std::vector<BYTE> bits;
  std::vector<ULONG> colours;  // 0x00RRGGBB, for 1, 4 and 8 bits
};

struct Program {
  std::vector<std::vector<Line>> pages;  // the lines of each page, in order
  // For each page, its lines that define objects (indexes into the page's
  // lines): what a later page plays of it.
  std::vector<std::vector<uint32_t>> definitions;
  std::string folder;                         // where BMP files are looked for
  std::map<std::string, std::shared_ptr<BmpImage>> files;  // BMP files read while checking
  // The logical fonts of the text lines, made while checking as an
  // application makes its fonts before it prints and deleted with the
  // program: one per file, size, angle, mirror and simulation, so that a
  // glyph drawn again (another line, band or page) is not loaded again.
  std::map<std::string, std::shared_ptr<zplat::font::LogicalFont>> fonts;
  std::vector<BYTE> text;  // the script's bytes, where its lines lie
};

// Reads `text` into `out`. `folder` is where the script's BMP files are
// looked for (relative names). Returns false with "line N: reason" (or the
// reason alone for the script as a whole); nothing is drawn.
bool parseScript(std::string_view text, const std::string& folder, Program* out, std::string* why);
// The same, keeping `bytes` (a script file's, say) as the program's text
// rather than a copy of them.
bool parseScript(std::vector<BYTE>&& bytes, const std::string& folder, Program* out, std::string* why);

// Where a page is played: the surface, the hooks (NULL: the engine alone)
// and, for a band, the band's origin on the page (subtracted from every
// coordinate, as GDI offsets a banded page).
struct Target {
  SURFOBJ* surface = nullptr;
  const zplat::gdi::DrawHooks* hooks = nullptr;
  POINTL origin{0, 0};
};

// The answer of one drawing call.
struct CallResult {
  int line = 0;
  std::string command;
  BOOL value = TRUE;
};

// Plays page `page` (0-based) of `program` on `target`; appends one result
// per drawing line. Returns false with "line N: reason" when an object could
// not be built (memory), after the calls before it.
bool playPage(const Program& program, size_t page, const Target& target, std::vector<CallResult>* results,
              std::string* why);

// The bundled test page (the golden page of the vector tests): its text.
const char* vectorTestPage();

// The bundled text test page in `fontFile` ("synthetic" or a font file) at
// `emPixels` pixels per em: lines that reach every text path (proportional
// and fixed pitch, rotation, mirror, vertical, reversed, private use, glyph
// indexes, repeats, an "EUDC" face, a font that must not be cached,
// simulations, opaque and underline rectangles).
std::string textTestPage(const std::string& fontFile, double emPixels);

// Reads a BMP file's bytes: uncompressed 1, 4, 8, 24 and 32 bits, and 16 or
// 32 bits with BI_BITFIELDS masks of 5-5-5 or 8-8-8; bottom-up or top-down.
// False with the reason for anything else (RLE, JPEG, PNG, sizes the bytes
// do not hold).
bool readBmp(const std::vector<BYTE>& bytes, BmpImage* out, std::string* why);

// One command of the table: its name, positional argument counts, the
// options and flags it takes (space-separated) and the function that plays
// it. `draw` is false for lines that only define objects.
class Player;
struct Command {
  const char* name;
  int minArgs;
  int maxArgs;  // -1: any number
  const char* options;
  const char* flags;
  bool draw;
  // Plays (or, when the player only checks, builds and checks) the line.
  // Returns false with the reason.
  bool (*play)(Player& p, const Statement& s, std::string* why);
};
// The table, in the order docs/page-script.md lists it.
const std::vector<Command>& commands();

}  // namespace zelt::script
