// A stream's remaining bytes in one bulk copy. Tests that scan a machine's
// whole root read thousands of files; a character-by-character read of them
// took most of a minute under the sanitizers.
#pragma once

#include <istream>
#include <sstream>
#include <string>

namespace zelt::test {

inline std::string ReadStream(std::istream& in) {
  std::ostringstream out;
  if (in.good()) out << in.rdbuf();
  return std::move(out).str();
}

}  // namespace zelt::test
