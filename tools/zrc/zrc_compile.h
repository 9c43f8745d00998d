// The resource compiler: a text script into a "ZRES" resource library.
//
// Script (UTF-8; commas between values are optional; docs/resources.md has
// the whole grammar):
//   // comment to the end of the line
//   STRINGTABLE
//   BEGIN                 (or "{")
//     100, "Text"         id (decimal or 0x hex), optional comma, quoted text
//   END                   (or "}")
//   ID BITMAP "file.bmp"  a packed DIB (the file without its file header)
//   ID BITMAP SAMPLE w, h, bits [, seed [, pw, ph]]   a drawn sample picture
//                                          (4 or 8 bits; a page picture of a
//                                          pw x ph sheet with pw, ph)
//   ID ICON "file.ico"    RT_GROUP_ICON ID and one RT_ICON per image
//   ID CURSOR "file.cur"  RT_GROUP_CURSOR ID and one RT_CURSOR per image
//   ID DIALOGEX x, y, cx, cy [, helpId]
//   STYLE ... / EXSTYLE ... / CAPTION "..." / FONT size, "face" / CLASS "..."
//   BEGIN
//     LTEXT "text", id, x, y, cx, cy [, style [, exstyle [, helpId]]]
//     CONTROL "text", id, "class", style, x, y, cx, cy [, exstyle [, helpId]]
//     ... (RTEXT CTEXT PUSHBUTTON DEFPUSHBUTTON CHECKBOX AUTOCHECKBOX
//          RADIOBUTTON AUTORADIOBUTTON AUTO3STATE GROUPBOX EDITTEXT COMBOBOX
//          LISTBOX ICON)
//   END
// In quoted text "" is a quote, and \" \\ \n \r \t \0 \xHHHH are escapes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zrc {

// Reads a file a script names (BITMAP, ICON, CURSOR); false when it cannot.
using FileReader = std::function<bool(const std::string& name, std::string& bytes)>;

// Rewrites one text of a script (strings, captions, control texts).
using Translate = std::function<std::u16string(const std::u16string&)>;

// Compiles a script. On success returns true with the library bytes in
// `out`; on failure returns false with "line N: reason" in `error`. Files
// are read relative to the working folder.
bool compile(std::string_view script, std::string& out, std::string& error);
// The same with the script's files read through `readFile`.
bool compile(std::string_view script, std::string& out, std::string& error, const FileReader& readFile);
// The same with every text rewritten by `translate` (a generated translation).
bool compile(std::string_view script, std::string& out, std::string& error, const FileReader& readFile,
             const Translate& translate);

// The pseudo-translation of the "cz" library: Czech letters for their Latin
// bases (a with an acute, r with a caron, ...), format directives ("%s", "%ld")
// kept as they are, so a test sees which library answered and a format
// still takes its arguments.
std::u16string pseudoCzech(const std::u16string& text);

}  // namespace zrc
