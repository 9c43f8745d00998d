// Read passes: what a pass read is reused until this process writes; what
// another process writes is seen once the pass ends, or after a wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "test_root.h"
#include "zplat/fs_calls.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

namespace sp = zplat::spooler;

struct Pass {
  Pass() { zplat_BeginReadPass(); }
  ~Pass() { zplat_EndReadPass(); }
};

const std::u16string kReadPassQueue = u"Pass Queue";

// Opens the test queue with full rights; `add` makes it (and its driver) first.
HANDLE openQueue(bool add = true) {
  if (add) {
    sp::DriverSpec d;
    d.name = u"ZELT Pass";
    d.dataFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT1.ZMD";
    EXPECT_TRUE(sp::addDriver(d));
    sp::PrinterSpec p;
    p.name = kReadPassQueue;
    p.driverName = d.name;
    EXPECT_TRUE(sp::addPrinter(p));
    EXPECT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
  }
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  std::u16string name = kReadPassQueue;
  EXPECT_TRUE(OpenPrinterW(name.data(), &h, &defaults));
  return h;
}

TEST(ReadPass, AnotherProcessEditIsSeenWhenThePassEnds) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.country = 81; }));
  {
    Pass pass;
    EXPECT_EQ(zplat::machine().country, 81);
    ASSERT_TRUE(zelt::test::editMachineBehindTheLayer("country=81", "country=49"));
    EXPECT_EQ(zplat::machine().country, 81);  // the pass keeps what it read
    {
      Pass inner;  // passes nest: the inner end ends nothing
    }
    EXPECT_EQ(zplat::machine().country, 81);
  }
  EXPECT_EQ(zplat::machine().country, 49);
  zplat_EndReadPass();  // an End without a Begin does nothing
  EXPECT_EQ(zplat::machine().country, 49);
}

TEST(ReadPass, AWaitSeesWhatTheHolderWrote) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.country = 33; }));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Local\\ReadPassTest");
  ASSERT_NE(mutex, nullptr);
  Pass pass;
  EXPECT_EQ(zplat::machine().country, 33);
  ASSERT_TRUE(zelt::test::editMachineBehindTheLayer("country=33", "country=44"));
  ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(zplat::machine().country, 44);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

TEST(ReadPass, OwnWritesAreSeenInsideThePass) {
  HANDLE h = openQueue();
  ASSERT_NE(h, nullptr);
  Pass pass;
  WCHAR value[] = u"Stored";
  DWORD type = 0, needed = 0;
  BYTE buffer[64] = {};
  // Printer data: absent, then written, then read back in the same pass.
  EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"PassKey"), &type, buffer, sizeof buffer, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"PassKey"), REG_SZ, reinterpret_cast<LPBYTE>(value), sizeof value),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"PassKey"), &type, buffer, sizeof buffer, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"Stored");

  // An ini file in a folder that does not exist yet: missing, then made.
  const WCHAR* ini = u"C:\\PassFolder\\pass.ini";
  WCHAR text[32] = {};
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"none", text, 32, ini), 4u);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"v1", ini));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\PassFolder", nullptr));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"v1", ini));
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"none", text, 32, ini), 2u);
  EXPECT_EQ(std::u16string(text), u"v1");

  // A registry key: absent, then created.
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PassTest", 0, KEY_READ, &key),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PassTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PassTest", 0, KEY_READ, &key),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  RegCloseKey(key);
  ClosePrinter(h);
}

// A driver record by the two-call protocol, its string pointers made block
// offsets so that two fetches compare byte for byte.
std::vector<BYTE> driverRecord(HANDLE h, DWORD level) {
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, level, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> block(needed);
  if (!needed || !GetPrinterDriverW(h, nullptr, level, block.data(), needed, &needed)) {
    ADD_FAILURE() << "level " << level;
    return {};
  }
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(block.data());
  LPWSTR* fields[] = {&info->pName,     &info->pEnvironment,    &info->pDriverPath,
                      &info->pDataFile, &info->pConfigFile,     &info->pHelpFile,
                      &info->pDependentFiles, &info->pMonitorName, &info->pDefaultDataType};
  for (size_t i = 0; i < (level == 2 ? 5u : 9u); ++i) {
    auto at = reinterpret_cast<const BYTE*>(*fields[i]);
    EXPECT_TRUE(at >= block.data() + (level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W)) &&
                at < block.data() + block.size())
        << "field " << i;
    *fields[i] = reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(at - block.data()));
  }
  return block;
}

std::u16string dataFileOf(HANDLE h) {
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> block(needed);
  if (!needed || !GetPrinterDriverW(h, nullptr, 2, block.data(), needed, &needed)) return u"(none)";
  return reinterpret_cast<const DRIVER_INFO_2W*>(block.data())->pDataFile;
}

