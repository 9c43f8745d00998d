// The print-server client against the server fake (fakes/server): the full
// synchronisation of an installation, the DEVMODE fetch, the per-user list
// copy, and hostile answers of the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../setup/setup_kit.h"
#include "server_fake_kit.h"
#include "device/server_copy.h"
#include "device/server_sync.h"
#include "settings/ctx_services.h"
#include "settings/host_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/settings_file.h"
#include "storage/user_section_swap.h"
#include "zplat/identity_host.h"

namespace {

using zelt::test::SetupRoot;
namespace id = zplat::identity;

constexpr DWORD kInstallFlags = 0x303;  // the printer-initialise event's context
constexpr WORD kDuplexSelected = 58;  // rdmFuncSelectDuplex, a preset member

using zelt::test::ServerHome;

class ServerSync : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    InstallFullSampleAsAdmin();
    TerminalServer(true);
    ASSERT_TRUE(PlaceFake());
    queue_ = AdminQueue(u"Office");
    ASSERT_NE(queue_, nullptr);
    WCHAR ini[260] = {};
    ASSERT_TRUE(SfileBuildPrinterIniPath(ini, nullptr, 0, queue_));
    iniName_ = std::u16string(ini).substr(std::u16string(ini).rfind(u'\\') + 1);
  }
  void TearDown() override {
    id::setProcessUser(std::nullopt);
    SetupRoot::TearDown();
  }
  // The fake under both names in the system folder, switched on.
  static bool PlaceFake() {
    return zelt::test::PlaceServerFake(ZELT_FAKE_SERVER,
                                       {u"C:\\Windows\\System32\\QWBIDISS.dll", u"C:\\Windows\\System32\\NEXCOMSV.dll"},
                                       u"QWBIDI_FLG");
  }
  HANDLE AdminQueue(const std::u16string& name) {
    AddQueue(name);
    std::u16string n = name;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(n.data(), &h, &all)) return nullptr;
    handles_.push_back(h);
    return h;
  }
  static void Script(const std::string& text) { zelt::test::PlaceServerFile("script.ini", text); }
  static void ServerFile(const std::string& name, const std::string& bytes) { zelt::test::PlaceServerFile(name, bytes); }
  static std::string Log() { return zelt::test::ServerLog(); }
  static void ClearLog() { zelt::test::ClearServerLog(); }
  static std::string Calls() { return zelt::test::ServerCalls(); }
  std::string Narrow(const std::u16string& s) const { return zelt::test::Narrow(s); }
  // A settings file as the server's driver writes it: this queue's
  // settings, duplex selection `duplex`, saved under the server's section into the
  // fake's folder as `name`; `bidi` adds the shared state keys.
  void ServerSettingsFile(const std::string& name, DWORD flags, uint64_t duplex, bool bidi) {
    DrvContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    ItemSetRaw(ctx, kDuplexSelected, duplex);
    CreateDirectoryW(u"C:\\ServerSide", nullptr);
    const std::u16string path = u"C:\\ServerSide\\" + std::u16string(name.begin(), name.end());
    ASSERT_TRUE(ulist::TransferSection(ctx, path.c_str(), u"SRV-Office", flags, true));
    CtxReleaseMode(ctx, 5);
    if (bidi) {
      PutIni(path, u"SRV-Office", u"BidiFlag", u"1");
      PutIni(path, u"SRV-Office", u"BidiFunc", u"3");
    }
    std::ifstream in(std::filesystem::path(zplat::rootDir()) / "fs/C/ServerSide" / name, std::ios::binary);
    std::stringstream b;
    b << in.rdbuf();
    ServerFile(name, b.str());
  }
  // A server with one preset and one quality set for queue "SRV-Office".
  void FullServer() {
    ServerSettingsFile("TV00C171.ini", kSfilePrinterSide, 0, true);
    ServerSettingsFile("P1.rsd", 0x8004, 1, false);
    ServerSettingsFile("Q1.rsq", 0x10, 0, false);
    const std::string ini = Narrow(iniName_);
    Script("queue=SRV-Office\n"
           "file.%SystemDrive%\\_zelt\\TV00C171.ini=@TV00C171.ini\n"
           "file.%SystemDrive%\\_zelt\\" + ini + "=[SRV-Office]\\nCount=1\\n"
           "PresetList0=%SystemDrive%\\_zelt\\P1.rsd\\nPresetList0Name=Server preset\\n"
           "PresetList0Comment=from the server\\nQualityCount=1\\nQualityList0=%SystemDrive%\\_zelt\\Q1.rsq\\n"
           "QualityList0Name=Server quality\\n[us]\\nStampCount=0\\nFreeSizeCount=0\\n\n"
           "file.%SystemDrive%\\_zelt\\P1.rsd=@P1.rsd\n"
           "file.%SystemDrive%\\_zelt\\Q1.rsq=@Q1.rsq\n"
           "value.Logging=05000000\n");
  }
  DrvContext* Context(DWORD flags = kInstallFlags) {
    return CtxCreateEx(queue_, queue_, nullptr, WORD(flags), kKindGeneral, nullptr, nullptr);
  }
  int FullSync() {
    DrvContext* ctx = Context();
    if (!ctx) return -1;
    const int r = CtxRunServerSync(7, nullptr, ctx);
    CtxReleaseMode(ctx, 5);
    return r;
  }
  DWORD Marker(const char16_t* name) const {
    DWORD v = 0, got = 0;
    return PdataReadZeroed(queue_, &v, 4, name, &got) ? v : 0xFFFFFFFFu;
  }
  std::u16string Download() const { return u"C:\\_zelt\\Office\\"; }
  static bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  HANDLE queue_ = nullptr;
  std::u16string iniName_;
};

