// Status item 50, the driver information, through the exports on a queue of
// the full sample with the fake job-control store beside the driver: one
// table of sub-codes (set and get, each at the version it acts from and
// below), then the punch-hole texts into caller buffers of every kind.
#include "status_kit.h"
#include "job_control_button.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "api/api_caps_internal.h"
#include "api/status_driver_info.h"
#include "api/status_driver_info_ids.h"
#include "device/job_control.h"
#include "public/zeltdrv_api.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "storage/locks.h"
#include "storage/user_lists.h"
#include "zplat/identity_host.h"
#include "zplat/memoryapi.h"

namespace {

using namespace driver_info_ids;
using zelt::test::StatusRegions;
using zelt::test::StatusTest;
using zelt::test::captureRegions;

struct InfoRecord {
  BYTE b[300] = {};
  InfoRecord(uint32_t sub, uint32_t value = 0, uint32_t second = 0, const std::string& text = "") {
    put(0, 1);
    put(4, sub);
    put(24, value);
    put(28, second);
    std::memcpy(b + 40, text.data(), std::min<size_t>(text.size(), 260));
  }
  void put(size_t at, uint32_t v) { std::memcpy(b + at, &v, 4); }
  uint32_t u32(size_t at) const {
    uint32_t v;
    std::memcpy(&v, b + at, 4);
    return v;
  }
  std::string text(size_t at, size_t limit) const {
    return std::string(reinterpret_cast<const char*>(b + at), strnlen(reinterpret_cast<const char*>(b + at), limit));
  }
};

class DriverInfo : public StatusTest {
 public:
  void SetUp() override {
    StatusTest::SetUp();
    MdlFreeAllImages();
    kept = zelt::test::withJobControlRules(zelt::test::sampleText("zelt-full.zmd"));
    ASSERT_FALSE(kept.empty());
    MdlSetMissingModelText(kept.data(), static_cast<uint32_t>(kept.size()));
    const std::string dir = zplat::rootDir() + "/fs/C/Windows/System32/spool/drivers/x64/3";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(ZELT_FAKE_JOBCTL, dir + "/TORJC64.DLL", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(zplat::rootDir() + "/fakes/jobctl");
    admin(true);
    // The root lives as long as the process: a user code an earlier case
    // stored must not decide what a later case reads. Deleting needs a
    // handle with administer rights, which the fixture's handle lacks.
    HANDLE owner = nullptr;
    WCHAR queue[] = u"Q1";
    PRINTER_DEFAULTSW rights{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(queue, &owner, &rights));
    const DWORD gone = DeletePrinterDataW(owner, const_cast<WCHAR*>(u"JCUserCode"));
    ClosePrinter(owner);
    ASSERT_TRUE(gone == ERROR_SUCCESS || gone == ERROR_FILE_NOT_FOUND) << gone;
  }
  void TearDown() override {
    closeButton();
    zplat::identity::setThreadUser(std::nullopt);
    StatusTest::TearDown();
  }
  void admin(bool on) {
    zplat::identity::User u = zplat::identity::current();
    u.admin = on;
    zplat::identity::setThreadUser(u);
  }
  ApiHandle open(int32_t version) {
    const std::string text = std::to_string(version);
    setIniVersion(std::u16string(text.begin(), text.end()).c_str());
    const ApiHandle h = enable();
    if (h) init(h, version);
    return h;
  }
  DrvContext* ctxOf(ApiHandle h) { return StatusTest::ctxOf(h); }
  void addJobControlButton(ApiHandle h) { ASSERT_TRUE(button.add(ctxOf(h))); }
  void closeButton() { button.remove(); }
  zelt::test::JobControlButton button;
  std::string ansiItem(ApiHandle h, WORD id) {
    ContextItem* item = ItemFind(ctxOf(h), id);
    const BYTE* p = ItemFieldPtr(ctxOf(h), item);
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), ItemSize(item)));
  }
  // Item 1 (the user code) as the fake store holds it; empty when not held.
  std::u16string storeUserCode() {
    WCHAR held[9] = {};
    return ApiJcReadItem(printer, 1, 1, held) ? std::u16string(held) : std::u16string();
  }
  void storeUserCodeInStore(const std::u16string& text) {
    WCHAR path[MAX_PATH] = {};
    SfileBuildDriverFilePath(printer, path, u"TORJC64.DLL");
    HMODULE lib = LoadLibraryW(path);
    ASSERT_NE(lib, nullptr);
    auto get = reinterpret_cast<JcGetInterfaceFn>(GetProcAddress(lib, "JCGetInterface"));
    auto dispose = reinterpret_cast<JcDisposeInterfaceFn>(GetProcAddress(lib, "JCDisposeInterface"));
    void* table = nullptr;
    ASSERT_EQ(get(kJcVersion, &table), 0u);
    auto* t = static_cast<JobControlInterface*>(table);
    void* s = nullptr;
    ASSERT_EQ(t->open(u"Q1", &s), 0u);
    t->setItem(s, 1, kJcTypeText, text.c_str(), DWORD((text.size() + 1) * 2));
    t->close(s);
    dispose(table);
    FreeLibrary(lib);
  }
  std::u16string printerDataText(const char16_t* name) {
    WCHAR buffer[64] = {};
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(printer, const_cast<WCHAR*>(name), &type, reinterpret_cast<BYTE*>(buffer), sizeof buffer,
                        &needed) != ERROR_SUCCESS)
      return u"(none)";
    return buffer;
  }
};

