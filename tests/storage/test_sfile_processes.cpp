// Settings files shared by processes: an exporter and an importer working on
// one file never run a transfer at the same time and every import sees one
// whole export; a whole export writes its file once, so a process killed
// around that write leaves the old file or the new one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "fixture_queue.h"
#include "model_context.h"
#include "queue_side.h"
#include "model/model_image.h"
#include "settings/context.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/settings_file.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

constexpr const char* kSfileProcessesRoleVar = "ZELT_SFILE_ROLE";
const WCHAR* const kShared = u"C:\\shared.rst";
constexpr int kSfileProcessesRounds = 25;
constexpr WORD kCopies = 12;  // dmCopies

std::string Role() {
  const char* r = std::getenv(kSfileProcessesRoleVar);
  return r ? r : "";
}


// A transfer is inside from its first item event to its closing event; a
// marker file that must not exist yet proves nobody else is inside.
std::string MarkerPath() { return zplat::rootDir() + "/inside-transfer"; }
bool g_inside = false;
int g_overlaps = 0;
int GuardEvent(DrvContext*, DWORD code, void*, void*) {
  if (code == 6 && !g_inside) {
    const int fd = open(MarkerPath().c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
      ++g_overlaps;
    else
      close(fd);
    g_inside = true;
  } else if (code == 24 && g_inside) {
    unlink(MarkerPath().c_str());
    g_inside = false;
  }
  return 0;
}
// A chapter module as the real one behaves towards settings files: it
// vetoes the design-tray items and adds its chapter keys after a write.
int ChapterEvent(DrvContext* ctx, DWORD code, void* param, void*) {
  if (code == 6) {
    auto* e = static_cast<SfileItemEvent*>(param);
    if (e->item && e->item->id >= 1030 && e->item->id <= 1038) e->veto = 1;
  } else if (code == 24) {
    auto* e = static_cast<SfileTransferEvent*>(param);
    if (e->flags & kSfileWrite) WritePrivateProfileStringW(ctx->work->printerSection, u"wdmChapterPage1", u"3", e->file);
  }
  return 0;
}
const FeatureModule kGuard[2] = {{0, nullptr, nullptr, nullptr, GuardEvent},
                                 {0, nullptr, nullptr, nullptr, ChapterEvent}};

// The queue's context in this process, with the settings mutex.
struct Side : zelt::test::QueueSide {
  bool open(bool create) {
    zelt::test::setModuleTable(kGuard, 2);
    return QueueSide::open(create);
  }
  ~Side() {
    close();
    zelt::test::setModuleTable(nullptr, 0);
  }
};

WORD IdOf(DrvContext* ctx, const char16_t* name) {
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  for (WORD i = 0; i < ctx->items->count; ++i) {
    const WCHAR* n = ItemGetName(ctx, static_cast<WORD>(rows[i].id));
    if (n && std::u16string(n) == name) return static_cast<WORD>(rows[i].id);
  }
  return 0;
}

// Two states an export alternates between: the copies and a text that
// names them.
void SetRound(DrvContext* ctx, int round) {
  const int copies = round % 2 ? 7 : 2;
  ItemSetRaw(ctx, kCopies, static_cast<uint64_t>(copies));
  std::u16string text = round % 2 ? u"seven" : u"two";
  ItemSetText(ctx, ItemFind(ctx, IdOf(ctx, u"rdmHFString")), text.c_str());
}

// 0 when the copies and the text came from one export.
int CheckRound(DrvContext* ctx) {
  const uint64_t copies = ItemGetRaw(ctx, kCopies, nullptr);
  WCHAR text[300] = {};
  ItemGetTextN(ctx, ItemFind(ctx, IdOf(ctx, u"rdmHFString")), text, 300);
  const std::u16string t = text;
  if (copies == 2 && t == u"two") return 0;
  if (copies == 7 && t == u"seven") return 0;
  return 1;
}

// The keys of `section` in `file`.
std::set<std::u16string> KeysOf(const WCHAR* file, const WCHAR* section) {
  std::vector<WCHAR> buffer(1 << 17);
  const DWORD n = GetPrivateProfileSectionW(section, buffer.data(), static_cast<DWORD>(buffer.size()), file);
  std::set<std::u16string> keys;
  for (DWORD at = 0; at < n;) {
    std::u16string line(buffer.data() + at);
    at += static_cast<DWORD>(line.size()) + 1;
    keys.insert(line.substr(0, line.find(u'=')));
  }
  return keys;
}

// Every item of the settings proper (the first 1,291 of the table) as
// "id hex" lines.
std::string ItemBytes(DrvContext* ctx) {
  std::string out;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  for (WORD i = 0; i < ctx->items->count && i < 1291; ++i) {
    const BYTE* p = ItemFieldPtr(ctx, &rows[i]);
    if (!p) continue;
    out += std::to_string(rows[i].id) + " ";
    char hex[3];
    for (WORD b = 0; b < ItemSize(&rows[i]); ++b) {
      std::snprintf(hex, sizeof hex, "%02x", p[b]);
      out += hex;
    }
    out += "\n";
  }
  return out;
}
std::string ItemsPath() { return zplat::rootDir() + "/child-items.txt"; }

}  // namespace

