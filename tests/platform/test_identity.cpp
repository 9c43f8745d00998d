// Process and thread identities, and the spooler's own.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "zplat/identity_host.h"
#include "zplat/winsplp.h"
#include "zplat/zplat.h"

namespace {

namespace id = zplat::identity;

// Gives an empty string when the call fails, so a failed lookup can't pass for any of the expected
// names.
std::u16string userName() {
  WCHAR buf[300];
  DWORD n = 300;
  return GetUserNameW(buf, &n) ? std::u16string(buf) : std::u16string();
}

// What one identity sees: its name, whether HKLM takes a write, and where
// its HKCU value lands.
struct Seen {
  std::u16string name;
  bool writesMachine;
  DWORD hkcuValue;
};

// Runs as whatever identity the calling thread has at that moment. A failed step leaves its
// default, so hkcuValue 0 means that this user's hive has no such value.
Seen look() {
  Seen s{userName(), false, 0};
  HKEY k = nullptr;
  // The create call is itself the write probe. It opens the key if it already exists, so a later
  // identity still needs full access to get true.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\IdTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) ==
      ERROR_SUCCESS) {
    s.writesMachine = true;
    RegCloseKey(k);
  }
  DWORD v = 0, size = 4, type = 0;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\IdTest", 0, KEY_READ, &k) == ERROR_SUCCESS) {
    if (RegQueryValueExW(k, u"v", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS)
      s.hkcuValue = v;
    RegCloseKey(k);
  }
  return s;
}

// A failed ASSERT here leaves only this helper; the calling test goes on.
void putHkcu(DWORD v) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\IdTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST(Identity, ProcessThreadAndSpoolerEachHaveTheirOwnUserAndHkcu) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) {
    m.userName = u"machineuser";
    m.isAdmin = false;
  }));
  id::setProcessUser(id::User{u"alice", false, u""});
  putHkcu(1);
  Seen alice = look();
  EXPECT_EQ(alice.name, u"alice");
  EXPECT_FALSE(alice.writesMachine);
  EXPECT_EQ(alice.hkcuValue, 1u);
  // Bob is set on a thread of his own, so alice stays the process user. The join comes before the
  // last checks, which therefore run after bob's write of 2.
  std::thread([] {
    id::setThreadUser(id::User{u"bob", true, u""});
    putHkcu(2);
    Seen bob = look();
    EXPECT_EQ(bob.name, u"bob");
    EXPECT_TRUE(bob.writesMachine);
    EXPECT_EQ(bob.hkcuValue, 2u);
    // The returned handle is the way back to bob, and it works for one ImpersonatePrinterClient
    // call.
    HANDLE client = RevertToPrinterSelf();
    ASSERT_NE(client, nullptr);
    Seen spooler = look();
    EXPECT_EQ(spooler.name, u"SYSTEM");
    EXPECT_TRUE(spooler.writesMachine);
    // Neither alice's 1 nor bob's 2 shows here.
    EXPECT_EQ(spooler.hkcuValue, 0u);
    EXPECT_TRUE(ImpersonatePrinterClient(client));
    EXPECT_EQ(userName(), u"bob");
    EXPECT_FALSE(ImpersonatePrinterClient(client));  // the token is closed
  }).join();
  EXPECT_EQ(look().hkcuValue, 1u);
  // With no process user set, the machine's userName answers again.
  id::setProcessUser(std::nullopt);
  EXPECT_EQ(userName(), u"machineuser");
}

TEST(Identity, ParsesToolUserArguments) {
  struct Case {
    const char* text;
    bool ok;
    bool admin;
  } cases[] = {{"carol", true, false}, {"carol:admin", true, true}, {"carol:root", false, false},
               {"", false, false},     {":admin", false, false},    {"a\\b", false, false}};
  for (const Case& c : cases) {
    id::User u;
    EXPECT_EQ(id::parseUser(c.text, u), c.ok) << c.text;
    // For refused texts the admin column is not compared.
    if (c.ok) {
      EXPECT_EQ(u.admin, c.admin) << c.text;
    }
  }
}

}  // namespace
