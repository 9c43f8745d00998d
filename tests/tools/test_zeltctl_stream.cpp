// zeltctl stream show and sample: lines, failures and exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "zplat/host.h"

namespace {

// Runs the zeltctl binary through a shell and checks its exit code and printed text. One test
// writes a sample stream and lists it back, so show reads what sample has just produced. The other
// feeds a malformed file and bad arguments to the same helper, which returns both results in one
// value.
struct Outcome {
  int code;
  std::string out;
};

// stderr is merged into stdout, so error messages land in out too. The shell splits args at
// spaces, so paths must hold none.
Outcome run(const std::string& args) {
  std::string cmd = std::string(ZELTCTL_PATH) + " " + args + " 2>&1";
  Outcome r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int status = pclose(p);
  // WEXITSTATUS means something only after a normal exit; death by a signal gives -1, as a failed
  // popen does.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

TEST(ZeltctlStream, SampleAndShow) {
  std::string file = zplat::rootDir() + "/job.zelt";
  Outcome s = run("stream sample -o " + file);
  ASSERT_EQ(s.code, 0) << s.out;
  EXPECT_NE(s.out.find("wrote the sample stream to " + file + " (1240281 bytes)"), std::string::npos) << s.out;
  Outcome show = run("stream show " + file);
  ASSERT_EQ(show.code, 0) << show.out;
  // rfind at position 0 pins the listing's start. Offsets count an 8-byte frame header: 0 + 8 + 29
  // = 37.
  EXPECT_EQ(show.out.rfind("0 frame 0xF3 len 29\npjl @PJL JOB NAME=\"zelt sample\"\n37 frame 0xF7 len 4\n", 0), 0u)
      << show.out.substr(0, 200);
  EXPECT_NE(show.out.find("\n140 record 0x30 fill len 16 flags=0x19 fg=010203 bg=040506 pen=070809\n"),
            std::string::npos);
  EXPECT_NE(show.out.find("\n1060019 frame 0xF5 len 0\n"), std::string::npos);
  Outcome hex = run("stream show " + file + " --hex");
  EXPECT_NE(hex.out.find("108 record 0x31 rop len 4 rop=0xCC\n  31 CC 00 00\n"), std::string::npos);
}

TEST(ZeltctlStream, FailuresAndHelp) {
  std::string bad = zplat::rootDir() + "/bad.zelt";
  // The length 20 is explicit because the bytes hold NULs. Two headers fill 0 to 15, so the bad op
  // sits at 16.
  std::ofstream(bad, std::ios::binary).write("\xF0\0\0\0\0\0\0\0\xF5\0\0\0\x04\0\0\0\x99\0\0\0", 20);
  struct Case {
    std::string args;
    int code;
    std::string output;
  };
  // Code 1 is a file that can't be read, parsed or written; 2 is a wrong command line.
  const Case cases[] = {
      {"stream show " + bad, 1, "0 frame 0xF0 len 0\n8 frame 0xF5 len 4\nzeltctl: malformed stream at offset 16: unknown op 0x99\n"},
      {"stream show /no/such/file", 1, "zeltctl: "},
      {"stream show", 2, "zeltctl: stream show needs a file"},
      {"stream show a b", 2, "zeltctl: unexpected argument 'b'"},
      {"stream sample", 2, "zeltctl: stream sample needs -o FILE"},
      {"stream sample -o /no/such/dir/x.zelt", 1, "zeltctl: "},
      {"stream bogus", 2, "zeltctl: unknown stream command 'bogus'"},
      {"stream", 2, "zeltctl: stream needs show, render or sample"},
      {"stream --help", 0, "stream sample -o FILE"},
      {"stream show --help", 0, "usage: zeltctl stream show FILE [--hex]"},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.output), std::string::npos) << c.args << "\n" << r.out;
  }
}
