// CreateProcessW through the recording program runner.
#include <gtest/gtest.h>

#include <string>

#include "zplat/processthreadsapi.h"
#include "zplat/programs_host.h"
#include "zplat/zplat.h"

namespace {

// Launches a file that is created but never written to, through a table of cases, checking each
// call's result first and the recorded runs afterwards. Runs are compared by index, so they depend
// on table order.
TEST(Programs, RecordsEachRunAndWaitsEndAtOnce) {
  CreateDirectoryW(u"C:\\Tools", nullptr);
  HANDLE f = CreateFileW(u"C:\\Tools\\setup.exe", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  // The exact count checked at the end needs a list that starts empty.
  zplat::programs::clearRuns();
  struct Case {
    const WCHAR* app;
    std::u16string line;
    const WCHAR* folder;
    DWORD startFlags;
    BOOL ok;
    // Compared only when ok is FALSE; the last row names an existing folder as the program and
    // still expects ERROR_FILE_NOT_FOUND.
    DWORD error;
  } cases[] = {
      {nullptr, u"\"C:\\Tools\\setup.exe\" /q", u"C:\\Tools", STARTF_USESHOWWINDOW, TRUE, 0},
      {u"C:\\Tools\\setup.exe", u"setup /x", nullptr, 0, TRUE, 0},
      {nullptr, u"C:\\Tools\\missing.exe /q", nullptr, 0, FALSE, ERROR_FILE_NOT_FOUND},
      {nullptr, u"C:\\Tools\\setup.exe", u"C:\\NoSuchFolder", 0, FALSE, ERROR_DIRECTORY},
      {nullptr, u"C:\\Tools", nullptr, 0, FALSE, ERROR_FILE_NOT_FOUND},
  };
  for (Case& c : cases) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = c.startFlags;
    // Set for every row, but it counts only with STARTF_USESHOWWINDOW; the second row omits that
    // flag, so its run records -1.
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    // CreateProcessW takes a writable command line, hence the copy.
    std::u16string line = c.line;
    SetLastError(0);
    ASSERT_EQ(CreateProcessW(c.app, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, c.folder, &si,
                             &pi),
              c.ok);
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), DWORD(WAIT_OBJECT_0));
    // Starts nonzero so the 0 below must come from the call.
    DWORD code = 99;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
  }
  auto runs = zplat::programs::runs();
  // Five rows, three rejected: failed launches leave no record.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].path, u"C:\\Tools\\setup.exe");
  EXPECT_EQ(runs[0].commandLine, u"\"C:\\Tools\\setup.exe\" /q");
  EXPECT_EQ(runs[0].workingFolder, u"C:\\Tools");
  EXPECT_EQ(runs[0].showState, SW_HIDE);
  EXPECT_EQ(runs[0].creationFlags, DWORD(CREATE_NO_WINDOW));
  EXPECT_EQ(runs[1].commandLine, u"setup /x");
  EXPECT_EQ(runs[1].showState, -1);
  EXPECT_FALSE(runs[1].inheritHandles);
}

}  // namespace
