// zrc: compiles a resource script into a resource library.
//   zrc SCRIPT -o LIBRARY
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "zrc_compile.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[2]) != "-o") {
    std::fprintf(stderr, "usage: zrc SCRIPT -o LIBRARY\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zrc: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out, error;
  // Files a script names are found beside the script.
  std::string folder = argv[1];
  size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  auto readFile = [&](const std::string& name, std::string& bytes) {
    std::ifstream f(name.empty() || name[0] == '/' ? name : folder + name, std::ios::binary);
    if (!f) return false;
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
  };
  if (!zrc::compile(script, out, error, readFile)) {
    std::fprintf(stderr, "zrc: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::string tmp = std::string(argv[3]) + ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!o.flush()) {
      std::fprintf(stderr, "zrc: cannot write %s\n", argv[3]);
      std::remove(tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[3]) != 0) {
    std::fprintf(stderr, "zrc: cannot write %s\n", argv[3]);
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
