// The stored state of the device query, walked by two users of one queue:
// one who may write printer data (an administrator) and one who may not.
// Their results meet in printer data or in the shared state ini
// "TV00C171.ini"; the hand-over at load moves them whole; lock state comes
// from printer data only.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>

#include "bidi_fixture.h"
#include "device/bidi_access.h"
#include "device/bidi_install_state.h"
#include "device/bidi_query.h"
#include "device/bidi_shared_ini.h"
#include "device/bidi_state.h"
#include "model_context.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "setup/setup_files.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/identity_host.h"
#include "zplat/spooler_host.h"
#include "read_stream.h"

namespace {

using zelt::test::bidiLog;
using zelt::test::bidiScript;
namespace id = zplat::identity;

enum : WORD {
  kCoverInputTray = 125,
  kLockInfo = 10386,
  kBidiStateCoverDefTray = 10276,
  kBidiStateTrayField0 = 10111,
};

class BidiStateTest : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    // A machine of its own: the printer data, the per-printer and shared
    // state ini an earlier test of the process left would decide its query.
    zelt::test::useTestRoot();
    ModelContextTest::SetUp();
    asUser(true);
    // Installation: the three values 0, no ini section.
    for (const char16_t* name : {u"BidiFlag", u"BidiExFlag"})
      ASSERT_TRUE(zplat::spooler::setData(u"Q1", u"PrinterDriverData", name, REG_BINARY, std::string(4, '\0')));
    ASSERT_TRUE(zplat::spooler::setData(u"Q1", u"PrinterDriverData", u"BidiFunc", REG_BINARY, std::string(1, '\0')));
    ASSERT_NE(open(), nullptr);
    ASSERT_EQ(SfileCreateSharedDataDirCtx(ctx), 1);
  }
  void TearDown() override {
    zplat::faults::clear();
    id::setProcessUser(std::nullopt);
    ModelContextTest::TearDown();
  }
  // Runs as an administrator or as Ann; the queue is opened again as each
  // opens it (an administrator with the right to change the printer).
  void asUser(bool admin) {
    id::setProcessUser(id::User{admin ? u"root" : u"ann", admin, u""});
    if (printer) ClosePrinter(printer);
    printer = nullptr;
    std::u16string name = u"Q1";
    PRINTER_DEFAULTSW all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &printer, admin ? &all : nullptr)) printer = nullptr;
  }
  // A new context as the document sheet gets it (its load runs the
  // hand-over), with the fake in place.
  DrvContext* open() {
    ctx = buildOnSample("zelt-full.zmd");
    if (ctx && !zelt::test::placeBidiFake(ctx)) ctx = nullptr;
    return ctx;
  }
  std::u16string sharedIni() {
    WCHAR path[260] = {};
    SetupMakeSharedDataPath(path, 260, u"TV00C171.ini", ctx);
    return path;
  }
  std::u16string iniValue(const char16_t* key) {
    WCHAR v[64] = {};
    ProfGetString(ctx->work->printerSection, key, u"(absent)", v, 64, sharedIni().c_str());
    return v;
  }
  void putIni(const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(ProfWriteString(ctx->work->printerSection, key, value, sharedIni().c_str()));
  }
  DWORD flagData() {
    DWORD v = 0xFFFF;
    BidiPrinterFlagGet(ctx->printer, &v);
    return v;
  }
  DWORD exFlagData() {
    DWORD v = 0xFFFF;
    BidiPrinterExFlagGet(ctx->printer, &v);
    return v;
  }
  DrvContext* ctx = nullptr;
};

