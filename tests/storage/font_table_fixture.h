// A context on the full sample model and an administrator's handle on its
// queue, with helpers that put and read raw printer-data values.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "live_bytes.h"
#include "model_context.h"
#include "settings/devmode_fonts.h"
#include "storage/font_tables.h"
#include "storage/storage_classes.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace zelt::test {

class FontTableTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
    ModelContextTest::SetUp();
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string name = u"Q1";
    ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &d));
  }
  void TearDown() override {
    zplat::faults::clear();
    ModelContextTest::TearDown();
    if (admin) ClosePrinter(admin);
  }


 public:
  DrvContext* full() { return buildOnSample("zelt-full.zmd"); }

  // The value's bytes; `found` false when missing.
  std::string get(const std::u16string& name, bool* found = nullptr) {
    std::u16string n = name;
    DWORD type = 0, needed = 0;
    DWORD rc = GetPrinterDataW(admin, n.data(), &type, nullptr, 0, &needed);
    if (found) *found = rc != ERROR_FILE_NOT_FOUND;
    if (rc == ERROR_FILE_NOT_FOUND) return {};
    std::string bytes(needed, '\0');
    EXPECT_EQ(GetPrinterDataW(admin, n.data(), &type, reinterpret_cast<LPBYTE>(bytes.data()), needed, &needed),
              DWORD(ERROR_SUCCESS));
    return bytes;
  }
  bool has(const std::u16string& name) {
    bool found = false;
    get(name, &found);
    return found;
  }
  void put(const std::u16string& name, const std::string& bytes) {
    std::u16string n = name;
    ASSERT_EQ(SetPrinterDataW(admin, n.data(), REG_BINARY, reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data())),
                              DWORD(bytes.size())),
              DWORD(ERROR_SUCCESS));
  }
  void drop(const std::u16string& name) {
    std::u16string n = name;
    DeletePrinterDataW(admin, n.data());
  }
  static std::string u16(unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
  int count(const std::u16string& name) {
    std::string b = get(name);
    return b.size() == 2 ? int(BYTE(b[0]) | BYTE(b[1]) << 8) : -1;
  }
  // A 64-byte name field.
  static std::string field(const std::u16string& text) {
    std::string b(64, '\0');
    std::memcpy(b.data(), text.data(), std::min<size_t>(text.size(), 32) * 2);
    return b;
  }
  static std::u16string num(const char16_t* prefix, int i) {
    std::u16string s = prefix;
    for (char c : std::to_string(i)) s += char16_t(c);
    return s;
  }
  // Removes every stored table value (numbered ones up to 40).
  void dropAllTables() {
    for (const char16_t* n : {u"DeviceFontNum", u"DeviceFont", u"OptionFontNum", u"OptionFont", u"FontTableNum",
                              u"LastFontTableNum", u"DefFontTableNum"})
      drop(n);
    for (int i = 1; i <= 40; ++i)
      for (const char16_t* p : {u"TTFontTable", u"DevFontTable", u"TTFontDefTable", u"DevFontDefTable"})
        drop(num(p, i));
  }

  // A substitution table of `n` rows named <tag><i> -> Dev<tag><i>.
  static FontSubstEntry* substTable(int n, const std::u16string& tag) {
    auto* t = static_cast<FontSubstEntry*>(SysAllocZero(sizeof(FontSubstEntry) * size_t(n)));
    for (int i = 0; i < n; ++i) {
      std::u16string face = num(tag.c_str(), i + 1), dev = u"D" + face;
      std::memcpy(t[i].trueTypeFace, face.data(), face.size() * 2);
      std::memcpy(t[i].deviceFont, dev.data(), dev.size() * 2);
    }
    return t;
  }
  // Installs a table in the context as the working table.
  static void setTable(DrvContext* ctx, WORD item, void* table, int rows) {
    ASSERT_TRUE(CtxSetVarTable(ctx, item, table, rows));
    DmSetVarTableCount(ctx->devmode, item, int16_t(rows));
  }
  static std::u16string rowFace(DrvContext* ctx, int i) {
    auto* t = static_cast<FontSubstEntry*>(CtxGetVarTable(ctx, kItemFontTable, nullptr));
    return t ? std::u16string(t[i].trueTypeFace) : std::u16string();
  }

  HANDLE admin = nullptr;
};

// The chapter module as the libraries load it, alone in a module table:
// only the chapter settings 1016-1029 go through the by-name passes.
inline int ChapterOnly(DrvContext*, DWORD code, void* param, void*) {
  if (code == kFmEventLoadItemByName || code == kFmEventSaveItemByName) {
    auto* e = static_cast<PdataItemEvent*>(param);
    e->answer = (e->item->id >= 1016 && e->item->id <= 1029) ? 0 : 1;
  }
  return 0;
}
inline const FeatureModule kChapter[1] = {{0, nullptr, nullptr, nullptr, ChapterOnly}};

}  // namespace zelt::test
