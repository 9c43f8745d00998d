// The registry store: return codes and sizes, names, order, rights, and what
// happens to bad files and concurrent writers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "zplat/host.h"
#include "zplat/zplat.h"
#include "read_stream.h"

namespace {

void setAdmin(bool admin) {
  ASSERT_TRUE(zplat::updateMachine([admin](zplat::MachineState& m) { m.isAdmin = admin; }));
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    setAdmin(false);
    zplat::faults::clear();
    // A key of its own per test, so that the tests also pass in one process.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    path_ = u"Software\\ZeltTest\\" + std::u16string(name.begin(), name.end());
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    folder_ = zplat::rootDir() + "/registry/HKCU/USER/SOFTWARE/ZELTTEST/" + name;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key_, nullptr));
  }
  void TearDown() override {
    RegCloseKey(key_);
    zplat::faults::clear();
  }
  void setSz(HKEY k, const char16_t* name, std::u16string_view text) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                            static_cast<DWORD>((text.size() + 1) * 2)));
  }
  void setDword(HKEY k, const char16_t* name, DWORD v) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4));
  }
  // The key's folder: names upper-cased, the user "user".
  const std::string& keyFolder() const { return folder_; }
  std::vector<std::u16string> subkeys(HKEY k) {
    std::vector<std::u16string> out;
    for (DWORD i = 0;; ++i) {
      WCHAR name[300];
      DWORD cch = 300;
      LSTATUS r = RegEnumKeyExW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
      if (r == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(ERROR_SUCCESS, r);
      if (r != ERROR_SUCCESS) break;
      out.emplace_back(name, cch);
    }
    return out;
  }
  std::vector<std::u16string> valueNames(HKEY k) {
    std::vector<std::u16string> out;
    for (DWORD i = 0;; ++i) {
      WCHAR name[300];
      DWORD cch = 300;
      LSTATUS r = RegEnumValueW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
      if (r == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(ERROR_SUCCESS, r);
      if (r != ERROR_SUCCESS) break;
      out.emplace_back(name, cch);
    }
    return out;
  }
  HKEY key_ = nullptr;
  std::u16string path_;
  std::string folder_;
};

TEST_F(Registry, QuerySizesAndCodes) {
  setSz(key_, u"Name", u"abc");  // 8 bytes with the terminator
  DWORD type = 0, cb = 0;
  // No data buffer: success and the size (doc).
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"Name", nullptr, &type, nullptr, &cb));
  EXPECT_EQ(8u, cb);
  EXPECT_EQ(DWORD{REG_SZ}, type);
  // One byte short: ERROR_MORE_DATA with the size needed (doc).
  BYTE buf[16];
  std::memset(buf, 0xEE, sizeof buf);
  cb = 7;
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key_, u"Name", nullptr, &type, buf, &cb));
  EXPECT_EQ(8u, cb);
  cb = 8;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"Name", nullptr, &type, buf, &cb));
  EXPECT_EQ(0, std::memcmp(buf, u"abc", 8));
  // Missing value and missing key: ERROR_FILE_NOT_FOUND (doc).
  cb = sizeof buf;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key_, u"Other", nullptr, nullptr, buf, &cb));
  HKEY k = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(key_, u"NoSuchKey", 0, KEY_READ, &k));
  EXPECT_EQ(nullptr, k);
  // A data buffer without a size is refused.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(key_, u"Name", nullptr, nullptr, buf, nullptr));
  // Registry calls return their code; the last error stays as it was (doc).
  SetLastError(12345);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key_, u"Other", nullptr, nullptr, nullptr, &cb));
  EXPECT_EQ(12345u, GetLastError());
}

