// The job type, user ID, authentication user and authentication mode items
// through the status exports, on variants of the full sample: job-password
// lengths 4 and 8, authentication levels 0, 1 and 2, the job types the
// sample lacks. One table of cases; every refusal leaves the DEVMODE, the
// work settings and the chapter table as they were and the bitmap zero.
#include "status_kit.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "api/status_jobid.h"
#include "model/model_image.h"
#include "public/zeltdrv_api.h"
#include "zplat/identity_host.h"
#include "zplat/spooler_host.h"

namespace {

using zelt::test::FixtureRows;
using zelt::test::StatusRegions;
using zelt::test::StatusTest;
using zelt::test::captureRegions;

constexpr WORD kStatusJobidDspUnit = 171;
constexpr WORD kStatusJobidFuncSelectWaterMark = 60;
constexpr WORD kUserId = 202;
constexpr WORD kOwnerName = 204;
constexpr WORD kMergeFileName = 205;
constexpr WORD kDocumentName = 206;
constexpr WORD kJobPassword = 207;
constexpr WORD kStoredPassword = 208;
constexpr WORD kStatusJobidPrnMethod = 209;
constexpr WORD kOvlPath = 973;
constexpr WORD kAuthUserName = 1141;
constexpr WORD kAuthPassword = 1142;
constexpr WORD kNetworkKey = 1143;
constexpr WORD kStatusJobidAuthMode = 10354;
constexpr WORD kStatusJobidAuthSecureMode = 10355;

// The model variants: the job password's length (capability 83) and the
// authentication level (capability 82: 0 no authentication, 1 without, 2
// with the secure mode; the sample itself offers level 2). Every variant
// offers job types 7, 8 and 9.
struct Variant {
  int passwordLength = 8;
  int authLevel = 0;
};

// The sample offers authentication; every variant starts without it and
// adds the level it asks for.
void dropFeature(std::string& text, const std::string& name) {
  const std::string open = "*OpenUI *ZLD_" + name + ":";
  const std::string close = "*CloseUI: *ZLD_" + name + "\n";
  const size_t from = text.find(open);
  const size_t to = from == std::string::npos ? from : text.find(close, from);
  EXPECT_NE(to, std::string::npos) << name;
  if (to != std::string::npos) text.erase(from, to + close.size() - from);
}

std::string variantText(const Variant& v) {
  std::string text = zelt::test::sampleText("zelt-full.zmd");
  for (const char* name : {"rdmPrnFuncAuthenticationMode", "rdmPrnFuncAuthenticationSecureMode",
                           "wdmAuthenticationUserName", "wdmAuthenticationPassword",
                           "wdmAuthenticationNetworkKey"})
    dropFeature(text, name);
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  };
  replace("*OpenUI *ZLD_rdmJOBPassword: String\n*StringValue: 8",
          "*OpenUI *ZLD_rdmJOBPassword: String\n*StringValue: " + std::to_string(v.passwordLength));
  replace("*CloseUI: *ZLD_rdmPrnMethod\n",
          "*ZLD_rdmPrnMethod RDMPRNMETHOD_7: \"\"\n*ZLD_rdmPrnMethod RDMPRNMETHOD_8: \"\"\n"
          "*ZLD_rdmPrnMethod RDMPRNMETHOD_9: \"\"\n*CloseUI: *ZLD_rdmPrnMethod\n");
  // Shared printer data for the saved jobs.
  text += "\n*OpenUI *ZLD_rdmSharedPrnData: Boolean\n*DefaultZLD_rdmSharedPrnData: False\n"
          "*CloseUI: *ZLD_rdmSharedPrnData\n";
  if (v.authLevel >= 1) {
    // A user name the model lets run to 200 bytes (past the setting's 128)
    // and a password of at most 16.
    text +=
        "\n*OpenUI *ZLD_rdmPrnFuncAuthenticationMode: Boolean\n"
        "*DefaultZLD_rdmPrnFuncAuthenticationMode: True\n"
        "*CloseUI: *ZLD_rdmPrnFuncAuthenticationMode\n"
        "*OpenUI *ZLD_wdmAuthenticationUserName: String\n*StringValue: 200 ASCII\n"
        "*CloseUI: *ZLD_wdmAuthenticationUserName\n"
        "*OpenUI *ZLD_wdmAuthenticationPassword: String\n*StringValue: 16 ASCII|Password\n"
        "*CloseUI: *ZLD_wdmAuthenticationPassword\n";
  }
  if (v.authLevel >= 2) {
    text +=
        "*OpenUI *ZLD_rdmPrnFuncAuthenticationSecureMode: Boolean\n"
        "*DefaultZLD_rdmPrnFuncAuthenticationSecureMode: False\n"
        "*CloseUI: *ZLD_rdmPrnFuncAuthenticationSecureMode\n";
  }
  return text;
}

// A record of one item, exactly its version's size, built field by field.
struct StatusJobidRecord {
  std::vector<BYTE> bytes;
  explicit StatusJobidRecord(size_t size, uint32_t version = 1) : bytes(size, 0) { u32(0, version); }
  StatusJobidRecord& u32(size_t at, uint32_t v) {
    std::memcpy(bytes.data() + at, &v, 4);
    return *this;
  }
  // A text and its NUL; `fill` bytes of the field's size fill it whole.
  StatusJobidRecord& text(size_t at, const std::string& t) {
    std::memcpy(bytes.data() + at, t.data(), t.size());
    bytes[at + t.size()] = 0;
    return *this;
  }
  StatusJobidRecord& fill(size_t at, size_t n, char c) {
    std::memset(bytes.data() + at, c, n);
    return *this;
  }
  void* data() { return bytes.data(); }
};

