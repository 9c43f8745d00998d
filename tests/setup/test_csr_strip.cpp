// The strip of client-side-rendering sections from an ANSI ini file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "csr_strip_kit.h"
#include "settings/sys_env.h"
#include "setup/setup_user.h"
#include "setup_kit.h"

namespace {

using zelt::test::ReadWholeFile;
using zelt::test::SetupRoot;

void WriteAll(const WCHAR* path, const std::string& bytes) { ASSERT_TRUE(zelt::test::WriteWholeFile(path, bytes)); }

std::string Strip(const std::string& in) {
  std::string out(in.size(), '\0');
  const size_t n = SetupStripCsrBytes(reinterpret_cast<const BYTE*>(in.data()), in.size(),
                                      reinterpret_cast<BYTE*>(out.data()));
  out.resize(n);
  return out;
}

TEST(CsrStrip, DropsOnlyTheSectionsOfClientSideQueues) {
  struct Row {
    const char* what;
    std::string in;
    std::string out;
  } rows[] = {
      {"a section up to the next header",
       "[A]\r\nk=1\r\n[\\\\CSR|srv\\q]\r\nx=2\r\n[B]\r\ny=3\r\n", "[A]\r\nk=1\r\n[B]\r\ny=3\r\n"},
      {"to the end of the file", "[A]\r\n[\\\\CSR|s\\q]\r\nx=1", "[A]\r\n"},
      {"a '[' inside a value is no header", "[\\\\CSR|s\\q]\r\nv=[A]x\r\n[B]\r\n", "[B]\r\n"},
      {"a value that starts the CSR text is kept", "[A]\r\nv=[\\\\CSR|q]\r\n", "[A]\r\nv=[\\\\CSR|q]\r\n"},
      {"blanks before a header", "[A]\r\n \t[\\\\CSR|q]\r\nx=1\r\n  [B]\r\n", "[A]\r\n  [B]\r\n"},
      {"a NUL does not end the walk", std::string("[\\\\CSR|q]\r\nx=\0y\r\n[B]\r\nz=\0w\r\n", 28),
       std::string("[B]\r\nz=\0w\r\n", 11)},
      {"LF-only lines", "[\\\\CSR|q]\nx\n[B]\ny\n[\\\\CSR|r]\nz\n", "[B]\ny\n"},
      {"other case is another name", "[\\\\csr|q]\r\nx=1\r\n", "[\\\\csr|q]\r\nx=1\r\n"},
      {"nothing to drop", "[A]\r\nk=1\r\n", "[A]\r\nk=1\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(Strip(r.in), r.out);
    EXPECT_EQ(Strip(r.out), r.out);
    // The fuzz target's reference agrees with the table.
    EXPECT_EQ(zelt::test::CsrStripModel(r.in), r.out);
  }
}

class CsrFile : public SetupRoot {};

TEST_F(CsrFile, DoubleByteTrailBytesNeverOpenOrCloseASection) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  const WCHAR* path = u"C:\\Windows\\strip932.ini";
  // 0x81 0x5B and 0x81 0x5D are characters whose trail bytes are '[' and ']'.
  const std::string in =
      "[A]\r\nv=\x81\x5b\x81\x5d\r\n[\\\\CSR|s\\q]\r\nw=\x81\x5b\r\n\x81\x5d[x]\r\n[B]\r\nz=\x81\x5d\r\n";
  WriteAll(path, in);
  EXPECT_EQ(SetupStripCsrSections(path), 1);
  EXPECT_EQ(ReadWholeFile(path), "[A]\r\nv=\x81\x5b\x81\x5d\r\n[B]\r\nz=\x81\x5d\r\n");
}

TEST_F(CsrFile, NothingToDropWritesNothingAndAMissingFileFails) {
  const WCHAR* path = u"C:\\Windows\\plain.ini";
  WriteAll(path, "[A]\r\nk=1\r\n");
  EXPECT_EQ(DurableWrites([&] { EXPECT_EQ(SetupStripCsrSections(path), 1); }), 0);
  EXPECT_EQ(SetupStripCsrSections(u"C:\\Windows\\none.ini"), 0);
  // A strip replaces the file whole: one durable write, no temporary left.
  WriteAll(path, "[\\\\CSR|q]\r\n[A]\r\n");
  EXPECT_EQ(DurableWrites([&] { EXPECT_EQ(SetupStripCsrSections(path), 1); }), 1);
  EXPECT_EQ(ReadWholeFile(path), "[A]\r\n");
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\plain.ini.csr~"), INVALID_FILE_ATTRIBUTES);
}

// A file found without a client-side-rendering section is not read again
// while it stays as it was, and is read again once anyone changes it.
TEST_F(CsrFile, AFileFoundCleanIsReadAgainOnceItChanges) {
  const WCHAR* path = u"C:\\Windows\\watched.ini";
  EXPECT_EQ(SetupCsrFileKnownClean(path), 1);  // absent: nothing to strip
  WriteAll(path, "[A]\r\nk=1\r\n");
  EXPECT_EQ(SetupCsrFileKnownClean(path), 0);
  EXPECT_EQ(SetupStripCsrSections(path), 1);
  EXPECT_EQ(SetupCsrFileKnownClean(path), 1);
  // The platform's ini write replaces the file whole.
  ASSERT_TRUE(WritePrivateProfileStringW(u"\\\\CSR|q", u"x", u"1", path));
  EXPECT_EQ(SetupCsrFileKnownClean(path), 0);
  EXPECT_EQ(SetupStripCsrSections(path), 1);
  EXPECT_EQ(ReadWholeFile(path).find("CSR"), std::string::npos);
  // A rewrite in place of the same file.
  WriteAll(path, "[\\\\CSR|r]\r\n[A]\r\n");
  EXPECT_EQ(SetupCsrFileKnownClean(path), 0);
  EXPECT_EQ(SetupStripCsrSections(path), 1);
  EXPECT_EQ(ReadWholeFile(path), "[A]\r\n");
}

// Within one read pass a file is looked at once: a change from outside
// the process is seen by the next pass, and a write of this process ends
// the reuse at once.
TEST_F(CsrFile, AReadPassLooksOnceUntilThisProcessWrites) {
  const WCHAR* path = u"C:\\Windows\\passed.ini";
  WriteAll(path, "[A]\r\nk=1\r\n");
  EXPECT_EQ(SetupStripCsrSections(path), 1);  // found clean
  {
    SysReadPass pass;
    EXPECT_EQ(SetupCsrFileKnownClean(path), 1);
    // Another process's write, straight to the file.
    std::ofstream(zplat::rootDir() + "/fs/C/Windows/passed.ini", std::ios::binary | std::ios::app)
        << "[\\\\CSR|q]\r\nx=1\r\n";
    EXPECT_EQ(SetupCsrFileKnownClean(path), 1);
  }
  {
    SysReadPass pass;
    EXPECT_EQ(SetupCsrFileKnownClean(path), 0);
    EXPECT_EQ(SetupStripCsrSections(path), 1);  // strips it
    EXPECT_EQ(SetupStripCsrSections(path), 1);  // finds it clean
    EXPECT_EQ(SetupCsrFileKnownClean(path), 1);
    ASSERT_TRUE(WritePrivateProfileStringW(u"\\\\CSR|r", u"x", u"1", path));
    EXPECT_EQ(SetupCsrFileKnownClean(path), 0);
  }
}

}  // namespace