TEST_F(Registry, StoresExactlyCbDataBytes) {
  // A REG_SZ set without its terminator comes back without one (doc).
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, u"NoNul", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"xyz"), 6));
  BYTE buf[16];
  std::memset(buf, 0xEE, sizeof buf);
  DWORD cb = sizeof buf;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"NoNul", nullptr, nullptr, buf, &cb));
  EXPECT_EQ(6u, cb);
  EXPECT_EQ(0, std::memcmp(buf, u"xyz", 6));
  EXPECT_EQ(0xEE, buf[6]);
  // Zero bytes, an odd count and a REG_DWORD of the wrong size are kept as given.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, u"Empty", 0, REG_BINARY, nullptr, 0));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, u"Odd", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, u"Short", 0, REG_DWORD, reinterpret_cast<const BYTE*>("ab"), 2));
  for (auto [name, size] : {std::pair{u"Empty", 0u}, {u"Odd", 3u}, {u"Short", 2u}}) {
    cb = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, name, nullptr, nullptr, nullptr, &cb));
    EXPECT_EQ(size, cb);
  }
  // The default value has the empty name, and NULL means it too.
  setDword(key_, nullptr, 7);
  DWORD v = 0;
  cb = 4;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb));
  EXPECT_EQ(7u, v);
}

TEST_F(Registry, AnsiAndWideForms) {
  // A set of REG_SZ converts through the ANSI code page (doc): "café" in 1252.
  const char text[] = "caf\xE9";
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key_, "AnsiName", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 5));
  DWORD cb = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"ansiname", nullptr, nullptr, nullptr, &cb));
  EXPECT_EQ(10u, cb);  // five UTF-16 units
  WCHAR w[8];
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"ANSINAME", nullptr, nullptr, reinterpret_cast<BYTE*>(w), &cb));
  EXPECT_EQ(std::u16string(u"caf\u00E9"), std::u16string(w));
  // The A query converts back; its sizes are ANSI bytes (observed: exact).
  setSz(key_, u"Wide", u"d\u00E9j\u00E0");
  DWORD type = 0;
  cb = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key_, "wide", nullptr, &type, nullptr, &cb));
  EXPECT_EQ(5u, cb);
  char a[8];
  cb = 4;
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key_, "wide", nullptr, &type, reinterpret_cast<BYTE*>(a), &cb));
  EXPECT_EQ(5u, cb);
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key_, "wide", nullptr, &type, reinterpret_cast<BYTE*>(a), &cb));
  EXPECT_STREQ("d\xE9j\xE0", a);
  // Binary data is not converted.
  setDword(key_, u"Num", 0x01020304);
  DWORD v = 0;
  cb = 4;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key_, "Num", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb));
  EXPECT_EQ(0x01020304u, v);
  // A key created by its wide name opens by its ANSI name and enumerates in ANSI.
  HKEY sub = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(key_, u"\u00C9t\u00E9", &sub));
  RegCloseKey(sub);
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(key_, "\xC9T\xC9", 0, KEY_READ, &sub));
  RegCloseKey(sub);
  char name[8];
  DWORD cch = sizeof name;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(key_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
  EXPECT_STREQ("\xC9t\xE9", name);
  EXPECT_EQ(3u, cch);
}

TEST_F(Registry, NamesMatchWithoutCaseAndKeepTheirSpelling) {
  HKEY a = nullptr, b = nullptr;
  DWORD disp = 0;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(key_, u"Printer\\Options", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &a, &disp));
  EXPECT_EQ(DWORD{REG_CREATED_NEW_KEY}, disp);
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(key_, u"PRINTER\\options", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &b, &disp));
  EXPECT_EQ(DWORD{REG_OPENED_EXISTING_KEY}, disp);
  setDword(a, u"PaperSize", 9);
  setDword(b, u"papersize", 11);  // the same value: replaced, spelling kept (doc)
  EXPECT_EQ(std::vector<std::u16string>{u"PaperSize"}, valueNames(a));
  DWORD v = 0, cb = 4;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(a, u"PAPERSIZE", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb));
  EXPECT_EQ(11u, v);
  EXPECT_EQ(std::vector<std::u16string>{u"Printer"}, subkeys(key_));
  // Non-ASCII letters fold too (Latin-1, Greek, Cyrillic; observed).
  HKEY c = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(key_, u"\u00E9\u03B1\u0436", &c));
  RegCloseKey(c);
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, u"\u00C9\u0391\u0416", 0, KEY_READ, &c));
  RegCloseKey(c);
  RegCloseKey(a);
  RegCloseKey(b);
}