// Item 10's record: version, method, flags.
StatusJobidRecord jobRecord(uint32_t version, uint32_t method, uint32_t flags) {
  const size_t size = version == 2 ? 408 : version >= 3 ? 484 : 392;
  StatusJobidRecord r(size, version);
  r.u32(4, method).u32(8, flags);
  return r;
}

std::string settingText(DrvContext* ctx, WORD id) {
  ContextItem* item = ItemFind(ctx, id);
  const char* p = reinterpret_cast<const char*>(ItemFieldPtr(ctx, item));
  return std::string(p, strnlen(p, ItemSize(item)));
}
void setSettingText(DrvContext* ctx, WORD id, const std::string& t) {
  ItemWriteValue(ctx, ItemFind(ctx, id), reinterpret_cast<uint64_t>(t.c_str()));
}

// The store is reached through the printer of a call: outside the exports
// the test lends its own.
struct PrinterOfCall {
  DrvContext* ctx;
  HANDLE kept, keptOwner;
  PrinterOfCall(DrvContext* c, HANDLE p) : ctx(c), kept(c->printer), keptOwner(c->owner) {
    ctx->printer = p;
    ctx->owner = p;
  }
  ~PrinterOfCall() {
    ctx->printer = kept;
    ctx->owner = keptOwner;
  }
};

