// Rename handling and the clean-up of client-side-rendering leftovers.
#include <gtest/gtest.h>

#include "setup/setup_cleanup.h"
#include "setup/setup_files.h"
#include "setup/setup_services.h"
#include "setup_kit.h"
#include "storage/data_folders.h"
#include "zplat/identity_host.h"

namespace {

using zelt::test::SetupRoot;

// Checks the deletion of registry values named after client-side-rendering queues, the purge of
// job codes kept per queue, the test that recognises such a queue, and the handling of a renamed
// queue. The registry tests plant values through the fixture's two helpers, run one setup call and
// look the names up again. The rename tests open the queue, build a driver context on that handle,
// call the handler and compare its answer with what it stored in the printer data and the ini.
// Each context is released before the test ends or closes its handle.
class Cleanup : public SetupRoot {
 protected:
  // Creates the key when it is missing, so a test decides which keys a walk meets by what it
  // plants here. The data is a fixed 1, as the tests look only at value names.
  static void PutValue(HKEY root, const std::u16string& key, const std::u16string& name) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  // A missing key and a missing value both answer false.
  static bool HasValue(HKEY root, const std::u16string& key, const std::u16string& name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    const bool has = RegQueryValueExW(k, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(k);
    return has;
  }
};

TEST_F(Cleanup, OnlyTheExactPrefixIsDeleted) {
  const std::u16string key = u"SOFTWARE\\TORVA\\JOBCODE\\JCBillingCode";
  PutValue(HKEY_CURRENT_USER, key, u"\\\\CSR|srv\\q");
  // Value names compare without regard to case: the lower-case one names
  // another queue.
  PutValue(HKEY_CURRENT_USER, key, u"\\\\csr|other\\q");
  PutValue(HKEY_CURRENT_USER, key, u"Office");
  // Of the three values planted, only the upper-case prefix matches, hence 1. A plain queue name
  // stays, and a key that does not exist gives 0 below.
  EXPECT_EQ(SetupDeleteCsrValues(key.c_str(), HKEY_CURRENT_USER), 1);
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, key, u"\\\\CSR|srv\\q"));
  EXPECT_TRUE(HasValue(HKEY_CURRENT_USER, key, u"\\\\csr|other\\q"));
  EXPECT_TRUE(HasValue(HKEY_CURRENT_USER, key, u"Office"));
  EXPECT_EQ(SetupDeleteCsrValues(u"SOFTWARE\\TORVA\\JOBCODE\\None", HKEY_CURRENT_USER), 0);
}

TEST_F(Cleanup, TheUserWalkStopsAtTheFirstMissingKey) {
  const std::u16string base = u"SOFTWARE\\TORVA\\JOBCODE\\";
  PutValue(HKEY_CURRENT_USER, base + u"JCJobID", u"\\\\CSR|a");
  // The walk meets the missing JCBillingCode before it reaches JCJobID, so the value planted there
  // survives.
  EXPECT_EQ(SetupPurgeCsrJobCodes(), 0);
  EXPECT_TRUE(HasValue(HKEY_CURRENT_USER, base + u"JCJobID", u"\\\\CSR|a"));  // JCBillingCode is missing
  PutValue(HKEY_CURRENT_USER, base + u"JCBillingCode", u"x");
  for (const char16_t* k : {u"JCDocBoxPassword", u"JCInfo1"}) PutValue(HKEY_CURRENT_USER, base + k, u"x");
  // With the keys ahead of JCJobID filled in, the walk gets that far. It answers 0 here as well as
  // when it stopped early, so only the look-up of the value tells the two apart.
  EXPECT_EQ(SetupPurgeCsrJobCodes(), 0);
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, base + u"JCJobID", u"\\\\CSR|a"));
}

