// The stand-in output filter: its table's layout, the name list it logs,
// the bytes it keeps and passes on to the module ending the list, and the
// failures its control file and builds ask for.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "fake_kit.h"
#include "output_consumers.h"

namespace zelt::test {
namespace {

using zelt::fakes::kFilter;
using zelt::fakes::kModule;

// Load copies each filter build to this one path, so two builds can't be in use side by side.
const std::u16string kFilterPath = u"C:\\Program Files\\ZELT\\Filters\\ZELTFLT.DLL";
// The same path again, as a writable char array, because Open takes a list of LPSTR and a string
// literal can't be passed as one.
char kFilterAnsi[] = "C:\\Program Files\\ZELT\\Filters\\ZELTFLT.DLL";
// Has to name the file that ModulePath() installs, or the filter finds no module at the end of its
// list.
char kModuleAnsi[] = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TV76C124.DLL";

// A null entry point means that the loaded build does not export it.
struct Filter {
  HMODULE lib = nullptr;
  PFN_IZELTGetInterface get = nullptr;
  PFN_IZELTDisposeInterface dispose = nullptr;
};

// Looks both exports up without checking them, so that a build lacking one can still be loaded and
// examined; callers test the pointers before they use them.
Filter Load(const char* build) {
  Filter f;
  f.lib = InstallAndLoad(build, kFilterPath);
  f.get = Entry<PFN_IZELTGetInterface>(f.lib, "IZELTGetInterface");
  f.dispose = Entry<PFN_IZELTDisposeInterface>(f.lib, "IZELTDisposeInterface");
  return f;
}

// Runs one whole job through the table, then compares the two stream files and the two logs. Equal
// streams show that the bytes passed unchanged, and the logs show that the calls arrived in order
// and once each.
TEST(OutputFilter, PassesEveryCallAndByteOnToTheModuleEndingTheList) {
  HANDLE printer = OpenQueue(u"Filter Queue");
  HMODULE module = InstallAndLoad(FAKE_MODULE, ModulePath());  // the driver folder's module
  Filter f = Load(FAKE_FILTER);
  ASSERT_TRUE(f.get && f.dispose);
  OutputFilterInterface* table = nullptr;
  ASSERT_TRUE(f.get(kOutputFilterVersion, &table));
  ASSERT_NE(table, nullptr);
  // Open lies straight after a 4-byte start. With 8-byte pointers natural alignment would move it
  // to offset 8, so this catches a table that has lost its packing.
  EXPECT_EQ(reinterpret_cast<const BYTE*>(&table->Open) - reinterpret_cast<const BYTE*>(table), 4);

  // The null ends the list, and the entry before it is the module that receives the output.
  LPSTR names[] = {kFilterAnsi, kModuleAnsi, nullptr};
  HANDLE job = nullptr;
  ASSERT_TRUE(table->Open(&job, names));
  // The job number 9 picks the stream files read back below.
  table->StartDoc(job, printer, 9);
  // The length is given because the tenth byte is zero; built from the literal alone, the string
  // would stop there after 9 bytes.
  const std::string bytes("\x1b%-12345X\0\x80\xff@PJL ENTER\r\n", 21);
  DWORD written = 0;
  table->StartPage(job);
  EXPECT_TRUE(table->Write(job, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written));
  EXPECT_EQ(written, bytes.size());
  EXPECT_TRUE(table->EndPage(job));
  table->EndDoc(job);
  table->Close(job);
  f.dispose(table);

  EXPECT_EQ(FakeFile(zelt::fakes::streamFile(kFilter, 9)), bytes);
  EXPECT_EQ(FakeFile(zelt::fakes::streamFile(kModule, 9)), bytes);
  // The order is part of the check. The getter and the dispose call are logged as well, so the
  // list starts before Open and ends after Close.
  const std::vector<std::string> filterLog = {
      "IZELTGetInterface version=256",
      "Open",
      std::string("name[0]=") + kFilterAnsi,
      std::string("name[1]=") + kModuleAnsi,
      "StartDoc handle=1 job=9 bytes=0 printer=Filter Queue",
      "StartPage handle=1 job=9 bytes=0",
      "Write handle=1 job=9 bytes=21 written=21 result=1",
      "EndPage handle=1 job=9 bytes=0",
      "EndDoc handle=1 job=9 bytes=0",
      "Close handle=1 job=9 bytes=0",
      "IZELTDisposeInterface",
  };
  EXPECT_EQ(LogLines(kFilter), filterLog);
  // Nothing here matches the filter's Open: the module first hears of the job at StartDoc, which
  // reaches it as DrvSplStartDocEx.
  const std::vector<std::string> moduleLog = {
      "DrvSplStartDocEx handle=1 printer=Filter Queue job=9 bytes=0",
      "DrvSplStartPage handle=1 printer=Filter Queue job=9 bytes=0",
      "DrvSplWritePrinter handle=1 printer=Filter Queue job=9 bytes=21 written=21 result=1",
      "DrvSplEndPage handle=1 printer=Filter Queue job=9 bytes=0",
      "DrvSplEndDoc handle=1 printer=Filter Queue job=9 bytes=0",
      "DrvSplClose handle=1 printer=Filter Queue job=9 bytes=0",
  };
  EXPECT_EQ(LogLines(kModule), moduleLog);
  // The filter let go of its module: only the test's own load is left.
  EXPECT_TRUE(FreeLibrary(module));
  // The filter library is still loaded here, so its hold on the module must have ended by Close or
  // dispose and not through its own unloading.
  EXPECT_EQ(GetModuleHandleW(u"TV76C124.DLL"), nullptr);
  FreeLibrary(f.lib);
  ClosePrinter(printer);
}

TEST(OutputFilter, SwitchesFailTheGetterOpenOrTheKthEndPage) {
  HANDLE printer = OpenQueue(u"Switches");
  InstallAndLoad(FAKE_MODULE, ModulePath());
  Filter f = Load(FAKE_FILTER);
  LPSTR names[] = {kFilterAnsi, kModuleAnsi, nullptr};
  OutputFilterInterface* table = nullptr;

  SetControl(kFilter, u"FailGetter", u"1");
  EXPECT_FALSE(f.get(kOutputFilterVersion, &table));
  // Removes the control file along with the log, so that this switch does not also fail the next
  // step's getter.
  ClearFakeFiles(kFilter);

  SetControl(kFilter, u"FailOpen", u"1");
  ASSERT_TRUE(f.get(kOutputFilterVersion, &table));
  HANDLE job = nullptr;
  EXPECT_FALSE(table->Open(&job, names));
  // The table came from a getter that succeeded, so it is given back even though Open failed.
  f.dispose(table);
  ClearFakeFiles(kFilter);

  // A list whose last entry does not load opens nothing.
  ASSERT_TRUE(f.get(kOutputFilterVersion, &table));
  // The file name is that of the module already loaded and only the folder differs, so Open has to
  // fail on the full path and not settle for a matching name.
  char missing[] = "C:\\nowhere\\TV76C124.DLL";
  LPSTR badNames[] = {kFilterAnsi, missing, nullptr};
  EXPECT_FALSE(table->Open(&job, badNames));

  SetControl(kFilter, u"FailEndPage", u"2");
  // Must come before the module's switch is set, since it deletes the control file too. It also
  // empties the log whose EndPage lines are counted below.
  ClearFakeFiles(kModule);
  SetControl(kModule, u"FailWrite", u"1");
  ASSERT_TRUE(table->Open(&job, names));
  table->StartDoc(job, printer, 3);
  // The module's refusal comes back through the filter, which keeps
  // nothing it could not pass on.
  char piece[] = "page";
  // Starts at 7 so that the 0 expected below proves the failed call set it.
  DWORD written = 7;
  SetLastError(0);
  EXPECT_FALSE(table->Write(job, piece, 4, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(table->EndPage(job));
  EXPECT_FALSE(table->EndPage(job));  // refused and not passed on
  EXPECT_TRUE(table->EndPage(job));
  table->EndDoc(job);
  table->Close(job);
  f.dispose(table);
  int moduleEndPages = 0;
  // rfind with position 0 matches only at the start of a line, so this adds 1 for each EndPage
  // line. Of the three calls the second was refused by the filter, which leaves 2.
  for (const std::string& l : LogLines(kModule)) moduleEndPages += l.rfind("DrvSplEndPage ", 0) == 0;
  EXPECT_EQ(moduleEndPages, 2);
  // A file never made would read as "<missing>", so the empty string means the stream was created
  // and nothing was kept in it.
  EXPECT_EQ(FakeFile(zelt::fakes::streamFile(kFilter, 3)), "");
  // The next build goes to the same path; with this one still loaded, LoadLibraryW would hand back
  // the old library.
  FreeLibrary(f.lib);

  Filter bare = Load(FAKE_FILTER_NO_DISPOSE);
  EXPECT_NE(bare.get, nullptr);
  EXPECT_EQ(bare.dispose, nullptr);
  FreeLibrary(bare.lib);
  ClosePrinter(printer);
}

}  // namespace
}  // namespace zelt::test
