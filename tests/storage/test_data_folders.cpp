// Data folders, ini paths, the driver folder and the names settings are
// filed under, on real spooler queues, printer data and registry values in
// a fresh platform root per test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "child_process.h"
#include "fixture_queue.h"
#include "model_context.h"
#include "settings/context.h"
#include "settings/host_services.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "zplat/host.h"
#include "zplat/identity_host.h"
#include "zplat/security_host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

namespace sp = zplat::spooler;
using zelt::test::ModelContextTest;

// Checks how the driver finds, creates, secures and removes its data folder, and how ini, driver,
// resource library and printer names are formed from it. Helpers write printer data, registry
// values and machine state, and the tests then call the resolver and compare both the text and the
// returned length or code. A folder comes from the queue's client value, then the registry value,
// then this default. Several answers are kept in the context or the process, so a test must set
// the machine version before it builds a context, and must clear a kept path to have it formed
// again.
const std::u16string kDefault = u"C:\\_zelt";
const std::u16string kProfileZelt = u"C:\\Users\\user\\_zelt";

// Gives the raw bytes of a UTF-16 string as printer data stores them. u"ab" becomes 6 bytes with
// its terminator and 4 without, which lets a test store an unterminated value.
std::string Bytes(const std::u16string& text, bool terminated = true) {
  std::string b(reinterpret_cast<const char*>(text.c_str()), (text.size() + (terminated ? 1 : 0)) * 2);
  return b;
}

// The ASSERT inside ends only this helper. The calling test records the failure and runs on.
void SetPdata(const std::u16string& printer, const std::u16string& key, const std::u16string& name,
              const std::u16string& value, bool terminated = true) {
  ASSERT_TRUE(sp::setData(printer, key, name, REG_SZ, Bytes(value, terminated)));
}

// The tests that write the driver's registry key call this before their first write.
void SetAdmin() {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
}

void SetVersion(DWORD major, DWORD minor, WORD suite) {
  ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) {
    m.osMajor = major;
    m.osMinor = minor;
    m.suiteMask = suite;
  }));
}

// Creates the folder and its parents; an existing one is fine.
void MakeDir(const std::u16string& path) {
  // Starting at 3 steps over the drive root "C:\". For "C:\Windows\drv" the loop creates
  // "C:\Windows" at the backslash and the whole path when at reaches the length, so parents exist
  // before their children.
  for (size_t at = 3; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != u'\\') continue;
    std::u16string part = path.substr(0, at);
    if (!CreateDirectoryW(part.c_str(), nullptr)) {
      ASSERT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)) << at;
    }
  }
}