struct StatusDriverInfoRow {
  const char* name;
  int32_t version;
  bool set;  // a set, else a get
  InfoRecord record;
  int32_t result;
  int32_t error;  // -1: left as it was (0 on a fresh handle)
  std::function<void(DriverInfo&, ApiHandle)> before;
  std::function<void(DriverInfo&, ApiHandle, const InfoRecord&)> after;
};

TEST_F(DriverInfo, SubCodesThroughTheExports) {
  const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  const std::vector<StatusDriverInfoRow> rows = {
      {"versions at 10", 10, false, InfoRecord(0), 300, -1, nullptr,
       [](DriverInfo&, ApiHandle, const InfoRecord& r) {
         EXPECT_EQ(r.text(8, 32), "9.00");
         EXPECT_EQ(r.text(40, 260), "7.048");
       }},
      {"versions set does nothing", 20, true, InfoRecord(0), 0, -1, nullptr, nullptr},
      // The user code: from 13, administrators only, 1-8 digits.
      {"user code below 13", 12, true, InfoRecord(246, 0, 0, "1234"), 0, -1, nullptr,
       [](DriverInfo& t, ApiHandle h, const InfoRecord&) { EXPECT_EQ(t.ansiItem(h, kUserCode), ""); }},
      {"user code without rights", 13, true, InfoRecord(246, 0, 0, "1234"), -1, 14,
       [](DriverInfo& t, ApiHandle) { t.admin(false); }, nullptr},
      {"user code of nine digits", 20, true, InfoRecord(246, 0, 0, "123456789"), -1, 7, nullptr, nullptr},
      {"user code with a letter", 20, true, InfoRecord(246, 0, 0, "1234A678"), -1, 11, nullptr, nullptr},
      {"empty user code", 20, true, InfoRecord(246), -1, 7, nullptr, nullptr},
      {"user code without its NUL", 20, true, InfoRecord(246, 0, 0, std::string(260, '1')), -1, 7, nullptr, nullptr},
      {"user code to the store", 20, true, InfoRecord(246, 0, 0, "12345678"), 0, -1, nullptr,
       [](DriverInfo& t, ApiHandle h, const InfoRecord&) {
         EXPECT_EQ(t.ansiItem(h, kUserCode), "12345678");
         EXPECT_EQ(t.storeUserCode(), u"12345678");
         EXPECT_EQ(t.printerDataText(u"JCUserCode"), u"(none)");
       }},
      {"user code beside a held one", 20, true, InfoRecord(246, 0, 0, "4321"), 0, -1,
       [](DriverInfo& t, ApiHandle) { t.storeUserCodeInStore(u"1111"); },
       [](DriverInfo& t, ApiHandle h, const InfoRecord&) {
         EXPECT_EQ(t.ansiItem(h, kUserCode), "4321");
         EXPECT_EQ(t.storeUserCode(), u"1111");
         EXPECT_EQ(t.printerDataText(u"JCUserCode"), u"4321");
       }},
      {"user code read back", 20, false, InfoRecord(246, 7), 300, -1,
       [](DriverInfo& t, ApiHandle) { t.storeUserCodeInStore(u"2468"); },
       [](DriverInfo&, ApiHandle, const InfoRecord& r) {
         EXPECT_LE(r.u32(24), 1u);
         EXPECT_EQ(r.text(40, 260), "2468");
       }},
      // The scratch watermark.
      {"scratch slot itself", 20, true, InfoRecord(247, 256), -1, 7, nullptr, nullptr},
      {"watermark not stored", 20, true, InfoRecord(247, 9), -1, 7, nullptr, nullptr},
      {"scratch watermark read", 20, false, InfoRecord(247), -1, 13, nullptr, nullptr},
      {"scratch watermark below 12", 11, false, InfoRecord(247), 300, -1, nullptr, nullptr},
      // Read-only sub-codes refuse a set.
      {"punch texts set", 20, true, InfoRecord(248), -1, 12, nullptr, nullptr},
      {"switch set", 20, true, InfoRecord(250, 1), -1, 12, nullptr, nullptr},
      {"reverse cover that cannot be chosen", 20, false, InfoRecord(250, 7), 300, -1,
       [](DriverInfo& t, ApiHandle h) { ItemSetRaw(t.ctxOf(h), 70, 1); },
       [](DriverInfo&, ApiHandle, const InfoRecord& r) { EXPECT_EQ(r.u32(24), 0u); }},
      {"flag word without a model node", 20, true, InfoRecord(254, 5), -1, 7, nullptr, nullptr},
      {"flag word read", 20, false, InfoRecord(254, 7), 300, -1,
       [](DriverInfo& t, ApiHandle h) { ItemSetRaw(t.ctxOf(h), 724, 0x55); },
       [](DriverInfo&, ApiHandle, const InfoRecord& r) { EXPECT_EQ(r.u32(24), 0x55u); }},
      // The track ID: cut at 20 bytes; read back with a NUL inside the field.
      {"track ID cut", 20, true, InfoRecord(256, 0, 0, thirty), 0, -1, nullptr,
       [thirty](DriverInfo& t, ApiHandle h, const InfoRecord&) {
         EXPECT_EQ(t.ansiItem(h, kTrackId), thirty.substr(0, 20));
         InfoRecord r(256);
         std::memset(r.b + 40, 'x', 260);
         EXPECT_EQ(ZELTDrvGetStatus(h, 50, r.b, 0), 300);
         EXPECT_EQ(r.text(40, 260), thirty.substr(0, 20));
         EXPECT_EQ(r.b[60], 0);
         EXPECT_EQ(r.b[61], 'x');
       }},
      {"track ID without its NUL", 20, true, InfoRecord(256, 0, 0, std::string(260, 'T')), -1, 7, nullptr, nullptr},
      // Sub-codes without a row do nothing.
      {"sub-code 255 set", 20, true, InfoRecord(255, 1), 0, -1, nullptr, nullptr},
      {"sub-code 100 read", 20, false, InfoRecord(100, 77), 300, -1, nullptr,
       [](DriverInfo&, ApiHandle, const InfoRecord& r) { EXPECT_EQ(r.u32(24), 77u); }},
  };
  for (const StatusDriverInfoRow& row : rows) {
    SCOPED_TRACE(row.name);
    admin(true);
    const ApiHandle h = open(row.version);
    ASSERT_NE(h, 0u);
    addJobControlButton(h);
    if (row.before) row.before(*this, h);
    const StatusRegions regions = captureRegions(ctxOf(h));
    InfoRecord record = row.record;
    const InfoRecord passed = record;
    BYTE bitmap[64];
    std::memset(bitmap, 0xEE, sizeof bitmap);
    const int32_t result = row.set ? ZELTDrvSetStatus(h, 50, record.b, bitmap, 0) : ZELTDrvGetStatus(h, 50, record.b, 0);
    EXPECT_EQ(result, row.result);
    const int32_t error = ZELTDrvGetLastError(h);
    if (row.error >= 0) {
      EXPECT_EQ(error, row.error);
    }
    const size_t bytes = row.version < 6 ? 32 : 64;
    if (row.set) {
      // A set never marks anything: the item has no settings the core follows.
      EXPECT_TRUE(std::all_of(bitmap, bitmap + bytes, [](BYTE b) { return b == 0; }));
      if (result < 0) {
        EXPECT_EQ(captureRegions(ctxOf(h)), regions);
      }
      EXPECT_EQ(std::memcmp(record.b, passed.b, 300), 0);
    }
    if (!row.set && result == 300 && !row.after) {
      EXPECT_EQ(std::memcmp(record.b + 4, passed.b + 4, 296), 0);
    }
    if (row.after) row.after(*this, h, record);
    closeButton();
    disable(h);
  }
}

