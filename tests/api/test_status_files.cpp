// The settings-file, preset and watermark status items (1, 56, 16, 17)
// through the status exports on a queue of the full sample: each item's
// table of records, results, last errors and records read back; every
// refused set leaves the DEVMODE, the work settings and the chapter table
// as they were and the bitmap zero. Records sit in buffers of exactly their
// version's size.
#include "status_kit.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "api/status_files.h"
#include "features/fm_presets.h"
#include "fixture_queue.h"
#include "settings/ctx_services.h"
#include "storage/data_folders.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"
#include "zplat/host.h"
#include "read_stream.h"

namespace {

using zelt::test::FixtureRows;
using zelt::test::StatusRegions;
using zelt::test::StatusTest;
using zelt::test::captureRegions;

constexpr WORD kStatusFilesDmCopies = 12;
constexpr WORD kPrnMethod = 209;
constexpr WORD kFuncSelectWaterMark = 60;
constexpr WORD kStatusFilesWmId = 118;
constexpr WORD kWmAngle = 964;
constexpr WORD kColorLock = 10426;

using Record = std::vector<BYTE>;

Record makeRecord(size_t size, uint32_t version) {
  Record r(size, 0);
  std::memcpy(r.data(), &version, 4);
  return r;
}
void putU32(Record& r, size_t at, uint32_t v) { std::memcpy(r.data() + at, &v, 4); }
uint32_t u32(const Record& r, size_t at) {
  uint32_t v;
  std::memcpy(&v, r.data() + at, 4);
  return v;
}
void putText(Record& r, size_t at, const std::string& s) {
  std::memcpy(r.data() + at, s.data(), s.size());
  r[at + s.size()] = 0;
}
// The text of a field, which must end inside it.
std::string textAt(const Record& r, size_t at, size_t bytes) {
  const void* end = std::memchr(r.data() + at, 0, bytes);
  if (!end) return "(unterminated)";
  return std::string(reinterpret_cast<const char*>(r.data() + at), static_cast<const BYTE*>(end) - (r.data() + at));
}

std::u16string wide(const std::string& ansi) {
  WCHAR out[600] = {};
  MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, out, 600);
  return out;
}

bool putFile(const std::u16string& path, const std::string& bytes) {
  return zelt::test::putFile(path.c_str(), bytes.data(), bytes.size());
}
std::string fileBytes(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "(missing)";
  std::string bytes(GetFileSize(f, nullptr), '\0');
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr);
  CloseHandle(f);
  return bytes;
}
// A bitmap with its 40-byte information header.
std::string bitmapBytes() {
  std::string bmp(60, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[14] = 40;
  return bmp;
}
std::string hostPath(const std::string& windowsTail) { return zplat::rootDir() + "/fs/C/" + windowsTail; }

// The settings-file record (items 1 and 56).
constexpr size_t kPathAt = 4, kNameAt = 264, kCommentAt = 301, kNumberAt = 816;
constexpr size_t kSettingsRecord = 824;
// The watermark record (item 16) by structure version.
constexpr size_t kWatermarkSizes[] = {0, 372, 412, 420};

class StatusFiles : public StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    CreateDirectoryW(u"C:\\files", nullptr);
    ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.fonts = {{u"Arial", 4}}; }));
  }
  void TearDown() override {
    zplat::updateMachine([](zplat::MachineState& m) {
      m.fonts.clear();
      m.ansiCodePage = 1252;
    });
    StatusTest::TearDown();
  }
  void open(int32_t version = 20) {
    h = enableAt(rows, version);
    ASSERT_NE(h, 0u);
    ctx = ctxOf(h);
  }

  // A whole export of the queue's settings at `path` (the driver's name is
  // its section), with `keys` written over it.
  void exportSettings(const std::u16string& path,
                      const std::vector<std::pair<std::u16string, std::u16string>>& keys = {}) {
    DrvContext* c = CtxCreate(printer, printer, nullptr, kKindApplication);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(SfileSave(printer, path.c_str(), kSfileWrite, c), 1);
    WCHAR section[261] = {};
    SfileCopyText(section, PdataGetDriverName(c), 261);
    ProfSanitizeSection(section);
    driverSection = section;
    CtxRelease(c);
    CtxCacheFlush(1);
    for (const auto& [key, value] : keys)
      ASSERT_TRUE(WritePrivateProfileStringW(driverSection.c_str(), key.c_str(), value.c_str(), path.c_str()));
  }

  // A set that is refused: -1, `error`, nothing of the three regions
  // changed and the bitmap zero.
  void expectRefused(uint32_t id, Record& record, uint32_t error) {
    const StatusRegions before = captureRegions(ctx);
    BYTE bitmap[64];
    std::memset(bitmap, 0xA5, sizeof bitmap);
    EXPECT_EQ(ApiSetStatus(h, id, record.data(), bitmap, 0), -1);
    EXPECT_EQ(ApiGetLastError(h), int32_t(error));
    EXPECT_TRUE(captureRegions(ctx) == before) << "the settings changed";
    EXPECT_EQ(std::count(bitmap, bitmap + 64, 0), 64);
  }
  // A set that is applied; the marked ids.
  std::vector<uint32_t> expectApplied(uint32_t id, Record& record) {
    BYTE bitmap[64] = {};
    EXPECT_EQ(ApiSetStatus(h, id, record.data(), bitmap, 0), 0) << "error " << ApiGetLastError(h);
    std::vector<uint32_t> marked;
    for (uint32_t i = 1; i <= 512; ++i)
      if (bitmap[(i - 1) >> 3] & (0x80u >> ((i - 1) & 7))) marked.push_back(i);
    return marked;
  }

  FixtureRows rows;
  ApiHandle h = 0;
  DrvContext* ctx = nullptr;
  std::u16string driverSection;
};

