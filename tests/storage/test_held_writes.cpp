// The writes a pass holds and writes to its file at once leave the bytes its
// keys written one by one leave: the whole export with its printer-side dump
// and the document sheet's ini, on both sample models, into missing files and
// into files an earlier pass wrote with other values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "font_table_fixture.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/sheet_commit.h"
#include "storage/storage_classes.h"

namespace zelt::test {
namespace {

// The file's bytes; "<missing>" when it cannot be opened.
std::string bytesOf(const std::u16string& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(GetFileSize(h, nullptr), '\0');
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(h);
  bytes.resize(got);
  return bytes;
}

void putBytes(const std::u16string& path, const std::string& bytes) {
  if (bytes == "<missing>") {
    DeleteFileW(path.c_str());
    return;
  }
  ASSERT_TRUE(putFile(path.c_str(), bytes.data(), bytes.size()));
}

class HeldWriteTest : public FontTableTest {
 protected:
  void TearDown() override {
    ProfHeldWrites::SetEnabled(1);
    FontTableTest::TearDown();
  }

  // The full sample's context with its shared data folder made, as a
  // document sheet's commit finds it; NULL when either fails.
  DrvContext* documentCommitContext() {
    DrvContext* c = full();
    if (!c || SfileCreateSharedDataDirCtx(c) != 1) return nullptr;
    c->work->sheetKind = kSheetDocument;
    return c;
  }

  // Every text setting of the settings proper holds `fill`, and the
  // printer-side numbers move by `step`, so that each pass changes keys.
  static void fill(DrvContext* c, char16_t fill, uint64_t step) {
    auto* rows = TableRows<ContextItem>(c->items);
    for (WORD i = 0; i < c->items->count; ++i) {
      ContextItem* item = &rows[i];
      const unsigned type = ItemType(item);
      if (ItemIsTextType(type) && ItemSize(item) >= 2 && item->id < 717) {
        const unsigned width = ItemIsAnsiTextType(type) ? ItemSize(item) : ItemSize(item) / 2;
        ItemSetText(c, item, std::u16string(std::min(width - 1, 9u), fill).c_str());
      } else if (item->id >= 10012 && item->id <= 10434 && type >= 1 && type <= 6 && !ItemIsBitType(type)) {
        ItemWriteValueQuiet(c, item, ItemReadValue(c, item) + step);
      }
    }
  }