TEST_F(Registry, KeyNamesMayHoldSlashesAndAnyCharacter) {
  const std::u16string names[] = {u"a/b", u"..", u"%41", u"x:y*z?", std::u16string(255, u'\u00E9')};
  for (const auto& n : names) {
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(key_, n.c_str(), &k));
    setDword(k, u"v", 1);
    RegCloseKey(k);
  }
  // Each is one key of its own, listed under the name as given (doc: any
  // printable character but '\' may appear in a key name).
  EXPECT_EQ(std::vector<std::u16string>(std::begin(names), std::end(names)), subkeys(key_));
  HKEY k = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(key_, u"a", 0, KEY_READ, &k));  // '/' does not nest
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(key_, u"A", 0, KEY_READ, &k));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, u"A/B", 0, KEY_READ, &k));
  RegCloseKey(k);
  // "%41" is not "A": escapes in the store never collide with names.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(key_, u"A", 0, KEY_READ, &k));
  // Longer than 255 units: refused (doc limit).
  std::u16string tooLong(256, u'k');
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyW(key_, tooLong.c_str(), &k));
}

// The folder names of the store stay as they were written: a key opens by
// the folder its name escapes to, so a changed spelling would lose every
// stored key.
TEST_F(Registry, KeyFolderNamesStayAsStored) {
  std::string hashed;
  for (int i = 0; i < 36; ++i) hashed += "%00C9";
  hashed += "~71bcc2747e73e734";
  const struct {
    std::u16string name;
    std::string folder;
  } cases[] = {{u"Ab c", "AB%0020C"}, {u"x-_9", "X-_9"}, {std::u16string(255, u'\u00E9'), hashed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(key_, c.name.c_str(), &k));
    RegCloseKey(k);
    struct stat st;
    EXPECT_EQ(0, ::stat((keyFolder() + "/" + c.folder).c_str(), &st));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, c.name.c_str(), 0, KEY_READ, &k));
    RegCloseKey(k);
  }
}

TEST_F(Registry, EnumerationKeepsCreationOrderAndSurvivesDeletes) {
  const char16_t* order[] = {u"zeta", u"Alpha", u"mid", u"beta"};
  for (auto* n : order) {
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(key_, n, &k));
    RegCloseKey(k);
    setDword(key_, n, 1);
  }
  std::vector<std::u16string> want(std::begin(order), std::end(order));
  EXPECT_EQ(want, subkeys(key_));  // creation order (observed)
  EXPECT_EQ(want, valueNames(key_));
  // Deleting from the middle leaves the rest in order; a new name goes last
  // (creation order, observed).
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(key_, u"ALPHA"));
  setDword(key_, u"Alpha", 2);
  EXPECT_EQ((std::vector<std::u16string>{u"zeta", u"mid", u"beta", u"Alpha"}), valueNames(key_));
  // The restart-after-delete walk: enumerate index 0, delete it, again.
  std::vector<std::u16string> seen;
  for (int guard = 0; guard < 10; ++guard) {
    WCHAR name[64];
    DWORD cch = 64;
    LSTATUS r = RegEnumKeyExW(key_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(ERROR_SUCCESS, r);
    seen.emplace_back(name);
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(key_, name));
  }
  EXPECT_EQ(want, seen);
  seen.clear();
  for (int guard = 0; guard < 10; ++guard) {
    WCHAR name[64];
    DWORD cch = 64;
    LSTATUS r = RegEnumValueW(key_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(ERROR_SUCCESS, r);
    seen.emplace_back(name);
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(key_, name));
  }
  EXPECT_EQ((std::vector<std::u16string>{u"zeta", u"mid", u"beta", u"Alpha"}), seen);
}