class JobIdTest : public StatusTest {
 protected:
  // The fake job-control store beside the driver, its store and script
  // emptied.
  void SetUp() override {
    StatusTest::SetUp();
    const std::string dir = zplat::rootDir() + "/fs/C/Windows/System32/spool/drivers/x64/3";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(ZELT_FAKE_JOBCTL, dir + "/TORJC64.DLL",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(fakeHome());
  }
  static std::string fakeHome() { return zplat::rootDir() + "/fakes/jobctl"; }
  void script(const std::string& text) {
    std::filesystem::create_directories(fakeHome());
    std::ofstream(fakeHome() + "/script.ini") << text;
  }
  void TearDown() override {
    zplat::faults::clear();
    zplat::identity::setThreadUser(std::nullopt);
    StatusTest::TearDown();
    MdlSetMissingModelText(nullptr, 0);
    MdlFreeAllImages();
  }
  // Q1 on the variant at interface version `version`, as an administrator
  // unless told otherwise.
  ApiHandle open(const Variant& v, int32_t version = 20, bool admin = true) {
    std::string text = variantText(v);
    if (text != model) {
      model = std::move(text);
      MdlSetMissingModelText(model.data(), static_cast<uint32_t>(model.size()));
      MdlFreeAllImages();
    }
    asUser(admin);
    const ApiHandle h = enableAt(rows, version);
    EXPECT_NE(h, 0u);
    if (h) clearStore(ctxOf(h));
    return h;
  }
  // Empties the job-control store of the queue.
  void clearStore(DrvContext*) { std::filesystem::remove_all(fakeHome() + "/store"); }
  void asUser(bool admin) {
    zplat::identity::User u = zplat::identity::current();
    u.admin = admin;
    zplat::identity::setThreadUser(u);
  }
  // What the job-control store holds for the masked item: read into the
  // emptied setting.
  std::string stored(ApiHandle h, WORD setting, uint32_t mask) {
    DrvContext* ctx = ctxOf(h);
    PrinterOfCall call(ctx, printer);
    const std::string kept = settingText(ctx, setting);
    setSettingText(ctx, setting, "");
    ApiReadJobItems(ctx, mask);
    const std::string got = settingText(ctx, setting);
    setSettingText(ctx, setting, kept);
    return got;
  }
  // A set through the export; a refusal must leave the three regions and
  // give a zero bitmap.
  int32_t set(ApiHandle h, uint32_t id, StatusJobidRecord& r) {
    DrvContext* ctx = ctxOf(h);
    const StatusRegions before = captureRegions(ctx);
    BYTE bitmap[64];
    std::memset(bitmap, 0xA5, sizeof bitmap);
    const int32_t result = ZELTDrvSetStatus(h, id, r.data(), bitmap, 0);
    if (result == -1) {
      const StatusRegions after = captureRegions(ctx);
      EXPECT_TRUE(after.devmode == before.devmode) << "DEVMODE";
      EXPECT_TRUE(after.work == before.work) << "work settings";
      EXPECT_TRUE(after.chapters == before.chapters) << "chapter table";
      EXPECT_EQ(std::count(bitmap, bitmap + 64, 0), 64);
    }
    return result;
  }

 public:
  std::string folderAnsi() {
    const std::u16string folder = printerIni.substr(0, printerIni.rfind(u'\\'));
    return std::string(folder.begin(), folder.end());
  }


 protected:
  FixtureRows rows;
  std::string model;
};

// ---- The case table ----------------------------------------------------------------------

struct Case {
  const char* name;
  Variant variant;
  int32_t api;                       // interface version
  std::function<void(ApiHandle, DrvContext*)> before;  // the state before (may be empty)
  uint32_t id;
  std::function<StatusJobidRecord(JobIdTest&)> record;
  int32_t result;                    // 0 applied, -1 refused
  uint32_t error;                    // the last error after a refusal
  std::map<WORD, std::string> texts; // settings' texts after an applied set
  std::optional<uint32_t> method;    // rdmPrnMethod after an applied set
};

constexpr Variant k8{8, 0};
constexpr Variant k4{4, 0};
constexpr Variant kAuth1{8, 1};
constexpr Variant kAuth2{8, 2};

std::string repeat(size_t n, char c) { return std::string(n, c); }

std::vector<Case> cases() {
  auto job = [](uint32_t version, uint32_t method, uint32_t flags,
                std::vector<std::pair<size_t, std::string>> texts = {}) {
    return [=](JobIdTest&) {
      StatusJobidRecord r = jobRecord(version, method, flags);
      for (const auto& [at, t] : texts) r.text(at, t);
      return r;
    };
  };
  // The method as the set's reload finds it: in the settings and the ini.
  auto methodIs = [](uint32_t m) {
    return [m](ApiHandle, DrvContext* c) {
      ItemSetRaw(c, kStatusJobidPrnMethod, m);
      const std::u16string v(1, char16_t(u'0' + m));
      WritePrivateProfileStringW(UlistGetSection(c), u"PrnMethod", v.c_str(), SfileGetPrinterIniPath(c));
    };
  };
  auto user26 = [](std::string id) {
    return [id](JobIdTest&) { return StatusJobidRecord(392).text(12, id); };
  };
  auto auth59 = [](std::string name, std::string password) {
    return [=](JobIdTest&) { return StatusJobidRecord(524).text(8, name).text(265, password); };
  };
  auto key60 = [](uint32_t mode, std::string key) {
    return [=](JobIdTest&) { return StatusJobidRecord(44).u32(4, mode).text(8, key); };
  };
  return {
      // Item 10: methods and user-ID rules.
      {"normal with a user ID", k8, 20, {}, 10, job(3, 0, 0x1, {{12, "alice1"}}), 0, 0, {{kUserId, "alice1"}}, 0},
      {"normal, a hyphen in the ID", k8, 20, {}, 10, job(3, 0, 0x1, {{12, "al-ce"}}), -1, 7},
      {"method 4", k8, 20, {}, 10, job(3, 4, 0), -1, 7},
      {"method 6", k8, 20, {}, 10, job(3, 6, 0), -1, 7},
      {"method 11", k8, 20, {}, 10, job(3, 11, 0), -1, 7},
      {"method 0xFFFFFFFF", k8, 20, {}, 10, job(3, 0xFFFFFFFFu, 0), -1, 7},
      {"an ID filling its field with no NUL", k8, 20, {}, 10,
       [](JobIdTest&) { return jobRecord(3, 0, 0x1).fill(12, 9, 'a').fill(21, 5, 'b'); }, -1, 7},
      // Security: both password fields tested.
      {"security, 4 digits", k8, 20, {}, 10, job(3, 1, 0x3, {{12, "bob"}, {21, "1234"}}), 0, 0,
       {{kUserId, "bob"}, {kJobPassword, "1234"}}, 1},
      {"security, a letter in 4 digits", k8, 20, {}, 10, job(3, 1, 0x3, {{12, "bob"}, {21, "12a4"}}), -1, 7},
      {"security, 6 digits on a length-4 model", k4, 20, {}, 10, job(3, 1, 0x81, {{12, "bob"}, {390, "123456"}}), -1,
       7},
      {"security, 6 digits on a length-8 model", k8, 20, {}, 10, job(3, 1, 0x81, {{12, "bob"}, {390, "123456"}}), 0,
       0, {{kJobPassword, "123456"}}, 1},
      {"security, checked short and empty long", k8, 20, {}, 10,
       job(3, 1, 0x83, {{12, "bob"}, {21, "1234"}, {390, ""}}), -1, 7},
      {"security, checked short and alphabetic long", k8, 20, {}, 10,
       job(3, 1, 0x83, {{12, "bob"}, {21, "1234"}, {390, "abcdef"}}), -1, 7},
      {"security, both good: the long one stored last", k8, 20, {}, 10,
       job(3, 1, 0x83, {{12, "bob"}, {21, "1234"}, {390, "5678"}}), 0, 0, {{kJobPassword, "5678"}}, 1},
      {"security without an ID anywhere", k8, 20, {}, 10, job(3, 1, 0x2, {{21, "1234"}}), -1, 7},
      {"a version-1 record on a length-8 model", k8, 20, {}, 10, job(1, 1, 0x3, {{12, "bob"}, {21, "1234"}}), -1, 7},
      {"a version-1 record drops the long flag", k4, 20, {}, 10, job(1, 1, 0x83, {{12, "bob"}, {21, "1234"}}), 0, 0,
       {{kJobPassword, "1234"}}, 1},
      {"version 0 reads as version 1", k4, 20, {}, 10,
       [](JobIdTest&) { return jobRecord(1, 1, 0xFFFFFFFFu).u32(0, 0).text(12, "bob").text(21, "4321"); }, 0, 0,
       {{kJobPassword, "4321"}}, 1},
      {"version 3 below interface 14", k8, 13, {}, 10, job(3, 0, 0), -1, 7},
      {"version 2 below interface 10", k8, 9, {}, 10, job(2, 0, 0), -1, 7},
      // Stored.
      {"stored, an empty 4-digit password", k8, 20, {}, 10, job(3, 3, 0x4, {{26, ""}}), 0, 0,
       {{kStoredPassword, ""}}, 3},
      {"stored, owner and document", k8, 20, {}, 10, job(3, 3, 0x118, {{31, "Owner"}, {48, "Doc"}, {399, "87654321"}}),
       0, 0, {{kOwnerName, "Owner"}, {kDocumentName, "Doc"}, {kStoredPassword, "87654321"}}, 3},
      {"stored, a quote in the owner", k8, 20, {}, 10, job(3, 3, 0x8, {{31, "O\"wner"}}), -1, 7},
      {"stored, checked short and bad long", k8, 20, {}, 10, job(3, 3, 0x104, {{26, "1234"}, {399, "12"}}), -1, 7},
      // Merge.
      {"merge, a backslash", k8, 20, {}, 10, job(3, 5, 0x20, {{65, "a\\b"}}), -1, 7},
      {"merge name", k8, 20, {}, 10, job(3, 5, 0x20, {{65, "merge.txt"}}), 0, 0, {{kMergeFileName, "merge.txt"}}, 5},
      // Overlay.
      {"overlay while the watermark prints", k8, 20,
       [](ApiHandle, DrvContext* c) { ItemSetRaw(c, kStatusJobidFuncSelectWaterMark, 1); }, 10,
       [](JobIdTest& t) { return jobRecord(3, 7, 0x40).text(130, t.folderAnsi() + "\\o.rpo"); }, -1, 7},
      {"overlay, a bare file name", k8, 20, {}, 10, job(3, 7, 0x40, {{130, "o.rpo"}}), -1, 7},
      {"overlay, a full path over 260 bytes", k8, 20, {}, 10,
       job(3, 7, 0x40, {{130, repeat(252, 'd') + "\\o.rpo"}}), -1, 7},
      {"overlay in a writable folder", k8, 20, {}, 10,
       [](JobIdTest& t) { return jobRecord(3, 7, 0x40).text(130, t.folderAnsi() + "\\over.RPO"); }, 0, 0, {}, 7},
      // Hold and save.
      {"hold, a hyphen in the ID", k8, 20, {}, 10, job(3, 8, 0x1, {{12, "a-b"}}), -1, 11},
      {"hold, an empty ID", k8, 20, {}, 10, job(3, 8, 0x1, {{12, ""}}), -1, 7},
      {"hold, a quote in the document", k8, 20, {}, 10, job(3, 8, 0x201, {{12, "bob"}, {48, "a\"b"}}), -1, 11},
      {"hold", k8, 20, {}, 10, job(3, 8, 0x201, {{12, "bob"}, {48, "report"}}), 0, 0, {{kDocumentName, "report"}}, 8},
      {"save, three digits", k8, 20, {}, 10, job(3, 9, 0x801, {{12, "bob"}, {399, "123"}}), -1, 7},
      {"save, a letter among six", k8, 20, {}, 10, job(3, 9, 0x801, {{12, "bob"}, {399, "12345a"}}), -1, 11},
      {"save, eight digits", k8, 20, {}, 10, job(3, 9, 0xC01, {{12, "bob"}, {48, "Doc"}, {399, "12345678"}}), 0, 0,
       {{kStoredPassword, "12345678"}, {kDocumentName, "Doc"}}, 9},
      {"save with shared printer data", k8, 20, {}, 10,
       [](JobIdTest&) { return jobRecord(3, 9, 0x4001).text(12, "bob").u32(480, 1); }, 0, 0, {}, 9},
      {"save with shared printer data off the list", k8, 20, {}, 10,
       [](JobIdTest&) { return jobRecord(3, 9, 0x4001).text(12, "bob").u32(480, 7); }, -1, 7},
      // Item 26.
      {"26: a user ID", k8, 20, methodIs(0), 26, user26("carol"), 0, 0, {{kUserId, "carol"}}},
      {"26: empty under proof", k8, 20, methodIs(2), 26, user26(""), -1, 7},
      {"26: empty under normal", k8, 20, methodIs(0), 26, user26(""), 0, 0, {{kUserId, ""}}},
      {"26: a hyphen", k8, 20, methodIs(0), 26, user26("a-b"), -1, 7},
      {"26: no NUL in the field", k8, 20, methodIs(0), 26, [](JobIdTest&) { return StatusJobidRecord(392).fill(12, 9, 'x'); },
       -1, 7},
      // Item 59.
      {"59: no authentication", k8, 20, {}, 59, auth59("user", "pw"), -1, 7},
      {"59: user and password", kAuth1, 20, {}, 59, auth59("user1", "pw"), 0, 0,
       {{kAuthUserName, "user1"}, {kAuthPassword, "pw"}}},
      {"59: authentication off", kAuth1, 20, [](ApiHandle, DrvContext* c) { ItemSetRaw(c, kStatusJobidAuthMode, 0); }, 59,
       auth59("user", "pw"), -1, 7},
      {"59: a colon in the name", kAuth1, 20, {}, 59, auth59("us:er", "pw"), -1, 11},
      {"59: an empty name", kAuth1, 20, {}, 59, auth59("", "pw"), -1, 7},
      {"59: a name longer than its setting", kAuth1, 20, {}, 59, auth59(repeat(150, 'n'), "pw"), -1, 7},
      {"59: a password longer than the model's 16", kAuth1, 20, {}, 59, auth59("user", repeat(17, 'p')), -1, 7},
      {"59: a byte of 200 in the password", kAuth1, 20, {}, 59, auth59("user", "p\xC8w"), -1, 11},
      {"59: version 12, secure mode, empty password", kAuth2, 12,
       [](ApiHandle, DrvContext* c) { ItemSetRaw(c, kStatusJobidAuthSecureMode, 1); }, 59, auth59("user", ""), -1, 7},
      {"59: version 13, secure mode, empty password", kAuth2, 13,
       [](ApiHandle, DrvContext* c) { ItemSetRaw(c, kStatusJobidAuthSecureMode, 1); }, 59, auth59("user", ""), 0, 0,
       {{kAuthUserName, "user"}, {kAuthPassword, ""}}},
      // Item 60.
      {"60: no authentication", k8, 20, {}, 60, key60(0, ""), -1, 7},
      {"60: mode 3", kAuth2, 20, {}, 60, key60(3, ""), -1, 7},
      {"60: mode 2 at level 1", kAuth1, 20, {}, 60, key60(2, "key"), -1, 7},
      {"60: a key of 33 bytes", kAuth2, 20, {}, 60, key60(2, repeat(33, 'k')), -1, 7},
      {"60: a byte of 128 in the key", kAuth2, 20, {}, 60, key60(2, "k\x80y"), -1, 11},
      {"60: a control byte in the key", kAuth2, 20, {}, 60, key60(2, "k\x1Fy"), -1, 11},
      {"60: a key filling its field", kAuth2, 20, {}, 60,
       [](JobIdTest&) { return StatusJobidRecord(44).u32(4, 2).fill(8, 36, 'k'); }, -1, 7},
      {"60: mode 2 with a key", kAuth2, 20, {}, 60, key60(2, "netkey"), 0, 0, {{kNetworkKey, "netkey"}}},
      {"60: mode 0", kAuth2, 20, {}, 60, key60(0, ""), 0, 0, {}},
  };
}

TEST_F(JobIdTest, CaseTableAtBothDisplayUnits) {
  // Rows of one model together: the model compiles once per run of them.
  std::vector<Case> table = cases();
  std::stable_sort(table.begin(), table.end(), [](const Case& a, const Case& b) {
    return std::pair(a.variant.passwordLength, a.variant.authLevel) <
           std::pair(b.variant.passwordLength, b.variant.authLevel);
  });
  // Display unit 0 without "ZELTAPIFunc1" bits, unit 1 with bits 2 and 0x200.
  const std::pair<uint64_t, const char16_t*> passes[] = {{0, u"0"}, {1, u"514"}};
  for (const auto& [unit, func] : passes) {
    {
      for (const Case& c : table) {
        SCOPED_TRACE(std::string(c.name) + " / unit " + std::to_string(unit) + " / func " +
                     std::string(func[0] == u'0' ? "0" : "0x202"));
        WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIFunc1", func, modelIni.c_str());
        const ApiHandle h = open(c.variant, c.api);
        ASSERT_NE(h, 0u);
        DrvContext* ctx = ctxOf(h);
        ItemSetRaw(ctx, kStatusJobidDspUnit, unit);
        if (c.variant.authLevel) {
          ItemSetRaw(ctx, kStatusJobidAuthMode, 1);
          ItemSetRaw(ctx, kStatusJobidAuthSecureMode, 0);
        }
        if (c.before) c.before(h, ctx);
        StatusJobidRecord r = c.record(*this);
        ZELTDrvSetStatus(h, 9, nullptr, nullptr, 0);  // a last error to overwrite
        const int32_t result = set(h, c.id, r);
        EXPECT_EQ(result, c.result);
        if (result == -1) {
          EXPECT_EQ(ZELTDrvGetLastError(h), c.api >= 9 ? int32_t(c.error) : -1);
        } else {
          for (const auto& [setting, text] : c.texts) EXPECT_EQ(settingText(ctx, setting), text) << setting;
          if (c.method) { EXPECT_EQ(ItemGetRaw(ctx, kStatusJobidPrnMethod, nullptr), *c.method); }
        }
        disable(h);
      }
    }
  }
}

// ---- What the sets store and the gets report ----------------------------------------------

TEST_F(JobIdTest, SetsWriteTheStoreAndTheIniGetsReportWithinTheirVersion) {
  const ApiHandle h = open(k8);
  DrvContext* ctx = ctxOf(h);
  StatusJobidRecord sec = jobRecord(3, 1, 0x83);
  sec.text(12, "bob").text(21, "1234").text(390, "56781234");
  ASSERT_EQ(ZELTDrvSetStatus(h, 10, sec.data(), nullptr, 0), 0);
  EXPECT_EQ(stored(h, kUserId, 0x8), "bob");
  EXPECT_EQ(stored(h, kJobPassword, 0x4), "56781234");
  EXPECT_EQ(printerString(u"PrnMethod"), u"1");

  // Hold changes the document name in the settings only.
  StatusJobidRecord hold = jobRecord(3, 8, 0x201);
  hold.text(12, "bob").text(48, "held");
  ASSERT_EQ(ZELTDrvSetStatus(h, 10, hold.data(), nullptr, 0), 0);
  EXPECT_EQ(settingText(ctx, kDocumentName), "held");
  EXPECT_EQ(stored(h, kDocumentName, 0x10), "");

  // The overlay's full path, saved under its key.
  StatusJobidRecord ovl = jobRecord(3, 7, 0x40);
  const std::string path = folderAnsi() + "\\over.rpo";
  ovl.text(130, path);
  ASSERT_EQ(ZELTDrvSetStatus(h, 10, ovl.data(), nullptr, 0), 0);
  EXPECT_EQ(settingText(ctx, kOvlPath), path);
  EXPECT_EQ(printerString(u"OverlayDataPath"), std::u16string(path.begin(), path.end()));
  EXPECT_EQ(printerString(u"PrnMethod"), u"7");

  // Save with shared printer data: applied and saved under its key, and
  // reported by the newest get.
  StatusJobidRecord save = jobRecord(3, 9, 0x4001);
  save.text(12, "bob").u32(480, 1);
  ASSERT_EQ(ZELTDrvSetStatus(h, 10, save.data(), nullptr, 0), 0);
  EXPECT_EQ(printerString(u"SharedPrnData"), u"1");
  StatusJobidRecord shared(484, 0);
  ASSERT_EQ(ZELTDrvGetStatus(h, 10, shared.data(), 0), 484);
  uint32_t value = 0;
  std::memcpy(&value, shared.bytes.data() + 480, 4);
  EXPECT_EQ(value, 1u);
  ASSERT_EQ(ZELTDrvSetStatus(h, 10, ovl.data(), nullptr, 0), 0);

  // Gets: version 0 at 20 is version 3; a version-1 get on a length-8
  // model is refused; version 2 answers 408 with its flags; nothing is
  // written past a version's size.
  StatusJobidRecord v3(484, 0);
  EXPECT_EQ(ZELTDrvGetStatus(h, 10, v3.data(), 0), 484);
  uint32_t word = 0;
  std::memcpy(&word, v3.bytes.data(), 4);
  EXPECT_EQ(word, 3u);
  std::memcpy(&word, v3.bytes.data() + 8, 4);
  EXPECT_EQ(word, 0x7FF9u);
  std::memcpy(&word, v3.bytes.data() + 4, 4);
  EXPECT_EQ(word, 7u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v3.bytes.data()) + 130), path);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v3.bytes.data()) + 12), "bob");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v3.bytes.data()) + 390), "56781234");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v3.bytes.data()) + 408), "held");

  StatusJobidRecord v1(392, 0);
  EXPECT_EQ(ZELTDrvGetStatus(h, 10, v1.data(), 1), -1);
  EXPECT_EQ(ZELTDrvGetLastError(h), 6);
  StatusJobidRecord v2(408, 0);
  EXPECT_EQ(ZELTDrvGetStatus(h, 10, v2.data(), 2), 408);
  std::memcpy(&word, v2.bytes.data() + 8, 4);
  EXPECT_EQ(word, 0x1F9u);
  EXPECT_EQ(ZELTDrvGetStatus(h, 10, nullptr, 0), 484);

  // Item 26 reports the store's user ID; 59 and 60 the mode only.
  StatusJobidRecord u(392, 1);
  u.u32(8, 0xFFFF).text(21, "9999");
  EXPECT_EQ(ZELTDrvGetStatus(h, 26, u.data(), 1), 392);
  uint32_t flags = 0;
  std::memcpy(&flags, u.bytes.data() + 8, 4);
  EXPECT_EQ(flags, 0x1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(u.bytes.data()) + 12), "bob");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(u.bytes.data()) + 21), "9999");  // not its field
  EXPECT_EQ(ZELTDrvGetStatus(h, 59, nullptr, 1), 524);
  EXPECT_EQ(ZELTDrvGetStatus(h, 60, nullptr, 1), 44);
  disable(h);

  // At interface 10 the newest get is refused; on a length-4 model a
  // version-1 get fills 392 bytes and no more.
  const ApiHandle h4 = open(k4, 10);
  StatusJobidRecord old(484, 0);
  EXPECT_EQ(ZELTDrvGetStatus(h4, 10, old.data(), 0), -1);
  EXPECT_EQ(ZELTDrvGetLastError(h4), 6);
  std::vector<BYTE> exact(392, 0xEE);
  EXPECT_EQ(ZELTDrvGetStatus(h4, 10, exact.data(), 1), 392);
  std::memcpy(&word, exact.data() + 8, 4);
  EXPECT_EQ(word, 0x7Fu);

}

