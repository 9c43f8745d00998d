// zrc: compiles resource scripts into one resource library.
//   zrc [--pseudo cz] SCRIPT... -o LIBRARY
// Several scripts are read as one, in order; files they name are found
// beside the first. --pseudo cz writes the generated Czech pseudo-translation
// of every text.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zrc_compile.h"

int main(int argc, char** argv) {
  std::vector<std::string> scripts;
  std::string output, pseudo;
  bool bad = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc && output.empty()) output = argv[++i];
    else if (a == "--pseudo" && i + 1 < argc && pseudo.empty()) pseudo = argv[++i];
    else if (!a.empty() && a[0] != '-') scripts.push_back(a);
    else bad = true;
  }
  if (bad || scripts.empty() || output.empty() || (!pseudo.empty() && pseudo != "cz")) {
    std::fprintf(stderr, "usage: zrc [--pseudo cz] SCRIPT... -o LIBRARY\n");
    return 2;
  }
  std::string script;
  for (const std::string& name : scripts) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "zrc: cannot read %s\n", name.c_str());
      return 1;
    }
    script.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    script += "\n";
  }
  std::string out, error;
  // Files a script names are found beside the first script.
  std::string folder = scripts[0];
  size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  auto readFile = [&](const std::string& name, std::string& bytes) {
    std::ifstream f(name.empty() || name[0] == '/' ? name : folder + name, std::ios::binary);
    if (!f) return false;
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
  };
  const bool ok = pseudo.empty() ? zrc::compile(script, out, error, readFile)
                                 : zrc::compile(script, out, error, readFile, zrc::pseudoCzech);
  if (!ok) {
    std::fprintf(stderr, "zrc: %s: %s\n", scripts.size() == 1 ? scripts[0].c_str() : "scripts", error.c_str());
    return 1;
  }
  // Written beside the target and renamed over it: a failed write never
  // leaves a half library under the real name.
  std::string tmp = output + ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!o.flush()) {
      std::fprintf(stderr, "zrc: cannot write %s\n", output.c_str());
      std::remove(tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "zrc: cannot write %s\n", output.c_str());
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
