// Runs zeltctl as a user would from a shell, for the tests of its commands.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "test_paths.h"
#include "zplat/host.h"

namespace zelt::test {

struct Outcome {
  int code;
  std::string out;  // standard output and standard error together, unless run apart
  std::string err;  // standard error when run apart
};

// Runs "zeltctl ARGS" through the shell (so ARGS may quote, and redirect
// standard input with "< FILE"). With `apart`, standard error is kept
// apart from standard output.
inline Outcome run(const std::string& args, bool apart = false) {
  const std::string errFile = zplat::rootDir() + "/.zeltctl-stderr";
  std::string cmd = std::string(ZELTCTL_PATH) + " " + args + (apart ? " 2>" + errFile : " 2>&1");
  Outcome r{-1, {}, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (apart) {
    std::ifstream in(errFile, std::ios::binary);
    std::ostringstream err;
    if (in) err << in.rdbuf();
    r.err = std::move(err).str();
    std::remove(errFile.c_str());
  }
  return r;
}

// One command line, the exit status it must end with and a part of what it
// must print.
struct Case {
  std::string args;
  int code;
  std::string output;
};

// Runs the cases in order (later ones see what earlier ones stored).
template <size_t N>
void expectCases(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.output), std::string::npos) << c.args << "\n" << r.out;
  }
}

// A host file's bytes ("" when it cannot be read). Copied by the stream
// library in one call: test programs are built unoptimised, where a
// character-by-character iterator copy costs the kill loops minutes.
inline std::string fileText(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0) bytes.reserve(static_cast<size_t>(size));
    std::rewind(f);
  }
  char buf[1 << 16];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

}  // namespace zelt::test
