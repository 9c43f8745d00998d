// Module loading: search and naming rules, entry-point calls, exports and
// failures, built-in system modules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

namespace fs = std::filesystem;

// Places a host file into the emulated C: drive.
void install(const std::string& hostFile, const std::string& folderUnderC, const std::string& name) {
  fs::path dir = fs::path(zplat::rootDir()) / "fs" / "C" / folderUnderC;
  fs::create_directories(dir);
  fs::copy_file(hostFile, dir / name, fs::copy_options::overwrite_existing);
}

int envCount(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : 0;
}

class LibLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("PEER_ATTACH");
    unsetenv("PEER_DETACH");
    unsetenv("PEER_REFUSE_ATTACH");
    install(LOADER_PEER_PATH, "Windows/System32", "TestPeer.dll");
  }
};

TEST_F(LibLoader, LoadsByNameWithoutCaseOrExtensionAndCountsLoads) {
  HMODULE a = LoadLibraryW(u"testpeer");  // ".DLL" appended (doc), case ignored
  ASSERT_NE(a, nullptr) << GetLastError();
  HMODULE b = LoadLibraryW(u"TESTPEER.DLL");
  EXPECT_EQ(a, b);  // a module already loaded wins (doc)
  EXPECT_EQ(envCount("PEER_ATTACH"), 1);  // attach on the first load only (doc)

  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(a, path, MAX_PATH);
  EXPECT_EQ(std::u16string(path, n), u"C:\\Windows\\System32\\testpeer.DLL");

  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(a, "PeerAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  auto byOrdinal = reinterpret_cast<int (*)()>(GetProcAddress(a, reinterpret_cast<LPCSTR>(2)));
  ASSERT_NE(byOrdinal, nullptr);
  EXPECT_EQ(byOrdinal(), 7);

  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(envCount("PEER_DETACH"), 0);  // still loaded once
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(envCount("PEER_DETACH"), 1);  // detach on the last free (doc)
}

TEST_F(LibLoader, FullPathInAnotherCase) {
  HMODULE h = LoadLibraryW(u"c:\\windows\\SYSTEM32\\testPEER.dll");
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_TRUE(FreeLibrary(h));
}

// A library loaded from a full path is found by that path, in any case,
// without a look at the disk; a path of another root names another file.
TEST_F(LibLoader, AFullPathFindsTheLoadedLibraryOfThisRootOnly) {
  HMODULE a = LoadLibraryW(u"C:\\Windows\\System32\\TestPeer.dll");
  ASSERT_NE(a, nullptr) << GetLastError();
  HMODULE b = LoadLibraryW(u"c:\\windows\\system32\\TESTPEER.DLL");
  EXPECT_EQ(a, b);
  EXPECT_EQ(envCount("PEER_ATTACH"), 1);
  zelt::test::useTestRoot();  // an empty machine: no such file
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"C:\\Windows\\System32\\TestPeer.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(envCount("PEER_DETACH"), 1);
}

TEST_F(LibLoader, FailuresSetTheDocumentedLastError) {
  fs::path dir = fs::path(zplat::rootDir()) / "fs" / "C" / "Windows" / "System32";
  std::ofstream(dir / "NotAModule.dll") << "MZ this is text";

  struct Case {
    const char16_t* name;
    DWORD error;
  } cases[] = {
      {u"Missing.dll", ERROR_MOD_NOT_FOUND},            // 126 (doc)
      {u"C:\\nowhere\\x.dll", ERROR_MOD_NOT_FOUND},     // 126 (doc)
      {u"NotAModule.dll", ERROR_BAD_EXE_FORMAT},        // 193 (doc)
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }

  HMODULE h = LoadLibraryW(u"TestPeer.dll");
  ASSERT_NE(h, nullptr);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(h, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);  // 127 (doc)
  EXPECT_EQ(GetProcAddress(h, reinterpret_cast<LPCSTR>(9)), nullptr);
  FreeLibrary(h);
}

// A library named by a full path that is not there stays not found from
// pass to pass; made by another process (in another case, its folder too),
// it loads at the next pass, and once deleted it is not found again.
TEST_F(LibLoader, AMissingLibraryMadeByAnotherProcessLoadsAtTheNextPass) {
  const char16_t* path = u"C:\\Drivers\\Opt\\Companion.dll";
  for (int round = 0; round < 2; ++round) {
    zplat_BeginReadPass();
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(path), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    zplat_EndReadPass();
  }
  ASSERT_EQ(zelt::test::runSelf("LibLoaderChild.*", "ZELT_LOADER_CHILD", zplat::rootDir()), 0);
  zplat_BeginReadPass();
  HMODULE h = LoadLibraryW(path);
  zplat_EndReadPass();
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_TRUE(FreeLibrary(h));

  fs::remove(fs::path(zplat::rootDir()) / "fs" / "C" / "DRIVERS" / "opt" / "COMPANION.DLL");
  zplat_BeginReadPass();
  EXPECT_EQ(LoadLibraryW(path), nullptr);
  zplat_EndReadPass();
}

// Runs only as the child of the test above.
TEST(LibLoaderChild, MakesTheLibrary) {
  if (!zelt::test::enterParentRoot("ZELT_LOADER_CHILD")) GTEST_SKIP() << "runs as a child process only";
  install(LOADER_PEER_PATH, "DRIVERS/opt", "COMPANION.DLL");
}

TEST_F(LibLoader, RefusedAttachGetsDetachAndFails) {
  setenv("PEER_REFUSE_ATTACH", "1", 1);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"TestPeer.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);  // 1114 (doc)
  EXPECT_EQ(envCount("PEER_ATTACH"), 1);
  EXPECT_EQ(envCount("PEER_DETACH"), 1);  // the refused attach is followed by detach (doc)
}

TEST_F(LibLoader, BuiltInModulesResolveByPlainName) {
  HMODULE userenv = LoadLibraryW(u"UserEnv.dll");
  ASSERT_NE(userenv, nullptr);
  auto getProfile = reinterpret_cast<decltype(&GetUserProfileDirectoryW)>(
      GetProcAddress(userenv, "GetUserProfileDirectoryW"));
  ASSERT_NE(getProfile, nullptr);
  WCHAR buf[MAX_PATH];
  DWORD size = 3;
  EXPECT_FALSE(getProfile(nullptr, buf, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, std::u16string(u"C:\\Users\\user").size() + 1);  // needed size with NUL (doc)
  size = MAX_PATH;
  EXPECT_TRUE(getProfile(nullptr, buf, &size));
  EXPECT_EQ(std::u16string(buf), u"C:\\Users\\user");

  HMODULE shell = LoadLibraryW(u"SHELL32");
  ASSERT_NE(shell, nullptr);
  auto known = reinterpret_cast<decltype(&SHGetKnownFolderPath)>(GetProcAddress(shell, "SHGetKnownFolderPath"));
  ASSERT_NE(known, nullptr);
  PWSTR low = nullptr;
  ASSERT_EQ(known(FOLDERID_LocalAppDataLow, 0, nullptr, &low), S_OK);
  EXPECT_EQ(std::u16string(low), u"C:\\Users\\user\\AppData\\LocalLow");
  CoTaskMemFree(low);
  EXPECT_TRUE(fs::is_directory(fs::path(zplat::rootDir()) / "fs/C/Users/user/AppData/LocalLow"));

  HMODULE ole = LoadLibraryW(u"ole32.dll");
  ASSERT_NE(ole, nullptr);
  EXPECT_NE(GetProcAddress(ole, "CoTaskMemFree"), nullptr);
  FreeLibrary(userenv);
  FreeLibrary(shell);
  FreeLibrary(ole);
}

TEST_F(LibLoader, ModuleFileNameIsCutToTheBuffer) {
  WCHAR buf[8];
  SetLastError(0);
  DWORD n = GetModuleFileNameW(nullptr, buf, 8);
  EXPECT_EQ(n, 8u);  // the buffer size (doc, Vista and later)
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"C:\\Wind");  // cut and terminated
}

TEST_F(LibLoader, ProductLibraryEntryPointRunsThroughTheLoader) {
  install(ZELTUI_PATH, "Windows/System32/spool/drivers/x64/3", "zeltui.dll");
  HMODULE h = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELTUI.DLL");
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_NE(GetProcAddress(h, "DllMain"), nullptr);
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Environment, SeededFromTheMachineAndSettable) {
  WCHAR buf[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(u"SYSTEMROOT", buf, MAX_PATH);
  EXPECT_EQ(std::u16string(buf, n), u"C:\\Windows");
  EXPECT_EQ(GetEnvironmentVariableW(u"SystemRoot", buf, 3), 11u);  // needed size with NUL (doc)
  EXPECT_TRUE(SetEnvironmentVariableW(u"ZeltX", u"1"));
  EXPECT_EQ(GetEnvironmentVariableW(u"ZELTX", buf, MAX_PATH), 1u);
  EXPECT_TRUE(SetEnvironmentVariableW(u"zeltx", nullptr));
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(u"ZeltX", buf, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);  // 203 (doc)
}

}  // namespace