void MakeFile(const std::u16string& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

// A connection queue "\\srv\<name>" on the fixture driver.
HANDLE OpenConnection(const std::u16string& full) {
  // Adding a fixture queue comes first so that the driver named below is known to the spooler. The
  // caller owns the returned handle and closes it; null means that a step failed.
  if (!zelt::test::addFixtureQueue(u"Q0", std::string(), nullptr)) return nullptr;
  sp::PrinterSpec p;
  p.name = full;
  p.serverName = u"\\\\srv";
  p.driverName = u"ZELT Printer";
  if (!sp::addPrinter(p, nullptr)) return nullptr;
  // OpenPrinterW takes a writable name, hence the copy.
  std::u16string n = full;
  HANDLE h = nullptr;
  return OpenPrinterW(n.data(), &h, nullptr) ? h : nullptr;
}

// A null result becomes the text "(null)", so a comparison fails with a readable message where
// building a string from null would be undefined.
std::u16string Str(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

// ---- Shared data folder ---------------------------------------------------------

TEST(SharedDataFolder, PrecedenceTable) {
  SetAdmin();
  const std::u16string conn = u"\\\\srv\\Conn";
  HANDLE h = OpenConnection(conn);
  ASSERT_NE(h, nullptr);
  HANDLE local = zelt::test::openFixtureQueue(u"Local");
  ASSERT_NE(local, nullptr);
  MakeDir(u"C:\\Windows\\drv");
  MakeDir(u"C:\\Share");
  // These two straddle the longest accepted folder: 3 + 209 = 212 characters resolve, 3 + 210 =
  // 213 are refused. Both folders are created, so length alone decides between them.
  const std::u16string dir212 = u"C:\\" + std::u16string(209, u'a');
  const std::u16string dir213 = u"C:\\" + std::u16string(210, u'b');
  MakeDir(dir212);
  MakeDir(dir213);

  // The resolve column is the answer for the client value alone, and expected is the folder after
  // all fallbacks. A client value gets "\_zelt" appended and must name an existing folder; the
  // registry value is taken as it stands and need not exist, as "D:\R" shows.
  struct Row {
    const char* what;
    const char16_t* client;  // nullptr: no value
    const char16_t* registry;
    int resolve;             // PdataResolveDataDirValue
    std::u16string expected;
  } rows[] = {
      {"no value, no registry", nullptr, nullptr, 0, kDefault},
      {"registry only", nullptr, u"D:\\Data\\_zelt", 0, u"D:\\Data\\_zelt"},
      {"empty registry value is absent", nullptr, u"", 0, kDefault},
      {"SYSTEMROOT existing", u"%SYSTEMROOT%\\drv", u"D:\\R", 1, u"C:\\Windows\\drv\\_zelt"},
      {"systemroot any case", u"%SystemRoot%\\drv", nullptr, 1, u"C:\\Windows\\drv\\_zelt"},
      {"SYSTEMROOT missing folder", u"%SYSTEMROOT%\\nodrv", u"D:\\R", 0, u"D:\\R"},
      {"SYSTEMROOT missing, no registry", u"%SYSTEMROOT%\\nodrv", nullptr, 0, kDefault},
      {"USERPROFILE rest ignored", u"%USERPROFILE%\\whatever\\x", nullptr, 1, kProfileZelt},
      {"plain folder", u"C:\\Share", nullptr, 1, u"C:\\Share\\_zelt"},
      {"missing plain folder", u"C:\\Nowhere", nullptr, 0, kDefault},
      {"212 characters", dir212.c_str(), nullptr, 1, dir212 + u"\\_zelt"},
      {"213 characters", dir213.c_str(), nullptr, 0, kDefault},
      {"empty value", u"", nullptr, 0, kDefault},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Fresh values for the row.
    sp::setData(conn, u"PrinterDriverData", u"_ZELTDirectoryClient", REG_SZ,
                r.client ? Bytes(r.client) : Bytes(u"", true));
    // A row without a registry value writes an empty string, which overwrites what the row before
    // left. The "empty registry value is absent" row expects the same outcome as no value.
    std::u16string reg = r.registry ? r.registry : u"";
    ASSERT_TRUE(PdataWriteDriverKey(u"_ZELTDirectory", reg.c_str(), DWORD((reg.size() + 1) * 2)));

    WCHAR out[kSfilePathUnits] = {};
    // Resolve code 0 does not end the search: the next call asks for the same printer and goes on
    // to the registry value or the default.
    EXPECT_EQ(PdataResolveDataDirValue(h, u"_ZELTDirectoryClient", out, kSfilePathUnits, nullptr), r.resolve);
    DWORD len = SfileResolvePrinterSharedDataDir(out, kSfilePathUnits, h);
    EXPECT_EQ(Str(out), r.expected);
    EXPECT_EQ(len, r.expected.size());
    // The record form decides by the record's server name.
    auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(h, 2));
    ASSERT_NE(info, nullptr);
    WCHAR ex[kSfilePathUnits] = {};
    SfileGetPrinterSharedDataDirEx(ex, kSfilePathUnits, h, info);
    EXPECT_EQ(Str(ex), r.expected);
    SysFreeBlock(info);
    // A local queue never reads the connection's value.
    SetPdata(u"Local", u"PrinterDriverData", u"_ZELTDirectoryClient", u"C:\\Share");
    SfileGetPrinterSharedDataDir(out, kSfilePathUnits, local);
    // The local queue has just been given "C:\Share", an existing folder that would resolve on a
    // connection. The answer must still come from the registry value or the default.
    EXPECT_EQ(Str(out), r.registry && r.registry[0] ? std::u16string(r.registry) : kDefault);
  }
  ClosePrinter(h);
  ClosePrinter(local);
}

TEST(SharedDataFolder, OverlongAndUnterminatedValues) {
  SetAdmin();
  const std::u16string conn = u"\\\\srv\\Conn";
  HANDLE h = OpenConnection(conn);
  ASSERT_NE(h, nullptr);
  MakeDir(u"C:\\Share");
  WCHAR out[kSfilePathUnits];
  // A value without its terminator is ended inside the buffer.
  SetPdata(conn, u"PrinterDriverData", u"_ZELTDirectoryClient", u"C:\\Share", false);
  // The 8 characters arrive without a terminator, so the reader must end the text itself before it
  // tests the folder and appends to it.
  EXPECT_EQ(PdataResolveDataDirValue(h, u"_ZELTDirectoryClient", out, kSfilePathUnits, nullptr), 1);
  EXPECT_EQ(Str(out), u"C:\\Share\\_zelt");
  // Longer than any folder: refused, never cut into another folder's name.
  SetPdata(conn, u"PrinterDriverData", u"_ZELTDirectoryClient", u"C:\\Share" + std::u16string(400, u'x'), false);
  EXPECT_EQ(PdataResolveDataDirValue(h, u"_ZELTDirectoryClient", out, kSfilePathUnits, nullptr), 0);
  // A %SYSTEMROOT% value whose expansion reaches 260.
  SetPdata(conn, u"PrinterDriverData", u"_ZELTDirectoryClient", u"%SYSTEMROOT%\\" + std::u16string(240, u'y'));
  EXPECT_EQ(PdataResolveDataDirValue(h, u"_ZELTDirectoryClient", out, kSfilePathUnits, nullptr), 0);
  // A buffer too small for the folder: resolved, nothing copied.
  SetPdata(conn, u"PrinterDriverData", u"_ZELTDirectoryClient", u"C:\\Share");
  // The "k" is a marker. Eight units cannot hold "C:\Share\_zelt", so the call reports that it
  // resolved the value and must leave the marker as it was.
  WCHAR small[8] = {u'k', 0};
  EXPECT_EQ(PdataResolveDataDirValue(h, u"_ZELTDirectoryClient", small, 8, nullptr), 1);
  EXPECT_EQ(Str(small), u"k");
  // A registry value over the buffer, or without a terminator filling it.
  std::u16string longReg(300, u'r');
  // The size passed is 300 x 2 bytes, so the value is stored with no terminator.
  ASSERT_TRUE(PdataWriteDriverKey(u"_ZELTDirectory", longReg.c_str(), DWORD(longReg.size() * 2)));
  // Emptying the client value sends the resolver on to the overlong registry value, which it must
  // skip in favour of the default.
  SetPdata(conn, u"PrinterDriverData", u"_ZELTDirectoryClient", u"");
  EXPECT_EQ(SfileResolvePrinterSharedDataDir(out, kSfilePathUnits, h), kDefault.size());
  EXPECT_EQ(Str(out), kDefault);
  // Sizes here are in bytes. "abcd" is stored as 8 bytes without a terminator and would fill these
  // 4 units exactly, leaving no room to end the string, so the read is refused. The 5-unit buffer
  // below has that room.
  WCHAR reg[4];
  std::u16string four = u"abcd";
  ASSERT_TRUE(PdataWriteDriverKey(u"V", four.c_str(), 8));
  EXPECT_EQ(PdataReadDriverKey(u"V", reg, sizeof reg), 0);
  WCHAR reg5[5];
  EXPECT_EQ(PdataReadDriverKey(u"V", reg5, sizeof reg5), 1);
  EXPECT_EQ(Str(reg5), u"abcd");
  // Out of memory in the resolver.
  zplat::faults::arm("alloc", 0, 1);
  // Running out of memory gives -1, which keeps it apart from 0, the code for a value that names
  // no usable folder.
  EXPECT_EQ(PdataResolveDataDirValue(h, u"_ZELTDirectoryClient", out, kSfilePathUnits, nullptr), -1);
  zplat::faults::clear();
  // A small buffer for the default folder.
  WCHAR tiny[4];
  // On a buffer that is too small the length is 0 and the text is emptied, so a caller that
  // ignores the length finds no leftover characters.
  EXPECT_EQ(SfileGetDefaultDataDir(tiny, 4), 0u);
  EXPECT_EQ(tiny[0], 0);
  ClosePrinter(h);
}

// The folder one operation found stands only for its read pass: a write of
// this process shows at once, another process's write at the next pass, and
// a smaller buffer is never answered from a larger one's find.
TEST(SharedDataFolder, AFolderFoundInAPassFollowsEveryWrite) {
  SetAdmin();
  HANDLE local = zelt::test::openFixtureQueue(u"Local");
  ASSERT_NE(local, nullptr);
  auto write = [](const std::u16string& v) {
    return PdataWriteDriverKey(u"_ZELTDirectory", v.c_str(), DWORD((v.size() + 1) * 2)) != 0;
  };
  // The units argument only limits what the callee is told; the array keeps its full size. Asking
  // with 4 therefore tests the refusal without a second buffer.
  auto folder = [&](DWORD units = kSfilePathUnits) {
    WCHAR out[kSfilePathUnits] = {};
    const DWORD n = SfileGetPrinterSharedDataDir(out, units, local);
    return n ? Str(out) : std::u16string(u"<none>");
  };
  ASSERT_TRUE(write(u"D:\\One"));
  {
    SysReadPass pass;
    EXPECT_EQ(folder(), u"D:\\One");
    // Asked twice before the write, so the folder has been found and could be kept when the value
    // changes to "D:\Two".
    EXPECT_EQ(folder(), u"D:\\One");
    ASSERT_TRUE(write(u"D:\\Two"));
    EXPECT_EQ(folder(), u"D:\\Two");
    EXPECT_EQ(folder(4), u"<none>");
    // The refused small request must not disturb the folder found for full-size buffers in the
    // same pass.
    EXPECT_EQ(folder(), u"D:\\Two");
  }
  // The write happens in a child process, between the two passes. The child returns 0 when its
  // write worked, so a failed write fails here and is not mistaken for a stale folder.
  EXPECT_EQ(zelt::test::forkAfterWord([&] { return write(u"D:\\Three") ? 0 : 1; }), 0);
  {
    SysReadPass pass;
    EXPECT_EQ(folder(), u"D:\\Three");
  }
  ClosePrinter(local);
}

TEST(SharedDataFolder, UserProfileWithoutProfileService) {
  const std::u16string conn = u"\\\\srv\\Conn";
  HANDLE h = OpenConnection(conn);
  ASSERT_NE(h, nullptr);
  SetPdata(conn, u"PrinterDriverData", u"_ZELTDirectoryClient", u"%USERPROFILE%");
  WCHAR out[kSfilePathUnits];
  // "%USERPROFILE%" leads to the profile folder plus "\_zelt", 13 + 6 = 19 characters.
  EXPECT_EQ(SfileGetPrinterUserDataDir(out, kSfilePathUnits, h), kProfileZelt.size());
  EXPECT_EQ(Str(out), kProfileZelt);
  WCHAR profile[kSfilePathUnits];
  EXPECT_EQ(SfileQueryProfileDir(profile, kSfilePathUnits, h), 1);
  EXPECT_EQ(Str(profile), u"C:\\Users\\user");
  // The profile service fails: the per-user folder is the shared one, and a
  // %USERPROFILE% value then names no folder at all (-1).
  zplat::faults::arm("security.OpenThreadToken", 0, -1);
  // The strict form reports the failure and offers no substitute folder. The other form, called
  // further down, answers 1 with the shared folder.
  EXPECT_EQ(SfileGetUserProfileDirStrict(profile, kSfilePathUnits, h), 0);
  EXPECT_EQ(PdataResolveDataDirValue(h, u"_ZELTDirectoryClient", out, kSfilePathUnits, nullptr), -1);
  // The per-user folder's fallback is the shared folder, which names the
  // per-user folder again: the loop ends at the default.
  EXPECT_EQ(SfileGetPrinterUserDataDir(out, kSfilePathUnits, h), kDefault.size());
  EXPECT_EQ(Str(out), kDefault);
  // With the client value emptied the shared folder no longer points back at the profile, so the
  // default is now reached without the loop.
  SetPdata(conn, u"PrinterDriverData", u"_ZELTDirectoryClient", u"");
  EXPECT_EQ(SfileGetPrinterUserDataDir(out, kSfilePathUnits, h), kDefault.size());
  EXPECT_EQ(Str(out), kDefault);
  EXPECT_EQ(SfileQueryProfileDir(profile, kSfilePathUnits, h), 1);  // not strict: the shared folder
  EXPECT_EQ(Str(profile), kDefault);
  zplat::faults::clear();
  // Tokens opened on the way must be closed on the failing paths as well as on the working ones.
  EXPECT_EQ(zplat::security::openTokenCount(), 0);
  WCHAR low[kSfilePathUnits];
  EXPECT_EQ(SfileGetLocalLowDir(low, kSfilePathUnits), 1);
  EXPECT_EQ(Str(low), u"C:\\Users\\user\\AppData\\LocalLow");
  // The folder has 30 characters, so 10 units must be refused and not filled with a shortened
  // path.
  EXPECT_EQ(SfileGetLocalLowDir(low, 10), 0);
  ClosePrinter(h);
}

// The profile call is kept from one ask to the next; the user it answers
// for is not: each ask follows whoever the thread runs as then.
TEST(SharedDataFolder, ProfileFollowsTheThreadsUserFromAskToAsk) {
  namespace id = zplat::identity;
  WCHAR out[kSfilePathUnits];
  // The first and last rows have no thread user. Returning to that state after two other users
  // shows that an answer for "third" does not linger.
  const struct {
    std::optional<id::User> user;
    std::u16string profile;
  } cases[] = {
      {std::nullopt, u"C:\\Users\\user"},
      {id::User{u"other", false, u""}, u"C:\\Users\\other"},
      {id::User{u"third", false, u"D:\\Homes\\third"}, u"D:\\Homes\\third"},
      {std::nullopt, u"C:\\Users\\user"},
  };
  for (const auto& c : cases) {
    id::setThreadUser(c.user);
    EXPECT_EQ(SfileGetUserProfileDirStrict(out, kSfilePathUnits, nullptr, nullptr), 1);
    EXPECT_EQ(Str(out), c.profile);
    // The 6 added characters are "\_zelt": "C:\Users\other" has 14, so the expected length is 20.
    EXPECT_EQ(SfileGetPrinterUserDataDir(out, kSfilePathUnits, nullptr), c.profile.size() + 6);
    EXPECT_EQ(Str(out), c.profile + u"\\_zelt");
  }
  id::setThreadUser(std::nullopt);
  EXPECT_EQ(zplat::security::openTokenCount(), 0);
}

// ---- Creating and securing -----------------------------------------------------------

TEST(SharedDataFolder, CreateSecureAndRemove) {
  HANDLE h = zelt::test::openFixtureQueue(u"Local");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SfileCreateSharedDataDir(h), 1);
  EXPECT_EQ(SfileCreateSharedDataDir(h), 1);  // an existing folder counts
  // Compared for equality, so the folder must be hidden and carry no further attribute.
  EXPECT_EQ(GetFileAttributesW(kDefault.c_str()), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY));
  zplat::security::FileSecurityRecord rec;
  ASSERT_TRUE(zplat::security::recordedFileSecurity(kDefault, &rec));
  // The expected owner is the Administrators group, and the single access entry below is for
  // Everyone. Its two inherit flags pass the entry on to files and folders made inside later.
  EXPECT_EQ(rec.owner, "S-1-5-32-544");
  ASSERT_EQ(rec.dacl.size(), 1u);
  EXPECT_EQ(rec.dacl[0].sid, "S-1-1-0");
  EXPECT_EQ(rec.dacl[0].mask, ACCESS_MASK(0x1F01FF));
  EXPECT_EQ(rec.dacl[0].flags, BYTE(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE));

  MakeFile(kDefault + u"\\TV76D170.ini");
  // The sub-folder and its file tell the two walks apart: flags 0 stop at files directly in the
  // folder, while 2 | 4 also reach "sub" and "inner.txt".
  MakeDir(kDefault + u"\\sub");
  MakeFile(kDefault + u"\\sub\\inner.txt");
  EXPECT_EQ(SfileSecurePrinterDataDir(h), 1);
  EXPECT_TRUE(zplat::security::recordedFileSecurity(kDefault + u"\\TV76D170.ini", &rec));
  EXPECT_EQ(rec.owner, "S-1-5-32-544");
  // Flags 0: files directly inside, no sub-folder.
  EXPECT_FALSE(zplat::security::recordedFileSecurity(kDefault + u"\\sub", &rec));
  EXPECT_FALSE(zplat::security::recordedFileSecurity(kDefault + u"\\sub\\inner.txt", &rec));
  EXPECT_EQ(SfileSetEveryoneDacl(kDefault.c_str(), 2 | 4), 1);
  EXPECT_TRUE(zplat::security::recordedFileSecurity(kDefault + u"\\sub", &rec));
  EXPECT_TRUE(zplat::security::recordedFileSecurity(kDefault + u"\\sub\\inner.txt", &rec));

  // A failing SetFileSecurityW is not a failure; a descriptor that cannot
  // be built is.
  zplat::faults::arm("security.SetFileSecurityW", 0, -1);
  EXPECT_EQ(SfileSecurePrinterDataDir(h), 1);
  zplat::faults::clear();
  zplat::faults::arm("security.InitializeAcl", 0, -1);
  // The fault hits the building of the access list, before anything can be applied, so both the
  // direct call and the printer form answer 0.
  EXPECT_EQ(SfileSetEveryoneDacl(kDefault.c_str(), 0), 0);
  EXPECT_EQ(SfileSecurePrinterDataDir(h), 0);
  zplat::faults::clear();
  // Lets a different allocation fail in each round, from the first to the fourth. There is nothing
  // to compare: the builders must return, and the matching free functions must accept whatever
  // they returned.
  for (int k = 0; k < 4; ++k) {
    zplat::faults::arm("alloc", k, 1);
    PSECURITY_DESCRIPTOR sd = SfileBuildAdminOwner();
    SfileFreeAdminOwner(sd);
    sd = SfileBuildEveryoneDacl();
    SfileFreeEveryoneDacl(sd);
    zplat::faults::clear();
  }

  // A read-only file stays; the rest goes.
  MakeFile(kDefault + u"\\keep.txt");
  ASSERT_TRUE(SetFileAttributesW((kDefault + u"\\keep.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(SfileRemoveDefaultDataDir(), 0);  // not empty: RemoveDirectoryW's answer
  // One file that cannot be deleted does not stop the walk, so the sub-folder and its contents are
  // gone although the call answered 0.
  EXPECT_EQ(GetFileAttributesW((kDefault + u"\\sub").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW((kDefault + u"\\keep.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  // Clearing the read-only attribute removes the only obstacle, and the same call now deletes the
  // file and the folder.
  ASSERT_TRUE(SetFileAttributesW((kDefault + u"\\keep.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(SfileRemoveDefaultDataDir(), 1);
  EXPECT_EQ(GetFileAttributesW(kDefault.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(SfileDeleteTree(u"C:\\Nowhere"), 0);
  ClosePrinter(h);
}

// Anyone may write into the shared folder, so a link planted there must not
// carry the open DACL, or the deletion, to its target.
TEST(SharedDataFolder, LinksAreNeverFollowed) {
  HANDLE h = zelt::test::openFixtureQueue(u"Local");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(SfileCreateSharedDataDir(h), 1);
  MakeDir(u"C:\\secret");
  MakeFile(u"C:\\secret\\a.txt");
  MakeFile(kDefault + u"\\own.ini");
  // The links are made with host calls, so they need host paths: drive C lies under "fs/C" in the
  // platform root.
  const std::string root = zplat::rootDir();
  ASSERT_EQ(::symlink((root + "/fs/C/secret").c_str(), (root + "/fs/C/_zelt/todir").c_str()), 0);
  ASSERT_EQ(::symlink((root + "/fs/C/secret/a.txt").c_str(), (root + "/fs/C/_zelt/tofile").c_str()), 0);
  // Drops the records left by creating the folder, so that the loop below judges the two calls
  // that follow and nothing earlier.
  zplat::security::clearRecordedFileSecurity();

  EXPECT_EQ(SfileSecurePrinterDataDir(h), 1);
  // The recursive flags matter here, because this walk enters sub-folders and "todir" looks like
  // one.
  EXPECT_EQ(SfileSetEveryoneDacl(kDefault.c_str(), 2 | 4), 1);
  zplat::security::FileSecurityRecord rec;
  // Shows that the walk did reach the folder's contents. Without it, a walk that did nothing would
  // pass the loop below.
  EXPECT_TRUE(zplat::security::recordedFileSecurity(kDefault + u"\\own.ini", &rec));
  // Searches host paths for the targets and for the links themselves, so neither a followed link
  // nor a secured link goes unnoticed.
  for (const auto& r : zplat::security::recordedFileSecurityAll()) {
    SCOPED_TRACE(std::string(r.hostPath));
    EXPECT_EQ(r.hostPath.find("secret"), std::string::npos);
    EXPECT_EQ(r.hostPath.find("todir"), std::string::npos);
    EXPECT_EQ(r.hostPath.find("tofile"), std::string::npos);
  }

  // The tree delete removes the links, not what they point to.
  EXPECT_EQ(SfileRemoveDefaultDataDir(), 1);
  struct stat st;
  // lstat looks at the name itself and does not follow links. The folder must be gone while the
  // file behind the link is still there.
  EXPECT_NE(::lstat((root + "/fs/C/_zelt").c_str(), &st), 0);
  EXPECT_EQ(::lstat((root + "/fs/C/secret/a.txt").c_str(), &st), 0);
  ClosePrinter(h);
}

// ---- Per-printer ini under terminal services ---------------------------------------------

class IniPaths : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    // The terminal-server answer is kept for the process: each test asks anew.
    SysForgetTerminalServerAnswers();
  }
  // Builds a context from the small model file. Call SetVersion first: loading already forms the
  // ini path, and with it the choice between the shared and the per-user folder.
  DrvContext* Build() {
    std::ifstream in(std::string(ZELT_MODELS_DIR) + "/zelt-small.zmd", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return buildOn(s.str());
  }
};

TEST_F(IniPaths, SharedFolderOutsideTerminalServices) {
  SetVersion(5, 1, 0);
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Str(SfileGetPrinterIniPath(c)), kDefault + u"\\TV76D170.ini");
  WCHAR buf[kSfilePathUnits];
  EXPECT_EQ(SfileBuildPrinterIniPath(buf, nullptr, 0, printer), 1);
  EXPECT_EQ(Str(buf), kDefault + u"\\TV76D170.ini");
  // The third argument picks the folder directly: 1 gives the per-user folder although this
  // machine is not a terminal server.
  EXPECT_EQ(SfileBuildPrinterIniPath(buf, nullptr, 1, printer), 1);
  EXPECT_EQ(Str(buf), kProfileZelt + u"\\TV76D170.ini");
}

TEST_F(IniPaths, PerUserUnderTerminalServicesUnlessInstalling) {
  SetVersion(5, 1, VER_SUITE_TERMINAL);  // the version service answers before Server 2003
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(SysIsTerminalServerCached(printer), 1);
  EXPECT_EQ(Str(SfileGetPrinterIniPath(c)), kProfileZelt + u"\\TV76D170.ini");
  // Once formed, the path keeps its folder for the context's life.
  EXPECT_EQ(Str(SfileGetPrinterIniPath(c)), kProfileZelt + u"\\TV76D170.ini");
  WCHAR dir[kSfilePathUnits];
  EXPECT_EQ(SfileGetUserDataDir(dir, kSfilePathUnits, c), kProfileZelt.size());
  // An installation context files into the shared folder.
  c->work->kind |= kKindInstallBit;
  // The per-user path is already formed at this point, yet the install bit must win over it.
  EXPECT_EQ(Str(SfileGetPrinterIniPath(c)), kDefault + u"\\TV76D170.ini");
  auto* driver = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(printer, 3));
  EXPECT_EQ(Str(SfileGetPrinterIniPathEx(c, nullptr, driver)), kDefault + u"\\TV76D170.ini");
  c->work->kind &= ~kKindInstallBit;
  // Clearing the first character marks the path as not formed. The Ex form then builds it again,
  // this time with the install bit off.
  c->work->iniPath[0] = 0;
  EXPECT_EQ(Str(SfileGetPrinterIniPathEx(c, nullptr, driver)), kProfileZelt + u"\\TV76D170.ini");
  // The record came from SysGetDriverInfo, so the test has to free it, and only after the last
  // call that reads it.
  SysFreeBlock(driver);
}

TEST_F(IniPaths, ProfileServiceFailingUsesSharedFolder) {
  SetVersion(5, 1, VER_SUITE_TERMINAL);
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  c->work->iniPath[0] = 0;  // the build's load formed it; form it afresh under the fault
  zplat::faults::arm("security.OpenThreadToken", 0, -1);
  // The machine is a terminal server, so the profile folder is tried first; the failing token call
  // then leads to the shared folder.
  EXPECT_EQ(Str(SfileGetPrinterIniPath(c)), kDefault + u"\\TV76D170.ini");
  zplat::faults::clear();
}

TEST_F(IniPaths, AbsoluteNamesAndFilesBesideTheDriver) {
  SetVersion(5, 1, VER_SUITE_TERMINAL);
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  const std::u16string folder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  // The folder is returned with its trailing backslash, which is why the names below are appended
  // without a separator.
  EXPECT_EQ(Str(SfileGetDriverDir(c)), folder);
  EXPECT_EQ(Str(SfileGetDefaultsIniPath(c)), folder + u"TV76D172.ini");
  EXPECT_EQ(Str(SfileGetInstallIniPath(c)), folder + u"TVINST.INI");
  WCHAR buf[kSfilePathUnits];
  EXPECT_EQ(Str(SfileBuildDefaultsIniPath(printer, buf)), folder + u"TV76D172.ini");
  EXPECT_EQ(Str(SfileBuildDriverFilePath(printer, buf, u"x.dll")), folder + u"x.dll");
  EXPECT_EQ(Str(SfileQueryDriverDir(printer, buf, kSfilePathUnits)), folder);

  // An absolute model name is used unchanged in both modes.
  ModelMember saved[2] = {c->model->m[kMdlIniName - 1], c->model->m[kMdlDefaultsIniName - 1]};
  // The model constants count from 1 and the array from 0, hence the - 1. Both members were copied
  // above and are put back before the driver record checks.
  c->model->m[kMdlIniName - 1].text = u"D:\\conf\\mine.ini";
  c->model->m[kMdlDefaultsIniName - 1].text = u"D:\\conf\\defaults.ini";
  EXPECT_EQ(Str(SfileGetPrinterIniPath(c)), u"D:\\conf\\mine.ini");
  c->work->kind |= kKindInstallBit;
  EXPECT_EQ(Str(SfileGetPrinterIniPath(c)), u"D:\\conf\\mine.ini");
  EXPECT_EQ(Str(SfileGetDefaultsIniPath(c)), u"D:\\conf\\defaults.ini");
  c->model->m[kMdlIniName - 1] = saved[0];
  c->model->m[kMdlDefaultsIniName - 1] = saved[1];

  // Driver records: the folder keeps its backslash; without a record or a
  // path, the fallback below the system folder.
  DRIVER_INFO_3W d = {};
  // An array and not a literal, because pDriverPath points to writable text.
  WCHAR path[] = u"C:\\drv\\a\\file.dll";
  d.pDriverPath = path;
  EXPECT_EQ(Str(SfileGetDriverDirEx(c, &d)), u"C:\\drv\\a\\");
  // The fallback is a fixed folder below the system folder. It differs from this queue's real
  // driver folder, so the two cannot be confused.
  EXPECT_EQ(Str(SfileGetDriverDirEx(c, nullptr)), u"C:\\Windows\\System32\\spool\\drivers\\w32x86\\2\\");
  d.pDriverPath = nullptr;
  EXPECT_EQ(Str(SfileQueryDriverDirEx(printer, buf, kSfilePathUnits, &d)),
            u"C:\\Windows\\System32\\spool\\drivers\\w32x86\\2\\");
  // The folder part is 3 + 270 + 1 = 274 characters. It is replaced as a whole by the fallback,
  // never shortened.
  std::u16string deep = u"C:\\" + std::u16string(270, u'd') + u"\\f.dll";
  d.pDriverPath = deep.data();
  EXPECT_EQ(Str(SfileGetDriverDirEx(c, &d)), u"C:\\Windows\\System32\\spool\\drivers\\w32x86\\2\\");
  // "C:\drv\a\" needs 9 characters and a terminator, so 8 units give an empty string.
  WCHAR small[8];
  d.pDriverPath = path;
  EXPECT_EQ(Str(SfileQueryDriverDirEx(printer, small, 8, &d)), u"");
}

// ---- Resource libraries and the help file -----------------------------------------------

class ResourceNames : public ModelContextTest {
 protected:
  // A context whose model names `dll` as its resource library, with a
  // driver record whose folder is `folder`.
  DrvContext* BuildNamed(const std::string& dll) {
    std::ifstream in(std::string(ZELT_MODELS_DIR) + "/zelt-small.zmd", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // Searches with the quotes included, which makes the 13 characters replaced below. A model
    // that does not hold this name gives null, and the caller's ASSERT stops the test.
    size_t at = text.find("\"zeltres.dll\"");
    if (at == std::string::npos) return nullptr;
    text.replace(at, 13, "\"" + dll + "\"");
    return buildOn(text);
  }
  // Points the context's cached driver record at `path` until the end.
  void UseDriverPath(DrvContext* c, const std::u16string& path) {
    // The text is kept in the fixture because the record only points into it; a local string would
    // be gone when the path is read.
    held = path;
    record = {};
    record.pDriverPath = held.data();
    // Saved on the first call only, since by a second one the context already points at the
    // fixture's own record. The pointer value 1 stands for "there was no record", which null could
    // not express.
    if (!saved) saved = c->work->driverInfo ? c->work->driverInfo : reinterpret_cast<DRIVER_INFO_3W*>(1);
    c->work->driverInfo = &record;
    ctx = c;
  }
  // The context gets its own record back before the base class tears down, so teardown does not
  // meet a pointer to a member of this fixture.
  void TearDown() override {
    if (ctx && saved) ctx->work->driverInfo = saved == reinterpret_cast<DRIVER_INFO_3W*>(1) ? nullptr : saved;
    ModelContextTest::TearDown();
  }
  DRIVER_INFO_3W record = {};
  // Null means nothing is saved, 1 that the context had no record, and anything else is the record
  // to restore.
  DRIVER_INFO_3W* saved = nullptr;
  DrvContext* ctx = nullptr;
  std::u16string held;
};

TEST_F(ResourceNames, LanguageNeutralHelpAndJapanese) {
  DrvContext* c = BuildNamed("TV76C124.DLL");
  ASSERT_NE(c, nullptr);
  const std::u16string folder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  ItemSetRaw(c, 169, 1);  // English
  // The two characters before the extension carry the language: in "TV76C124.DLL" the "24" becomes
  // "us", and "XX" in the neutral name below.
  EXPECT_EQ(Str(SfileGetLanguageDllPath(c)), folder + u"TV76C1us.DLL");
  EXPECT_EQ(SfileIsJapaneseResourceDll(c), 0);
  EXPECT_EQ(Str(SfileGetNeutralDllPath(c)), folder + u"TV76C1XX.DLL");
  // The extension follows the context's choice of help system, so the test asks for that choice
  // and does not assume one.
  const std::u16string help = folder + (CtxUsesHtmlHelp(c) ? u"TV76C1us.chm" : u"TV76C1us.hlp");
  EXPECT_EQ(Str(SfileGetHelpFilePath(c)), help);
  EXPECT_EQ(Str(SfileGetLanguageCode(c)), u"us");
  ItemSetRaw(c, 169, 0);  // Japanese
  EXPECT_EQ(SfileIsJapaneseResourceDll(c), 1);
  EXPECT_EQ(Str(SfileGetLanguageCode(c)), u"jp");
  // The driver-folder family shares one buffer: a result lasts until the
  // next call of the family.
  WCHAR* lang = SfileGetLanguageDllPath(c);
  WCHAR* neutral = SfileGetNeutralDllPath(c);
  EXPECT_EQ(lang, neutral);
  EXPECT_EQ(lang, SfileGetDriverFilePath(c, u"other.dat"));
  EXPECT_EQ(Str(lang), folder + u"other.dat");
  // HelpFileName in printer data wins.
  SetPdata(u"Q1", u"PrinterDriverData", u"HelpFileName", u"ZELTgm.chm");
  // The printer data value replaces the file name only; the driver folder is still put in front.
  EXPECT_EQ(Str(SfileGetHelpFilePath(c)), folder + u"ZELTgm.chm");
}

TEST_F(ResourceNames, DegenerateNamesStayInsideTheirBuffers) {
  struct Row {
    const char* dll;
    const char16_t* driverPath;
    // The code replaces the two characters before the last dot of the file name. "ab.d" becomes
    // "us.d", while "a.dll" has one character there and stays. In "a.b\cd" the dot belongs to a
    // folder, so nothing changes.
    const char16_t* language;  // language library path with code "us"
    // Positions are counted back from the end of the whole path: length - 6 and - 5 become "XX"
    // and length - 8 becomes "C", even inside the folder part. "C:\d\a.dll" has 10 characters, so
    // 4 and 5 become "XX" and 2 becomes "C". Paths under 8 characters, such as "C:\ab.d", stay as
    // they are.
    const char16_t* neutral;
  } rows[] = {
      {"nodot", u"C:\\d\\x.dll", u"C:\\d\\nodot", u"C:CdXXodot"},
      {"a.dll", u"C:\\d\\x.dll", u"C:\\d\\a.dll", u"C:CdXX.dll"},
      {".dll", u"C:\\d\\x.dll", u"C:\\d\\.dll", u"CC\\XX.dll"},
      {"ab.d", u"C:\\x.dll", u"C:\\us.d", u"C:\\ab.d"},
      {"b", u"C:\\x.dll", u"C:\\b", u"C:\\b"},
      {"x.y.DLL", u"C:\\d\\x.dll", u"C:\\d\\xus.DLL", u"C:\\dCxXX.DLL"},
      {"a.b\\cd", u"C:\\d\\x.dll", u"C:\\d\\a.b\\cd", u"C:\\C\\XXb\\cd"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dll);
    DrvContext* c = BuildNamed(r.dll);
    ASSERT_NE(c, nullptr);
    ItemSetRaw(c, 169, 1);
    UseDriverPath(c, r.driverPath);
    EXPECT_EQ(Str(SfileGetLanguageDllPath(c)), r.language);
    EXPECT_EQ(Str(SfileGetNeutralDllPath(c)), r.neutral);
    // The results of these two calls are not compared. They run so that the odd names pass through
    // their buffer handling too.
    SfileIsJapaneseResourceDll(c);
    SfileGetHelpFilePath(c);
    // Each row builds a new context, so its record is restored here and not left to TearDown.
    // Resetting saved lets the next UseDriverPath save that context's own record.
    c->work->driverInfo = saved == reinterpret_cast<DRIVER_INFO_3W*>(1) ? nullptr : saved;
    saved = nullptr;
    ctx = nullptr;
  }
}

// ---- Names ------------------------------------------------------------------------

TEST(PrinterNames, ServerNameRewriteTable) {
  const std::u16string conn = u"\\\\srv.example.com\\Queue";
  // The rewritten name would need 2 + 200 + 1 + 60 = 263 characters, more than the 261-unit
  // buffer, so the queue's own name is expected.
  const std::u16string longServer(200, u's');
  const std::u16string longQueue(60, u'p');
  struct Row {
    const char* what;
    DWORD major;
    const char16_t* shortServer;  // nullptr: value absent
    const char16_t* printerName;
    std::u16string expected;
  } rows[] = {
      {"rewritten", 6, u"srv", u"Office", u"\\\\srv\\Office"},
      {"before Vista", 5, u"srv", u"Office", conn},
      {"no short name", 6, nullptr, u"Office", conn},
      {"empty printer name", 6, u"srv", u"", conn},
      {"does not fit", 6, longServer.c_str(), longQueue.c_str(), conn},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) { m.osMajor = r.major; }));
    HANDLE h = OpenConnection(conn);
    ASSERT_NE(h, nullptr);
    // A null short name is stored as an empty string, so values from the row before do not carry
    // over.
    sp::setData(conn, u"DsSpooler", u"shortServerName", REG_SZ, r.shortServer ? Bytes(r.shortServer) : Bytes(u""));
    SetPdata(conn, u"DsSpooler", u"printerName", r.printerName);
    WCHAR out[261];
    EXPECT_EQ(Str(PdataQueryPrinterName(h, out, 261)), r.expected);
    ClosePrinter(h);
  }
}

TEST(PrinterNames, ClientSideRenderingTable) {
  // A rewritable name starts with "\\CSR|" in any case and has a backslash behind the server. The
  // server lies between the bar and that backslash, and printerName replaces the rest:
  // "\\CSR|srv\x" with "Office" gives "\\srv\Office".
  struct Row {
    const char* what;
    std::u16string queue;
    DWORD major;
    const char16_t* printerName;
    std::u16string expected;
  } rows[] = {
      {"rewritten", u"\\\\CSR|srv\\x", 6, u"Office", u"\\\\srv\\Office"},
      {"any case", u"\\\\csr|srv\\x", 6, u"Office", u"\\\\srv\\Office"},
      {"no backslash behind the server", u"\\\\CSR|srv", 6, u"Office", u""},
      {"before Vista", u"\\\\CSR|srv\\x", 5, u"Office", u""},
      {"no printerName", u"\\\\CSR|srv\\x", 6, u"", u""},
      {"not CSR", u"\\\\srv\\x", 6, u"Office", u""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) { m.osMajor = r.major; }));
    HANDLE h = OpenConnection(r.queue);
    ASSERT_NE(h, nullptr);
    SetPdata(r.queue, u"DsSpooler", u"printerName", r.printerName);
    WCHAR out[261] = {};
    // The return value is the buffer whether or not a name was rewritten. Callers must look at the
    // text, which is empty when no rewrite took place.
    EXPECT_EQ(PdataRewriteCsrName(h, out, 261, nullptr), out);
    EXPECT_EQ(Str(out), r.expected);
    // The Ex form fills that gap by answering with the queue's own name.
    EXPECT_EQ(Str(PdataGetCsrPrinterNameEx(h, out, 261, nullptr)), r.expected.empty() ? r.queue : r.expected);
    // Too small a buffer: not rewritten.
    WCHAR small[8] = {};
    PdataRewriteCsrName(h, small, 8, nullptr);
    EXPECT_EQ(Str(small), u"");
    ClosePrinter(h);
  }
  // No record at all.
  WCHAR out[8];
  EXPECT_EQ(PdataRewriteCsrName(nullptr, out, 8, nullptr), nullptr);
}

class ContextNames : public ModelContextTest {};

TEST_F(ContextNames, SectionRawCsrAndDriverNames) {
  // One model line naming the resource library is enough here, since these names come from the
  // queue and its driver.
  DrvContext* c = buildOn("*UIResDLLName: \"zeltres.dll\"\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Str(PdataGetPrinterName(c)), u"Q1");
  EXPECT_EQ(Str(PdataGetRawPrinterName(c)), u"Q1");
  EXPECT_EQ(Str(PdataGetCsrPrinterName(c)), u"Q1");
  EXPECT_EQ(Str(PdataGetDriverName(c)), u"ZELT Printer");
  WCHAR buf[64];
  EXPECT_EQ(Str(PdataQueryDriverName(printer, buf, 64)), u"ZELT Printer");
  // A name that does not fit is not cut into another driver's name.
  WCHAR four[4];
  EXPECT_EQ(Str(PdataQueryDriverName(printer, four, 4)), u"JP");  // the template's default
  // The section name stays for the context's life; the Ex form does not
  // replace it.
  PRINTER_INFO_2W other = {};
  WCHAR name[] = u"Other";
  other.pPrinterName = name;
  // The section name was formed as "Q1" by the first call above, so the record passed in is
  // ignored.
  EXPECT_EQ(Str(PdataGetPrinterNameEx(c, &other)), u"Q1");
  // Emptying the kept name is what makes the next call take the name from the record.
  c->work->printerSection[0] = 0;
  EXPECT_EQ(Str(PdataGetPrinterNameEx(c, &other)), u"Other");
  EXPECT_EQ(PdataGetPrinterName(nullptr), nullptr);
  EXPECT_EQ(PdataQueryPrinterName(printer, nullptr, 10), nullptr);
}

TEST(PrinterNames, BracketsAndCommasShareASection) {
  ASSERT_TRUE(zelt::test::addFixtureQueue(u"A[1]", std::string(), nullptr));
  ASSERT_TRUE(zelt::test::addFixtureQueue(u"A,1,", std::string(), nullptr));
  HANDLE a = nullptr;
  HANDLE b = nullptr;
  std::u16string na = u"A[1]";
  std::u16string nb = u"A,1,";
  ASSERT_TRUE(OpenPrinterW(na.data(), &a, nullptr));
  ASSERT_TRUE(OpenPrinterW(nb.data(), &b, nullptr));
  WCHAR sa[261];
  WCHAR sb[261];
  PdataQueryPrinterName(a, sa, 261);
  PdataQueryPrinterName(b, sb, 261);
  // The query returns the brackets unchanged, so the folding of "A[1]" and "A,1," into one section
  // takes place in the profile calls.
  EXPECT_EQ(Str(sa), u"A[1]");
  const std::u16string ini = u"C:\\_zelt\\TV76D170.ini";
  MakeDir(u"C:\\_zelt");
  ASSERT_TRUE(ProfWriteString(sa, u"key", u"from A[1]", ini.c_str()));
  WCHAR got[32];
  // Reads under the second queue's name what was written under the first. The empty default would
  // show up if the two had separate sections.
  ProfGetString(sb, u"key", u"", got, 32, ini.c_str());
  EXPECT_EQ(Str(got), u"from A[1]");
  ClosePrinter(a);
  ClosePrinter(b);
}

// Null buffers, handles and names must give 0 or null and must not be read through.
TEST(DataFolders, BadArguments) {
  WCHAR buf[kSfilePathUnits];
  EXPECT_EQ(SfileResolveSharedDataDir(buf, kSfilePathUnits, nullptr), 0u);
  EXPECT_EQ(SfileResolvePrinterSharedDataDir(nullptr, kSfilePathUnits, nullptr), 0u);
  EXPECT_EQ(SfileGetPrinterIniPath(nullptr), nullptr);
  EXPECT_EQ(SfileGetDriverDir(nullptr), nullptr);
  EXPECT_EQ(SfileGetLanguageDllPath(nullptr), nullptr);
  EXPECT_EQ(SfileIsJapaneseResourceDll(nullptr), 0);
  EXPECT_EQ(SfileBuildPrinterIniPath(nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(SfileDeleteTree(nullptr), 0);
  EXPECT_EQ(PdataResolveDataDirValue(nullptr, nullptr, buf, kSfilePathUnits, nullptr), 0);
  // The size is in bytes, and 1 byte cannot hold even a terminator.
  EXPECT_EQ(PdataReadDriverKey(u"x", buf, 1), 0);
  EXPECT_EQ(SfileGetLocalLowDir(nullptr, 10), 0);
  // Returns nothing, so coming back from the call is the whole check.
  SfileApplySecurityToContents(nullptr, nullptr, 0, 0);
  // The default folder's name is available although this test creates no folder: "C:\_zelt" gives
  // 8.
  EXPECT_EQ(SfileGetDefaultDataDir(buf, kSfilePathUnits), kDefault.size());
}

}  // namespace