// A stored watermark goes into the scratch slot; the settings stay as they
// were. An id the list does not hold changes nothing.
TEST_F(DriverInfo, StoredWatermarkIntoTheScratchSlot) {
  const ApiHandle h = open(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  constexpr WORD kStatusDriverInfoWmCharName = 951;
  char stored[] = "CONFIDENTIAL";
  ItemSetRaw(ctx, kStatusDriverInfoWmCharName, reinterpret_cast<uintptr_t>(stored));
  UlistSaveWatermarkByIndex(ctx, 0);
  char working[] = "WORKING";
  ItemSetRaw(ctx, kStatusDriverInfoWmCharName, reinterpret_cast<uintptr_t>(working));
  ASSERT_EQ(ZELTDrvGetCaps(h, 32, nullptr), 2);  // the scratch slot and the stored one
  const StatusRegions before = captureRegions(ctx);
  const std::string iniBefore = printerIniBytes();
  InfoRecord missing(247, 2);
  EXPECT_EQ(ZELTDrvSetStatus(h, 50, missing.b, nullptr, 0), -1);
  EXPECT_EQ(ZELTDrvGetLastError(h), 7);
  // The slots are as they were (a refused set stores only the work
  // settings again, after them).
  EXPECT_EQ(printerIniBytes().rfind(iniBefore, 0), 0u);
  InfoRecord r(247, 1);
  EXPECT_EQ(ZELTDrvSetStatus(h, 50, r.b, nullptr, 0), 0);
  EXPECT_EQ(ansiItem(h, kStatusDriverInfoWmCharName), "WORKING");
  EXPECT_EQ(CtxSnapshotDepth(ctx), 0);
  // The scratch slot holds the stored watermark.
  UlistLoadWatermarkByIndex(ctx, 256);
  EXPECT_EQ(ansiItem(h, kStatusDriverInfoWmCharName), "CONFIDENTIAL");
  (void)before;
}

// Sub-code 248: the size in mode 0, then the texts into the caller's buffer
// given by its 32-bit address, written only into committed, writable pages
// and never beyond what mode 0 answered.
TEST_F(DriverInfo, PunchTextsIntoCallerBuffers) {
  const ApiHandle h = open(20);
  ASSERT_NE(h, 0u);
  InfoRecord size(248);
  ASSERT_EQ(ZELTDrvGetStatus(h, 50, size.b, 0), 300);
  const uint32_t needed = size.u32(28);
  ASSERT_GT(needed, 1u);
  // Bad modes.
  for (const auto& [mode, second] : std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}, {1, 0}, {0xFFFFFFFF, 5}}) {
    InfoRecord r(248, mode, second);
    EXPECT_EQ(ZELTDrvGetStatus(h, 50, r.b, 0), -1);
    EXPECT_EQ(ZELTDrvGetLastError(h), 7);
  }
  // Regions below 4 GB: writable, read-only, and one whose last bytes
  // run into a freed page.
  constexpr uintptr_t kBase = 0x32000000;
  auto* rw = static_cast<BYTE*>(VirtualAlloc(reinterpret_cast<void*>(kBase), 4096, MEM_COMMIT, PAGE_READWRITE));
  auto* ro = static_cast<BYTE*>(VirtualAlloc(reinterpret_cast<void*>(kBase + 0x10000), 4096, MEM_COMMIT, PAGE_READONLY));
  auto* gone = static_cast<BYTE*>(VirtualAlloc(reinterpret_cast<void*>(kBase + 0x20000), 4096, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(rw, nullptr);
  ASSERT_NE(ro, nullptr);
  ASSERT_NE(gone, nullptr);
  ASSERT_EQ(VirtualFree(gone, 0, MEM_RELEASE), TRUE);
  auto* edge = static_cast<BYTE*>(VirtualAlloc(reinterpret_cast<void*>(kBase + 0x30000), 4096, MEM_COMMIT, PAGE_READWRITE));
  struct Case {
    const char* name;
    uintptr_t address;
    int32_t result, error;
  };
  const uintptr_t edgeEnd = edge ? reinterpret_cast<uintptr_t>(edge) + 4096 - 2 : 0;
  const Case cases[] = {
      {"unmapped", reinterpret_cast<uintptr_t>(gone), -1, 7},
      {"read-only", reinterpret_cast<uintptr_t>(ro), -1, 7},
      {"ending in an unmapped page", edgeEnd, -1, 7},
      {"writable", reinterpret_cast<uintptr_t>(rw) + 100, 300, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.address) continue;
    InfoRecord r(248, 1, static_cast<uint32_t>(c.address));
    EXPECT_EQ(ZELTDrvGetStatus(h, 50, r.b, 0), c.result);
    if (c.error >= 0) {
      EXPECT_EQ(ZELTDrvGetLastError(h), c.error);
    }
  }
  // The texts, each with its NUL, and one more NUL: exactly `needed`
  // bytes from the address, nothing before or after.
  EXPECT_EQ(rw[99], 0);
  EXPECT_NE(rw[100], 0);
  EXPECT_EQ(rw[100 + needed - 1], 0);
  EXPECT_EQ(rw[100 + needed - 2], 0);
  for (uint32_t i = 0; i < 4096; ++i)
    if (i < 100 || i >= 100 + needed) { ASSERT_EQ(rw[i], 0) << i; }
  EXPECT_EQ(ro[0], 0);
  if (edge) {
    EXPECT_EQ(edge[4094], 0);
    EXPECT_EQ(edge[4095], 0);
  }
  // A list grown past what mode 0 answered is not written.
  std::memset(rw, 0, 4096);
  ApiStateOfHandle(h)->punchTextBytes = 2;
  InfoRecord grown(248, 1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rw)));
  EXPECT_EQ(ZELTDrvGetStatus(h, 50, grown.b, 0), -1);
  EXPECT_EQ(ZELTDrvGetLastError(h), 100);
  EXPECT_EQ(rw[0], 0);
  VirtualFree(rw, 0, MEM_RELEASE);
  VirtualFree(ro, 0, MEM_RELEASE);
  if (edge) VirtualFree(edge, 0, MEM_RELEASE);
}