TEST_F(ServerSync, FullSynchronisationFetchesMarksAndRunsOnce) {
  FullServer();
  ASSERT_EQ(FullSync(), 1);
  EXPECT_EQ(Calls(),
            "QWGetServerType\nQWSaveInformationClear\nQWPrintConfigConnectEx\nQWClientOSType\n"
            "QWRegFileGetSize\nQWGetDataFile\n"   // the shared state ini
            "QWRegFileGetSize\nQWGetDataFile\n"   // the per-printer ini
            "QWRegFileGetSize\nQWGetDataFile\n"   // the preset
            "QWRegFileGetSize\nQWGetDataFile\n"   // the quality set
            "QWGetPrinterDataSize\nQWGetPrinterData\n"
            "QWPrintConfigDisConnect\nQWSetDevmode\n");
  const std::string log = Log();
  EXPECT_NE(log.find("QWGetDataFile path=%SystemDrive%\\_zelt\\TV00C171.ini local=C:\\_zelt\\Office\\TV00C171.ini"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("QWSetDevmode type=18 printer=Office library=C:\\Windows\\System32\\spool\\drivers\\x64\\3\\"),
            std::string::npos);
  EXPECT_NE(log.find("export=DrvConvertDevMode args=0,0"), std::string::npos);
  EXPECT_EQ(log.find("session=unknown"), std::string::npos);
  for (const char16_t* f : {u"TV00C171.ini", u"P1.rsd", u"Q1.rsq"}) EXPECT_TRUE(Exists(Download() + f)) << Narrow(f);
  EXPECT_TRUE(Exists(Download() + iniName_));
  EXPECT_EQ(Marker(u"NexcomConnection"), 1u);
  EXPECT_EQ(Marker(u"NexcomIni"), 1u);
  EXPECT_EQ(Ini(Download() + iniName_, u"nexcom", u"NexcomFlg"), u"1");
  // The server's value of the right size reached local printer data.
  EXPECT_EQ(Marker(u"Logging"), 5u);
  EXPECT_EQ(Marker(u"PresetRefresh"), 1u);
  // Synchronised: the next installation asks the library nothing.
  ClearLog();
  EXPECT_EQ(FullSync(), 1);
  EXPECT_EQ(Log(), "");
}

TEST_F(ServerSync, AnOldServerKeepsItsFilesInTheWindowsFolder) {
  Script("os-major=4\n");
  ASSERT_EQ(FullSync(), 1);
  EXPECT_NE(Log().find("QWRegFileGetSize path=%SystemRoot%\\TV00C171.ini"), std::string::npos);
}

TEST_F(ServerSync, TypeNineteenStopsAfterTheClearAndIsPassedOnAsItIs) {
  Script("type=19\n");
  EXPECT_EQ(FullSync(), 0);
  EXPECT_EQ(Calls(), "QWGetServerType\nQWSaveInformationClear\n");
  EXPECT_NE(Log().find("QWSaveInformationClear printer=Office type=17"), std::string::npos);
  EXPECT_EQ(Marker(u"NexcomConnection"), 0xFFFFFFFFu);
  DWORD type = 0;
  EXPECT_EQ(SrvQueryServerType(queue_, u"Office", &type), 1);
  EXPECT_EQ(type, 19u);
  Script("type=17\n");
  EXPECT_EQ(SrvQueryServerType(queue_, u"Office", &type), 1);
  EXPECT_EQ(type, 17u);
}

TEST_F(ServerSync, NothingWithoutTheProbeTheSwitchOrTheLibrary) {
  DrvContext* ctx = Context();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(SrvGetConnectionState(ctx), 2);
  TerminalServer(false);
  EXPECT_EQ(SrvGetConnectionState(ctx), 0);
  TerminalServer(true);
  const DWORD two = 2;
  ASSERT_TRUE(PdataWriteMachineValue(u"Software\\TORVA\\Vantro Printer Driver", u"QWBIDI_FLG", &two, 4, REG_DWORD));
  EXPECT_EQ(SrvGetConnectionState(ctx), 0);
  const DWORD one = 1;
  ASSERT_TRUE(PdataWriteMachineValue(u"Software\\TORVA\\Vantro Printer Driver", u"QWBIDI_FLG", &one, 4, REG_DWORD));
  ASSERT_TRUE(DeleteFileW(u"C:\\Windows\\System32\\QWBIDISS.dll"));
  EXPECT_EQ(SrvGetConnectionState(ctx), 0);
  EXPECT_EQ(CtxRunServerSync(7, nullptr, ctx), 0);
  CtxReleaseMode(ctx, 5);
  EXPECT_EQ(Log(), "");
}

TEST_F(ServerSync, AnEmptyServerIniIsAnEmptyCopy) {
  // A copy from an earlier synchronisation is not kept.
  CreateDirectoryW(u"C:\\_zelt", nullptr);
  CreateDirectoryW(u"C:\\_zelt\\Office", nullptr);
  PutIni(Download() + u"TV00C171.ini", u"Office", u"BidiFlag", u"1");
  Script("");
  ASSERT_EQ(FullSync(), 1);
  std::ifstream in(std::filesystem::path(zplat::rootDir()) / "fs/C/_zelt/Office/TV00C171.ini", std::ios::binary);
  ASSERT_TRUE(in.good());
  EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

TEST_F(ServerSync, QueueNamesLoseTheCharactersAFolderCannotHold) {
  const struct {
    const char16_t* name;
    const char16_t* folder;  // "" = refused
  } cases[] = {
      {u"Office", u"Office"},       {u"\\\\srv\\Shared", u"srvShared"}, {u"A|B", u"AB"},
      {u"a\"*/<>?\\|b", u"ab"},     {u"..", u""},                        {u"|.|", u""},
      {u"\\|", u""},                {u"", u""},
  };
  for (const auto& c : cases) {
    WCHAR out[260] = {};
    const int ok = SrvSanitiseName(c.name, out, 260);
    EXPECT_EQ(ok, c.folder[0] ? 1 : 0) << Narrow(c.name);
    EXPECT_EQ(std::u16string(out), std::u16string(c.folder)) << Narrow(c.name);
  }
  std::u16string longName(260, u'x');
  WCHAR out[260];
  EXPECT_EQ(SrvSanitiseName(longName.c_str(), out, 260), 0);
  // A queue with both: its download folder is the name without them.
  queue_ = AdminQueue(u"Sales|North\\2");
  ASSERT_NE(queue_, nullptr);
  Script("");
  ASSERT_EQ(FullSync(), 1);
  EXPECT_TRUE(Exists(u"C:\\_zelt\\SalesNorth2\\TV00C171.ini"));
}

TEST_F(ServerSync, TheDevmodeComesOnlyFromTypeEighteenAtItsExactSize) {
  std::string devmode(1236, '\0');
  for (size_t i = 0; i < devmode.size(); ++i) devmode[i] = char(i * 7);
  ServerFile("dm.bin", devmode);
  const struct {
    const char* script;
    int fetched;
    DWORD type;
    const char* calls;
  } cases[] = {
      {"devmode=@dm.bin\n", 1, 18,
       "QWGetServerType\nQWPrintConfigConnectEx\nQWDevmodeSize\nQWDevmode\nQWPrintConfigDisConnect\n"},
      {"type=17\ndevmode=@dm.bin\n", 0, 17, "QWGetServerType\n"},
      {"type=19\ndevmode=@dm.bin\n", 0, 19, "QWGetServerType\n"},
      {"devmode=@dm.bin\ndevmode-size=1235\n", 0, 18,
       "QWGetServerType\nQWPrintConfigConnectEx\nQWDevmodeSize\nQWPrintConfigDisConnect\n"},
      {"devmode=@dm.bin\ndevmode-size=4294967295\n", 0, 18,
       "QWGetServerType\nQWPrintConfigConnectEx\nQWDevmodeSize\nQWPrintConfigDisConnect\n"},
      {"devmode=@dm.bin\nfail.QWDevmode=31\n", 0, 18,
       "QWGetServerType\nQWPrintConfigConnectEx\nQWDevmodeSize\nQWDevmode\nQWPrintConfigDisConnect\n"},
  };
  DrvContext* ctx = Context(0x300);
  ASSERT_NE(ctx, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Script(c.script);
    ClearLog();
    std::vector<BYTE> block(1236, 0xEE);
    DWORD type = 0;
    EXPECT_EQ(SrvFetchDevmode(ctx, block.data(), &type), c.fetched);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(Calls(), c.calls);
    if (c.fetched) EXPECT_EQ(std::string(block.begin(), block.end()), devmode);
    else EXPECT_EQ(block, std::vector<BYTE>(1236, 0xEE));
  }
  CtxReleaseMode(ctx, 5);
}

// Hostile answers: each ends the synchronisation with 0, the session closed
// and nothing marked.
TEST_F(ServerSync, HostileAnswersMarkNothing) {
  const std::string ini = Narrow(iniName_);
  const std::string listed = "file.%SystemDrive%\\_zelt\\" + ini + "=[Office]\\nCount=2\\n"
                             "PresetList0=%SystemDrive%\\_zelt\\A.rsd\\nPresetList1=%SystemDrive%\\_zelt\\B.rsd\\n\n";
  const struct {
    std::string script;
    bool connected;  // a session was opened, so it must be closed
  } cases[] = {
      {"unterminated-name=1\n", false},
      {"unterminated-info=1\n", false},
      {"fail.QWSaveInformationClear=5\n", false},
      {"fail.QWPrintConfigConnectEx=5\n", false},
      {"fail.QWClientOSType=5\n", true},
      {"fail.QWRegFileGetSize=2\n", true},
      {"fail.QWGetDataFile=5\nfile.%SystemDrive%\\_zelt\\TV00C171.ini=[Office]\\n\n", true},
      {"keep-file=1\nfile.%SystemDrive%\\_zelt\\TV00C171.ini=[Office]\\n\n", true},
      {"fail.QWPrintConfigDisConnect=1\n", true},
      {"fail.QWSetDevmode=1\n", true},
      // Only the first of two list files is missing: the second's success
      // does not hide it.
      {listed + "absent.%SystemDrive%\\_zelt\\A.rsd=1\n", true},
      // List entries that climb out of the download folder.
      {"file.%SystemDrive%\\_zelt\\" + ini + "=[Office]\\nCount=1\\nPresetList0=C:\\x\\..\\n\n", true},
      {"file.%SystemDrive%\\_zelt\\" + ini + "=[Office]\\nCount=1\\nPresetList0=C:\\x\\a:b.rsd\\n\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Script(c.script);
    ClearLog();
    // Each case starts from a queue due for synchronisation.
    ASSERT_TRUE(zplat::spooler::setData(u"Office", u"PrinterDriverData", u"NexcomConnection", REG_BINARY,
                                        std::string(4, '\0')));
    EXPECT_EQ(FullSync(), 0);
    const std::string calls = Calls();
    EXPECT_EQ(calls.find("QWPrintConfigDisConnect") != std::string::npos, c.connected) << calls;
    EXPECT_EQ(Marker(u"NexcomConnection"), 0u);
    EXPECT_EQ(Log().find("session=unknown"), std::string::npos);
    EXPECT_EQ(Log().find("unexpected"), std::string::npos);
  }
}

TEST_F(ServerSync, ServerValuesOfAnotherSizeAreNeitherFetchedNorStored) {
  for (const char* script : {"value.Logging=0500\n", "value.Logging=05000000\nvalue-size.Logging=4294967295\n"}) {
    SCOPED_TRACE(script);
    Script(script);
    ClearLog();
    DrvContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    ServerSyncState* none = nullptr;
    BYTE buffer[4] = {9, 9, 9, 9};
    DWORD got = 7;
    EXPECT_EQ(SrvCopyServerValue(queue_, u"Logging", nullptr, buffer, 4, &got, REG_DWORD, none), 0);
    ASSERT_EQ(FullSync(), 1);
    EXPECT_EQ(Log().find("QWGetPrinterData "), std::string::npos);
    EXPECT_EQ(Marker(u"Logging"), 0xFFFFFFFFu);
    CtxReleaseMode(ctx, 5);
    ASSERT_TRUE(zplat::spooler::setData(u"Office", u"PrinterDriverData", u"NexcomConnection", REG_BINARY,
                                        std::string(4, '\0')));
  }
}

// ---- The lists, once per user ----------------------------------------------------------

class ServerUserLists : public ServerSync {
 protected:
  // The document sheet's call as `user` (not an administrator); `records`
  // hands in the queue's records as the entry points do.
  int OpenSheetAs(const char16_t* user, bool records = false) {
    id::setProcessUser(id::User{user, false, u""});
    std::u16string n = u"Office";
    HANDLE h = nullptr;
    if (!OpenPrinterW(n.data(), &h, nullptr)) return -1;
    handles_.push_back(h);
    DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0, kKindGeneral | kKindDocument, nullptr, nullptr);
    if (!ctx) return -1;
    userIni_ = SfileGetPrinterIniPath(ctx);
    void* info = records ? SysGetPrinterInfo(h, 2) : nullptr;
    void* driver = records ? SysGetDriverInfo(h, 3) : nullptr;
    const int r = SrvSyncUserLists(ctx, static_cast<const PRINTER_INFO_2W*>(info),
                                   static_cast<const DRIVER_INFO_3W*>(driver));
    SysFreeBlock(info);
    SysFreeBlock(driver);
    CtxReleaseMode(ctx, 5);
    id::setProcessUser(std::nullopt);
    return r;
  }
  std::u16string userIni_;
};

TEST_F(ServerUserLists, EachUserGetsTheListsOnce) {
  FullServer();
  ASSERT_EQ(FullSync(), 1);
  std::vector<std::u16string> inis;
  for (const char16_t* user : {u"alice", u"bob"}) {
    SCOPED_TRACE(Narrow(user));
    ClearLog();
    EXPECT_EQ(OpenSheetAs(user), 1);
    EXPECT_NE(Calls().find("QWGetServerType"), std::string::npos);
    inis.push_back(userIni_);
    EXPECT_EQ(Ini(userIni_, u"Office", u"Count"), u"1");
    EXPECT_EQ(Ini(userIni_, u"Office", u"PresetList0"), u"C:\\_zelt\\P1.rsd");
    EXPECT_EQ(Ini(userIni_, u"Office", u"PresetList0Name"), u"Server preset");
    EXPECT_EQ(Ini(userIni_, u"Office", u"PresetList0Comment"), u"from the server");
    EXPECT_EQ(Ini(userIni_, u"Office", u"QualityCount"), u"1");
    EXPECT_EQ(Ini(userIni_, u"Office", u"QualityList0Name"), u"Server quality");
    EXPECT_EQ(Ini(userIni_, u"nexcom", u"NexcomFlg"), u"2");
    ClearLog();
    EXPECT_EQ(OpenSheetAs(user), 0);
    EXPECT_EQ(Log(), "");
  }
  EXPECT_NE(inis[0], inis[1]);
  // The server's copy keeps its mark for the next user.
  EXPECT_EQ(Ini(Download() + iniName_, u"nexcom", u"NexcomFlg"), u"1");
  // The preset's file holds the server's settings under the printer's name,
  // and the server's bidirectional state waits in the shared state ini.
  DrvContext* ctx = Context();
  ASSERT_NE(ctx, nullptr);
  SfileLoad(queue_, u"C:\\_zelt\\P1.rsd", 0x8004, ctx);
  EXPECT_EQ(CtxGetLoadStatus(ctx), DWORD(kSfileAccepted));
  EXPECT_EQ(ItemGetRaw(ctx, kDuplexSelected, nullptr), 1u);
  CtxReleaseMode(ctx, 5);
  EXPECT_EQ(Ini(u"C:\\_zelt\\TV00C171.ini", u"Office", u"BidiFlag"), u"1");
  EXPECT_EQ(Ini(u"C:\\_zelt\\TV00C171.ini", u"Office", u"BidiFunc"), u"3");
}

// The server's shared state ini as the user's sheet applies it: a copy the
// driver cannot take (no flag, a flag of 0, a header of another machine)
// leaves no state that claims a result, so the next sheet asks the printer;
// and nothing is shown to the user meanwhile (any box fails the test).
TEST_F(ServerUserLists, TheServersStateIsTakenOnlyWhenItHoldsAResult) {
  const struct {
    const char* what;
    const char* flag;  // "BidiFlag" of the copy, nullptr: absent
    bool header;       // the copy's header keys are this driver's
    const char16_t* localFlag;
  } cases[] = {
      {"a result", "1", true, u"1"},
      {"no state", nullptr, true, u"<absent>"},
      {"a failed save on the server", "0", true, u"<absent>"},
      {"another machine's header", "1", false, u"<absent>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServerSettingsFile("TV00C171.ini", kSfilePrinterSide, 0, false);
    std::ifstream in(ServerHome() / "TV00C171.ini", std::ios::binary);
    std::stringstream b;
    b << in.rdbuf();
    std::string copy = b.str();
    const size_t body = copy.find('\n', copy.find("[SRV-Office]"));
    ASSERT_NE(body, std::string::npos);
    if (c.flag) copy.insert(body + 1, std::string("BidiFlag=") + c.flag + "\r\nBidiFunc=3\r\n");
    if (!c.header) {
      const size_t at = copy.find("RstMachine=");
      ASSERT_NE(at, std::string::npos);
      copy.insert(at + 11, "9");
    }
    ServerFile("TV00C171.ini", copy);
    Script("queue=SRV-Office\nfile.%SystemDrive%\\_zelt\\TV00C171.ini=@TV00C171.ini\n");
    ASSERT_TRUE(zplat::spooler::setData(u"Office", u"PrinterDriverData", u"NexcomConnection", REG_BINARY,
                                        std::string(4, '\0')));
    ASSERT_EQ(FullSync(), 1);
    // A state of an earlier query waits in the local shared ini.
    PutIni(u"C:\\_zelt\\TV00C171.ini", u"Office", u"BidiFlag", u"1");
    // A user of its own each time: the lists come once per user.
    const std::u16string user = u"user" + std::u16string(1, char16_t(u'0' + (&c - cases)));
    EXPECT_EQ(OpenSheetAs(user.c_str()), 1);
    EXPECT_EQ(Ini(u"C:\\_zelt\\TV00C171.ini", u"Office", u"BidiFlag"), c.localFlag);
    if (c.localFlag[0] == u'1') {
      EXPECT_EQ(Ini(u"C:\\_zelt\\TV00C171.ini", u"Office", u"BidiFunc"), u"3");
    }
  }
}

// An entry point's call (the queue's records handed in) asks whether the
// server's client is there before anything else: with it the lists come as
// they do without the records, without it (switched off, no library, no
// terminal server) the library is never loaded or asked.
TEST_F(ServerUserLists, AnEntryPointsCallCopiesOnlyWithTheClient) {
  const struct {
    const char* what;
    DWORD flag;         // "QWBIDI_FLG"
    bool library;       // the library in the system folder
    bool terminal;      // the terminal-server probe
    int copied;
  } cases[] = {
      {"the client", 1, true, true, 1},
      {"switched off", 0, true, true, 0},
      {"no library", 1, false, true, 0},
      {"no terminal server", 1, true, false, 0},
  };
  FullServer();
  ASSERT_EQ(FullSync(), 1);
  const char16_t* users[] = {u"alice", u"bob", u"carol", u"dave"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(PlaceFake());
    ASSERT_TRUE(PdataWriteMachineValue(u"Software\\TORVA\\Vantro Printer Driver", u"QWBIDI_FLG", &c.flag, 4, REG_DWORD));
    if (!c.library) {
      ASSERT_TRUE(DeleteFileW(u"C:\\Windows\\System32\\QWBIDISS.dll"));
    }
    TerminalServer(c.terminal);
    ClearLog();
    EXPECT_EQ(OpenSheetAs(users[i], true), c.copied);
    if (c.copied) {
      EXPECT_NE(Calls().find("QWGetServerType"), std::string::npos);
      EXPECT_EQ(Ini(userIni_, u"Office", u"PresetList0Name"), u"Server preset");
      EXPECT_EQ(Ini(userIni_, u"nexcom", u"NexcomFlg"), u"2");
    } else {
      EXPECT_EQ(Log(), "");
    }
  }
}

TEST_F(ServerUserLists, AMovedDataFolderIsWhereEveryoneLooks) {
  const std::u16string moved = u"C:\\PrintData";
  ASSERT_TRUE(CreateDirectoryW(moved.c_str(), nullptr));
  ASSERT_TRUE(PdataWriteDriverKey(u"_ZELTDirectory", moved.c_str(), DWORD((moved.size() + 1) * 2)));
  FullServer();
  ASSERT_EQ(FullSync(), 1);
  EXPECT_TRUE(Exists(moved + u"\\Office\\TV00C171.ini"));
  EXPECT_TRUE(Exists(moved + u"\\Office\\P1.rsd"));
  EXPECT_FALSE(Exists(u"C:\\_zelt\\Office"));
  EXPECT_NE(Log().find("local=C:\\PrintData\\Office\\P1.rsd"), std::string::npos);
  EXPECT_EQ(OpenSheetAs(u"alice"), 1);
  EXPECT_EQ(Ini(userIni_, u"Office", u"PresetList0"), moved + u"\\P1.rsd");
}

}  // namespace

namespace {

// The older service's form (feature bit 0 alone; callable directly here):
// the plain connect, the "zelt" download folder, the shared ini applied at
// once, and no "NexcomIni".
TEST_F(ServerSync, TheBasicSynchronisationUsesTheZeltFolder) {
  Script("file.%SystemDrive%\\_zelt\\TV00C171.ini=[Office]\\nBidiFlag=7\\n\n");
  DrvContext* ctx = Context();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(SrvSyncSharedIni(ctx), 1);
  CtxReleaseMode(ctx, 5);
  EXPECT_EQ(Calls(),
            "QWGetServerType\nQWSaveInformationClear\nQWPrintConfigConnect\nQWClientOSType\n"
            "QWRegFileGetSize\nQWGetDataFile\nQWPrintConfigDisConnect\n");
  EXPECT_TRUE(Exists(u"C:\\_zelt\\zelt\\TV00C171.ini"));
  EXPECT_EQ(Marker(u"NexcomConnection"), 1u);
  EXPECT_EQ(Marker(u"NexcomIni"), 0xFFFFFFFFu);
}

TEST_F(ServerSync, TheConnectionRefreshClearsTheSavedInformation) {
  DrvContext* ctx = Context();
  ASSERT_NE(ctx, nullptr);
  const struct {
    const char* script;
    int answer;
  } cases[] = {{"", 1}, {"type=17\n", 1}, {"type=19\n", 0}, {"type=5\n", 0}, {"fail.QWSaveInformationClear=5\n", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Script(c.script);
    ClearLog();
    EXPECT_EQ(SrvRefreshConnection(ctx), c.answer);
    EXPECT_EQ(Calls().find("Connect"), std::string::npos);
  }
  CtxReleaseMode(ctx, 5);
}

}  // namespace
