// The resource compiler: a text script into a "ZRES" resource library.
//
// Script (UTF-8):
//   // comment to the end of the line
//   STRINGTABLE
//   BEGIN                 (or "{")
//     100, "Text"         id (decimal or 0x hex), optional comma, quoted text
//   END                   (or "}")
// In quoted text "" is a quote, and \" \\ \n \r \t \0 \xHHHH are escapes.
#pragma once

#include <string>
#include <string_view>

namespace zrc {

// Compiles a script. On success returns true with the library bytes in
// `out`; on failure returns false with "line N: reason" in `error`.
bool compile(std::string_view script, std::string& out, std::string& error);

}  // namespace zrc
