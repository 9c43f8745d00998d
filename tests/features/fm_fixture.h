// A context of the small sample on a fixture queue with the printer-
// interface library's feature-module rows, a page table of the test's own
// and a language library compiled from the test's templates, where the
// context looks for it; the machine's installed fonts are the test's.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dialog_later.h"
#include "features/res_libraries.h"
#include "fixture_queue.h"
#include "fm_dialog_hooks.h"
#include "model/model_image.h"
#include "model_context.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/devmode_fonts.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/zplat.h"
#include "zrc_compile.h"

namespace zelt::test {

class FeatureFixture : public ::testing::Test {
 protected:
  // The library's templates and the pages; set before SetUp runs.
  virtual const char* library() const = 0;
  virtual PageDef* pages(WORD* count) const = 0;

  void SetUp() override {
    ASSERT_TRUE(zplat::resetMachine());
    zplat::faults::clear();
    zplat::ui::reset();
    SysInitLocks();
    CtxCacheReset();
    WORD count = 0;
    PageDef* rows = pages(&count);
    for (WORD i = 0; i < count; ++i) rows[i].window = nullptr;
    setPageTable(rows, count);
    setModuleTable(kFmUiRows, 10);
    printer = openFixtureQueue(u"Q1");
    ASSERT_NE(printer, nullptr);
    model = sampleText("zelt-small.zmd");
    ASSERT_FALSE(model.empty());
    MdlFreeAllImages();
    MdlSetMissingModelText(model.data(), static_cast<uint32_t>(model.size()));
    ctx = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    std::u16string path = SfileGetLanguageDllPath(ctx);
    std::string out, error;
    ASSERT_TRUE(zrc::compile(library(), out, error, [](const std::string&, std::string&) { return false; })) << error;
    for (size_t i = 3; i < path.size(); ++i)
      if (path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    ASSERT_TRUE(putFile(path.c_str(), out.data(), out.size()));
    ASSERT_NE(ResLoadLanguageDll(ctx), nullptr);
    // The per-printer ini's folder, where the user lists live.
    const std::u16string ini = SfileGetPrinterIniPath(ctx);
    for (size_t i = 3; i < ini.size(); ++i)
      if (ini[i] == u'\\') CreateDirectoryW(ini.substr(0, i).c_str(), nullptr);
  }
  void TearDown() override {
    if (ctx) CtxFree(ctx, 5);
    zplat::ui::reset();
    zplat::faults::clear();
    CtxCacheFlush(1);
    setModuleTable(nullptr, 0);
    if (printer) ClosePrinter(printer);
    SysDeleteLocks();
  }
  void setFonts(std::vector<zplat::InstalledFont> fonts) {
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) { m.fonts = fonts; }));
  }
  // The context's printer fonts become `names` (device-font list only).
  void setPrinterFonts(const std::vector<std::u16string>& names) {
    auto* table = static_cast<DeviceFontEntry*>(SysAllocZero(sizeof(DeviceFontEntry) * (names.size() + 1)));
    for (size_t i = 0; i < names.size(); ++i)
      for (size_t k = 0; k < names[i].size() && k < kFontNameUnits; ++k) table[i].name[k] = names[i][k];
    ASSERT_EQ(CtxSetVarTable(ctx, kItemDeviceFont, table, static_cast<int32_t>(names.size() + 1)), 1);
    DmSetVarTableCount(ctx->devmode, kItemDeviceFont, static_cast<int16_t>(names.size()));
    DmSetVarTableCount(ctx->devmode, kItemOptionFont, 0);
  }

 public:
  // The context's substitution table as {face, printer font} pairs.
  std::vector<std::pair<std::u16string, std::u16string>> substTable() {
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    const auto* t = static_cast<const FontSubstEntry*>(CtxGetVarTable(ctx, kItemFontTable, nullptr));
    const int32_t n = CtxVarTableRows(ctx, kItemFontTable);
    for (int32_t i = 0; t && i < n; ++i) {
      auto text = [](const WCHAR* s) {
        std::u16string r;
        for (size_t k = 0; k < kFontNameUnits && s[k]; ++k) r += s[k];
        return r;
      };
      rows.emplace_back(text(t[i].trueTypeFace), text(t[i].deviceFont));
    }
    return rows;
  }

 protected:
  HANDLE printer = nullptr;
  std::string model;
  DrvContext* ctx = nullptr;
};

// The items of a list or combo box, by their text messages.
inline std::vector<std::u16string> ListItems(HWND list, bool combo) {
  std::vector<std::u16string> items;
  const LRESULT n = SendMessageW(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const LRESULT len = SendMessageW(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::u16string s(static_cast<size_t>(len < 0 ? 0 : len) + 1, u'\0');
    SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(len < 0 ? 0 : len));
    items.push_back(s);
  }
  return items;
}

}  // namespace zelt::test