TEST_F(JobIdTest, AuthenticationModeReadsBothSettings) {
  const ApiHandle h = open(kAuth2);
  DrvContext* ctx = ctxOf(h);
  struct Row {
    uint64_t mode, secure;
    uint32_t reported;
  } rows[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 2}};
  for (const Row& r : rows) {
    ItemSetRaw(ctx, kStatusJobidAuthMode, r.mode);
    ItemSetRaw(ctx, kStatusJobidAuthSecureMode, r.secure);
    for (uint32_t id : {59u, 60u}) {
      StatusJobidRecord rec(id == 59 ? 524 : 44, 1);
      ASSERT_EQ(ZELTDrvGetStatus(h, id, rec.data(), 1), id == 59 ? 524 : 44);
      uint32_t mode = 0;
      std::memcpy(&mode, rec.bytes.data() + 4, 4);
      EXPECT_EQ(mode, r.reported) << id;
    }
  }
  // A set of 60 writes both settings to printer data.
  StatusJobidRecord two = StatusJobidRecord(44).u32(4, 2).text(8, "netkey");
  ASSERT_EQ(ZELTDrvSetStatus(h, 60, two.data(), nullptr, 0), 0);
  EXPECT_EQ(stored(h, kNetworkKey, 0x2000), "netkey");
  EXPECT_EQ(ItemGetRaw(ctx, kStatusJobidAuthMode, nullptr), 1u);
  EXPECT_EQ(ItemGetRaw(ctx, kStatusJobidAuthSecureMode, nullptr), 1u);
}