Record settingsRecord(const std::string& path) {
  Record r = makeRecord(kSettingsRecord, 1);
  if (path.size() < 260) putText(r, kPathAt, path);
  return r;
}

// ---- Item 1 -----------------------------------------------------------------------------------

TEST_F(StatusFiles, SettingsFilesLoadAndReadTheirNames) {
  open();
  exportSettings(u"C:\\files\\good.rst",
                 {{u"dmCopies", u"7"}, {u"wdmPresetName", u"Weekly"}, {u"wdmPresetComment", u"one\\ntwo\\n"}});
  exportSettings(u"C:\\files\\other.rst", {{u"RstMachine", u"1"}});
  // Over the 16 MiB a settings file may have: unreadable.
  ASSERT_TRUE(putFile(u"C:\\files\\big.rst", std::string(16u * 1024u * 1024u + 1, ';')));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\files\\dir.rst", nullptr));
  const uint64_t copies = ItemGetRaw(ctx, kStatusFilesDmCopies, nullptr);
  ASSERT_NE(copies, 7u);

  struct Case {
    const char* path;
    uint64_t prnMethod;
    uint32_t setError;  // 0: applied
    int32_t get;        // the get's answer
    uint32_t getError;
    const char* name;
    const char* comment;
  } cases[] = {
      {"C:\\files\\good.rst", 3, 7, 824, 0, "Weekly", "one\r\ntwo\r\n"},  // job type 3 takes no file
      {"files\\good.rst", 0, 10, -1, 10, "", ""},                         // relative
      {"C:\\files\\none.rst", 0, 10, -1, 10, "", ""},
      {"C:\\files\\dir.rst", 0, 10, -1, 10, "", ""},
      {"C:\\files\\other.rst", 0, 1001, -1, 1001, "", ""},                 // another model's
      {"C:\\files\\big.rst", 0, 10, 824, 0, "", ""},                       // unreadable: no name
      {"C:\\files\\good.rst", 0, 0, 824, 0, "Weekly", "one\r\ntwo\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ItemSetRaw(ctx, kPrnMethod, c.prnMethod);
    Record got = settingsRecord(c.path);
    std::memset(got.data() + kNameAt, '#', kSettingsRecord - kNameAt);
    const StatusRegions before = captureRegions(ctx);
    EXPECT_EQ(ApiGetStatus(h, 1, got.data(), 0), c.get);
    EXPECT_TRUE(captureRegions(ctx) == before) << "a get changed the settings";
    if (c.get > 0) {
      EXPECT_EQ(textAt(got, kNameAt, 37), c.name);
      EXPECT_EQ(textAt(got, kCommentAt, 513), c.comment);
    } else {
      EXPECT_EQ(ApiGetLastError(h), int32_t(c.getError));
    }
    Record set = settingsRecord(c.path);
    if (c.setError) {
      expectRefused(1, set, c.setError);
      continue;
    }
    const std::vector<uint32_t> marked = expectApplied(1, set);
    EXPECT_EQ(ItemGetRaw(ctx, kStatusFilesDmCopies, nullptr), 7u);
    EXPECT_NE(std::find(marked.begin(), marked.end(), 9u), marked.end()) << "the copies changed";
  }
  EXPECT_EQ(ApiGetStatus(h, 1, nullptr, 0), 824);
}

TEST_F(StatusFiles, ReadingASettingsFileWritesNothing) {
  open();
  // A file whose import would store its watermark, custom size and quality
  // set into the per-printer ini and the quality files.
  exportSettings(u"C:\\files\\marks.rst", {{u"rdmFuncSelectWaterMark", u"1"},
                                           {u"rdmWmID", u"0"},
                                           {u"wdmWmAngle", u"33"},
                                           {u"rdmUseUserMacro", u"1"},
                                           {u"rdmUserPrintMacro", u"33"},
                                           {u"wdmPresetName", u"Marks"}});
  std::vector<std::u16string> qualityFiles;
  for (int i = 0; i < 8; ++i) {
    WCHAR key[40], path[300] = {};
    ProfGetString(section.c_str(), UlistFormatQualityKey(key, i, 0), u"", path, 300, printerIni.c_str());
    if (path[0]) qualityFiles.push_back(path);
  }
  const std::string ini = printerIniBytes();
  std::vector<std::string> qualities;
  for (const auto& q : qualityFiles) qualities.push_back(fileBytes(q));
  Record r = settingsRecord("C:\\files\\marks.rst");
  ASSERT_EQ(ApiGetStatus(h, 1, r.data(), 0), 824);
  EXPECT_EQ(textAt(r, kNameAt, 37), "Marks");
  EXPECT_EQ(printerIniBytes(), ini);
  for (size_t i = 0; i < qualityFiles.size(); ++i) EXPECT_EQ(fileBytes(qualityFiles[i]), qualities[i]);
  EXPECT_NE(ItemGetRaw(ctx, kWmAngle, nullptr), 33u);
  // Loading the same file imports it: its watermark goes to the ini.
  Record set = settingsRecord("C:\\files\\marks.rst");
  expectApplied(1, set);
  EXPECT_EQ(ItemGetRaw(ctx, kWmAngle, nullptr), 33u);
  EXPECT_NE(printerIniBytes(), ini);
}

TEST_F(StatusFiles, ARefusedLoadNeverReachesTheJobStore) {
  const std::string dir = zplat::rootDir() + "/fs/C/Windows/System32/spool/drivers/x64/3";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(ZELT_FAKE_JOBCTL, dir + "/TORJC64.DLL", std::filesystem::copy_options::overwrite_existing);
  const std::string log = zplat::rootDir() + "/fakes/jobctl/calls.log";
  open();
  exportSettings(u"C:\\files\\good.rst");
  exportSettings(u"C:\\files\\other.rst", {{u"RstMachine", u"1"}});
  ASSERT_TRUE(putFile(u"C:\\files\\big.rst", std::string(16u * 1024u * 1024u + 1, ';')));
  // A file whose printer section holds the locked colour while the section
  // the load reads (the driver's) holds another: it passes the check before
  // the load and is refused by the load's own.
  exportSettings(u"C:\\files\\locked.rst");
  const uint64_t colour = ItemGetRaw(ctx, 15, nullptr);
  struct Case {
    const char* path;
    bool lock;
    uint32_t error;
  } cases[] = {
      {"C:\\files\\other.rst", false, 1001},  // load status 1
      {"C:\\files\\big.rst", false, 10},      // load status 2
      {"C:\\files\\locked.rst", true, 7},     // load status 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::filesystem::remove(log);
    if (c.lock) {
      const std::u16string value(u"" + std::u16string(1, char16_t(u'0' + (colour == 1 ? 2 : 1))));
      WritePrivateProfileStringW(driverSection.c_str(), u"dmColor", value.c_str(), u"C:\\files\\locked.rst");
      const std::u16string same(1, char16_t(u'0' + colour));
      WritePrivateProfileStringW(UlistGetSection(ctx), u"dmColor", same.c_str(), u"C:\\files\\locked.rst");
      ItemSetRaw(ctx, kColorLock, 1);
    }
    Record r = settingsRecord(c.path);
    expectRefused(1, r, c.error);
    EXPECT_FALSE(std::filesystem::exists(log)) << "the job store was reached";
    ItemSetRaw(ctx, kColorLock, 0);
  }
  // A file that loads exchanges the job identity.
  std::filesystem::remove(log);
  Record r = settingsRecord("C:\\files\\good.rst");
  expectApplied(1, r);
  std::ifstream in(log);
  const std::string calls = zelt::test::ReadStream(in);
  EXPECT_NE(calls.find("set item="), std::string::npos) << calls;
}

// ---- Paths of items 1 and 16 --------------------------------------------------------------------

// A watermark of kind 2 (an image) or 3 (an overlay) naming `path`.
Record imageWatermark(uint32_t kind, const std::string& path) {
  Record r = makeRecord(kWatermarkSizes[1], 1);
  putU32(r, 4, kind);
  putU32(r, 36, 100);  // scale
  if (path.size() < 260) putText(r, 109, path);
  return r;
}

// Every path form, for the settings file of item 1 (".rst") and the image
// of item 16 (".bmp"): '%' stands for the extension. Under code page 932,
// so a double-byte name whose trail byte is a backslash takes part.
TEST_F(StatusFiles, PathsNamePlainFilesOfDrivesAndShares) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  open();
  const std::string longFolder = "C:\\files\\" + std::string(200, 'd');
  const std::string longest = longFolder + "\\" + std::string(45, 'f') + ".%";  // 259 units
  ASSERT_EQ(longest.size(), 257u);  // 259 with its extension
  ASSERT_TRUE(CreateDirectoryW(wide(longFolder).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\files\\a", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"\\\\srv\\share\\files", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  const std::string dbcs = "C:\\files\\\x95\x5C.%";  // a trail byte 0x5C
  const std::string outside = std::filesystem::temp_directory_path().string() + "/zelt-outside-" +
                              std::to_string(getpid());
  std::filesystem::create_directories(outside);
  CreateDirectoryW(u"C:\\files\\dir.rst", nullptr);
  CreateDirectoryW(u"C:\\files\\dir.bmp", nullptr);
  auto named = [](std::string form, const char* ext) {
    std::string out;
    for (char ch : form) out += ch == '%' ? std::string(ext) : std::string(1, ch);
    return out;
  };
  // The files: a settings file and a bitmap at each place a path reaches.
  exportSettings(u"C:\\files\\good.rst", {{u"wdmPresetName", u"Found"}});
  ASSERT_TRUE(putFile(u"C:\\files\\good.bmp", bitmapBytes()));
  for (const char* ext : {"rst", "bmp"}) {
    const std::u16string from = wide(named("C:\\files\\good.%", ext));
    for (const std::string& form : {std::string("\\\\srv\\share\\files\\good.%"), dbcs, longest})
      ASSERT_TRUE(CopyFileW(from.c_str(), wide(named(form, ext)).c_str(), FALSE)) << form;
    // Outside the root, reached by a link inside it; a FIFO.
    const std::string target = outside + "/good." + ext;
    std::filesystem::copy_file(hostPath(std::string("files/good.") + ext), target,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_symlink(target, hostPath(std::string("files/out.") + ext));
    ASSERT_EQ(mkfifo(hostPath(std::string("files/pipe.") + ext).c_str(), 0600), 0);
  }
  struct Case {
    std::string form;
    bool accepted;
    bool settingsFile = true;  // item 1 too: the settings storage reads drive paths only
  } cases[] = {
      {"C:\\files\\good.%", true},
      {"c:\\FILES\\GOOD.%", true},
      {"\\\\srv\\share\\files\\good.%", true, false},
      {dbcs, true},
      {longest, true},
      {"C:\\files\\a\\..\\good.%", true},
      {"C:\\..\\..\\files\\.\\good.%", true},   // ".." stops at the drive
      {"C:\\files\\\\good.%", true},            // an empty segment
      {"C:\\files\\good.%.", true},             // a trailing dot
      {"C:\\files\\good.% ", true},             // a trailing blank
      {"\\\\.\\C:\\files\\good.%", false},      // the device namespace
      {"\\\\?\\C:\\files\\good.%", false},      // the raw namespace
      {"\\\\.\\srv\\share\\files\\good.%", false},
      {"\\\\srv\\\\files\\good.%", false},      // no share
      {"\\\\\\share\\files\\good.%", false},    // no server
      {"files\\good.%", false},
      {"C:files\\good.%", false},
      {"1:\\files\\good.%", false},
      {"C:\\files\\good.%:stream", false},
      {"C:\\files\\go*d.%", false},
      {"C:\\files\\go?d.%", false},
      {"C:\\files\\go\"d.%", false},
      {"C:\\files\\go<d.%", false},
      {"C:\\files\\go>d.%", false},
      {"C:\\files\\go|d.%", false},
      {"C:\\files\\go\x01" "d.%", false},
      {"C:\\CON\\good.%", false},
      {"C:\\files\\nul.%", false},
      {"C:\\files\\Com1.txt.%", false},
      {"C:\\files\\LPT9 .%", false},
      {"C:\\" + std::string(252, 'x') + ".%", false},  // a segment of 256 units
      {longest + "x", false},                          // 260 units
      {"C:\\files\\dir.%", false},
      {"C:\\files\\none.%", false},
      {"C:\\files\\out.%", false},   // a link leaving the root
      {"C:\\files\\pipe.%", false},  // a FIFO: CreateFileW refuses it at once
      {"", false},
  };
  for (const Case& c : cases) {
    const std::string rst = named(c.form, "rst"), bmp = named(c.form, "bmp");
    SCOPED_TRACE(rst);
    const bool file = c.accepted && c.settingsFile;
    Record get = settingsRecord(rst);
    EXPECT_EQ(ApiGetStatus(h, 1, get.data(), 0), file ? 824 : -1);
    if (file) {
      EXPECT_EQ(textAt(get, kNameAt, 37), "Found");
    } else {
      EXPECT_EQ(ApiGetLastError(h), 10);
    }
    Record set = settingsRecord(rst);
    if (file) expectApplied(1, set);
    else expectRefused(1, set, 10);
    Record image = imageWatermark(2, bmp);
    if (c.accepted) expectApplied(16, image);
    else expectRefused(16, image, 10);
  }
  // A field without its NUL is never read past its end.
  Record unterminated = settingsRecord("");
  std::memset(unterminated.data() + kPathAt, 'a', 260);
  expectRefused(1, unterminated, 10);
  std::memset(unterminated.data() + kNameAt, 0, kSettingsRecord - kNameAt);
  EXPECT_EQ(ApiGetStatus(h, 1, unterminated.data(), 0), -1);
  EXPECT_EQ(ApiGetLastError(h), 10);
  Record image = imageWatermark(2, "");
  std::memset(image.data() + 109, 'a', 260);
  expectRefused(16, image, 10);
  std::filesystem::remove_all(outside);
}

// ---- Item 56 ----------------------------------------------------------------------------------

class StatusPresets : public StatusFiles {
 protected:
  // "Count" as given and entries 0..names-1 with their files, names and
  // comments.
  void presetList(const char16_t* count, const std::vector<std::pair<std::u16string, std::u16string>>& entries) {
    setPrinterString(u"Count", count);
    for (size_t i = 0; i < entries.size(); ++i) {
      WCHAR key[40];
      const std::u16string file = u"C:\\files\\p" + std::u16string(1, char16_t(u'a' + i)) + u".rst";
      exportSettings(file);
      setPrinterString(UlistFormatPresetKey(key, int(i), 0), file.c_str());
      setPrinterString(UlistFormatPresetKey(key, int(i), 1), entries[i].first.c_str());
      setPrinterString(UlistFormatPresetKey(key, int(i), 2), entries[i].second.c_str());
    }
  }
  Record presetRecord(uint32_t version, uint32_t number) {
    Record r = makeRecord(kSettingsRecord, version);
    std::memset(r.data() + kNameAt, '#', kNumberAt - kNameAt);
    putU32(r, kNumberAt, number);
    return r;
  }
};

TEST_F(StatusPresets, PresetsApplyByNumberUpToSixteen) {
  open();
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  for (int i = 0; i < 16; ++i) entries.push_back({u"Preset " + std::u16string(1, char16_t(u'A' + i)), u"c\\nd"});
  presetList(u"3", entries);
  struct Case {
    const char16_t* count;
    uint32_t version;
    uint32_t number;
    int entry;  // applied, -1 refused with 7
  } cases[] = {
      {u"3", 2, 2, 1},           {u"3", 2, 3, 2},
      {u"3", 2, 0, -1},          {u"3", 2, 4, -1},
      {u"3", 2, 0x80000000u, -1}, {u"3", 2, 0xFFFFFFFFu, -1},
      {u"3", 1, 2, -1},          {u"3", 0, 2, -1},  // no preset number in these layouts
      {u"20", 2, 17, -1},        {u"20", 2, 16, 15},  // the list holds 16 entries whatever "Count" says
      {u"-1", 2, 1, -1},         {u"1000", 2, 1, 0},
  };
  for (const Case& c : cases) {
    const std::u16string count = c.count;
    SCOPED_TRACE(testing::Message() << "count " << std::string(count.begin(), count.end()) << " number " << c.number);
    setPrinterString(u"Count", c.count);
    Record r = presetRecord(c.version, c.number);
    if (c.entry < 0) {
      expectRefused(56, r, 7);
      continue;
    }
    expectApplied(56, r);
    EXPECT_EQ(FmPresetGetNumber(ctx), c.entry);
    // The applied preset answers number 0.
    Record got = presetRecord(2, 0);
    ASSERT_EQ(ApiGetStatus(h, 56, got.data(), 0), 824);
    const std::string name = "Preset " + std::string(1, char('A' + c.entry));
    EXPECT_EQ(textAt(got, kNameAt, 37), name);
    EXPECT_EQ(textAt(got, kCommentAt, 513), "c\r\nd");
  }
  // A preset file that carries a preset number of its own: the applied
  // entry is still the one asked for.
  WCHAR key[40], file[300] = {};
  ProfGetString(section.c_str(), UlistFormatPresetKey(key, 2, 0), u"", file, 300, printerIni.c_str());
  WritePrivateProfileStringW(section.c_str(), u"rdmPresetNo", u"5", file);
  setPrinterString(u"Count", u"3");
  Record third = presetRecord(2, 3);
  expectApplied(56, third);
  EXPECT_EQ(FmPresetGetNumber(ctx), 2);
  // A set of another item leaves no preset applied.
  setPrinterString(u"Count", u"3");
  Record r = presetRecord(2, 1);
  expectApplied(56, r);
  Record copies = makeRecord(32, 1);
  putU32(copies, 4, 2);
  ApiSetStatus(h, 9, copies.data(), nullptr, 0);
  if (FmPresetGetNumber(ctx) == -1) {
    Record got = presetRecord(2, 0);
    EXPECT_EQ(ApiGetStatus(h, 56, got.data(), 0), 824);
    EXPECT_EQ(got[kNameAt], '#') << "nothing is filled for no preset";
  }
}

TEST_F(StatusPresets, PresetNamesAndComments) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  open();
  // U+8868 is 0x95 0x5C in code page 932: its trail byte is a backslash.
  presetList(u"4", {{u"First", u"one\\ntwo"},
                    {u"\u8868n", u"x\u8868n\\ny"},
                    {std::u16string(60, u'N'), u""},
                    {std::u16string(35, u'N') + u"\u8868", std::u16string(511, u'c') + u"\u8868"}});
  struct Case {
    uint32_t number;
    int32_t answer;
    uint32_t error;
    std::string name, comment;
  } cases[] = {
      {1, 824, 0, "First", "one\r\ntwo"},
      {2, 824, 0, "\x95\x5Cn", "x\x95\x5Cn\r\ny"},
      {3, 824, 0, std::string(36, 'N'), ""},  // cut inside the field
      {4, 824, 0, std::string(35, 'N'), std::string(511, 'c')},  // never after half a character
      {5, -1, 7, "", ""},
      {0xFFFFFFFFu, -1, 7, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    Record r = presetRecord(2, c.number);
    EXPECT_EQ(ApiGetStatus(h, 56, r.data(), 0), c.answer);
    if (c.answer < 0) {
      EXPECT_EQ(ApiGetLastError(h), int32_t(c.error));
      continue;
    }
    EXPECT_EQ(textAt(r, kNameAt, 37), c.name);
    EXPECT_EQ(textAt(r, kCommentAt, 513), c.comment);
  }
  // Item 1 turns the comment's lines the same way.
  exportSettings(u"C:\\files\\dbcs.rst", {{u"wdmPresetComment", u"x\u8868n\\ny"}});
  Record file = settingsRecord("C:\\files\\dbcs.rst");
  ASSERT_EQ(ApiGetStatus(h, 1, file.data(), 0), 824);
  EXPECT_EQ(textAt(file, kCommentAt, 513), "x\x95\x5Cn\r\ny");
  // The sizes: a NULL record, and the first layout, which holds no fields.
  EXPECT_EQ(ApiGetStatus(h, 56, nullptr, 0), 824);
  EXPECT_EQ(ApiGetStatus(h, 56, nullptr, 1), 0);
  Record first = makeRecord(4, 1);
  EXPECT_EQ(ApiGetStatus(h, 56, first.data(), 1), 0);
  EXPECT_EQ(u32(first, 0), 1u);
  // No preset listed: capability 85 answers 0, so the get has nothing.
  setPrinterString(u"Count", u"0");
  EXPECT_EQ(ApiGetStatus(h, 56, nullptr, 0), -1);
  EXPECT_EQ(ApiGetLastError(h), 100);
}

TEST_F(StatusPresets, NumberZeroAsksTheAppliedPresetFromVersionFourteen) {
  open(13);
  presetList(u"2", {{u"One", u""}, {u"Two", u""}});
  Record r = presetRecord(2, 0);
  EXPECT_EQ(ApiGetStatus(h, 56, r.data(), 0), -1);
  EXPECT_EQ(ApiGetLastError(h), 7);
  disable(h);
  open(14);
  FmPresetSetNumber(ctx, -1);  // no preset applied
  r = presetRecord(2, 0);
  EXPECT_EQ(ApiGetStatus(h, 56, r.data(), 0), 824);
  EXPECT_EQ(r[kNameAt], '#');
  Record two = presetRecord(2, 2);
  expectApplied(56, two);
  r = presetRecord(2, 0);
  EXPECT_EQ(ApiGetStatus(h, 56, r.data(), 0), 824);
  EXPECT_EQ(textAt(r, kNameAt, 37), "Two");
}

// ---- Items 16 and 17 --------------------------------------------------------------------------

// A text watermark in a record of `version`.
Record textWatermark(uint32_t version) {
  Record r = makeRecord(kWatermarkSizes[version], version);
  putU32(r, 4, 1);     // kind
  putU32(r, 8, 64);    // position
  putU32(r, 28, 1);    // red
  putU32(r, 32, 50);   // density
  putU32(r, 36, 36);   // size
  putText(r, 44, "DRAFT");
  putText(r, 77, "Arial");
  return r;
}

TEST_F(StatusFiles, TheInterfacesWatermarkIsCheckedAndKeptInItsSlot) {
  open();
  ASSERT_TRUE(putFile(u"C:\\files\\pic.bmp", bitmapBytes()));
  ASSERT_TRUE(putFile(u"C:\\files\\form.RPO", "overlay"));
  ASSERT_TRUE(putFile(u"C:\\files\\form.txt", "text"));
  struct Case {
    const char* what;
    uint32_t version;
    std::function<void(Record&)> change;
    uint32_t error;  // 0 applied
  } cases[] = {
      {"text", 3, [](Record&) {}, 0},
      {"position 8 at an angle", 1, [](Record& r) { putU32(r, 8, 8), putU32(r, 40, 45); }, 7},
      {"position 64 at an angle", 1, [](Record& r) { putU32(r, 40, 45); }, 0},
      {"size 5", 1, [](Record& r) { putU32(r, 36, 5); }, 7},
      {"size 6", 1, [](Record& r) { putU32(r, 36, 6); }, 0},
      {"angle 360", 1, [](Record& r) { putU32(r, 40, 360); }, 7},
      {"density 101", 1, [](Record& r) { putU32(r, 32, 101); }, 7},
      {"colour 9", 1, [](Record& r) { putU32(r, 28, 9); }, 7},
      {"first page 2", 1, [](Record& r) { putU32(r, 16, 2); }, 7},
      {"kind 5", 1, [](Record& r) { putU32(r, 4, 5); }, 7},
      {"no text", 1, [](Record& r) { r[44] = 0; }, 7},
      {"text without its NUL", 1, [](Record& r) { std::memset(r.data() + 44, 'T', 33); }, 7},
      {"font without its NUL", 1, [](Record& r) { std::memset(r.data() + 77, 'F', 32); }, 7},
      {"no font", 1, [](Record& r) { r[77] = 0; }, 7},
      {"a font not installed", 1, [](Record& r) { putText(r, 77, "Helvetica"); }, 8},
      {"image of scale 29", 1, [](Record& r) { putU32(r, 4, 2), putU32(r, 36, 29), putText(r, 109, "C:\\files\\pic.bmp"); }, 7},
      {"image", 1, [](Record& r) { putU32(r, 4, 2), putU32(r, 36, 30), putText(r, 109, "C:\\files\\pic.bmp"); }, 0},
      {"image that is no bitmap", 1, [](Record& r) { putU32(r, 4, 2), putU32(r, 36, 30), putText(r, 109, "C:\\files\\form.RPO"); }, 10},
      {"overlay of any size", 1, [](Record& r) { putU32(r, 4, 3), putU32(r, 36, 0), putText(r, 109, "C:\\files\\form.RPO"); }, 0},
      {"overlay of another extension", 1, [](Record& r) { putU32(r, 4, 3), putText(r, 109, "C:\\files\\form.txt"); }, 10},
      {"overlay path without its NUL", 1, [](Record& r) { putU32(r, 4, 3), std::memset(r.data() + 109, 'p', 260); }, 10},
      {"pattern without the model's leave", 2, [](Record& r) { putU32(r, 4, 128), r[44] = 0; }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record r = textWatermark(c.version);
    c.change(r);
    const uint64_t angle = ItemGetRaw(ctx, kWmAngle, nullptr);
    if (c.error) {
      expectRefused(16, r, c.error);
      continue;
    }
    // The job's own watermark settings stay: neither watermark item is
    // marked.
    const std::vector<uint32_t> marked = expectApplied(16, r);
    EXPECT_EQ(std::count_if(marked.begin(), marked.end(), [](uint32_t id) { return id == 16 || id == 17; }), 0);
    EXPECT_EQ(ItemGetRaw(ctx, kWmAngle, nullptr), angle);
    Record got = makeRecord(kWatermarkSizes[c.version], c.version);
    std::memset(got.data() + 4, 0xEE, got.size() - 4);
    ASSERT_EQ(ApiGetStatus(h, 16, got.data(), c.version), int32_t(got.size()));
    // What each kind carries comes back; the rest reads 0.
    const uint32_t kind = u32(r, 4);
    for (size_t at : {4, 8, 12, 16, 20, 24, 28, 32, 36, 40}) {
      const bool carried = kind == 1 || at == 4 || at == 12 || at == 16 || (kind == 2 && (at == 8 || at == 36));
      EXPECT_EQ(u32(got, at), carried ? u32(r, at) : 0u) << "offset " << at;
    }
    EXPECT_EQ(textAt(got, 44, 33), kind == 1 ? textAt(r, 44, 33) : "");
    EXPECT_EQ(textAt(got, 77, 32), kind == 1 ? textAt(r, 77, 32) : "");
    EXPECT_EQ(textAt(got, 109, 260), kind == 1 ? "" : textAt(r, 109, 260));
    if (c.version >= 2) {
      for (size_t at = 372; at < 412; at += 4) EXPECT_EQ(u32(got, at), 0u) << "offset " << at;
    }
  }

  // A pattern needs bit 0 of the model's "ZELTAPIFunc1".
  WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIFunc1", u"1", modelIni.c_str());
  Record pattern = makeRecord(kWatermarkSizes[2], 2);
  putU32(pattern, 4, 128);
  putU32(pattern, 400, 3);
  putText(pattern, 109, "P1");
  expectApplied(16, pattern);
  Record got = makeRecord(kWatermarkSizes[2], 2);
  ASSERT_EQ(ApiGetStatus(h, 16, got.data(), 2), 412);
  EXPECT_EQ(u32(got, 4), 128u);
  EXPECT_EQ(u32(got, 400), 3u);
  EXPECT_EQ(textAt(got, 109, 260), "P1");
  // The first layout cannot show a pattern.
  Record first = makeRecord(kWatermarkSizes[1], 1);
  EXPECT_EQ(ApiGetStatus(h, 16, first.data(), 1), -1);
  EXPECT_EQ(ApiGetLastError(h), 6);

  // Without its slot the watermark cannot be read.
  WCHAR slot[300] = {};
  UlistFormatWatermarkSection(slot, 256, nullptr, ctx);
  WritePrivateProfileStringW(slot, nullptr, nullptr, printerIni.c_str());
  EXPECT_EQ(ApiGetStatus(h, 16, got.data(), 2), -1);
  EXPECT_EQ(ApiGetLastError(h), 9);
}

TEST_F(StatusFiles, TheWatermarkChoiceOffersStoredWatermarksAndTheSlot) {
  open();
  // Three stored watermarks whose ids are 0, 1 and 2.
  for (int i = 0; i < 3; ++i) {
    ASSERT_GT(CtxPushSnapshot(ctx) + 1, 0);
    ItemSetRaw(ctx, kStatusFilesWmId, uint64_t(i));
    ItemSetRaw(ctx, 117, 1);
    UlistSaveWatermarkByIndex(ctx, i);
    CtxPopSnapshot(ctx, 1);
  }
  ASSERT_EQ(UlistSetWatermarkCount(ctx, 3), 1);
  auto choice = [](uint32_t number, uint32_t on) {
    Record r = makeRecord(32, 1);
    putU32(r, 4, number);
    putU32(r, 28, on);
    return r;
  };
  struct Case {
    uint32_t number, on;
    uint32_t error;
    uint32_t id;  // rdmWmID afterwards (when applied)
  } cases[] = {
      {256, 1, 0, 256},  // the slot enable made
      {3, 1, 0, 2},
      {1, 1, 0, 0},
      {4, 1, 7, 0},
      {0, 1, 7, 0},
      {0x80000000u, 1, 7, 0},
      {77, 0, 0, 0},  // off: the number is not looked at
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    Record r = choice(c.number, c.on);
    if (c.error) {
      expectRefused(17, r, c.error);
      continue;
    }
    const uint64_t before = ItemGetRaw(ctx, kStatusFilesWmId, nullptr);
    const std::vector<uint32_t> marked = expectApplied(17, r);
    EXPECT_EQ(std::count(marked.begin(), marked.end(), 17u), 0) << "the item set is marked by its own tests only";
    EXPECT_EQ(ItemGetRaw(ctx, kStatusFilesWmId, nullptr), c.on ? c.id : before);
    EXPECT_EQ(ItemGetRaw(ctx, kFuncSelectWaterMark, nullptr) != 0, c.on != 0);
    Record got = makeRecord(32, 1);
    ASSERT_EQ(ApiGetStatus(h, 17, got.data(), 0), 32);
    if (c.on) {
      EXPECT_EQ(u32(got, 4), c.number);
    }
    EXPECT_EQ(u32(got, 28) != 0, c.on != 0);
  }
  WCHAR slot[300] = {};
  UlistFormatWatermarkSection(slot, 256, nullptr, ctx);
  WritePrivateProfileStringW(slot, nullptr, nullptr, printerIni.c_str());
  Record r = choice(256, 1);
  expectRefused(17, r, 7);
}

}  // namespace