TEST_F(Registry, EnumerationBuffersAndInfo) {
  setSz(key_, u"LongerName", u"0123456789");  // 22 bytes
  setDword(key_, u"N", 1);
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(key_, u"Subkey", &k));
  RegCloseKey(k);
  // The name needs room for its NUL (doc); the size is left alone then.
  WCHAR name[16];
  DWORD cch = 10;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(key_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
  cch = 11;
  BYTE data[32];
  DWORD cb = 4, type = 0;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(key_, 0, name, &cch, nullptr, &type, data, &cb));
  EXPECT_EQ(22u, cb);
  cch = 11;
  cb = sizeof data;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumValueW(key_, 0, name, &cch, nullptr, &type, data, &cb));
  EXPECT_EQ(10u, cch);  // without the NUL (doc)
  EXPECT_EQ(22u, cb);
  // Past the end (doc).
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueW(key_, 2, name, &cch, nullptr, nullptr, nullptr, nullptr));
  cch = 6;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(key_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));

  DWORD subKeys = 9, maxSub = 9, values = 9, maxName = 9, maxData = 9;
  FILETIME ft{0, 0};
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values,
                                            &maxName, &maxData, nullptr, &ft));
  EXPECT_EQ(1u, subKeys);
  EXPECT_EQ(6u, maxSub);   // characters without the NUL (doc)
  EXPECT_EQ(2u, values);
  EXPECT_EQ(10u, maxName);
  EXPECT_EQ(22u, maxData);
  EXPECT_NE(0u, ft.dwHighDateTime);
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values,
                                            &maxName, &maxData, nullptr, nullptr));
  EXPECT_EQ(6u, maxSub);
}

TEST_F(Registry, DeletingKeys) {
  HKEY parent = nullptr, child = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(key_, u"P\\C", &child));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, u"P", 0, KEY_ALL_ACCESS, &parent));
  // A key with subkeys is not deleted (doc: RegDeleteKey needs a leaf).
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(key_, u"P"));
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(key_, u"p\\c"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(key_, u"P\\C"));
  // A handle left open on a deleted key answers ERROR_KEY_DELETED (doc).
  DWORD v = 1;
  EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExW(child, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  DWORD cb = 4;
  EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExW(child, u"x", nullptr, nullptr, nullptr, &cb));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(child));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(child));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(key_, u"P"));
  RegCloseKey(parent);
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_CURRENT_USER));  // harmless
}

// Opening and writing under HKEY_LOCAL_MACHINE depends on the user.
TEST_F(Registry, MachineKeysAreWrittenByAdministratorsOnly) {
  HKEY k = nullptr;
  // Creating a key as a user: refused (doc).
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zelt", 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr));
  setAdmin(true);
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zelt", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  setDword(k, u"Installed", 1);
  RegCloseKey(k);
  setAdmin(false);
  // Reading is allowed; any write right at open is refused (doc).
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zelt", 0, KEY_READ, &k));
  DWORD v = 0, cb = 4;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"Installed", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExW(k, u"Installed", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  RegCloseKey(k);
  for (REGSAM sam : {REGSAM{KEY_SET_VALUE}, REGSAM{KEY_CREATE_SUB_KEY}, REGSAM{KEY_WRITE}, REGSAM{KEY_ALL_ACCESS},
                     REGSAM{GENERIC_WRITE}}) {
    HKEY w = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zelt", 0, sam, &w)) << sam;
    EXPECT_EQ(nullptr, w);
  }
  // Writes through the root itself or a "greatest access" handle fail too.
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zelt", &k));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExW(k, u"New", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueW(k, u"Installed"));
  RegCloseKey(k);
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zelt"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Other", &k));
  // Nothing changed, and an administrator may do all of it.
  setAdmin(true);
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zelt", 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &k));
  EXPECT_EQ(std::vector<std::u16string>{u"Installed"}, valueNames(k));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(k, u"Installed"));
  RegCloseKey(k);
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zelt"));
}