// ---- Admin-only sets and failed writes ----------------------------------------------------

TEST_F(JobIdTest, NetworkKeyNeedsAnAdministratorAndItsFailedWritesChangeNothing) {
  const ApiHandle h = open(kAuth2, 20, false);
  DrvContext* ctx = ctxOf(h);
  auto printerValue = [&](const char16_t* name) {
    DWORD type = 0, needed = 0;
    std::vector<BYTE> data(64);
    const DWORD rc = GetPrinterDataW(printer, const_cast<WCHAR*>(name), &type, data.data(), DWORD(data.size()),
                                     &needed);
    return rc == ERROR_SUCCESS ? std::string(data.begin(), data.begin() + needed) : std::string("(none)");
  };
  const std::string modeBefore = printerValue(u"AuthenticationMode");
  const std::string secureBefore = printerValue(u"AuthenticationSecureMode");
  for (uint32_t mode : {0u, 1u, 2u}) {
    StatusJobidRecord r = StatusJobidRecord(44).u32(4, mode).text(8, "key");
    EXPECT_EQ(set(h, 60, r), -1);
    EXPECT_EQ(ZELTDrvGetLastError(h), 14);
  }
  EXPECT_EQ(printerValue(u"AuthenticationMode"), modeBefore);
  EXPECT_EQ(printerValue(u"AuthenticationSecureMode"), secureBefore);

  // As an administrator: the first, then the second printer-data write
  // fails; the settings and printer data stay as they were.
  asUser(true);
  ItemSetRaw(ctx, kStatusJobidAuthMode, 0);
  ItemSetRaw(ctx, kStatusJobidAuthSecureMode, 0);
  StatusJobidRecord none = StatusJobidRecord(44).u32(4, 0);
  ASSERT_EQ(ZELTDrvSetStatus(h, 60, none.data(), nullptr, 0), 0);
  const std::string modeOff = printerValue(u"AuthenticationMode");
  const std::string secureOff = printerValue(u"AuthenticationSecureMode");
  for (int skip : {0, 1}) {
    SCOPED_TRACE(skip);
    StatusJobidRecord two = StatusJobidRecord(44).u32(4, 2).text(8, "key");
    zplat::faults::arm("spooler.setdata", skip, 1);
    EXPECT_EQ(set(h, 60, two), -1);
    zplat::faults::clear();
    EXPECT_EQ(ItemGetRaw(ctx, kStatusJobidAuthMode, nullptr), 0u);
    EXPECT_EQ(ItemGetRaw(ctx, kStatusJobidAuthSecureMode, nullptr), 0u);
    EXPECT_EQ(printerValue(u"AuthenticationMode"), modeOff);
    EXPECT_EQ(printerValue(u"AuthenticationSecureMode"), secureOff);
  }
}

