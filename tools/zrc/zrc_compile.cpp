/*
 * Compiles a text resource script (string tables, dialogs, bitmaps, icons and cursors) into one
 * binary container with a sorted table of entries. The last compile overload does the work: it
 * walks the script with a Lexer, turns each statement into bytes through a helper, files the bytes
 * in a map under type and id, and lays the map out once the script ends. Strings wait in a map of
 * their own, since a block of them can only be built when the whole script has been read. The
 * statement helpers share the one Lexer, so where one stops the next begins; they fail with a bare
 * reason, to which the compile loop adds the line number. The overload that takes a translation
 * sets a thread-local pointer for the length of the call, which is how the nested helpers reach
 * it.
 */
#include "zrc_compile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "zres.h"

namespace zrc {
namespace {

// The translation of the compile under way (texts of strings, captions and
// controls); null for none.
thread_local const Translate* g_translate = nullptr;

// Replaces `text` in place. Without a translation, with an empty callable, or for an empty text
// nothing is called and the text stays as the script has it.
void translated(std::u16string& text) {
  if (g_translate && *g_translate && !text.empty()) text = (*g_translate)(text);
}

namespace zres = zplat::zres;

// A cursor over the script text. It only views the script, so the caller's buffer must outlive it.
// `line` is raised by skipSpace alone: code that moves `pos` itself must not cross a line end, or
// error messages would name the wrong line.
struct Lexer {
  std::string_view s;
  size_t pos = 0;
  int line = 1;

  // Commas count as blanks here, so "1, 2" and "1 2" read alike, and so do repeated commas. A //
  // comment is skipped up to its line end but not over it, so that the next turn of the loop
  // counts that line.
  void skipSpace() {
    while (pos < s.size()) {
      char c = s[pos];
      if (c == '\n') {
        ++line;
        ++pos;
      } else if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
        ++pos;
      } else if (c == '/' && pos + 1 < s.size() && s[pos + 1] == '/') {
        while (pos < s.size() && s[pos] != '\n') ++pos;
      } else {
        break;
      }
    }
  }
  bool atEnd() {
    skipSpace();
    return pos >= s.size();
  }
  // Returns the next run of letters, digits and underscores. A brace ends the word, so a "{" with
  // blanks around it is a token of its own. An empty result means the end of the script or a
  // character no word can start with, such as a quote or '|'; that character is not consumed, and
  // callers turn the empty word into their own error.
  std::string word() {
    skipSpace();
    size_t start = pos;
    while (pos < s.size() && (std::isalnum(static_cast<unsigned char>(s[pos])) || s[pos] == '_' || s[pos] == '{' ||
                              s[pos] == '}')) {
      ++pos;
      if (s[pos - 1] == '{' || s[pos - 1] == '}') break;
    }
    return std::string(s.substr(start, pos - start));
  }
  // Skips blanks and comments first, so after a call `pos` stands on the character returned. '\0'
  // stands for the end of the script.
  char peek() {
    skipSpace();
    return pos < s.size() ? s[pos] : '\0';
  }
};

// Takes ids and sizes of 0 to 65535. Base 0 lets std::stoul pick the notation: "0x1F" is 31, and a
// leading zero means octal, so "010" is 8. The `used` test refuses trailing letters as in "12ab",
// which stoul alone would read as 12. `v` is left untouched on failure.
bool parseNumber(const std::string& w, uint32_t& v) {
  if (w.empty()) return false;
  try {
    size_t used = 0;
    unsigned long n = std::stoul(w, &used, 0);
    if (used != w.size() || n > 0xFFFF) return false;
    v = static_cast<uint32_t>(n);
    return true;
  } catch (...) {
    return false;
  }
}

// Decodes one UTF-8 character; false on a malformed sequence.
bool utf8(std::string_view s, size_t& i, char32_t& cp) {
  // The lead byte tells how many bytes follow, and 0x3F >> extra keeps its payload bits. For C5
  // 99, C5 gives extra 1 and payload 5; 99 adds 0x19, so cp = 5 << 6 | 0x19 = 0x159.
  unsigned char c = static_cast<unsigned char>(s[i]);
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  // A sequence needs i + extra inside the text. The added 1 only relaxes the test for single
  // bytes, which have nothing after them to check.
  if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) return false;
  cp = extra == 0 ? c : c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (d & 0x3F);
  }
  i += extra + 1;
  return cp <= 0x10FFFF;
}

// Reads a quoted text and appends it to `out` as UTF-16, so callers pass an empty string. Inside
// the quotes commas, blanks and // are plain text, because the loop steps `pos` itself instead of
// using skipSpace. A text has to close on its own line; that also keeps the line count right.
bool quoted(Lexer& lx, std::u16string& out, std::string& error) {
  if (lx.peek() != '"') return error = "expected a quoted text", false;
  ++lx.pos;
  while (true) {
    if (lx.pos >= lx.s.size() || lx.s[lx.pos] == '\n') return error = "unterminated text", false;
    char c = lx.s[lx.pos];
    if (c == '"') {
      // A doubled quote stands for one quote: "say ""hi""" gives say "hi". This has to be looked
      // at before a quote is taken as the end of the text.
      if (lx.pos + 1 < lx.s.size() && lx.s[lx.pos + 1] == '"') {
        out.push_back(u'"');
        lx.pos += 2;
        continue;
      }
      ++lx.pos;
      return true;
    }
    if (c == '\\' && lx.pos + 1 < lx.s.size()) {
      char e = lx.s[lx.pos + 1];
      lx.pos += 2;
      switch (e) {
        case 'n': out.push_back(u'\n'); break;
        case 'r': out.push_back(u'\r'); break;
        case 't': out.push_back(u'\t'); break;
        case '0': out.push_back(u'\0'); break;
        case '\\': out.push_back(u'\\'); break;
        case '"': out.push_back(u'"'); break;
        case 'x': {
          uint32_t v = 0;
          int digits = 0;
          // Takes up to four digits greedily, so "\x41BC" is the single unit 0x41BC and not 'A'
          // followed by "BC". To put a hex digit after a short escape, write all four digits:
          // "\x0041BC".
          while (digits < 4 && lx.pos < lx.s.size() && std::isxdigit(static_cast<unsigned char>(lx.s[lx.pos]))) {
            v = v * 16 + static_cast<uint32_t>(std::stoi(std::string(1, lx.s[lx.pos]), nullptr, 16));
            ++lx.pos;
            ++digits;
          }
          if (digits == 0) return error = "\\x needs hexadecimal digits", false;
          out.push_back(static_cast<char16_t>(v));
          break;
        }
        default: return error = std::string("unknown escape \\") + e, false;
      }
      continue;
    }
    char32_t cp;
    if (!utf8(lx.s, lx.pos, cp)) return error = "text is not valid UTF-8", false;
    // Characters beyond the 16-bit range become a surrogate pair. For U+1F600, cp drops to 0xF600,
    // whose upper bits give 0xD83D and whose lower ten bits give 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
}

// Returns false so that callers can write "return fail(...)". The line named is the one the lexer
// has reached, so for a text found missing after a line break it is the later line.
bool fail(const Lexer& lx, const std::string& why, std::string& error) {
  error = "line " + std::to_string(lx.line) + ": " + why;
  return false;
}

// ---- shared helpers of the statements -------------------------------------

bool moreOnLine(Lexer& lx) {
  // Tells whether another value stands before the line's end or a // comment. Optional trailing
  // values depend on it: skipSpace would run on into the next line and take the next statement for
  // a value. It steps over blanks and commas but stops in front of the line end, leaving that to
  // skipSpace to count.
  while (lx.pos < lx.s.size()) {
    char c = lx.s[lx.pos];
    if (c == '\n') return false;
    if (c == '/' && lx.pos + 1 < lx.s.size() && lx.s[lx.pos + 1] == '/') return false;
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      ++lx.pos;
      continue;
    }
    return true;
  }
  return false;
}