// The driver record a pass hands out again is the record a plain fetch
// makes, in the caller's own block; a rebinding this process writes is seen
// inside the pass, one another process writes by the next pass.
TEST(ReadPass, DriverRecordsAreReusedUntilAWrite) {
  HANDLE h = openQueue();
  ASSERT_NE(h, nullptr);
  const std::vector<BYTE> plain2 = driverRecord(h, 2), plain3 = driverRecord(h, 3);
  {
    Pass pass;
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(driverRecord(h, 3), plain3);
      EXPECT_EQ(driverRecord(h, 2), plain2);
    }
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterDriverW(h, const_cast<LPWSTR>(u"Windows NT x86"), 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
    EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 4, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));

    sp::DriverSpec d;
    d.name = u"ZELT Pass";
    d.dataFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT2.ZMD";
    ASSERT_TRUE(sp::addDriver(d));
    EXPECT_EQ(dataFileOf(h), d.dataFile);
  }
  {
    Pass pass;
    EXPECT_EQ(dataFileOf(h), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT2.ZMD");
    ASSERT_EQ(zelt::test::waitChild(
                  zelt::test::spawnSelf("DriverPassChild.*", "ZELT_DRIVER_PASS_CHILD", zplat::rootDir())),
              0);
  }
  Pass pass;
  EXPECT_EQ(dataFileOf(h), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT3.ZMD");
  ClosePrinter(h);
}

// This process's writes of printer data leave the pass's driver records
// standing: a driver rebound meanwhile by another process shows from the
// next pass on, as before.
TEST(ReadPass, DriverRecordsOutliveWritesOfPrinterData) {
  HANDLE h = openQueue();
  ASSERT_NE(h, nullptr);
  {
    Pass pass;
    EXPECT_EQ(dataFileOf(h), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT1.ZMD");
    ASSERT_EQ(zelt::test::waitChild(
                  zelt::test::spawnSelf("DriverPassChild.*", "ZELT_DRIVER_PASS_CHILD", zplat::rootDir())),
              0);
    DWORD value = 1;
    EXPECT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"OwnKey"), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                              sizeof value),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(dataFileOf(h), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT1.ZMD");
  }
  Pass pass;
  EXPECT_EQ(dataFileOf(h), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT3.ZMD");
  ClosePrinter(h);
}

// Outside any pass the driver record is laid out again only when the
// printer's or the driver's record changed: a rebinding by another process,
// or a printer moved to another driver by this one, shows at the next call.
TEST(ReadPass, DriverRecordsOutsidePassesFollowBothRecords) {
  HANDLE h = openQueue();
  ASSERT_NE(h, nullptr);
  const std::vector<BYTE> plain3 = driverRecord(h, 3);
  EXPECT_EQ(driverRecord(h, 3), plain3);
  EXPECT_EQ(dataFileOf(h), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT1.ZMD");
  ASSERT_EQ(zelt::test::waitChild(
                zelt::test::spawnSelf("DriverPassChild.*", "ZELT_DRIVER_PASS_CHILD", zplat::rootDir())),
            0);
  EXPECT_EQ(dataFileOf(h), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT3.ZMD");

  sp::DriverSpec other;
  other.name = u"ZELT Pass Other";
  other.dataFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\OTHER.ZMD";
  ASSERT_TRUE(sp::addDriver(other));
  sp::PrinterSpec p;
  p.name = kReadPassQueue;
  p.driverName = other.name;
  ASSERT_TRUE(sp::addPrinter(p));
  EXPECT_EQ(dataFileOf(h), other.dataFile);
  ClosePrinter(h);
}

// Runs only as the child of the tests above.
TEST(DriverPassChild, RebindsTheDriver) {
  const char* root = std::getenv("ZELT_DRIVER_PASS_CHILD");
  if (!root) GTEST_SKIP() << "runs as a child process only";
  zplat::setRootDir(root);
  sp::DriverSpec d;
  d.name = u"ZELT Pass";
  d.dataFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT3.ZMD";
  EXPECT_TRUE(sp::addDriver(d));
}

// A pass checks what the platform keeps once, as it opens: the lookups inside
// it (printer data, the driver's record, the queue's own) compare what was
// kept with numbers in memory and make no file-system call.
TEST(ReadPass, LookupsInsideAPassMakeNoFileSystemCall) {
  HANDLE h = openQueue();
  ASSERT_NE(h, nullptr);
  WCHAR value[] = u"kept";
  ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"KeptKey"), REG_SZ, reinterpret_cast<LPBYTE>(value), sizeof value),
            static_cast<DWORD>(ERROR_SUCCESS));
  auto lookups = [&] {
    DWORD type = 0, needed = 0;
    BYTE buffer[64] = {};
    EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"KeptKey"), &type, buffer, sizeof buffer, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"kept");
    BYTE record[4096];
    EXPECT_TRUE(GetPrinterDriverW(h, nullptr, 3, record, sizeof record, &needed));
    EXPECT_TRUE(GetPrinterW(h, 2, record, sizeof record, &needed));
  };
  {
    Pass first;  // arms the watches what later passes keep by
    lookups();
  }
  for (int round = 0; round < 3; ++round) {
    Pass pass;
    const ULONGLONG before = zplat_FsCallCount();
    lookups();
    lookups();
    EXPECT_EQ(zplat_FsCallCount() - before, 0u) << "round " << round;
  }
  ClosePrinter(h);
}