// ---- The job type's ini keys ----------------------------------------------------------------

TEST_F(JobIdTest, JobTypeKeysSaveFirstAndAFailedSetPutsThemBack) {
  const ApiHandle h = open(k8);
  DrvContext* ctx = ctxOf(h);
  StatusJobidRecord first = jobRecord(3, 0, 0x1);
  first.text(12, "keep");
  ASSERT_EQ(ZELTDrvSetStatus(h, 10, first.data(), nullptr, 0), 0);
  const std::string storeBefore = stored(h, kUserId, 0x8);
  ASSERT_EQ(storeBefore, "keep");
  const std::u16string methodBefore = printerString(u"PrnMethod");
  const std::u16string overlayBefore = printerString(u"OverlayDataPath");

  // The method's save fails: refused with 100 before the store is written.
  StatusJobidRecord sec = jobRecord(3, 1, 0x3);
  sec.text(12, "other").text(21, "1234");
  zplat::faults::arm("file.write", 0, 1);
  EXPECT_EQ(set(h, 10, sec), -1);
  zplat::faults::clear();
  EXPECT_EQ(ZELTDrvGetLastError(h), 100);
  EXPECT_EQ(stored(h, kUserId, 0x8), "keep");
  EXPECT_EQ(printerString(u"PrnMethod"), methodBefore);

  // The method saves, the overlay path's save fails: the method's key is
  // stored again from the restored settings.
  StatusJobidRecord ovl = jobRecord(3, 7, 0x40);
  ovl.text(130, folderAnsi() + "\\over.rpo");
  for (int skip = 1; skip < 40; ++skip) {
    SCOPED_TRACE(skip);
    zplat::faults::arm("file.write", skip, 1);
    const int32_t result = set(h, 10, ovl);
    const bool hit = zplat::faults::calls("file.write") > skip;
    zplat::faults::clear();
    if (!hit) break;
    if (result == -1) {
      EXPECT_EQ(printerString(u"PrnMethod"), methodBefore);
      EXPECT_EQ(printerString(u"OverlayDataPath"), overlayBefore);
      EXPECT_EQ(ItemGetRaw(ctx, kStatusJobidPrnMethod, nullptr), 0u);
    } else {
      // A later write failed that the set does not depend on; undo it for
      // the next round.
      StatusJobidRecord back = jobRecord(3, 0, 0);
      ASSERT_EQ(ZELTDrvSetStatus(h, 10, back.data(), nullptr, 0), 0);
      setPrinterString(u"OverlayDataPath", overlayBefore.empty() ? nullptr : overlayBefore.c_str());
    }
  }
}