// The child side: "export" saves kRounds alternating exports, "import"
// loads the shared file kRounds times and checks each, "kill:D" counts the
// profile writes of a whole export and then dies right after the write D
// places before the end of a second one ("kill:0" dies inside the first
// file replacement of the second one, before its rename). Exit 0 on
// success.
TEST(SfileProcessChild, Play) {
  const std::string role = Role();
  if (role.empty()) GTEST_SKIP() << "runs only as a child process";
  Side side;
  ASSERT_TRUE(side.open(false));
  if (role == "export") {
    for (int i = 0; i < kSfileProcessesRounds; ++i) {
      SetRound(side.ctx, i);
      if (!SfileSave(side.printer, kShared, 0, side.ctx)) std::_Exit(3);
    }
  } else if (role == "import") {
    for (int i = 0; i < kSfileProcessesRounds; ++i) {
      // Empty texts read as absent, so the result may be 0; the status
      // says whether the file was taken.
      SfileLoad(side.printer, kShared, 0, side.ctx);
      if (CtxGetLoadStatus(side.ctx) != kSfileAccepted) std::_Exit(5);
      if (CheckRound(side.ctx)) std::_Exit(6);
    }
  } else if (role == "roundtrip") {
    SfileLoad(side.printer, kShared, 0, side.ctx);
    if (CtxGetLoadStatus(side.ctx) != kSfileAccepted) std::_Exit(10);
    std::ofstream(ItemsPath()) << ItemBytes(side.ctx);
  } else if (role.rfind("kill:", 0) == 0) {
    zplat::faults::arm("profile.written.kill", 1 << 30, 1);
    if (!SfileSave(side.printer, u"C:\\whole.rst", 0, side.ctx)) std::_Exit(7);
    const int writes = zplat::faults::calls("profile.written.kill");
    // The last write is the chapter module's key, the one before it the
    // section with the lock keys.
    const int distance = std::atoi(role.c_str() + 5);
    if (distance > 0)
      zplat::faults::arm("profile.written.kill", writes - distance, 1);
    else
      zplat::faults::arm("file.rename.kill", 0, 1);
    SfileSave(side.printer, u"C:\\killed.rst", 0, side.ctx);
    std::_Exit(8);  // not killed: the write count was not what we expected
  }
  std::_Exit(g_overlaps ? 9 : 0);
}

class SfileProcesses : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(side.open(true)); }
  Side side;
};

TEST_F(SfileProcesses, ExportAndImportNeverOverlapAndEachImportIsOneExport) {
  SetRound(side.ctx, 0);
  ASSERT_EQ(SfileSave(side.printer, kShared, 0, side.ctx), 1);
  const pid_t exporter = zelt::test::spawnSelf("SfileProcessChild.Play", kSfileProcessesRoleVar, "export");
  const pid_t importer = zelt::test::spawnSelf("SfileProcessChild.Play", kSfileProcessesRoleVar, "import");
  EXPECT_EQ(zelt::test::waitChild(exporter), 0);
  EXPECT_EQ(zelt::test::waitChild(importer), 0);
}

// A whole export replaces its file once, its section and lock keys
// together. Killed inside that write, before its rename, a process leaves
// the old file; killed right after it, the new one with every key but the
// chapter module's, which the module adds with a write of its own; killed
// after that, the whole new file. Each loads as accepted.
TEST_F(SfileProcesses, KilledAroundTheSectionWriteLeavesTheOldFileOrTheNewOne) {
  const WCHAR* killedFile = u"C:\\killed.rst";
  const WCHAR* driver = PdataGetDriverName(side.ctx);
  ItemSetRaw(side.ctx, kCopies, 9);
  for (int distance : {0, 2, 1}) {
    ASSERT_EQ(SfileSave(side.printer, killedFile, 0, side.ctx), 1);  // the old file
    const std::set<std::u16string> old = KeysOf(killedFile, driver);
    ASSERT_GT(old.size(), 500u);
    ASSERT_TRUE(old.count(u"rdmPrnFuncAuthenticationMode"));
    ASSERT_TRUE(old.count(u"wdmChapterPage1"));
    const std::string role = "kill:" + std::to_string(distance);
    const pid_t child = zelt::test::spawnSelf("SfileProcessChild.Play", kSfileProcessesRoleVar, role.c_str());
    ASSERT_EQ(zelt::test::waitChild(child), 86) << distance;
    const std::set<std::u16string> keys = KeysOf(killedFile, driver);
    const UINT copies = GetPrivateProfileIntW(driver, u"dmCopies", 0, killedFile);
    std::set<std::u16string> withoutChapter = old;
    withoutChapter.erase(u"wdmChapterPage1");
    if (distance == 0) {
      EXPECT_EQ(copies, 9u);
      EXPECT_EQ(keys, old);
    } else {
      EXPECT_NE(copies, 9u) << distance;  // the child's own settings
      EXPECT_EQ(keys, distance == 2 ? withoutChapter : old) << distance;
    }
    SfileLoad(side.printer, killedFile, 0, side.ctx);
    EXPECT_EQ(CtxGetLoadStatus(side.ctx), kSfileAccepted) << distance;
    ItemSetRaw(side.ctx, kCopies, 9);
  }
}

