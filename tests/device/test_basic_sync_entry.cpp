// The print server's older synchronisation service ("NEXCOMSV.dll", build
// feature bit 0 without bit 7) reached as the spooler reaches it: the
// printer event that adds a connection runs the installation of the
// connection, which runs the basic synchronisation. This program is built
// with that feature set (ZELT_OLDER_SERVER_SERVICE); the product libraries
// are not, so the event is the shared entry the printer-interface library's
// DrvPrinterEvent runs, called in this program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../setup/setup_kit.h"
#include "server_fake_kit.h"
#include "features/ui_spooler.h"
#include "settings/ctx_services.h"
#include "storage/locks.h"

namespace {

using zelt::test::SetupRoot;

using zelt::test::ServerHome;

class BasicSyncEntry : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallFullSampleAsAdmin());
    TerminalServer(true);
    // The service's library in the system folder, switched on by its own key.
    ASSERT_TRUE(zelt::test::PlaceServerFake(ZELT_FAKE_SERVER, {u"C:\\Windows\\System32\\NEXCOMSV.dll"}, u"NEXCOM_FLG"));
  }
  static void Script(const std::string& text) {
    zelt::test::PlaceServerFile("script.ini", text);
    zelt::test::ClearServerLog();
  }
  static std::string Calls() { return zelt::test::ServerCalls(); }
  static DWORD Marker(HANDLE queue, const char16_t* name) {
    DWORD v = 0, got = 0;
    return PdataReadZeroed(queue, &v, 4, name, &got) ? v : 0xFFFFFFFFu;
  }
};

TEST_F(BasicSyncEntry, AddingAConnectionSynchronisesItOnce) {
  ASSERT_EQ(TblIsFeatureBit(0), 1) << "built without the older service's feature set";
  ASSERT_EQ(TblIsFeatureBit(7), 0);
  // A server ini without a query result: the apply only clears this
  // queue's section of the local one.
  Script("queue=SRV-Shared\nfile.%SystemDrive%\\_zelt\\TV00C171.ini=[SRV-Shared]\\nBidiFlag=7\\n\n"
         "value.Logging=05000000\n");
  const std::u16string name = u"\\\\srv\\Shared";
  HANDLE queue = AddQueue(name, u"\\\\srv");
  ASSERT_NE(queue, nullptr);
  ASSERT_TRUE(UiPrinterEvent(name.c_str(), PRINTER_EVENT_ADD_CONNECTION, 0, 0));
  // The plain connect, the shared ini into the "zelt" folder, the server's
  // printer data, the disconnect; no DEVMODE and no per-printer files.
  const std::string calls = Calls();
  EXPECT_EQ(calls.rfind("QWGetServerType\nQWSaveInformationClear\nQWPrintConfigConnect\nQWClientOSType\n"
                        "QWRegFileGetSize\nQWGetDataFile\n",
                        0),
            0u)
      << calls;
  EXPECT_NE(calls.find("QWGetPrinterDataSize\nQWGetPrinterData\n"), std::string::npos) << calls;
  EXPECT_EQ(calls.substr(calls.size() - std::string("QWPrintConfigDisConnect\n").size()), "QWPrintConfigDisConnect\n");
  EXPECT_EQ(calls.find("Devmode"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("ConnectEx"), std::string::npos) << calls;
  EXPECT_NE(GetFileAttributesW(u"C:\\_zelt\\zelt\\TV00C171.ini"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Marker(queue, u"NexcomConnection"), 1u);
  EXPECT_EQ(Marker(queue, u"NexcomIni"), 0xFFFFFFFFu);

  // Synchronised once: a second add asks nothing of the server.
  Script("queue=SRV-Shared\n");
  ASSERT_TRUE(UiPrinterEvent(name.c_str(), PRINTER_EVENT_ADD_CONNECTION, 0, 0));
  EXPECT_EQ(Calls().find("QWPrintConfigConnect"), std::string::npos) << Calls();
}

}  // namespace