// Each allocation, then each ini write, then each printer-data write of a
// set fails in turn: the set refuses with every region as before, the job
// type's ini keys as before and no printer handle left open, or completes.
TEST_F(JobIdTest, EachAllocationAndWriteOfASetFailsWholly) {
  const ApiHandle h = open(kAuth2);
  DrvContext* ctx = ctxOf(h);
  struct Item {
    uint32_t id;
    std::function<StatusJobidRecord()> record;
  } items[] = {
      {10, [] { return jobRecord(3, 1, 0x83).text(12, "bob").text(21, "1234").text(390, "5678"); }},
      {26, [] { return StatusJobidRecord(392).text(12, "carol"); }},
      {59, [] { return StatusJobidRecord(524).text(8, "user").text(265, "pw"); }},
      {60, [] { return StatusJobidRecord(44).u32(4, 2).text(8, "netkey"); }},
  };
  const char16_t* const keys[] = {u"PrnMethod", u"OverlayDataPath", u"SharedPrnData"};
  for (const char* point : {"alloc", "file.write", "spooler.setdata"}) {
    for (const Item& it : items) {
      for (int k = 1; k < 5000; ++k) {
        SCOPED_TRACE(std::string(point) + " / " + std::to_string(it.id) + " / " + std::to_string(k));
        // Each round changes what it sets: the method and modes go back.
        ItemSetRaw(ctx, kStatusJobidPrnMethod, 0);
        setPrinterString(u"PrnMethod", u"0");
        ItemSetRaw(ctx, kStatusJobidAuthMode, 1);
        ItemSetRaw(ctx, kStatusJobidAuthSecureMode, 0);
        std::vector<std::u16string> keysBefore;
        for (const char16_t* key : keys) keysBefore.push_back(printerString(key));
        const int openBefore = zplat::spooler::openPrinterHandles();
        StatusJobidRecord r = it.record();
        zplat::faults::arm(point, k - 1, 1);
        const int32_t result = set(h, it.id, r);
        const bool hit = zplat::faults::calls(point) >= k;
        zplat::faults::clear();
        EXPECT_EQ(zplat::spooler::openPrinterHandles(), openBefore);
        EXPECT_TRUE(result == 0 || result == -1);
        if (result == -1) {
          // 14: the administrator test fails closed without its memory.
          const int32_t error = ZELTDrvGetLastError(h);
          EXPECT_TRUE(error == 100 || error == 7 || (it.id == 60 && error == 14)) << error;
          for (size_t i = 0; i < keysBefore.size(); ++i) EXPECT_EQ(printerString(keys[i]), keysBefore[i]);
        }
        if (!hit) break;
      }
    }
  }
}

