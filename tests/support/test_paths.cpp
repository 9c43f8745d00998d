/*
 * Resolves names to paths through a map that the first lookup fills and later ones only search.
 * Filling it walks up from the executable's folder to the nearest list file, so a nested copy
 * hides one higher up.
 */
#include "test_paths.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

constexpr const char* kFile = "zelt_test_paths.txt";

// Lines "NAME=value" of the file in the nearest folder above the program.
std::map<std::string, std::string> loadPaths() {
  std::map<std::string, std::string> paths;
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  std::filesystem::path file;
  for (; !ec && !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / kFile, ec)) {
      file = dir / kFile;
      break;
    }
    // The root's parent is the root itself, so without this stop the walk would never end.
    if (dir == dir.root_path()) break;
  }
  std::ifstream in(file);
  if (file.empty() || !in) {
    std::fprintf(stderr, "test paths: no %s in a folder above this program\n", kFile);
    std::abort();
  }
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    // Splits at the first '=', so "A=b=c" gives A the value "b=c"; emplace keeps the first of
    // duplicate names.
    if (eq != std::string::npos) paths.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return paths;
}

}  // namespace

const char* zeltTestPath(const char* name) {
  static const std::map<std::string, std::string> paths = loadPaths();
  auto it = paths.find(name);
  if (it == paths.end()) {
    std::fprintf(stderr, "test paths: %s names no path in %s\n", name, kFile);
    std::abort();
  }
  // The pointer stays valid because the static map is never changed after loading.
  return it->second.c_str();
}