// Printer data written by another process between two passes: the second
// pass reads it.
TEST(ReadPass, TheNextPassSeesAnotherProcessWrite) {
  HANDLE h = openQueue();
  ASSERT_NE(h, nullptr);
  DWORD type = 0, needed = 0;
  BYTE buffer[64] = {};
  {
    Pass pass;
    EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"ChildKey"), &type, buffer, sizeof buffer, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
  ASSERT_EQ(zelt::test::waitChild(zelt::test::spawnSelf("ReadPassChild.*", "ZELT_READ_PASS_CHILD", zplat::rootDir())),
            0);
  Pass pass;
  ASSERT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"ChildKey"), &type, buffer, sizeof buffer, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"child");
  ClosePrinter(h);
}

// Runs only as the child of the test above.
TEST(ReadPassChild, WritesPrinterData) {
  const char* root = std::getenv("ZELT_READ_PASS_CHILD");
  if (!root) GTEST_SKIP() << "runs as a child process only";
  zplat::setRootDir(root);
  HANDLE h = openQueue(false);
  ASSERT_NE(h, nullptr);
  WCHAR value[] = u"child";
  EXPECT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"ChildKey"), REG_SZ, reinterpret_cast<LPBYTE>(value), sizeof value),
            static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(h);
}

// The comment of the queue's record of level 2 by the two-call protocol,
// after checking that every member points into the caller's block.
std::u16string commentOf(HANDLE h) {
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> block(needed);
  if (!needed || !GetPrinterW(h, 2, block.data(), needed, &needed)) return u"(none)";
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
  const void* members[] = {info->pPrinterName, info->pShareName, info->pPortName, info->pDriverName,
                           info->pComment,     info->pLocation,  info->pSepFile,  info->pPrintProcessor,
                           info->pDatatype,    info->pParameters};
  for (const void* m : members) {
    auto at = static_cast<const BYTE*>(m);
    EXPECT_TRUE(at >= block.data() + sizeof(PRINTER_INFO_2W) && at < block.data() + block.size());
  }
  EXPECT_EQ(std::u16string(info->pPrinterName), kReadPassQueue);
  return info->pComment;
}

// A queue's record, and ini files missing from one folder, as one pass saw
// them: another process that changes the queue and makes the files between
// two passes is seen by the second.
TEST(ReadPass, PrinterRecordsAndMissingFilesFollowAnotherProcess) {
  HANDLE h = openQueue();
  ASSERT_NE(h, nullptr);
  WCHAR text[32] = {};
  // A folder changed in the last 100 ms does not answer for the files it
  // lacks; after the pause the drive's folder (made by the first look) does,
  // so the second pass checks it once for both files.
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"none", text, 32, u"C:\\PassShared\\a.ini"), 4u);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  for (int round = 0; round < 2; ++round) {
    Pass pass;
    for (int twice = 0; twice < 2; ++twice) {
      EXPECT_EQ(commentOf(h), u"");
      EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"none", text, 32, u"C:\\PassShared\\a.ini"), 4u);
      EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"none", text, 32, u"C:\\PassShared\\b.ini"), 4u);
    }
  }
  ASSERT_EQ(zelt::test::waitChild(
                zelt::test::spawnSelf("SharedPassChild.*", "ZELT_SHARED_PASS_CHILD", zplat::rootDir())),
            0);
  Pass pass;
  EXPECT_EQ(commentOf(h), u"from the child");
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"none", text, 32, u"C:\\PassShared\\a.ini"), 1u);
  EXPECT_EQ(std::u16string(text), u"a");
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"none", text, 32, u"C:\\PassShared\\b.ini"), 1u);
  EXPECT_EQ(std::u16string(text), u"b");
  ClosePrinter(h);
}