// A whole export of a context with settings changed, imported by a second
// process into a fresh context, gives back every setting both filters pass,
// apart from what the import's repairs set. The file holds none of the
// settings an export leaves out or the chapter module vetoes, and the
// chapter module's own keys.
TEST_F(SfileProcesses, WholeExportComesBackInAFreshContextOfAnotherProcess) {
  DrvContext* ctx = side.ctx;
  ItemSetRaw(ctx, kCopies, 5);
  ItemSetRaw(ctx, 13, 4);  // dmDefaultSource
  ItemSetText(ctx, ItemFind(ctx, IdOf(ctx, u"rdmHFString")), u"Header text");
  ItemSetText(ctx, ItemFind(ctx, 207), u"1234");  // rdmJOBPassword: never exported
  ItemSetRaw(ctx, 1030, 1);                       // vetoed by the chapter module
  // The import's merge is a fixed point of settings the model accepts.
  ASSERT_EQ(DmMergeIncoming(ctx, nullptr, 0x10000008), 1);
  // The save completes the public fields from the settings on its copy; so
  // does this side, to compare like with like.
  DmApplyItemsToPublic(reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes), ctx, 0);
  ASSERT_EQ(SfileSave(side.printer, kShared, 0, ctx), 1);

  const WCHAR* driver = PdataGetDriverName(ctx);
  const std::set<std::u16string> keys = KeysOf(kShared, driver);
  EXPECT_TRUE(keys.count(u"wdmChapterPage1"));
  EXPECT_TRUE(keys.count(u"dmCopies"));
  for (WORD id : {207, 208, 608, 609, 610, 681, 682, 683, 1145, 1146, 1142, 1143, 1144, 1147, 1232, 1247, 1030,
                  1034, 1038}) {
    const WCHAR* name = ItemGetName(ctx, id);
    if (name && name[0]) {
      EXPECT_FALSE(keys.count(name)) << id;
    }
  }

  ASSERT_EQ(zelt::test::waitChild(zelt::test::spawnSelf("SfileProcessChild.Play", kSfileProcessesRoleVar, "roundtrip")), 0);
  std::ifstream in(ItemsPath());
  std::map<int, std::string> theirs, ours;
  for (std::string id, hex; in >> id >> hex;) theirs[std::stoi(id)] = hex;
  std::istringstream mine(ItemBytes(ctx));
  for (std::string id, hex; mine >> id >> hex;) ours[std::stoi(id)] = hex;
  ASSERT_GT(theirs.size(), 1000u);
  // Left out by an export or an import, vetoed, or set by the repairs.
  auto skipped = [&](int id) {
    if (id >= 1 && id <= 5) return true;
    if (id >= 717 && id <= 934) return true;
    for (int s : {207, 208, 608, 609, 610, 681, 682, 683, 1145, 1146, 1142, 1143, 1144, 1147, 562, 563})
      if (id == s) return true;
    if (id >= 1232 && id <= 1247) return true;
    if (id >= 1030 && id <= 1038) return true;
    if (id >= 1051 && id <= 1061) return true;  // watermark tiles: watermark files only
    if (id >= 1200 && id <= 1215) return true;  // wdmSpecial1-16 keep the fresh context's
    for (int r : {6, 27, 28, 37, 130, 131, 132, 172}) // dmFields, ICM, rdmPresetNo, rdmLocaleID
      if (id == r) return true;
    return false;
  };
  int compared = 0;
  for (const auto& [id, hex] : ours) {
    if (skipped(id)) continue;
    const ContextItem* item = ItemFind(ctx, static_cast<WORD>(id));
    // An empty text is written as "key=" and reads as absent.
    if (ItemIsTextType(ItemType(item)) && hex.rfind("0000", 0) == 0) continue;
    if (ItemIsTextType(ItemType(item)) && hex.rfind("00", 0) == 0 && ItemIsAnsiTextType(ItemType(item))) continue;
    if (!ItemGetName(ctx, static_cast<WORD>(id)) && id > 34) continue;
    ++compared;
    EXPECT_EQ(theirs[id], hex) << "item " << id;
  }
  EXPECT_GT(compared, 700);
}