// Mode 2 of a caller's set and a newer record: the handshake of the core
// applies to these records too.
TEST_F(JobIdTest, ANewerRecordAppliesAsTheNewest) {
  const ApiHandle h = open(k8);
  StatusJobidRecord r = jobRecord(3, 0, 0x1);
  r.u32(0, 7).text(12, "zed");
  EXPECT_EQ(ZELTDrvSetStatus(h, 10, r.data(), nullptr, 2), 3);
  EXPECT_NE(settingText(ctxOf(h), kUserId), "zed");
  EXPECT_EQ(ZELTDrvSetStatus(h, 10, r.data(), nullptr, 0), 3);
  EXPECT_EQ(settingText(ctxOf(h), kUserId), "zed");
}

}  // namespace

namespace {

// The store's answers are not the set's: a set whose user-ID write the
// store refuses still applies, and the store's other items are written.
TEST_F(JobIdTest, AStoreRefusingOneItemLeavesTheOthersWritten) {
  const ApiHandle h = open(k8);
  script("[fail]\nset.4=31\n");
  StatusJobidRecord sec = jobRecord(3, 1, 0x3);
  sec.text(12, "bob").text(21, "1234");
  EXPECT_EQ(ZELTDrvSetStatus(h, 10, sec.data(), nullptr, 0), 0);
  EXPECT_EQ(settingText(ctxOf(h), kUserId), "bob");
  script("");
  EXPECT_EQ(stored(h, kUserId, 0x8), "");
  EXPECT_EQ(stored(h, kJobPassword, 0x4), "1234");
}

}  // namespace