// Only the user code's own copies: a failed printer-data write of the
// user code refuses with error 100.
TEST_F(DriverInfo, AFailedUserCodeWriteRefuses) {
  const ApiHandle h = open(20);
  ASSERT_NE(h, 0u);
  addJobControlButton(h);
  storeUserCodeInStore(u"1111");
  zplat::faults::arm("spooler.setdata");
  InfoRecord r(246, 0, 0, "4321");
  EXPECT_EQ(ZELTDrvSetStatus(h, 50, r.b, nullptr, 0), -1);
  zplat::faults::clear();
  EXPECT_EQ(ZELTDrvGetLastError(h), 100);
  EXPECT_EQ(ansiItem(h, kUserCode), "");
  EXPECT_EQ(printerDataText(u"JCUserCode"), u"(none)");
  closeButton();
}

// Under a double-byte code page the version text and the track ID are cut
// on a character boundary: a character that would straddle the limit is
// left out whole.
TEST_F(DriverInfo, CutsFallOnCharacterBoundaries) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  const ApiHandle h = open(20);
  ASSERT_NE(h, 0u);
  ModelRecord* model = ctxOf(h)->model;
  const WCHAR* kept = model->m[kMdlFileVersion - 1].text;
  // 30 one-byte characters and one of two bytes (0x82 0xA0): 32 bytes, one
  // more than the field holds before its NUL.
  static const std::u16string longVersion = std::u16string(30, u'9') + u'\u3042';
  model->m[kMdlFileVersion - 1].text = reinterpret_cast<const WCHAR*>(longVersion.c_str());
  InfoRecord versions(0);
  std::memset(versions.b + 8, 'x', 16);
  EXPECT_EQ(ZELTDrvGetStatus(h, 50, versions.b, 0), 300);
  model->m[kMdlFileVersion - 1].text = kept;
  EXPECT_EQ(versions.text(8, 32), std::string(30, '9'));
  // A track ID of 19 one-byte characters and a double-byte one (21 bytes).
  InfoRecord track(256, 0, 0, std::string(19, 'T') + "\x82\xA0");
  EXPECT_EQ(ZELTDrvSetStatus(h, 50, track.b, nullptr, 0), 0);
  EXPECT_EQ(ansiItem(h, kTrackId), std::string(19, 'T'));
  disable(h);
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 1252; }));
}

}  // namespace