TEST_F(BidiStateTest, LifecycleOfTwoUsers) {
  // Ann may not write printer data: her query's results wait in the ini.
  asUser(false);
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(BidiProbeWriteAccess(ctx), 0);
  EXPECT_EQ(BidiRestoreState(ctx, nullptr), 1);  // no state: event 17 runs the query
  EXPECT_NE(bidiLog().find("query kind="), std::string::npos) << bidiLog();
  EXPECT_EQ(flagData(), 0u);
  EXPECT_EQ(iniValue(u"BidiFlag"), u"1");
  EXPECT_EQ(iniValue(u"BidiExFlag"), u"1");
  EXPECT_EQ(iniValue(u"rdmTrayField0"), u"1");
  const std::u16string func = iniValue(u"BidiFunc");
  EXPECT_NE(func, u"0");

  // Ann's next sheet: the ini decides; no query, no default trays copied.
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(ItemGetRaw(ctx, kBidiStateTrayField0, nullptr), 1u);  // merged at load
  EXPECT_EQ(BidiRestoreState(ctx, nullptr), 1);
  EXPECT_EQ(bidiLog(), "");
  EXPECT_EQ(CtxGetBiDirect(ctx), 1u);
  EXPECT_EQ(BidiDefaultsApplied(ctx), 1);
  EXPECT_EQ(BidiDeviceDefaultsDue(ctx), 0);
  EXPECT_EQ(iniValue(u"BidiFlag"), u"1");  // she cannot hand it over

  // The administrator's sheet: the load moves the state to printer data
  // and deletes the section.
  asUser(true);
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(iniValue(u"BidiFlag"), u"(absent)");
  EXPECT_EQ(iniValue(u"rdmTrayField0"), u"(absent)");
  EXPECT_EQ(flagData(), 1u);
  BYTE stored = 0;
  ASSERT_TRUE(BidiPrinterFuncGet(ctx->printer, &stored));
  std::u16string storedText;
  for (char c : std::to_string(stored)) storedText += char16_t(c);
  EXPECT_EQ(storedText, func);
  CtxSetBidiFunc(ctx, 0);
  EXPECT_EQ(BidiRestoreState(ctx, nullptr), 1);
  EXPECT_EQ(bidiLog(), "");
  EXPECT_EQ(CtxGetBidiFunc(ctx), stored);
  // The default trays are copied once, and marked on OK.
  EXPECT_EQ(BidiDeviceDefaultsDue(ctx), 1);
  ItemSetRaw(ctx, kBidiStateCoverDefTray, 3);
  BidiApplyDeviceDefaults(ctx);
  EXPECT_EQ(ItemGetRaw(ctx, kCoverInputTray, nullptr), 3u);
  BidiMarkDefaultsApplied(ctx);
  EXPECT_EQ(exFlagData(), 1u);
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(BidiDeviceDefaultsDue(ctx), 0);
  ItemSetRaw(ctx, kCoverInputTray, 1);
  BidiApplyDeviceDefaults(ctx);
  EXPECT_EQ(ItemGetRaw(ctx, kCoverInputTray, nullptr), 1u);

  // The administrator's own query stores in printer data and clears the ini.
  putIni(u"BidiFlag", u"0");
  ASSERT_EQ(BidiQueryQuiet(ctx), 1);
  EXPECT_EQ(iniValue(u"BidiFlag"), u"(absent)");
  EXPECT_EQ(flagData(), 1u);
}

TEST_F(BidiStateTest, AHandOverWithAFailedWriteKeepsTheSection) {
  putIni(u"BidiFlag", u"1");
  putIni(u"BidiFunc", u"9");
  putIni(u"rdmTrayField0", u"1");
  // The forced save's first printer-data write fails.
  zplat::faults::arm("spooler.setdata", 0, 1);
  ASSERT_NE(open(), nullptr);
  zplat::faults::disarm("spooler.setdata");
  EXPECT_EQ(iniValue(u"BidiFlag"), u"1");
  EXPECT_EQ(flagData(), 0u);
  // The next open completes it.
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(iniValue(u"BidiFlag"), u"(absent)");
  EXPECT_EQ(flagData(), 1u);
  BYTE func = 0;
  ASSERT_TRUE(BidiPrinterFuncGet(ctx->printer, &func));
  EXPECT_EQ(func, 9);
}

TEST_F(BidiStateTest, FlagByteRoundTripsThroughTheIni) {
  for (auto [value, text, back] : {std::tuple{255u, u"255", 255u}, {256u, u"0", 0u}, {7u, u"7", 7u}}) {
    ASSERT_EQ(BidiWriteSharedFunc(ctx, value), 1);
    EXPECT_EQ(iniValue(u"BidiFunc"), text);
    CtxSetBidiFunc(ctx, 1);
    ASSERT_EQ(BidiLoadSharedFunc(ctx), 1);
    EXPECT_EQ(CtxGetBidiFunc(ctx), back);
  }
}