TEST_F(Cleanup, ThePrinterWalkGoesPastMissingKeys) {
  const std::u16string base = u"SOFTWARE\\TORVA\\JOBCODE\\";
  PutValue(HKEY_CURRENT_USER, base + u"JCUserName", u"Office");
  PutValue(HKEY_CURRENT_USER, base + u"JCUserName", u"Other");
  // JCUserName is the only job-code key this test plants, so the walk must pass the absent ones to
  // reach it. It removes the value named after the given queue and keeps the other queue's.
  EXPECT_EQ(SetupPurgePrinterJobCodesUser(u"Office"), 1);
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, base + u"JCUserName", u"Office"));
  EXPECT_TRUE(HasValue(HKEY_CURRENT_USER, base + u"JCUserName", u"Other"));
  EXPECT_EQ(SetupPurgePrinterJobCodesUser(nullptr), 0);
}

TEST_F(Cleanup, CsrQueuesByNameOnVistaAndLater) {
  PRINTER_INFO_2W info = {};
  // Lower case counts here, unlike in the deletion of values, where the prefix must match exactly.
  std::u16string name = u"\\\\csr|srv\\q";
  info.pPrinterName = name.data();
  EXPECT_EQ(SetupIsCsrQueue(nullptr, &info), 1);
  // The same record on Windows 5.1 is no longer taken for such a queue: the system version decides
  // before the name can.
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.osMajor = 5; m.osMinor = 1; }));
  EXPECT_EQ(SetupIsCsrQueue(nullptr, &info), 0);
}

TEST_F(Cleanup, ARenameIsHandledOnceAndCarriesTheBidiStateOver) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
  AddQueue(u"Old");
  // The sheets' handle of an administrator: one that may write printer data.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string o = u"Old";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(o.data(), &h, &all));
  ASSERT_TRUE(SfileCreateSharedDataDir(h));
  DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(SetupHandleRename(ctx), 1);  // no recorded name yet
  CtxReleaseMode(ctx, 1);
  WCHAR folder[260] = {};
  ASSERT_TRUE(SfileGetPrinterSharedDataDir(folder, 260, h));
  const std::u16string bidiIni = std::u16string(folder) + u"\\TV00C171.ini";
  // The bidi state sits in a section named after the queue, so after a rename it would no longer
  // be found under the new name.
  PutIni(bidiIni, u"Old", u"BidiFlag", u"7");
  ClosePrinter(h);
  handles_.clear();
  ASSERT_TRUE(zplat::spooler::renamePrinter(u"Old", u"New"));
  std::u16string n = u"New";
  ASSERT_TRUE(OpenPrinterW(n.data(), &h, &all));
  handles_.push_back(h);
  ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  // The name recorded by the first call is still the old one while the queue now answers to the
  // new one. The handler copies BidiFlag 7 into the new section of the same ini, then records the
  // new name.
  EXPECT_EQ(SetupHandleRename(ctx), 1);
  EXPECT_EQ(Ini(bidiIni, u"New", u"BidiFlag"), u"7");
  EXPECT_EQ(Ini(bidiIni, u"Old", u"BidiFlag"), u"7");  // the old one stays
  WCHAR recorded[261] = {};
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"ZELTPrinterName"), &type, reinterpret_cast<BYTE*>(recorded),
                            sizeof recorded, &needed),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(std::u16string(recorded), u"New");
  // Recorded and current name now agree, so a further call answers 0 and writes nothing.
  EXPECT_EQ(DurableWrites([&] { EXPECT_EQ(SetupHandleRename(ctx), 0); }), 0);
  CtxReleaseMode(ctx, 1);
}

TEST_F(Cleanup, ARenameThatCannotBeRecordedChangesNothing) {
  HANDLE admin = AddQueue(u"Old");
  (void)admin;
  // A user who may print but not administer the queue.
  zplat::identity::User u;
  u.name = u"clerk";
  zplat::identity::setProcessUser(u);
  std::u16string n = u"Old";
  HANDLE h = nullptr;
  // Null defaults ask for no administrator access, in contrast to the PRINTER_ALL_ACCESS handle of
  // the test above.
  ASSERT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
  handles_.push_back(h);
  DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  // Taken after the context is built, so that only writes of the rename handler can show up in the
  // comparison.
  const auto before = zplat::rootSnapshot();
  EXPECT_EQ(SetupHandleRename(ctx), 0);
  EXPECT_EQ(zelt::test::SnapshotDiff(before, zplat::rootSnapshot()), "");
  CtxReleaseMode(ctx, 1);
  // The user is set for the whole process and would otherwise carry over into later tests.
  zplat::identity::setProcessUser(std::nullopt);
}