// A signed number (decimal or 0x hex) of the given range.
bool signedNumber(Lexer& lx, long lo, long hi, long& v, std::string& error, const char* what) {
  // The sign is read apart, since word() does not accept '-'. The word is consumed even when it is
  // refused, so callers report the error rather than try another reading. Required numbers may
  // stand on a later line, because word() skips line ends.
  lx.skipSpace();
  bool neg = false;
  if (lx.pos < lx.s.size() && lx.s[lx.pos] == '-') {
    neg = true;
    ++lx.pos;
  }
  std::string w = lx.word();
  try {
    size_t used = 0;
    long n = std::stol(w, &used, 0);
    // The range is checked after the sign is applied, and both ends belong to it. A word that is
    // no number, or too large for a long, makes std::stol throw and ends in the same "expected
    // ..." message.
    if (used == w.size() && !w.empty()) {
      v = neg ? -n : n;
      if (v >= lo && v <= hi) return true;
    }
  } catch (...) {
  }
  error = std::string("expected ") + what;
  return false;
}

struct Constant {
  const char* name;
  uint32_t value;
};
// The style names a script may use (values as Windows defines them).
const Constant kConstants[] = {
    {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
    {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000}, {"WS_CLIPSIBLINGS", 0x04000000},
    {"WS_CLIPCHILDREN", 0x02000000}, {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000},
    {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000},
    {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000},
    {"WS_TABSTOP", 0x00010000}, {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_NOPARENTNOTIFY", 0x4},
    {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_CLIENTEDGE", 0x200}, {"WS_EX_CONTEXTHELP", 0x400},
    {"WS_EX_STATICEDGE", 0x20000}, {"WS_EX_CONTROLPARENT", 0x10000},
    {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80}, {"DS_3DLOOK", 0x4}, {"DS_FIXEDSYS", 0x8},
    {"DS_NOFAILCREATE", 0x10}, {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800}, {"DS_SHELLFONT", 0x48},
    {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
    {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
    {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80},
    {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200}, {"BS_CENTER", 0x300}, {"BS_MULTILINE", 0x2000},
    {"BS_NOTIFY", 0x4000}, {"BS_FLAT", 0x8000},
    {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
    {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_GRAYFRAME", 0x8},
    {"SS_WHITEFRAME", 0x9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_OWNERDRAW", 0xD},
    {"SS_BITMAP", 0xE}, {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12},
    {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200}, {"SS_SUNKEN", 0x1000},
    {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_PASSWORD", 0x20},
    {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
    {"ES_NUMBER", 0x2000},
    {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_MULTIPLESEL", 0x8}, {"LBS_OWNERDRAWFIXED", 0x10},
    {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40}, {"LBS_NOINTEGRALHEIGHT", 0x100},
    {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000}, {"LBS_NOSEL", 0x4000},
    {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_OWNERDRAWFIXED", 0x10},
    {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_SORT", 0x100},
    {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400}, {"CBS_DISABLENOSCROLL", 0x800},
    {"SBS_HORZ", 0x0}, {"SBS_VERT", 0x1},
    {"TCS_TABS", 0x0}, {"TBS_AUTOTICKS", 0x1}, {"TBS_HORZ", 0x0}, {"TBS_BOTH", 0x8}, {"TBS_NOTICKS", 0x10},
    {"LVS_REPORT", 0x1}, {"LVS_SINGLESEL", 0x4}, {"LVS_SHOWSELALWAYS", 0x8}, {"LVS_OWNERDRAWFIXED", 0x400},
    {"LVS_NOCOLUMNHEADER", 0x4000},
    {"UDS_SETBUDDYINT", 0x2}, {"UDS_ALIGNRIGHT", 0x4}, {"UDS_AUTOBUDDY", 0x10}, {"UDS_ARROWKEYS", 0x20},
};

// expr := term ('|' term)* ; term := ['NOT'] (NAME | number). NOT clears
// the bits from what the statement starts with (`value`).
bool styleExpr(Lexer& lx, uint32_t& value, std::string& error) {
  bool first = true;
  for (;;) {
    lx.skipSpace();
    std::string w = lx.word();
    bool clear = false;
    // NOT works on what `value` holds at that moment. An LTEXT starts with 0x50020000, so "NOT
    // WS_GROUP" leaves 0x50000000. Terms apply from left to right: a bit cleared by one term can
    // be set again by a later one.
    if (w == "NOT") {
      clear = true;
      w = lx.word();
    }
    uint32_t v = 0;
    bool known = false;
    // Names match by exact case. A word that is not in the table gets a second chance as a number
    // below, which is how bits without a name here can be given.
    for (const auto& c : kConstants)
      if (w == c.name) v = c.value, known = true;
    if (!known) {
      try {
        size_t used = 0;
        unsigned long n = std::stoul(w, &used, 0);
        // The upper bound matters where unsigned long has 64 bits: a larger number would otherwise
        // lose its high bits in the cast.
        known = used == w.size() && !w.empty() && n <= 0xFFFFFFFFul;
        v = static_cast<uint32_t>(n);
      } catch (...) {
      }
    }
    if (!known) return error = w.empty() ? "expected a style" : "unknown style " + w, false;
    if (clear)
      value &= ~v;
    else
      value |= v;
    (void)first;
    first = false;
    // A '|' may start the next line; anything else is left for the caller,
    // which counts values to the end of the line.
    size_t save = lx.pos;
    int saveLine = lx.line;
    lx.skipSpace();
    if (lx.pos < lx.s.size() && lx.s[lx.pos] == '|') {
      ++lx.pos;
      continue;
    }
    // Both fields go back together. With `pos` left on the next line, moreOnLine would take the
    // next statement for further values; with `line` left raised, the same line end would be
    // counted twice.
    lx.pos = save;
    lx.line = saveLine;
    return true;
  }
}

// One control as parsed, before it is written. classAtom and textOrdinal choose the form on
// output: at 0 or above the number is written, at -1 the text in `cls` or `text`. The coordinates
// are kept as long but were checked to fit 16 bits.
struct DialogItem {
  uint32_t style = 0, exStyle = 0, helpId = 0;
  long x = 0, y = 0, cx = 0, cy = 0;
  uint32_t id = 0;
  std::u16string cls;
  int classAtom = -1;
  std::u16string text;
  int textOrdinal = -1;
};

// Writes the units and a terminating 0. An empty text is thus a lone 0, the same bytes as an
// absent one.
void putText(std::string& out, const std::u16string& t) {
  for (char16_t c : t) zres::put16(out, c);
  zres::put16(out, 0);
}

// Pads relative to the start of `out`, so the string must begin where the structure begins. It
// does for dialogs, whose bytes start in an empty string.
void align4(std::string& out) {
  while (out.size() % 4) out.push_back('\0');
}

// Folds only a to z to capitals and looks the name up among the six predefined window classes, so
// "Button" gives 0x80. A result of -1 means that the class is written by name.
int atomOf(const std::u16string& cls) {
  static const struct {
    const char16_t* name;
    int atom;
  } kAtoms[] = {{u"BUTTON", 0x80}, {u"EDIT", 0x81}, {u"STATIC", 0x82},
                {u"LISTBOX", 0x83}, {u"SCROLLBAR", 0x84}, {u"COMBOBOX", 0x85}};
  std::u16string up = cls;
  for (auto& c : up)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  for (const auto& a : kAtoms)
    if (up == a.name) return a.atom;
  return -1;
}

// One control statement of a DIALOGEX body.
bool controlStatement(Lexer& lx, const std::string& kw, DialogItem& it, std::string& error) {
  // The statement keywords, each with its class atom, the bits added to the base style and whether
  // a text comes before the id. 0x00010000 is WS_TABSTOP, 0x00020000 WS_GROUP and 0x00800000
  // WS_BORDER. The atom -1 marks CONTROL, which names its class and style itself.
  struct Kind {
    const char* keyword;
    int atom;
    uint32_t style;
    bool hasText;
  } static const kKinds[] = {
      {"LTEXT", 0x82, 0x0 | 0x00020000, true},        {"RTEXT", 0x82, 0x2 | 0x00020000, true},
      {"CTEXT", 0x82, 0x1 | 0x00020000, true},        {"PUSHBUTTON", 0x80, 0x0 | 0x00010000, true},
      {"DEFPUSHBUTTON", 0x80, 0x1 | 0x00010000, true}, {"CHECKBOX", 0x80, 0x2 | 0x00010000, true},
      {"AUTOCHECKBOX", 0x80, 0x3 | 0x00010000, true}, {"RADIOBUTTON", 0x80, 0x4, true},
      {"AUTORADIOBUTTON", 0x80, 0x9, true},           {"AUTO3STATE", 0x80, 0x6 | 0x00010000, true},
      {"GROUPBOX", 0x80, 0x7, true},                  {"EDITTEXT", 0x81, 0x00800000 | 0x00010000, false},
      {"COMBOBOX", 0x85, 0x1 | 0x00010000, false},    {"LISTBOX", 0x83, 0x1 | 0x00800000, false},
      {"ICON", 0x82, 0x3, true},                      {"CONTROL", -1, 0, true},
  };
  const Kind* k = nullptr;
  for (const auto& c : kKinds)
    if (kw == c.keyword) k = &c;
  if (!k) return error = "unknown control statement " + kw, false;
  it.style = 0x40000000 | 0x10000000 | k->style;  // WS_CHILD | WS_VISIBLE
  // EDITTEXT, COMBOBOX and LISTBOX take no text, so their id follows the keyword at once. For the
  // others a number in place of the quoted text is kept as a resource id, as ICON uses it to name
  // its picture.
  if (k->hasText) {
    lx.skipSpace();
    if (lx.peek() == '"') {
      if (!quoted(lx, it.text, error)) return false;
      translated(it.text);
    } else {
      long ord;
      if (!signedNumber(lx, 0, 0xFFFF, ord, error, "a quoted text or a resource id")) return false;
      it.textOrdinal = static_cast<int>(ord);
    }
  }
  long id;
  // -1 is the usual id of a control that is not addressed; it is stored as 0xFFFFFFFF because the
  // template's id field has 32 bits.
  if (!signedNumber(lx, -1, 0xFFFF, id, error, "a control id")) return false;
  it.id = static_cast<uint32_t>(id < 0 ? 0xFFFFFFFF : id);
  // CONTROL has its own order: text, id, class, style, then the coordinates. The class may be
  // quoted or a bare word, and it is not translated, since it must match a registered window
  // class.
  if (k->atom < 0) {
    lx.skipSpace();
    if (lx.peek() == '"') {
      if (!quoted(lx, it.cls, error)) return false;
    } else {
      std::string w = lx.word();
      it.cls.assign(w.begin(), w.end());
    }
    if (it.cls.empty()) return error = "expected a class", false;
    it.classAtom = atomOf(it.cls);
    // The script's style is added to WS_CHILD | WS_VISIBLE rather than replacing them, so a hidden
    // control has to say NOT WS_VISIBLE.
    it.style = 0x40000000 | 0x10000000;
    if (!styleExpr(lx, it.style, error)) return false;
  } else {
    it.classAtom = k->atom;
  }
  long v[4] = {0, 0, 0, 0};
  // An ICON may leave out its size, which then stays 0 by 0. If anything follows its position on
  // the line, both size values are required before a style can come.
  int need = kw == "ICON" ? 2 : 4;
  for (int i = 0; i < need; ++i)
    if (!signedNumber(lx, -32768, 32767, v[i], error, "a coordinate in dialog units")) return false;
  if (kw == "ICON" && moreOnLine(lx)) {
    for (int i = 2; i < 4; ++i)
      if (!signedNumber(lx, -32768, 32767, v[i], error, "a coordinate in dialog units")) return false;
  }
  it.x = v[0], it.y = v[1], it.cx = v[2], it.cy = v[3];
  // The optional values are told apart by position alone: style, extended style, help id. CONTROL
  // has given its style already, so its first extra value is the extended style. A plain control
  // needs a style before it can name an extended one: "LTEXT "Name", 5, 7, 7, 40, 8, 0,
  // WS_EX_TRANSPARENT" adds no style bits and sets exStyle to 0x20.
  if (k->atom >= 0 && moreOnLine(lx) && !styleExpr(lx, it.style, error)) return false;
  if (moreOnLine(lx) && !styleExpr(lx, it.exStyle, error)) return false;
  if (moreOnLine(lx)) {
    long help;
    if (!signedNumber(lx, 0, 0x7FFFFFFF, help, error, "a help id")) return false;
    it.helpId = static_cast<uint32_t>(help);
  }
  // Refusing leftovers here gives a clear message; otherwise the next turn of the dialog's loop
  // would read them as a control keyword.
  if (moreOnLine(lx)) return error = "too many values for " + kw, false;
  return true;
}

// nnn DIALOGEX x, y, cx, cy [, helpId] ; options ; BEGIN controls END
bool dialogStatement(Lexer& lx, std::string& data, std::string& error) {
  long v[4];
  for (auto& n : v)
    if (!signedNumber(lx, -32768, 32767, n, error, "a coordinate in dialog units")) return false;
  long help = 0;
  if (moreOnLine(lx) && !signedNumber(lx, 0, 0x7FFFFFFF, help, error, "a help id")) return false;
  // This default holds until a STYLE option is read. STYLE starts again from 0 and so replaces the
  // default, while EXSTYLE adds to what is there.
  uint32_t style = 0x80000000 | 0x00800000 | 0x00080000;  // WS_POPUP | WS_BORDER | WS_SYSMENU
  uint32_t exStyle = 0;
  std::u16string caption, cls, face;
  long pointSize = 0, weight = 0, italic = 0, charset = 1;
  bool font = false;
  // The controls are collected first because the header, written before them, holds their number
  // and the final style.
  std::vector<DialogItem> items;
  for (;;) {
    if (lx.atEnd()) return error = "DIALOGEX without BEGIN", false;
    std::string w = lx.word();
    if (w == "STYLE") {
      style = 0;
      if (!styleExpr(lx, style, error)) return false;
    } else if (w == "EXSTYLE") {
      if (!styleExpr(lx, exStyle, error)) return false;
    } else if (w == "CAPTION") {
      if (!quoted(lx, caption, error)) return false;
      translated(caption);
      style |= 0x00C00000;  // WS_CAPTION
    } else if (w == "CLASS") {
      if (!quoted(lx, cls, error)) return false;
    } else if (w == "FONT") {
      // Size and face are required; weight, italic and character set may follow on the same line,
      // in that order. To give the character set, the two before it must be given as well.
      if (!signedNumber(lx, 1, 0x7FFF, pointSize, error, "a point size")) return false;
      if (!quoted(lx, face, error)) return false;
      if (moreOnLine(lx) && !signedNumber(lx, 0, 1000, weight, error, "a font weight")) return false;
      if (moreOnLine(lx) && !signedNumber(lx, 0, 1, italic, error, "0 or 1 (italic)")) return false;
      if (moreOnLine(lx) && !signedNumber(lx, 0, 255, charset, error, "a character set")) return false;
      font = true;
    } else if (w == "BEGIN" || w == "{") {
      break;
    } else {
      return error = w.empty() ? "unexpected character" : "unknown dialog option " + w, false;
    }
  }
  for (;;) {
    if (lx.atEnd()) return error = "DIALOGEX without END", false;
    std::string kw = lx.word();
    if (kw == "END" || kw == "}") break;
    DialogItem it;
    // An empty word means a character that starts no keyword; "?" gives the error message
    // something to show.
    if (!controlStatement(lx, kw.empty() ? "?" : kw, it, error)) return false;
    // The header keeps the number of controls in 16 bits, so the 65,536th control is refused
    // before it is added.
    if (items.size() == 0xFFFF) return error = "more than 65,535 controls", false;
    items.push_back(std::move(it));
  }
  // Set after all options are read, so that a STYLE standing after FONT cannot drop it.
  if (font) style |= 0x40;  // DS_SETFONT
  // DLGTEMPLATEEX (docs/resources.md).
  zres::put16(data, 1);
  // Version 1 followed by 0xFFFF is what tells the extended dialog template from the older one. In
  // this form the help id and the extended style come before the style.
  zres::put16(data, 0xFFFF);
  zres::put32(data, static_cast<uint32_t>(help));
  zres::put32(data, exStyle);
  zres::put32(data, style);
  zres::put16(data, static_cast<uint16_t>(items.size()));
  // The cast through int16_t keeps negative coordinates in two's complement: -1 is written as
  // 0xFFFF.
  for (long n : v) zres::put16(data, static_cast<uint16_t>(static_cast<int16_t>(n)));
  zres::put16(data, 0);  // no menu
  if (cls.empty())
    zres::put16(data, 0);
  else
    putText(data, cls);
  putText(data, caption);
  // Decided by the final style bits and not by `font`, because a reader of the template looks at
  // these bits to know whether the font fields are present. The block has to be there exactly when
  // they are set.
  if (style & 0x48) {
    zres::put16(data, static_cast<uint16_t>(pointSize));
    zres::put16(data, static_cast<uint16_t>(weight));
    data.push_back(static_cast<char>(italic));
    data.push_back(static_cast<char>(charset));
    putText(data, face);
  }
  for (const auto& it : items) {
    // Each control record starts on a 4-byte boundary of the template. The texts before it vary in
    // length, so the gap cannot be known in advance.
    align4(data);
    zres::put32(data, it.helpId);
    zres::put32(data, it.exStyle);
    zres::put32(data, it.style);
    for (long n : {it.x, it.y, it.cx, it.cy}) zres::put16(data, static_cast<uint16_t>(static_cast<int16_t>(n)));
    zres::put32(data, it.id);
    // A leading 0xFFFF announces a 16-bit number in place of a text; the class and the title below
    // both use this form.
    if (it.classAtom >= 0) {
      zres::put16(data, 0xFFFF);
      zres::put16(data, static_cast<uint16_t>(it.classAtom));
    } else {
      putText(data, it.cls);
    }
    if (it.textOrdinal >= 0) {
      zres::put16(data, 0xFFFF);
      zres::put16(data, static_cast<uint16_t>(it.textOrdinal));
    } else {
      putText(data, it.text);
    }
    zres::put16(data, 0);  // no creation data
  }
  return true;
}

// Neither this nor rd16 checks `at`: callers must have made sure that four (or two) bytes lie
// there, as the size tests before each use do.
uint32_t rd32(const std::string& b, size_t at) {
  return zres::get32(reinterpret_cast<const uint8_t*>(b.data()) + at);
}
uint16_t rd16(const std::string& b, size_t at) {
  return zres::get16(reinterpret_cast<const uint8_t*>(b.data()) + at);
}

// A .bmp file without its 14-byte file header: the packed DIB Windows keeps.
bool bitmapFile(const std::string& file, std::string& data, std::string& error) {
  // 14 bytes of file header and 12 of the smallest DIB header must be there before the header's
  // size field at offset 14 can be trusted to exist.
  if (file.size() < 14 + 12 || file[0] != 'B' || file[1] != 'M') return error = "not a .bmp file", false;
  uint32_t header = rd32(file, 14);
  // The size is compared in 64 bits: in 32 bits a header field of 0xFFFFFFFF plus 14 would wrap to
  // 13 and pass.
  if (header != 12 && (header < 40 || 14 + static_cast<uint64_t>(header) > file.size()))
    return error = "the .bmp file's header is cut short", false;
  data = file.substr(14);
  return true;
}

// A 4- or 8-bit BITMAPINFOHEADER DIB: the header, `palette` (0x00RRGGBB
// entries, padded to the full table with `fill`), and the pixels whose
// colour-table entries `entryAt(x, y)` gives, y from the top.
template <typename EntryAt>
std::string indexedBitmap(uint32_t width, uint32_t height, uint32_t bits, std::initializer_list<uint32_t> palette,
                          uint32_t (*fill)(uint32_t index, uint32_t colours), EntryAt entryAt) {
  // 16 or 256 entries. `palette` must not be longer than that, since all its entries are written,
  // and `entryAt` must return an index below it.
  const uint32_t colours = 1u << bits;
  std::string d;
  zres::put32(d, 40);
  zres::put32(d, width);
  zres::put32(d, height);
  zres::put16(d, 1);
  zres::put16(d, static_cast<uint16_t>(bits));
  zres::put32(d, 0);
  // Rows are padded to whole 4-byte units. A row of 9 pixels at 4 bits is 36 bits: (36 + 31) / 32
  // * 4 = 8 bytes.
  const uint32_t stride = (width * bits + 31) / 32 * 4;
  zres::put32(d, stride * height);
  zres::put32(d, 0);
  zres::put32(d, 0);
  zres::put32(d, colours);
  zres::put32(d, 0);
  // Colour-table entries are stored blue first, then green, red and a zero byte.
  auto quad = [&](uint32_t rgb) {
    d.push_back(static_cast<char>(rgb & 0xFF));
    d.push_back(static_cast<char>(rgb >> 8 & 0xFF));
    d.push_back(static_cast<char>(rgb >> 16 & 0xFF));
    d.push_back('\0');
  };
  uint32_t i = 0;
  for (uint32_t rgb : palette) quad(rgb), ++i;
  // The header announces the full table, so the entries `palette` leaves open must still be
  // written, or the pixels would start too early.
  for (; i < colours; ++i) quad(fill(i, colours));
  for (uint32_t row = 0; row < height; ++row) {  // bottom-up rows
    // A positive height means that the lowest row is stored first. Turning the row round here lets
    // `entryAt` count y from the top.
    const uint32_t y = height - 1 - row;
    std::string line(stride, '\0');
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t e = entryAt(x, y);
      if (bits == 8) {
        line[x] = static_cast<char>(e);
      } else {
        uint8_t& b = reinterpret_cast<uint8_t&>(line[x / 2]);
        // Two pixels share a byte, the left one in the high half: entries 3 and 1 give 0x30, then
        // 0x31. The line starts zeroed, so OR is enough.
        b = static_cast<uint8_t>(x % 2 ? (b | e) : (b | e << 4));
      }
    }
    d += line;
  }
  return d;
}

// Packs as 0x00RRGGBB, the order quad expects and the reverse of a COLORREF: rgb(0xCC, 0x00, 0x33)
// is 0xCC0033, while the same colour as a COLORREF is 0x3300CC.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF); }

// The transparent key of the sample pictures: red for 4 bits, COLORREF
// 0x3300CC for 8 bits.
uint32_t sampleKey(uint32_t bits) { return bits == 4 ? rgb(0xFF, 0x00, 0x00) : rgb(0xCC, 0x00, 0x33); }

// A sample bitmap drawn here rather than read from a file: a packed DIB of
// `bits` (4 or 8) per pixel, `width` x `height`, for libraries whose
// pictures only need the right size, depth and transparent colour. The
// outer ring of pixels (the bottom-left one included) is the transparent
// key: colour-table entry 0, red (0x0000FF) for 4 bits and 0x3300CC for 8
// bits. Inside lie a dark frame, a fill whose colour follows `seed`, and a
// white centre block, so that a drawn sample shows where it landed.
std::string sampleBitmap(uint32_t width, uint32_t height, uint32_t bits, uint32_t seed) {
  // 3: the fill, from the seed; never the key or the frame. The rest of the
  // table is a ramp.
  const uint32_t fillColour = rgb(0x30 + seed * 53 % 0xA0, 0x50 + seed * 29 % 0x90, 0x60 + seed * 17 % 0x90);
  // Red equals green in each ramp entry, so none can match a transparent key, whose red and green
  // differ. With 16 colours, index 4 gives v = 4 * 255 / 15 = 68, that is rgb(68, 68, 187).
  auto ramp = [](uint32_t i, uint32_t colours) {
    const uint32_t v = i * 255 / (colours - 1);
    return rgb(v, v, 255 - v);
  };
  // Tests run from the outside in and the first match wins, so a very small bitmap is all key or
  // frame. In a 32 by 32 bitmap the white block covers pixels 10 to 21 each way.
  auto entryAt = [&](uint32_t x, uint32_t y) -> uint32_t {
    if (x == 0 || y == 0 || x + 1 >= width || y + 1 >= height) return 0;
    if (x == 1 || y == 1 || x + 2 == width || y + 2 == height) return 1;
    if (x >= width / 3 && x < width - width / 3 && y >= height / 3 && y < height - height / 3) return 2;
    return 3;
  };
  return indexedBitmap(width, height, bits,
                       {sampleKey(bits), rgb(0x40, 0x40, 0x40) /* frame */, rgb(0xFF, 0xFF, 0xFF) /* white */,
                        fillColour},
                       ramp, entryAt);
}

// A sample page picture: the transparent key all round a white sheet of
// `pageWidth` x `pageHeight` with a grey edge, a shadow to its right and
// below, and light grey rows of "text", placed where the previews draw their
// page into such a picture (the middle, a pixel to the left and one up, two
// for a landscape sheet), so that a watermark drawn over it stays on the
// sheet.
std::string pageBitmap(uint32_t width, uint32_t height, uint32_t bits, uint32_t pageWidth, uint32_t pageHeight) {
  // Halves are taken before subtracting, in whole pixels. For a bitmap 40 wide and a page 20 wide,
  // left = 20 - 10 - 1 = 9 and right = 29, one past the sheet's last column.
  const int left = static_cast<int>(width / 2 - pageWidth / 2) - 1;
  const int top = static_cast<int>(height / 2 - pageHeight / 2) - (pageWidth > pageHeight ? 2 : 1);
  const int right = left + static_cast<int>(pageWidth), bottom = top + static_cast<int>(pageHeight);
  // An eighth of the page's width, but at least 2, so that text stays off the grey edge on small
  // pages.
  const int margin = std::max<int>(2, static_cast<int>(pageWidth) / 8);
  auto entryAt = [&](uint32_t ux, uint32_t uy) -> uint32_t {
    const int x = static_cast<int>(ux), y = static_cast<int>(uy);
    // The ring comes before the sheet and its shadow, so the border keeps the transparent key
    // wherever the page lands.
    if (x == 0 || y == 0 || x + 1 == static_cast<int>(width) || y + 1 == static_cast<int>(height)) return 0;
    if (x >= left && x < right && y >= top && y < bottom) {
      if (x == left || y == top || x + 1 == right || y + 1 == bottom) return 1;
      // Rows of text two pixels apart of three, within the margins, the
      // last row of a paragraph shorter.
      const int row = y - top - margin;
      // Text falls on rows 0, 3, 6, 9 and 12 of each 15. Row 12 closes the paragraph and stops a
      // third of the page's width early: 8 pixels on a page 24 wide.
      if (row >= 0 && y < bottom - margin && x >= left + margin && x < right - margin && row % 3 == 0 &&
          !(row % 15 == 12 && x >= right - margin - static_cast<int>(pageWidth) / 3))
        return 4;
      return 2;
    }
    // The shadow: two pixels to the right and below.
    if (x >= left + 2 && x < right + 2 && y >= top + 2 && y < bottom + 2) return 3;
    return 0;
  };
  // Only fills up the colour table; no pixel uses an entry above 4.
  auto white = [](uint32_t, uint32_t) { return rgb(0xFF, 0xFF, 0xFF); };
  return indexedBitmap(width, height, bits,
                       {sampleKey(bits), rgb(0x80, 0x80, 0x80) /* the sheet's edge */,
                        rgb(0xFF, 0xFF, 0xFF) /* the sheet */, rgb(0xA0, 0xA0, 0xA0) /* the shadow */,
                        rgb(0xD8, 0xD8, 0xD8) /* the rows of text */},
                       white, entryAt);
}

// One image of an icon or cursor file: its directory entry and a copy of its bytes. A width or
// height of 0 stands for 256, since the fields have 8 bits.
struct Image {
  uint8_t width, height, colors;
  uint16_t planes, bitCount;  // cursors: the hot spot
  std::string bytes;
};

// .ico / .cur: ICONDIR {0, type, count} and 16-byte entries pointing into
// the file.
bool iconFile(const std::string& file, uint16_t type, std::vector<Image>& images, std::string& error) {
  // The type word has to match the statement (1 for ICON, 2 for CURSOR), so a .cur file is refused
  // under ICON and the other way round.
  if (file.size() < 6 || rd16(file, 0) != 0 || rd16(file, 2) != type)
    return error = type == 1 ? "not a .ico file" : "not a .cur file", false;
  uint16_t count = rd16(file, 4);
  // Checking the whole directory once covers the reads of each 16-byte entry in the loop below.
  if (count == 0 || 6 + static_cast<size_t>(count) * 16 > file.size())
    return error = "the icon directory runs past the file", false;
  for (uint16_t i = 0; i < count; ++i) {
    size_t e = 6 + static_cast<size_t>(i) * 16;
    uint32_t size = rd32(file, e + 8), offset = rd32(file, e + 12);
    // Offset and size come from the file, so their sum is formed in 64 bits; in 32 bits it could
    // wrap and look as if it fitted.
    if (size < 12 || static_cast<uint64_t>(offset) + size > file.size())
      return error = "an image of the icon file runs past its end", false;
    Image img{static_cast<uint8_t>(file[e]), static_cast<uint8_t>(file[e + 1]), static_cast<uint8_t>(file[e + 2]),
              rd16(file, e + 4), rd16(file, e + 6), file.substr(offset, size)};
    images.push_back(std::move(img));
  }
  return true;
}

}  // namespace

// Compiles without translation and reads the files the script names from disk, relative names from
// the process's working directory.
bool compile(std::string_view script, std::string& out, std::string& error) {
  return compile(script, out, error, [](const std::string& name, std::string& bytes) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  });
}

bool compile(std::string_view script, std::string& out, std::string& error, const FileReader& readFile,
             const Translate& translate) {
  // The destructor clears the pointer on every way out, an exception included, so no later compile
  // on this thread can reach a translation that is gone. `translate` only has to live until this
  // call returns.
  struct Scope {
    explicit Scope(const Translate* t) { g_translate = t; }
    ~Scope() { g_translate = nullptr; }
  } scope(&translate);
  return compile(script, out, error, readFile);
}

// Swaps some letters for accented ones, unit for unit, so the text keeps its length and a missed
// translation or font gap shows on screen: "Print %ls" becomes "Přínt %ls".
std::u16string pseudoCzech(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'%') {
      // A format directive stays as it is, up to its conversion letter.
      out.push_back(c);
      // Copies until a letter other than the size marks l and h, or a second '%'. "%-10ls" is kept
      // up to its s and "%%" as a pair. In "50% off" the directive runs to the o, which therefore
      // stays plain. The loop ends on the last unit copied, and the outer ++i moves past it.
      while (++i < text.size()) {
        out.push_back(text[i]);
        char16_t d = text[i];
        if (d == u'%' || (((d >= u'a' && d <= u'z') || (d >= u'A' && d <= u'Z')) && d != u'l' && d != u'h')) break;
      }
      continue;
    }
    switch (c) {
      case u'a': c = u'\u00E1'; break;
      case u'e': c = u'\u011B'; break;
      case u'i': c = u'\u00ED'; break;
      case u'o': c = u'\u00F3'; break;
      case u'u': c = u'\u016F'; break;
      case u'y': c = u'\u00FD'; break;
      case u'c': c = u'\u010D'; break;
      case u'r': c = u'\u0159'; break;
      case u's': c = u'\u0161'; break;
      case u'z': c = u'\u017E'; break;
      case u'E': c = u'\u00C9'; break;
      case u'S': c = u'\u0160'; break;
      case u'C': c = u'\u010C'; break;
      case u'R': c = u'\u0158'; break;
      case u'Z': c = u'\u017D'; break;
      default: break;
    }
    out.push_back(c);
  }
  return out;
}

bool compile(std::string_view script, std::string& out, std::string& error, const FileReader& readFile) {
  Lexer lx{script};
  // Shared by all STRINGTABLE statements of the script, so an id may occur once in the whole
  // script and not just once in each table.
  std::map<uint32_t, std::u16string> strings;
  // (type, id) -> bytes; entries come out sorted by type, then id.
  std::map<std::pair<uint16_t, uint32_t>, std::string> resources;
  // Images get ids of their own, counted separately for icons and cursors and running on from one
  // statement to the next. The id in the script names the group, not the image.
  uint32_t nextIcon = 1, nextCursor = 1;
  // Keeps the first entry and returns false when type and id are taken. The types are the Windows
  // resource numbers: 1 cursor image, 2 bitmap, 3 icon image, 5 dialog, 6 string block, 12 cursor
  // group and 14 icon group.
  auto add = [&](uint16_t type, uint32_t id, std::string data) {
    return resources.emplace(std::make_pair(type, id), std::move(data)).second;
  };
  while (!lx.atEnd()) {
    size_t start = lx.pos;
    std::string w = lx.word();
    if (w == "STRINGTABLE") {
      std::string open = lx.word();
      if (open != "BEGIN" && open != "{") return fail(lx, "expected BEGIN after STRINGTABLE", error);
      while (true) {
        if (lx.atEnd()) return fail(lx, "STRINGTABLE without END", error);
        size_t save = lx.pos;
        std::string tok = lx.word();
        if (tok == "END" || tok == "}") break;
        uint32_t id;
        if (!parseNumber(tok, id)) {
          lx.pos = save;
          return fail(lx, "expected a string id (0 to 65535)", error);
        }
        std::u16string text;
        std::string why;
        if (!quoted(lx, text, why)) return fail(lx, why, error);
        translated(text);
        // Checked after translation, which may lengthen a text; a string block stores the length
        // in 16 bits.
        if (text.size() > 0xFFFF) return fail(lx, "text longer than 65,535 units", error);
        if (!strings.emplace(id, text).second) return fail(lx, "string id " + std::to_string(id) + " twice", error);
      }
      continue;
    }
    uint32_t id;
    // Apart from STRINGTABLE, a statement starts with its numeric id, so any other first word is
    // an unknown statement.
    if (!parseNumber(w, id)) {
      lx.pos = start;
      return fail(lx, w.empty() ? "unexpected character" : "unknown statement " + w, error);
    }
    std::string kind = lx.word();
    std::string why, data;
    int line = lx.line;
    if (kind == "DIALOGEX") {
      if (!dialogStatement(lx, data, why)) return fail(lx, why, error);
      if (!add(5, id, std::move(data))) return fail(lx, "dialog " + std::to_string(id) + " twice", error);
      continue;
    }
    if (kind != "BITMAP" && kind != "ICON" && kind != "CURSOR")
      return fail(lx, kind.empty() ? "expected a resource kind" : "unknown resource kind " + kind, error);
    if (kind == "BITMAP" && lx.peek() != '"') {
      // ID BITMAP SAMPLE width, height, bits [, seed [, page width, page height]]
      if (lx.word() != "SAMPLE") return fail(lx, "expected a file name or SAMPLE after BITMAP", error);
      // The seed defaults to the id, which gives neighbouring samples different fills. "7 BITMAP
      // SAMPLE 32, 32, 4" therefore draws with seed 7, and the page width left at 0 picks the
      // plain sample.
      uint32_t v[6] = {0, 0, 0, id, 0, 0};
      for (int i = 0; i < 6; ++i) {
        // Only the seed and the page width may be missing. A page width without a height is an
        // error, as index 5 is not tested here.
        if ((i == 3 || i == 4) && !moreOnLine(lx)) break;
        if (!parseNumber(lx.word(), v[i]))
          return fail(lx, "SAMPLE takes width, height, bits, a seed and a page's width and height", error);
      }
      if (v[0] == 0 || v[1] == 0 || v[0] > 4096 || v[1] > 4096 || (v[2] != 4 && v[2] != 8))
        return fail(lx, "a SAMPLE bitmap is 1 to 4,096 pixels each way, of 4 or 8 bits", error);
      // The four spare pixels hold the ring and the shadow. With a bitmap 40 wide and a page of
      // 36, the sheet covers columns 1 to 36, its shadow reaches column 38, and column 39 stays
      // key.
      if (v[4] && (v[4] < 3 || v[5] < 3 || v[4] + 4 > v[0] || v[5] + 4 > v[1]))
        return fail(lx, "a SAMPLE page is 3 pixels or more each way and 4 fewer than the bitmap", error);
      if (!add(2, id, v[4] ? pageBitmap(v[0], v[1], v[2], v[4], v[5]) : sampleBitmap(v[0], v[1], v[2], v[3])))
        return fail(lx, "bitmap " + std::to_string(id) + " twice", error);
      continue;
    }
    std::u16string name16;
    if (!quoted(lx, name16, why)) return fail(lx, why, error);
    std::string name(name16.begin(), name16.end());
    std::string file;
    if (!readFile(name, file)) return fail(lx, "cannot read " + name, error);
    (void)line;
    if (kind == "BITMAP") {
      if (!bitmapFile(file, data, why)) return fail(lx, name + ": " + why, error);
      if (!add(2, id, std::move(data))) return fail(lx, "bitmap " + std::to_string(id) + " twice", error);
      continue;
    }
    bool cursor = kind == "CURSOR";
    std::vector<Image> images;
    if (!iconFile(file, cursor ? 2 : 1, images, why)) return fail(lx, name + ": " + why, error);
    // The group: NEWHEADER {0, type, count}, then per image a 14-byte RESDIR
    // ending in the id of its own RT_ICON / RT_CURSOR entry.
    std::string group;
    zres::put16(group, 0);
    zres::put16(group, cursor ? 2 : 1);
    zres::put16(group, static_cast<uint16_t>(images.size()));
    for (auto& img : images) {
      uint32_t entryId = cursor ? nextCursor++ : nextIcon++;
      if (entryId > 0xFFFF) return fail(lx, "more than 65,535 icon images", error);
      const std::string& b = img.bytes;
      bool dib = b.size() >= 16 && rd32(b, 0) >= 40;
      uint16_t planes = dib ? rd16(b, 12) : 1, bits = dib ? rd16(b, 14) : 32;
      if (cursor) {
        // RT_CURSOR: the hot spot, then the image; RESDIR's width and
        // height (twice, for the mask) come from the image.
        std::string entry;
        // For a cursor these two fields hold the hot spot, x then y, and not planes and depth.
        // They move from the file's directory to the front of the image entry.
        zres::put16(entry, img.planes);
        zres::put16(entry, img.bitCount);
        entry += b;
        zres::put16(group, img.width ? img.width : 256);
        // A height of 32 is written as 64, and 0, which means 256, as 512.
        zres::put16(group, static_cast<uint16_t>((img.height ? img.height : 256) * 2));
        zres::put16(group, planes);
        zres::put16(group, bits);
        // Counts the four hot-spot bytes too, since they are part of the stored entry.
        zres::put32(group, static_cast<uint32_t>(entry.size()));
        zres::put16(group, static_cast<uint16_t>(entryId));
        // The result can be ignored: the id is fresh from its counter, and nothing else files
        // entries of this type.
        add(1, entryId, std::move(entry));
      } else {
        group.push_back(static_cast<char>(img.width));
        group.push_back(static_cast<char>(img.height));
        group.push_back(static_cast<char>(img.colors));
        group.push_back('\0');
        // The directory's own planes and depth come first; where the file left a zero, the values
        // worked out above fill in.
        zres::put16(group, img.planes ? img.planes : planes);
        zres::put16(group, img.bitCount ? img.bitCount : bits);
        zres::put32(group, static_cast<uint32_t>(b.size()));
        zres::put16(group, static_cast<uint16_t>(entryId));
        add(3, entryId, b);
      }
    }
    // Filed last, under the id the script gave, and by now each image the group refers to has its
    // entry.
    if (!add(cursor ? 12 : 14, id, std::move(group)))
      return fail(lx, kind + " " + std::to_string(id) + " twice", error);
  }

  // Blocks of 16 strings, as Windows keeps them.
  for (const auto& [sid, text] : strings) {
    // String 17 falls into block (17 >> 4) + 1 = 2, which holds the ids 16 to 31.
    uint32_t block = (sid >> 4) + 1;
    auto key = std::make_pair(uint16_t{6}, block);
    // The first string met in a block writes the block whole, so the others of that block have
    // nothing left to do.
    if (resources.count(key)) continue;
    std::string data;
    for (uint32_t i = 0; i < 16; ++i) {
      // A block has 16 places whether or not the script fills them; an id without a string is
      // written as length 0. A reader finds a string by counting through the lengths, so no place
      // may be left out. Texts carry no terminator.
      auto it = strings.find(((block - 1) << 4) + i);
      const std::u16string empty;
      const std::u16string& t = it == strings.end() ? empty : it->second;
      zres::put16(data, static_cast<uint16_t>(t.size()));
      for (char16_t c : t) zres::put16(data, c);
    }
    resources[key] = std::move(data);
  }

  uint32_t count = static_cast<uint32_t>(resources.size());
  std::string table, body;
  // Data offsets count from the start of the container. They hold only while the two constants
  // equal the bytes written below: 16 for the header and 20 for each table entry.
  uint32_t dataStart = static_cast<uint32_t>(zres::kHeaderSize + count * zres::kEntrySize);
  for (auto& [key, data] : resources) {
    zres::put16(table, key.first);
    zres::put16(table, 0);
    zres::put32(table, key.second);
    zres::put16(table, 0);
    zres::put16(table, 0);
    zres::put32(table, dataStart + static_cast<uint32_t>(body.size()));
    // The size is the data's own, without the padding that follows: 10 bytes are listed as 10
    // while `body` grows by 12.
    zres::put32(table, static_cast<uint32_t>(data.size()));
    body += data;
    while (body.size() % 4) body.push_back('\0');
  }
  // `out` is first touched here, so a script that fails leaves the caller's old content in place.
  out.assign(zres::kMagic, 4);
  zres::put16(out, zres::kVersion);
  zres::put16(out, 0);
  zres::put32(out, count);
  zres::put32(out, static_cast<uint32_t>(zres::kHeaderSize + table.size() + body.size()));
  out += table;
  out += body;
  return true;
}

}  // namespace zrc