  // Runs `pass` from the files' bytes `start` with holding off and on;
  // the files' bytes after each must be equal (and are returned).
  template <class Pass>
  std::vector<std::string> sameBothWays(const std::vector<std::u16string>& files,
                                        const std::vector<std::string>& start, Pass pass) {
    std::vector<std::string> after[2];
    for (int held = 0; held < 2; ++held) {
      for (size_t i = 0; i < files.size(); ++i) putBytes(files[i], start[i]);
      ProfHeldWrites::SetEnabled(held);
      pass();
      ProfHeldWrites::SetEnabled(1);
      for (const auto& f : files) after[held].push_back(bytesOf(f));
    }
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(std::string(files[i].begin(), files[i].end()));
      EXPECT_EQ(after[1][i], after[0][i]);
    }
    return after[1];
  }
};

TEST_F(HeldWriteTest, WholeExportWritesTheBytesOfOneWriteAPerKey) {
  for (const char* sample : {"zelt-full.zmd", "zelt-small.zmd"}) {
    SCOPED_TRACE(sample);
    DrvContext* c = buildOnSample(sample);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(SfileCreateSharedDataDirCtx(c), 1);
    WCHAR shared[260] = {};
    ASSERT_GT(SfileGetSharedDataDir(shared, 260, c), 0u);
    const std::vector<std::u16string> files = {u"C:\\held.rst", std::u16string(shared) + u"\\TV00C172.txt"};
    auto save = [&] { EXPECT_EQ(SfileSave(printer, files[0].c_str(), 0, c), 1); };
    fill(c, u'a', 0);
    std::vector<std::string> now = sameBothWays(files, {"<missing>", "<missing>"}, save);
    ASSERT_NE(now[1], "<missing>");
    EXPECT_NE(now[1].find("[ZELTPrnSection]\r\n"), std::string::npos);
    // Over files an earlier export wrote, with every value changed, and over
    // a dump a person has edited: a comment, a blank line, a key of another
    // case, a section of its own, no line end at the end.
    fill(c, u'b', 1);
    now = sameBothWays(files, now, save);
    const std::string edited = "; kept\r\n[Mine]\r\nx=1\r\n\r\n" + now[1] + "[zeltprnsection]\r\nrdmServerLogCode=7";
    sameBothWays(files, {now[0], edited}, save);
  }
}

TEST_F(HeldWriteTest, DocumentSheetCommitWritesTheIniOnceWithTheSameBytes) {
  DrvContext* c = full();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(SfileCreateSharedDataDirCtx(c), 1);
  const std::u16string ini = SfileGetPrinterIniPath(c);
  auto commit = [&] {
    c->work->sheetKind = kSheetDocument;
    c->work->sheetMode = 0;
    c->work->sheetCallback = nullptr;
    c->work->inDevmode = nullptr;
    c->work->outDevmode = nullptr;
    EXPECT_EQ(PdataApplyOk(c), 1);
  };
  // The first commit files the chapter settings under their item names for
  // good; both ways start from the context it leaves.
  commit();
  const std::string start = bytesOf(ini);
  DeleteFileW(ini.c_str());
  fill(c, u'a', 0);
  sameBothWays({ini}, {"<missing>"}, commit);
  std::vector<std::string> now = sameBothWays({ini}, {start}, commit);
  fill(c, u'b', 1);
  now = sameBothWays({ini}, now, commit);
  // One write of the ini per commit, where each key was one before.
  zplat::faults::arm("profile.written.kill", 1 << 30, 1);
  fill(c, u'c', 1);
  commit();
  const int held = zplat::faults::calls("profile.written.kill");
  ProfHeldWrites::SetEnabled(0);
  zplat::faults::arm("profile.written.kill", 1 << 30, 1);
  fill(c, u'd', 1);
  commit();
  const int each = zplat::faults::calls("profile.written.kill");
  zplat::faults::disarm("profile.written.kill");
  EXPECT_LT(held, each / 4) << held << " " << each;
  EXPECT_EQ(PdataCommitFailedWrites(c), 0u);
}

// A commit that changed nothing writes no line of the ini; once the file
// changed under it (another process rewriting a value in place, a key's
// line gone, the file gone) the next commit writes as one that keeps no
// lines would, and puts the value back.
TEST_F(HeldWriteTest, AnUnchangedCommitWritesNothingAndAChangedIniIsWrittenAgain) {
  DrvContext* c = documentCommitContext();
  ASSERT_NE(c, nullptr);
  const std::u16string ini = SfileGetPrinterIniPath(c);
  // A number the commit writes, found as a line of the ini.
  std::string key;
  for (int round = 0; round < 2; ++round) PdataSaveDocumentClasses(printer, c);
  const std::string start = bytesOf(ini);
  auto* rows = TableRows<ContextItem>(c->items);
  for (WORD i = 0; i < c->items->count && key.empty(); ++i) {
    const ContextItem& item = rows[i];
    if (ItemSection(&item) != 1 || item.storageKind != kStoreIni || !item.key || ItemIsTextType(ItemType(&item)))
      continue;
    const std::string name(item.key, item.key + std::char_traits<char16_t>::length(item.key));
    const size_t at = start.find("\r\n" + name + "=");
    if (at != std::string::npos && std::isdigit(static_cast<unsigned char>(start[at + 3 + name.size()])))
      key = name;
  }
  ASSERT_FALSE(key.empty());
  const size_t line = start.find("\r\n" + key + "=") + 2;
  const size_t digit = line + key.size() + 1;

  zplat::faults::arm("profile.written.kill", 1 << 30, 1);
  PdataSaveDocumentClasses(printer, c);
  EXPECT_EQ(zplat::faults::calls("profile.written.kill"), 0);
  zplat::faults::disarm("profile.written.kill");
  EXPECT_EQ(bytesOf(ini), start);

  // Rewritten in place by another process: same size, one digit changed.
  std::string edited = start;
  edited[digit] = edited[digit] == '9' ? '8' : '9';
  EXPECT_EQ(forkAfterWord([&] {
              HANDLE h = CreateFileW(ini.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
              DWORD done = 0;
              const bool ok = h != INVALID_HANDLE_VALUE &&
                              WriteFile(h, edited.data(), static_cast<DWORD>(edited.size()), &done, nullptr) &&
                              done == edited.size();
              if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
              return ok ? 0 : 1;
            }),
            0);
  ASSERT_EQ(bytesOf(ini), edited);
  PdataSaveDocumentClasses(printer, c);
  EXPECT_EQ(bytesOf(ini), start);

  const struct {
    const char* name;
    std::string bytes;
  } changes[] = {
      {"line gone", start.substr(0, line) + start.substr(start.find("\r\n", line) + 2)},
      {"file gone", "<missing>"},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    std::string after[2];
    for (int keep = 1; keep >= 0; --keep) {
      putBytes(ini, start);
      PdataSaveDocumentClasses(printer, c);  // the lines kept, when they are
      ProfKeptLines::SetEnabled(keep);
      putBytes(ini, change.bytes);
      PdataSaveDocumentClasses(printer, c);
      ProfKeptLines::SetEnabled(1);
      after[keep] = bytesOf(ini);
    }
    EXPECT_EQ(after[1], after[0]);
    EXPECT_NE(after[1].find("\r\n" + key + "=" + start[digit]), std::string::npos);
  }
  EXPECT_EQ(PdataGetFailedWrites(c, nullptr, 0), 0);
}

// A per-printer ini that cannot be replaced: every key of the document
// classes is noted as a failed write, as its own write would have been.
TEST_F(HeldWriteTest, AFailedIniReplacementNotesEveryHeldKeyAsFailed) {
  DrvContext* c = documentCommitContext();
  ASSERT_NE(c, nullptr);
  DeleteFileW(SfileGetPrinterIniPath(c));  // every key must be written
  zplat::faults::arm("file.write", 0, -1);
  PdataSaveDocumentClasses(printer, c);
  zplat::faults::disarm("file.write");
  const int failed = PdataGetFailedWrites(c, nullptr, 0);
  EXPECT_GT(failed, 0);
  PdataClearFailedWrites(c);
  PdataSaveDocumentClasses(printer, c);
  EXPECT_EQ(PdataGetFailedWrites(c, nullptr, 0), 0);
}

// The save of both document classes visits only the rows a pass does more
// for than note as written: it leaves the same ini and the same notes as the
// two class passes over every row, and clears the failed note of a row that
// is not stored in the ini as their writes do.
TEST_F(HeldWriteTest, DocumentClassesSaveAsTheirPassesOverEveryRow) {
  DrvContext* c = documentCommitContext();
  ASSERT_NE(c, nullptr);
  const std::u16string ini = SfileGetPrinterIniPath(c);
  PdataSaveDocumentClasses(printer, c);  // files the chapter settings by name for good
  auto* rows = TableRows<ContextItem>(c->items);
  std::vector<WORD> quiet;  // one plain row of each document class
  for (unsigned cls : {1u, 3u})
    for (WORD i = 0; i < c->items->count && i < sizeof c->work->failedWrites * 8; ++i)
      if (const uint64_t id = rows[i].id; ItemSection(&rows[i]) == cls && rows[i].storageKind != kStoreIni &&
                                          !PdataLockGroupOf(id) && (id < 211 || id > 226) && (id < 10002 || id > 10009)) {
        quiet.push_back(i);
        break;
      }
  ASSERT_EQ(quiet.size(), 2u);
  fill(c, u'q', 3);
  std::string bytes[2];
  std::vector<WORD> notes[2];
  for (int way = 0; way < 2; ++way) {
    DeleteFileW(ini.c_str());
    PdataClearFailedWrites(c);
    for (WORD i : quiet) c->work->failedWrites[i / 8] |= static_cast<BYTE>(1u << (i % 8));
    if (way == 0) {
      PdataSaveDocumentClasses(printer, c);
    } else {
      PdataSaveClass(printer, c, 3, 0);
      PdataSaveClass(printer, c, 1, 0);
    }
    bytes[way] = bytesOf(ini);
    notes[way].resize(static_cast<size_t>(PdataGetFailedWrites(c, nullptr, 0)));
    PdataGetFailedWrites(c, notes[way].data(), static_cast<int>(notes[way].size()));
  }
  EXPECT_NE(bytes[0], "<missing>");
  EXPECT_EQ(bytes[0], bytes[1]);
  EXPECT_EQ(notes[0], notes[1]);
  EXPECT_TRUE(notes[0].empty());
}

// A number's line holds what the C library's decimal conversion of the
// stored value gives, at both ends of every number type.
TEST_F(HeldWriteTest, NumberLinesAtTheEndsOfEachType) {
  DrvContext* c = full();
  ASSERT_NE(c, nullptr);
  auto* rows = TableRows<ContextItem>(c->items);
  std::vector<unsigned> seen;
  for (WORD i = 0; i < c->items->count; ++i) {
    ContextItem* item = &rows[i];
    const unsigned type = ItemType(item);
    const unsigned kind = ItemIsBitType(type) ? 16 : type;
    if (ItemIsTextType(type) || !item->key || !item->key[0] ||
        std::find(seen.begin(), seen.end(), kind) != seen.end())
      continue;
    seen.push_back(kind);
    for (uint64_t value : {0ull, 7ull, 0x7FFFFFFFull, 0x80000000ull, 0xFFFFFFFFull, ~0ull}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " value " << value);
      ItemWriteValueQuiet(c, item, value);
      const uint64_t raw = ItemReadValue(c, item);
      char want[40];
      if (ItemIsBitType(type)) std::snprintf(want, sizeof want, "%d", raw ? 1 : 0);
      else if (type == 4 || type == 5 || type == 6) std::snprintf(want, sizeof want, "%u", static_cast<uint32_t>(raw));
      else std::snprintf(want, sizeof want, "%d", static_cast<int32_t>(raw));
      char line[600] = {};
      DWORD at = 0;
      int full = 0;
      ASSERT_EQ(ProfSaveItemBounded(printer, c, item, u"C:\\lines.ini", line, &at, sizeof line, &full), 1);
      const std::string key(item->key, item->key + std::char_traits<char16_t>::length(item->key));
      EXPECT_EQ(std::string(line, at), key + "=" + want + "\r\n");
    }
  }
  EXPECT_GE(seen.size(), 4u);
}

}  // namespace
}  // namespace zelt::test