// Printer-data values every administrator tool may write, over-long or
// without their terminator: each is read within its buffer and taken as
// the Part's reading says (a value that does not fit counts as absent).
TEST_F(Cleanup, OverLongAndUnterminatedQueueValuesAreReadSafely) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
  AddQueue(u"Old");
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string o = u"Old";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(o.data(), &h, &all));
  handles_.push_back(h);
  ASSERT_TRUE(SfileCreateSharedDataDir(h));
  // Gives the raw bytes of a stored string, two per unit: "PC7" is 6 bytes without its terminator
  // and 8 with it. The zeros are appended as a counted string because a plain literal would end at
  // its first NUL.
  auto units = [](const std::u16string& text, bool terminated) {
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    if (terminated) bytes += std::string(2, '\0');
    return bytes;
  };
  const std::u16string longName(600, u'A');
  enum Check { kClientName, kLacksDsName, kRename };
  struct Row {
    const char* what;
    const char16_t* key;
    const char16_t* value;
    std::string bytes;
    Check check;
    // What the call under test returns. For kLacksDsName 1 means the name is absent, so an
    // over-long value gives 1 there but 0 for kClientName.
    int answer;
  } rows[] = {
      {"ClientName of 600 units", u"PrinterDriverData", u"ClientName", units(longName, true), kClientName, 0},
      {"ClientName unterminated", u"PrinterDriverData", u"ClientName", units(u"PC7", false), kClientName, 1},
      {"printerName of 600 units", u"DsSpooler", u"printerName", units(longName, true), kLacksDsName, 1},
      {"printerName unterminated", u"DsSpooler", u"printerName", units(u"Old", false), kLacksDsName, 0},
      {"ZELTPrinterName of 600 units", u"PrinterDriverData", u"ZELTPrinterName", units(longName, true), kRename, 1},
      {"ZELTPrinterName of 261 units, unterminated", u"PrinterDriverData", u"ZELTPrinterName",
       units(std::u16string(261, u'O'), false), kRename, 1},
      {"ZELTPrinterName unterminated, the queue's name", u"PrinterDriverData", u"ZELTPrinterName",
       units(u"Old", false), kRename, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(zplat::spooler::setData(u"Old", r.key, r.value, REG_SZ, r.bytes));
    switch (r.check) {
      case kClientName:
        EXPECT_EQ(SetupHasClientName(h), r.answer);
        // Emptied again because the rows share one queue, and the rename rows are not meant to run
        // with a client name left behind.
        zplat::spooler::setData(u"Old", r.key, r.value, REG_SZ, units(u"", true));
        break;
      case kLacksDsName:
        EXPECT_EQ(SetupLacksDsPrinterName(h), r.answer);
        break;
      case kRename: {
        DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr);
        ASSERT_NE(ctx, nullptr);
        // 600 units, or 261 without a terminator, do not fit and count as no recorded name, so the
        // handler runs and answers 1. The 6 bytes of an unterminated "Old" are read as the queue's
        // own name and give 0.
        EXPECT_EQ(SetupHandleRename(ctx), r.answer);
        CtxReleaseMode(ctx, 1);
        if (r.answer) {
          // Recorded as the queue's name: the next open does nothing.
          WCHAR recorded[300] = {};
          DWORD type = 0, needed = 0;
          EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"ZELTPrinterName"), &type,
                                    reinterpret_cast<BYTE*>(recorded), sizeof recorded, &needed),
                    DWORD(ERROR_SUCCESS));
          EXPECT_EQ(std::u16string(recorded), u"Old");
        }
        break;
      }
    }
  }
}

}  // namespace
