// The bundled text test page (`zeltctl print --test-page text`): one line
// per path of the text hook, laid out in ems from the top-left corner so
// that any size and resolution keep the lines apart. With the synthetic
// font at a fixed size its record stream is the reviewed golden of the text
// tests; a change here changes that golden.
#include <cmath>
#include <cstdio>
#include <string>

#include "page_script.h"

namespace zelt::script {

std::string textTestPage(const std::string& fontFile, double emPixels) {
  const long em = std::lround(emPixels) > 0 ? std::lround(emPixels) : 1;
  char size[32];
  std::snprintf(size, sizeof size, "%.2f", emPixels);
  const std::string font = " font=" + fontFile + " size=" + size;
  const long left = 2 * em;
  long y = 2 * em;
  auto line = [&](long step) {
    const long at = y;
    y += step * em;
    return at;
  };
  auto n = [](long v) { return std::to_string(v); };
  std::string s;
  s += "# ZELT text test page\n";
  s += "brush black solid 0x000000\n";
  s += "brush grey solid 0xC0C0C0\n";
  s += "clip band rect 0 0 " + n(40 * em) + " " + n(60 * em) + "\n";
  // Proportional, over an opaque box and with an underline.
  long at = line(2);
  s += "text " + n(left) + " " + n(at) + " The\\squick\\sbrown\\sfox\\sjumps" + font + " brush=black back=grey opaque=" +
       n(left) + "," + n(at - em) + "," + n(left + 16 * em) + "," + n(at + em / 4) + " underline=" + n(left) + "," +
       n(at + em / 8) + "," + n(left + 10 * em) + "," + n(at + em / 8 + 2) + "\n";
  // Fixed pitch, forwards and reversed.
  at = line(2);
  s += "text " + n(left) + " " + n(at) + " FIXED\\sPITCH" + font + " brush=black fixed=" + n(em * 6 / 10) + "\n";
  at = line(2);
  s += "text " + n(left + 12 * em) + " " + n(at) + " DESREVER" + font + " brush=black fixed=" + n(em * 6 / 10) +
       " reversed\n";
  // Repeats in one font twice: the second line refers to glyphs already sent.
  at = line(2);
  s += "text " + n(left) + " " + n(at) + " ABBA\\sABBA" + font + " brush=black id=101 clip=band\n";
  at = line(2);
  s += "text " + n(left) + " " + n(at) + " BAAB\\sBAAB" + font + " brush=black id=101 batch=3\n";
  // Rotations and a mirror.
  at = line(6);
  // Turned a quarter up, the line rises from its start: six ems from the
  // block's top keep its end below the line above.
  s += "text " + n(left + em) + " " + n(at + 6 * em) + " ROTATED\\s90" + font + " brush=black angle=90\n";
  s += "text " + n(left + 4 * em) + " " + n(at + 3 * em) + " TURNED\\s30" + font + " brush=black angle=30\n";
  s += "text " + n(left + 20 * em) + " " + n(at + em) + " MIRROR" + font + " brush=black mirror\n";
  // Vertical, one em a letter: the font's own advance is a width, shorter
  // than a capital is high, and would stack the letters into each other.
  at = line(8);
  s += "text " + n(left + 24 * em) + " " + n(2 * em) + " VERTICAL" + font + " brush=black fixed=" + n(em) +
       " vertical\n";
  // Private use, glyph indexes, an EUDC face, a font that must not be
  // cached, simulations. The private-use line names its two characters and
  // draws them: U+E000 and U+E001, where user-defined characters live, in
  // the synthetic font, which gives them a diamond and a check mark (a
  // real font has none there and would draw missing-glyph boxes).
  at = line(2);
  s += "text " + n(left) + " " + n(at) + " PRIVATE\\sUSE\\sU+E000\\sU+E001:" + font + " brush=black\n";
  s += "text " + n(left + 18 * em) + " " + n(at) + " \\uE000\\uE001 font=synthetic size=" + size +
       " brush=black id=102\n";
  at = line(2);
  s += "text " + n(left) + " " + n(at) + " 36,37,38,39,0" + font + " brush=black indexes\n";
  at = line(2);
  s += "text " + n(left) + " " + n(at) + " EUDC\\sFACE" + font + " brush=black face=EUDC family=EUDC id=103\n";
  at = line(2);
  s += "text " + n(left) + " " + n(at) + " UNCACHED\\sUNCACHED" + font + " brush=black id=0\n";
  at = line(2);
  s += "text " + n(left) + " " + n(at) + " BOLD\\sITALIC" + font + " brush=black bold italic id=104\n";
  at = line(2);
  s += "text " + n(left) + " " + n(at) + " EMBEDDED" + font + " brush=black fstype=4 id=105\n";
  return s;
}

}  // namespace zelt::script