// The ini's two flags are kept from one read pass to the next while its
// folder is unchanged: whoever writes the file next (this thread, another
// thread, another process replacing it on disk) is seen by the next pass.
TEST_F(BidiStateTest, KeptIniFlagsSeeEveryWriter) {
  auto flags = [&] {
    SysReadPass pass;
    return std::tuple{BidiSharedIniHasFlag(ctx), BidiSharedIniFlagSet(ctx), BidiSharedIniHasExFlag(ctx),
                      BidiSharedIniExFlagSet(ctx)};
  };
  putIni(u"Other", u"1");  // the file exists: its bytes are taken below
  EXPECT_EQ(flags(), std::tuple(0, 0, 0, 0));
  EXPECT_EQ(flags(), std::tuple(0, 0, 0, 0));
  putIni(u"BidiFlag", u"1");
  EXPECT_EQ(flags(), std::tuple(1, 1, 0, 0));
  // The file as it is now, on the host, for the other process below.
  const std::u16string ini = sharedIni();
  std::string host = zplat::rootDir() + "/fs/" + char(ini[0] & ~0x20);
  for (size_t i = 2; i < ini.size(); ++i) host += ini[i] == u'\\' ? '/' : char(ini[i]);
  std::ifstream in(host, std::ios::binary);
  ASSERT_TRUE(in.good()) << host;
  const std::string before = zelt::test::ReadStream(in);
  in.close();

  int wrote = 0;
  std::thread([&] { wrote = ProfWriteString(ctx->work->printerSection, u"BidiExFlag", u"2", ini.c_str()); }).join();
  ASSERT_EQ(wrote, 1);
  EXPECT_EQ(flags(), std::tuple(1, 1, 1, 1));
  // A value the flag's presence check cannot tell from its absence reads as
  // it did before it was kept.
  putIni(u"BidiFlag", u"7");
  EXPECT_EQ(flags(), std::tuple(0, 1, 1, 1));
  // Another process puts the earlier file back, replacing it whole.
  {
    std::ofstream out(host + ".new", std::ios::binary);
    out << before;
  }
  ASSERT_EQ(std::rename((host + ".new").c_str(), host.c_str()), 0);
  EXPECT_EQ(flags(), std::tuple(1, 1, 0, 0));
  // The driver's own writes are seen inside the same pass.
  SysReadPass pass;
  EXPECT_EQ(BidiSharedIniExFlagSet(ctx), 0);
  ASSERT_EQ(BidiWriteSharedExFlag(ctx, 1), 1);
  EXPECT_EQ(BidiSharedIniExFlagSet(ctx), 1);
  EXPECT_EQ(BidiSharedIniHasExFlag(ctx), 1);
}

TEST_F(BidiStateTest, ServerClientModeUsesPrinterDataOnly) {
  asUser(false);
  ASSERT_NE(open(), nullptr);
  CtxSetServerClientMode(ctx, 1);
  putIni(u"BidiFlag", u"1");
  // The ini's flag is not consulted: printer data's clear bit asks again,
  // and the query saves nothing into the ini.
  EXPECT_EQ(BidiRestoreState(ctx, nullptr), 1);
  EXPECT_NE(bidiLog().find("query kind="), std::string::npos);
  EXPECT_EQ(iniValue(u"BidiExFlag"), u"(absent)");
  EXPECT_EQ(iniValue(u"rdmTrayField0"), u"(absent)");
}

TEST_F(BidiStateTest, AFailedSharedIniSaveClaimsNoResult) {
  asUser(false);
  ASSERT_NE(open(), nullptr);
  // The settings save's file write fails; the three keys still land.
  zplat::faults::arm("file.write", 0, 1);
  EXPECT_EQ(BidiSaveSharedIni(ctx), 0);
  zplat::faults::disarm("file.write");
  EXPECT_EQ(iniValue(u"BidiFlag"), u"0");
  EXPECT_EQ(iniValue(u"BidiExFlag"), u"1");
  EXPECT_EQ(BidiSharedIniFlagSet(ctx), 0);
  EXPECT_EQ(BidiSaveSharedIni(ctx), 1);
  EXPECT_EQ(iniValue(u"BidiFlag"), u"1");
}

TEST_F(BidiStateTest, LockStateComesFromPrinterDataNotTheIni) {
  const BYTE lockInfo[4] = {0x05, 0, 0, 0x80};
  ASSERT_TRUE(zplat::spooler::setData(u"Q1", u"PrinterDriverData", u"rdmLockInfo", REG_BINARY,
                                      std::string(reinterpret_cast<const char*>(lockInfo), 4)));
  asUser(false);
  ASSERT_NE(open(), nullptr);
  const uint64_t locked = ItemGetRaw(ctx, kLockInfo, nullptr);
  ASSERT_NE(locked, 0u);
  // A user-written ini with lock bits of 0 merges everything but them.
  ASSERT_EQ(BidiSaveSharedIni(ctx), 1);
  putIni(u"rdmLockInfoLockInfo", u"0");
  putIni(u"rdmTrayField5", u"1");
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(ItemGetRaw(ctx, 10116, nullptr), 1u);
  EXPECT_EQ(ItemGetRaw(ctx, kLockInfo, nullptr), locked);
  // A print server's copy is an administrator's: it does carry locks.
  const std::u16string server = sharedIni() + u".server";
  ASSERT_EQ(SfileSave(ctx->printer, server.c_str(), kSfilePrinterSide, ctx), 1);
  ASSERT_TRUE(ProfWriteString(ctx->work->printerSection, u"rdmLockInfoLockInfo", u"0", server.c_str()));
  ASSERT_TRUE(ProfWriteString(ctx->work->printerSection, u"BidiFunc", u"12", server.c_str()));
  BidiMergeIniFile(server.c_str(), ctx);
  EXPECT_NE(ItemGetRaw(ctx, kLockInfo, nullptr), locked);
  EXPECT_EQ(CtxGetBidiFunc(ctx), 12u);
}

