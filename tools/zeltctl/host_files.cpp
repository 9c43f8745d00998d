// Files on this machine (outside the platform root) that zeltctl reads and
// writes for its user.
#include <cstdio>
#include <string>
#include <vector>

#include "zeltctl.h"

bool readFile(const std::string& path, std::vector<BYTE>& out, size_t limit, std::string* why) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *why = "cannot read " + path;
    return false;
  }
  out.clear();
  BYTE chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    out.insert(out.end(), chunk, chunk + n);
    if (out.size() > limit) break;  // the reader refuses it anyway; no need for the rest
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) *why = "cannot read " + path;
  return !failed;
}

// Writes the file whole: a temporary file beside it, flushed, renamed over
// the target, so that a failure midway never leaves a torn record behind.
bool writeFileWhole(const std::string& path, const BYTE* data, size_t size, std::string* why) {
  std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    *why = "cannot write " + path;
    return false;
  }
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    std::remove(temp.c_str());
    *why = "cannot write " + path;
  }
  return ok;
}