TEST_F(Registry, HandleRightsLimitTheCalls) {
  setDword(key_, u"v", 1);
  HKEY r = nullptr, w = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, &r));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_SET_VALUE, &w));
  DWORD v = 2, cb = 4;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExW(r, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueW(r, u"v"));
  HKEY sub = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExW(r, u"New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryValueExW(w, u"v", nullptr, nullptr, nullptr, &cb));
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(w, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(r, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb));
  EXPECT_EQ(2u, v);
  RegCloseKey(r);
  RegCloseKey(w);
}

// A values file that is not in the store's format is an error, never a crash,
// and is left as it is (layer rule: ERROR_REGISTRY_CORRUPT, registry.h).
TEST_F(Registry, DamagedValuesFileIsReportedNotUsed) {
  setSz(key_, u"Name", u"value");
  setDword(key_, u"Second", 2);
  std::string file = keyFolder() + "/values.bin";
  std::string good;
  {
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.good()) << file;
    good = zelt::test::ReadStream(in);
  }
  auto withCount = [&](uint32_t n) {
    std::string s = good;
    std::memcpy(&s[8], &n, 4);
    return s;
  };
  // Two records whose names differ only in case.
  auto record = [](const std::u16string& name) {
    std::string r(12, '\0');
    r[0] = static_cast<char>(name.size());
    r[4] = REG_NONE;
    for (char16_t c : name) r += {static_cast<char>(c), '\0'};
    return r;
  };
  std::string dupNames = std::string("ZRV1\1\0\0\0\2\0\0\0", 12) + record(u"Name") + record(u"nAME");
  const std::string bad[] = {
      "",                                   // empty
      good.substr(0, 10),                   // cut inside the header
      good.substr(0, good.size() - 1),      // cut inside the last record's data
      good.substr(0, 30),                   // cut inside a name
      "XRV1" + good.substr(4),              // wrong magic
      withCount(3),                         // more records than present
      withCount(0xFFFFFFFF),                // absurd count
      good + "x",                           // trailing bytes
      dupNames,                             // one name twice
  };
  for (const auto& bytes : bad) {
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; }
    DWORD cb = 0;
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, RegQueryValueExW(key_, u"Name", nullptr, nullptr, nullptr, &cb));
    WCHAR name[16];
    DWORD cch = 16;
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, RegEnumValueW(key_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr));
    DWORD v = 1;
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, RegSetValueExW(key_, u"New", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, RegDeleteValueW(key_, u"Name"));
    std::ifstream in(file, std::ios::binary);
    std::string now = zelt::test::ReadStream(in);
    EXPECT_EQ(bytes, now);  // untouched
  }
  // The hand-made records are well formed once the names differ.
  { std::ofstream(file, std::ios::binary | std::ios::trunc) << dupNames.substr(0, 12) + record(u"Name") + record(u"Other"); }
  DWORD cb = 9;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"other", nullptr, nullptr, nullptr, &cb));
  EXPECT_EQ(0u, cb);
}

TEST_F(Registry, FailedWriteChangesNothing) {
  setDword(key_, u"Kept", 1);
  zplat::faults::arm("file.write");
  DWORD v = 2;
  // The fault point's ENOSPC comes back as ERROR_DISK_FULL; the old value stays.
  EXPECT_EQ(ERROR_DISK_FULL, RegSetValueExW(key_, u"Kept", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  DWORD cb = 4;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"Kept", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb));
  EXPECT_EQ(1u, v);
}

TEST_F(Registry, PathsAndRoots) {
  HKEY k = nullptr;
  EXPECT_EQ(ERROR_BAD_PATHNAME, RegCreateKeyW(key_, u"\\Lead", &k));  // observed
  EXPECT_EQ(ERROR_BAD_PATHNAME, RegCreateKeyW(key_, u"a\\\\b", &k));  // layer rule (registry.h)
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(key_, u"Trail\\", &k));  // one trailing '\' is allowed
  RegCloseKey(k);
  // NULL or "" opens a new handle to the same key (doc).
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, nullptr, 0, KEY_READ, &k));
  EXPECT_NE(key_, k);
  EXPECT_EQ(std::vector<std::u16string>{u"Trail"}, subkeys(k));
  RegCloseKey(k);
  // RegOpenKeyW with "" hands back the same handle (doc).
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyW(key_, u"", &k));
  EXPECT_EQ(key_, k);
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234), u"x", 0, KEY_READ, &k));
  // HKCU belongs to the current user (doc).
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.userName = u"other"; }));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, &k));
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.userName = u"user"; }));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, &k));
  RegCloseKey(k);
}

