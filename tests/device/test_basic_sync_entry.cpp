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
#include "features/ui_spooler.h"
#include "settings/ctx_services.h"
#include "storage/locks.h"

namespace {

using zelt::test::SetupRoot;

std::filesystem::path ServerHome() { return std::filesystem::path(zplat::rootDir()) / "fakes" / "server"; }

class BasicSyncEntry : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallFullSampleAsAdmin());
    TerminalServer(true);
    // The service's library in the system folder, switched on by its own key.
    std::ifstream in(ZELT_FAKE_SERVER, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    HANDLE h = CreateFileW(u"C:\\Windows\\System32\\NEXCOMSV.dll", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(h);
    const DWORD one = 1;
    ASSERT_TRUE(PdataWriteMachineValue(u"Software\\TORVA\\Vantro Printer Driver", u"NEXCOM_FLG", &one, 4, REG_DWORD));
  }
  static void Script(const std::string& text) {
    std::filesystem::create_directories(ServerHome());
    std::ofstream(ServerHome() / "script.ini", std::ios::binary) << text;
    std::error_code ec;
    std::filesystem::remove(ServerHome() / "calls.log", ec);
  }
  // The exports called, one name a line.
  static std::string Calls() {
    std::ifstream in(ServerHome() / "calls.log", std::ios::binary);
    std::string line, out;
    while (std::getline(in, line)) out += line.substr(0, line.find(' ')) + "\n";
    return out;
  }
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