// Runs only as the child of the test above.
TEST(SharedPassChild, ChangesTheQueueAndMakesTheFiles) {
  const char* root = std::getenv("ZELT_SHARED_PASS_CHILD");
  if (!root) GTEST_SKIP() << "runs as a child process only";
  zplat::setRootDir(root);
  HANDLE h = openQueue(false);
  ASSERT_NE(h, nullptr);
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> block(needed);
  ASSERT_TRUE(needed && GetPrinterW(h, 2, block.data(), needed, &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
  WCHAR comment[] = u"from the child";
  info->pComment = comment;
  EXPECT_TRUE(SetPrinterW(h, 2, block.data(), 0));
  ClosePrinter(h);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\PassShared", nullptr));
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"a", u"C:\\PassShared\\a.ini"));
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"b", u"C:\\PassShared\\b.ini"));
}

// What a pass found is handed to the next one while nothing changed in
// between: a write between two passes, made by another thread or by this
// one outside any pass, is seen by the next pass, in printer data and in
// the queue's record.
TEST(ReadPass, TheNextPassSeesWritesOfAnotherThreadAndOfThisOne) {
  HANDLE h = openQueue();
  ASSERT_NE(h, nullptr);
  auto read = [&] {
    Pass pass;
    DWORD type = 0, needed = 0;
    BYTE buffer[64] = {};
    std::u16string value = u"(none)";
    if (GetPrinterDataW(h, const_cast<LPWSTR>(u"NearKey"), &type, buffer, sizeof buffer, &needed) == ERROR_SUCCESS)
      value = reinterpret_cast<const char16_t*>(buffer);
    return value + u"/" + commentOf(h);
  };
  auto write = [&](std::u16string value, std::u16string comment) {
    EXPECT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"NearKey"), REG_SZ, reinterpret_cast<LPBYTE>(value.data()),
                              static_cast<DWORD>((value.size() + 1) * 2)),
              static_cast<DWORD>(ERROR_SUCCESS));
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> block(needed);
    ASSERT_TRUE(needed && GetPrinterW(h, 2, block.data(), needed, &needed));
    reinterpret_cast<PRINTER_INFO_2W*>(block.data())->pComment = comment.data();
    EXPECT_TRUE(SetPrinterW(h, 2, block.data(), 0));
  };
  EXPECT_EQ(read(), u"(none)/");
  EXPECT_EQ(read(), u"(none)/");
  std::thread other([&] { write(u"thread", u"by the thread"); });
  other.join();
  EXPECT_EQ(read(), u"thread/by the thread");
  EXPECT_EQ(read(), u"thread/by the thread");
  write(u"own", u"by this thread");
  EXPECT_EQ(read(), u"own/by this thread");
  ClosePrinter(h);
}

// The driver record a pass found is handed to the next one while nothing
// changed in between: what another thread or this one outside any pass
// rebinds, and another queue opened after the first was closed (its handle
// may be the same number), are seen by the next pass.
TEST(ReadPass, TheNextPassSeesTheDriverAsItIsNow) {
  HANDLE h = openQueue();
  ASSERT_NE(h, nullptr);
  const std::u16string folder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  auto rebind = [&](const std::u16string& driver, const std::u16string& file) {
    sp::DriverSpec d;
    d.name = driver;
    d.dataFile = folder + file;
    EXPECT_TRUE(sp::addDriver(d));
  };
  auto fileOf = [&](HANDLE printer) {
    Pass pass;
    return dataFileOf(printer).substr(folder.size());
  };
  EXPECT_EQ(fileOf(h), u"ZELT1.ZMD");
  EXPECT_EQ(fileOf(h), u"ZELT1.ZMD");
  std::thread other([&] { rebind(u"ZELT Pass", u"THREAD.ZMD"); });
  other.join();
  EXPECT_EQ(fileOf(h), u"THREAD.ZMD");
  EXPECT_EQ(fileOf(h), u"THREAD.ZMD");
  rebind(u"ZELT Pass", u"OWN.ZMD");
  EXPECT_EQ(fileOf(h), u"OWN.ZMD");
  ClosePrinter(h);

  rebind(u"ZELT Pass Second", u"SECOND.ZMD");
  sp::PrinterSpec second;
  second.name = u"Pass Queue Second";
  second.driverName = u"ZELT Pass Second";
  ASSERT_TRUE(sp::addPrinter(second));
  {
    Pass pass;  // the first queue's records are taken again before the open
    HANDLE first = openQueue(false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dataFileOf(first).substr(folder.size()), u"OWN.ZMD");
    ClosePrinter(first);
  }
  HANDLE h2 = nullptr;
  std::u16string name = second.name;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h2, nullptr));
  EXPECT_EQ(fileOf(h2), u"SECOND.ZMD");
  ClosePrinter(h2);
}

}  // namespace