// Two processes writing distinct values of one key at once lose none.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
  constexpr int kEach = 100;
  auto writeAll = [&](const char* tag) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return false;
    for (int i = 0; i < kEach; ++i) {
      std::string n = std::string(tag) + std::to_string(i);
      DWORD v = static_cast<DWORD>(i);
      if (RegSetValueExA(k, n.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_SUCCESS) return false;
    }
    RegCloseKey(k);
    return true;
  };
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(writeAll("child") ? 0 : 1);
  bool ok = writeAll("parent");
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  DWORD values = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(DWORD{2 * kEach}, values);
}

// Inside one read pass, opens of machine keys are answered from what the
// pass found first; every change this process makes is seen by the next
// open of the same pass, whoever the thread runs as.
TEST_F(Registry, OpensInOnePassSeeOwnChangesAtOnce) {
  setAdmin(true);
  const auto open = [](const char16_t* path) {
    HKEY k = nullptr;
    const LSTATUS r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k);
    if (k) RegCloseKey(k);
    return r;
  };
  zplat_BeginReadPass();
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open(u"SOFTWARE\\PassKey\\Leaf"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open(u"SOFTWARE\\PassKey\\Leaf"));
  HKEY made = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PassKey\\Leaf", &made));
  RegCloseKey(made);
  EXPECT_EQ(ERROR_SUCCESS, open(u"SOFTWARE\\PassKey\\Leaf"));
  EXPECT_EQ(ERROR_SUCCESS, open(u"software\\passkey\\LEAF"));
  // The rights of each open follow the user of that moment.
  setAdmin(false);
  HKEY w = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PassKey\\Leaf", 0, KEY_WRITE, &w));
  setAdmin(true);
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PassKey\\Leaf"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open(u"SOFTWARE\\PassKey\\Leaf"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PassKey"));
  zplat_EndReadPass();
}

