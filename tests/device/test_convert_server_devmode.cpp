// The print server's DEVMODE reaching a new queue's driver default the way
// the spooler asks for it: DrvConvertDevMode of the loaded printer-interface
// library with CDM_DRIVER_DEFAULT, on a terminal server whose
// synchronisation library (the server fake) is switched on. Only a DEVMODE
// of this driver, from a server of type 18, of exactly 1,236 bytes becomes
// the default; anything else leaves the installation's own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../setup/setup_kit.h"
#include "server_fake_kit.h"
#include "features/ui_spooler.h"
#include "storage/locks.h"
#include "zplat/spooler_host.h"

namespace {

using zelt::test::SetupRoot;
namespace sp = zplat::spooler;

constexpr size_t kDevmodeBytes = 1236;
// DEVMODE's documented values: dmFields bits and long-edge duplex.
constexpr DWORD kFieldCopies = 0x100;
constexpr DWORD kFieldDuplex = 0x1000;
constexpr short kDuplexLongEdge = 2;

using zelt::test::ServerHome;

class ConvertServerDevmode : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallFullSampleAsAdmin());
    // The server's DEVMODE: this driver's default of a queue as the server
    // keeps it, with settings of its own. The queues are on a terminal
    // server (the default records it), the library not there yet.
    TerminalServer(true);
    AddQueue(u"Server");
    plain = DriverDefault(u"Server");
    ASSERT_EQ(UiIsDriverDevmode(Dm(plain)), 1);
    server = plain;
    Dm(server)->dmCopies = 7;
    Dm(server)->dmDuplex = kDuplexLongEdge;
    Dm(server)->dmFields |= kFieldCopies | kFieldDuplex;
    ASSERT_EQ(UiIsDriverDevmode(Dm(server)), 1);
    std::filesystem::create_directories(ServerHome());
    std::ofstream(ServerHome() / "dm.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(server.data()), std::streamsize(server.size()));
    // A foreign DEVMODE of the same size: its private part is not ours.
    std::vector<BYTE> foreign = server;
    Dm(foreign)->dmDriverExtra = 100;
    std::ofstream(ServerHome() / "foreign.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(foreign.data()), std::streamsize(foreign.size()));
    // From here on the queues are synchronised with that server.
    ASSERT_TRUE(PlaceFake());
  }
  static DEVMODEW* Dm(std::vector<BYTE>& bytes) { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
  // The library in the system folder under both names, switched on.
  static bool PlaceFake() {
    return zelt::test::PlaceServerFake(ZELT_FAKE_SERVER,
                                       {u"C:\\Windows\\System32\\QWBIDISS.dll", u"C:\\Windows\\System32\\NEXCOMSV.dll"},
                                       u"QWBIDI_FLG");
  }
  static void Script(const std::string& text) {
    zelt::test::PlaceServerFile("script.ini", text);
    zelt::test::ClearServerLog();
  }
  static std::string Calls() { return zelt::test::ServerCalls(); }
  // The spooler's first CDM_DRIVER_DEFAULT of a queue: the size, then the
  // record into a buffer of that size.
  static std::vector<BYTE> DriverDefault(const char16_t* queue) {
    LONG needed = 0;
    EXPECT_FALSE(sp::convertDevMode(queue, nullptr, nullptr, &needed, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(needed, LONG(kDevmodeBytes));
    std::vector<BYTE> dm(kDevmodeBytes, 0xEE);
    EXPECT_TRUE(sp::convertDevMode(queue, nullptr, Dm(dm), &needed, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(needed, LONG(kDevmodeBytes));
    return dm;
  }
  std::vector<BYTE> plain;   // a queue's default without a server
  std::vector<BYTE> server;  // the server's DEVMODE
};

TEST_F(ConvertServerDevmode, TheServersDevmodeBecomesTheDefaultOnlyWhenItIsOneOfOurs) {
  const struct {
    const char16_t* queue;
    const char* script;
    bool taken;
  } cases[] = {
      {u"Office", "devmode=@dm.bin\n", true},
      // The fetch's own test refuses the other types and sizes; a record
      // the server hands over whole is still checked here.
      {u"OfficeForeign", "devmode=@foreign.bin\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Script(c.script);
    AddQueue(c.queue);
    std::vector<BYTE> got = DriverDefault(c.queue);
    ASSERT_EQ(UiIsDriverDevmode(Dm(got)), 1);
    const std::string calls = Calls();
    if (c.taken) {
      EXPECT_EQ(got, server);
      // Asked once the installation was done, in the fetch's order.
      const size_t size = calls.find("QWGetServerType\nQWPrintConfigConnectEx\nQWDevmodeSize\nQWDevmode\n"
                                     "QWPrintConfigDisConnect\n");
      EXPECT_NE(size, std::string::npos) << calls;
    } else {
      // The installation's own default, as without a server.
      EXPECT_EQ(got, plain);
    }
  }
}

}  // namespace