TEST_F(BidiStateTest, PrinterDataWinsWhenTheIniHasNoFlag) {
  ASSERT_TRUE(zplat::spooler::setData(u"Q1", u"PrinterDriverData", u"BidiFlag", REG_BINARY, std::string("\1\0\0\0", 4)));
  ASSERT_TRUE(zplat::spooler::setData(u"Q1", u"PrinterDriverData", u"BidiFunc", REG_BINARY, std::string("\x21", 1)));
  asUser(false);
  ASSERT_NE(open(), nullptr);
  putIni(u"BidiExFlag", u"1");
  EXPECT_EQ(BidiRestoreState(ctx, nullptr), 1);
  EXPECT_EQ(bidiLog(), "");
  EXPECT_EQ(CtxGetBiDirect(ctx), 1u);
  EXPECT_EQ(CtxGetBidiFunc(ctx), 0x21u);
  // Switched off for the model: nothing to restore.
  ProfWriteString(SfileGetLanguageCode(ctx), u"bIsBIDISupportForZELT", u"0", SfileGetPrinterIniPath(ctx));
  ASSERT_TRUE(zplat::spooler::setData(u"Q1", u"PrinterDriverData", u"BidiFlag", REG_BINARY, std::string(4, '\0')));
  EXPECT_EQ(BidiRestoreState(ctx, nullptr), 1);
  EXPECT_EQ(bidiLog(), "");
}

}  // namespace

namespace {

// The hand-over with its k-th printer-data write failing, for a spread of
// k: the waiting results are never lost (the section stays until the flag
// landed), and the next open completes it as a clean hand-over does.
TEST_F(BidiStateTest, AHandOverFailingAtAnyWriteLosesNothing) {
  asUser(false);
  ASSERT_NE(open(), nullptr);
  ASSERT_EQ(BidiQueryQuiet(ctx), 1);
  ASSERT_EQ(iniValue(u"BidiFlag"), u"1");
  const std::u16string ini = sharedIni();
  auto fileBytes = [&] {
    std::string bytes;
    HANDLE h = CreateFileW(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buf[4096];
    DWORD got = 0;
    while (h != INVALID_HANDLE_VALUE && ReadFile(h, buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return bytes;
  };
  const std::string waiting = fileBytes();
  ASSERT_FALSE(waiting.empty());

  asUser(true);
  zplat::faults::arm("spooler.setdata", 1 << 30, 1);
  ASSERT_NE(open(), nullptr);
  const int writes = zplat::faults::calls("spooler.setdata");
  zplat::faults::clear();
  ASSERT_EQ(iniValue(u"BidiFlag"), u"(absent)");
  ASSERT_GT(writes, 2);
  const int stride = writes / 25 + 1;
  for (int k = 0; k < writes; k += (k + 3 >= writes ? 1 : stride)) {
    ASSERT_TRUE(zelt::test::putFile(ini.c_str(), waiting.data(), waiting.size()));
    ASSERT_TRUE(zplat::spooler::setData(u"Q1", u"PrinterDriverData", u"BidiFlag", REG_BINARY, std::string(4, '\0')));
    zplat::faults::arm("spooler.setdata", k, 1);
    ASSERT_NE(open(), nullptr) << k;
    zplat::faults::clear();
    const bool handedOver = iniValue(u"BidiFlag") == u"(absent)";
    EXPECT_FALSE(handedOver) << "write " << k << " failed, yet the section went";
    ASSERT_NE(open(), nullptr) << k;
    EXPECT_EQ(iniValue(u"BidiFlag"), u"(absent)") << k;
    EXPECT_EQ(flagData(), 1u) << k;
    EXPECT_EQ(ItemGetRaw(ctx, kBidiStateTrayField0, nullptr), 1u) << k;
  }
}

}  // namespace

namespace {

// Server-client mode 1 never saves into the shared state ini, but a query
// by a user who may write printer data still deletes the section there.
TEST_F(BidiStateTest, ServerClientModeStillClearsTheSectionForAWriter) {
  putIni(u"BidiFlag", u"1");
  putIni(u"rdmTrayField5", u"1");
  CtxSetServerClientMode(ctx, 1);
  ASSERT_EQ(BidiQueryQuiet(ctx), 1);
  EXPECT_EQ(iniValue(u"BidiFlag"), u"(absent)");
  EXPECT_EQ(iniValue(u"rdmTrayField5"), u"(absent)");
  EXPECT_EQ(flagData(), 1u);
}

}  // namespace