// Values a read pass takes from earlier passes: whatever another process
// writes between two passes (a value changed, added, deleted, the values
// file damaged), the next pass reads what is there now.
TEST_F(Registry, ValuesAnotherProcessWritesAreSeenByTheNextPass) {
  setSz(key_, u"Name", u"first");
  const auto read = [&](const char16_t* name) {
    zplat_BeginReadPass();
    WCHAR text[32] = {};
    DWORD cb = sizeof text;
    const LSTATUS r = RegQueryValueExW(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &cb);
    DWORD values = 0;
    RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    zplat_EndReadPass();
    return std::to_string(r) + ":" + std::string(text, text + lstrlenW(text)) + "/" + std::to_string(values);
  };
  for (int round = 0; round < 2; ++round) EXPECT_EQ(read(u"Name"), "0:first/1");
  const struct {
    const char* step;
    const char16_t* name;
    const char* seen;
  } steps[] = {
      {"change", u"Name", "0:second/1"},
      {"add", u"Added", "0:added/2"},
      {"delete", u"Name", "2:/1"},
      {"damage", u"Added", "1015:/0"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    const std::string role = zplat::rootDir() + "|" + s.step + "|" + keyFolder();
    const pid_t child = zelt::test::spawnSelf("RegistryChild.WritesTheKey", "ZELT_REGISTRY_CHILD", role);
    ASSERT_GT(child, 0);
    ASSERT_EQ(zelt::test::waitChild(child), 0);
    for (int round = 0; round < 2; ++round) EXPECT_EQ(read(s.name), s.seen);
  }
}

// A machine key found missing is not looked for again while nothing changed
// on the way to it, in a read pass or outside one; a key made meanwhile, by
// this process or another, is found by the next open.
TEST_F(Registry, MissingMachineKeyMadeMeanwhileIsFoundByTheNextOpen) {
  setAdmin(true);
  const auto open = [](const char16_t* path, bool inPass) {
    if (inPass) zplat_BeginReadPass();
    HKEY k = nullptr;
    const LSTATUS r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k);
    if (k) RegCloseKey(k);
    if (inPass) zplat_EndReadPass();
    return r;
  };
  const struct {
    const char* maker;
    bool inPass;
    const char16_t* path;
  } cases[] = {
      {"child", false, u"SOFTWARE\\MissingKeys\\ByChild\\Leaf"},
      {"child", true, u"SOFTWARE\\MissingKeys\\ByChildInPass\\Leaf"},
      {"self", false, u"SOFTWARE\\MissingKeys\\BySelf\\Leaf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.maker) + (c.inPass ? " in a pass" : " outside a pass"));
    for (int round = 0; round < 3; ++round) EXPECT_EQ(ERROR_FILE_NOT_FOUND, open(c.path, c.inPass));
    if (std::string(c.maker) == "child") {
      const std::u16string path(c.path);
      const std::string role = zplat::rootDir() + "|" + std::string(path.begin(), path.end());
      ASSERT_EQ(0, zelt::test::runSelf("RegistryChild.MakesMachineKey", "ZELT_REGISTRY_MAKER", role));
    } else {
      HKEY made = nullptr;
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_LOCAL_MACHINE, c.path, &made));
      RegCloseKey(made);
    }
    for (int round = 0; round < 2; ++round) EXPECT_EQ(ERROR_SUCCESS, open(c.path, c.inPass));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, c.path));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, open(c.path, c.inPass));
  }
}

// Run only as a child of the test above: makes the machine key it is given.
TEST(RegistryChild, MakesMachineKey) {
  const char* role = std::getenv("ZELT_REGISTRY_MAKER");
  if (!role) GTEST_SKIP() << "runs as a child process only";
  const std::string what = role;
  const size_t bar = what.find('|');
  ASSERT_NE(bar, std::string::npos);
  zplat::setRootDir(what.substr(0, bar));
  setAdmin(true);
  const std::string narrow = what.substr(bar + 1);
  const std::u16string path(narrow.begin(), narrow.end());
  HKEY made = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_LOCAL_MACHINE, path.c_str(), &made));
  RegCloseKey(made);
}

// Run only as a child of the test above: writes the key at the given folder
// as another process would.
TEST(RegistryChild, WritesTheKey) {
  const char* role = std::getenv("ZELT_REGISTRY_CHILD");
  if (!role) GTEST_SKIP() << "runs as a child process only";
  std::string what = role;
  const size_t first = what.find('|'), second = what.find('|', first + 1);
  ASSERT_NE(second, std::string::npos);
  zplat::setRootDir(what.substr(0, first));
  const std::string step = what.substr(first + 1, second - first - 1), folder = what.substr(second + 1);
  if (step == "damage") {
    std::ofstream(folder + "/values.bin", std::ios::binary | std::ios::trunc) << "XRV1";
    return;
  }
  HKEY key = nullptr;
  const char16_t* path = u"Software\\ZeltTest\\ValuesAnotherProcessWritesAreSeenByTheNextPass";
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key));
  const std::u16string text = step == "change" ? u"second" : u"added";
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  const DWORD cb = static_cast<DWORD>((text.size() + 1) * 2);
  LSTATUS r = ERROR_INVALID_FUNCTION;
  if (step == "change") r = RegSetValueExW(key, u"Name", 0, REG_SZ, bytes, cb);
  if (step == "add") r = RegSetValueExW(key, u"Added", 0, REG_SZ, bytes, cb);
  if (step == "delete") r = RegDeleteValueW(key, u"Name");
  EXPECT_EQ(ERROR_SUCCESS, r);
  RegCloseKey(key);
}

}  // namespace
