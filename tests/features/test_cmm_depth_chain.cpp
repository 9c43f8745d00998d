// The colour dialogs' chain on the driver's own pages and templates: the
// user quality sheet 1021, the matching dialog 4010 over it, the add
// dialog 4011 from 4010's add button, the profile file dialog from 4011's
// browse button. Each level changes settings of its own; cancelled, each
// gives back the settings exactly as they were when it opened, down to the
// last byte of the settings buffer, and no profile is added.
#include <cstring>
#include <vector>

#include "features/fm_cmm.h"
#include "fm_dialog_hooks.h"
#include "fixture_queue.h"
#include "model/model_image.h"
#include "model_context.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "dialogs/dialog_later.h"
#include "dialogs/dialog_proc.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

namespace ui = zplat::ui;

enum : WORD { kItemCopies = 12, kItemAdjustObject = 129, kItemBrightness = 138, kItemContrast = 139 };

using Bytes = std::vector<BYTE>;

Bytes SettingsOf(DrvContext* ctx) {
  const auto* at = reinterpret_cast<const BYTE*>(ctx->devmode);
  return Bytes(at, at + sizeof(DevmodeBuffer));
}

// The offset of the first byte that differs (-1: none), which tells the
// setting a failure is about.
long FirstDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return -1;
}

// One level of the chain: what it saw when it opened, and after the level
// inside it was cancelled.
struct Level {
  Bytes opened, afterInner;
  int depth = -1;
};

struct Chain {
  DrvContext* ctx = nullptr;
  Level sheet, matching, add, browse;
  INT_PTR matchingResult = -2;
  int countBefore = -1, countAfter = -1;
  std::u16string fileAfterBrowse;
};
Chain* g_chain = nullptr;

// Each step notes the settings as its level opened, then changes one of
// its own.
void OnSheet(void*) {
  Chain& c = *g_chain;
  c.sheet.opened = SettingsOf(c.ctx);
  c.sheet.depth = CtxSnapshotDepth(c.ctx);
  ItemSetRaw(c.ctx, kItemCopies, 7);
  c.matching.opened.clear();
  // 4010 opens over the sheet as the quality page's button opens it.
  c.matchingResult = DlgRunSubDialog(c.ctx, 4, 4010, GetActiveWindow());
  c.sheet.afterInner = SettingsOf(c.ctx);
}
void OnMatching(void*) {
  Chain& c = *g_chain;
  c.matching.opened = SettingsOf(c.ctx);
  c.matching.depth = CtxSnapshotDepth(c.ctx);
  ItemSetRaw(c.ctx, kItemAdjustObject, 2);
  c.countBefore = FmCmmGetProfileCount(c.ctx);
}
void OnAdd(void*) {
  Chain& c = *g_chain;
  c.add.opened = SettingsOf(c.ctx);
  c.add.depth = CtxSnapshotDepth(c.ctx);
  ItemSetRaw(c.ctx, kItemBrightness, 9);
}
void OnBrowse(void*) {
  Chain& c = *g_chain;
  c.browse.opened = SettingsOf(c.ctx);
  c.browse.depth = CtxSnapshotDepth(c.ctx);
  ItemSetRaw(c.ctx, kItemContrast, 5);
}
void AfterBrowse(void*) {
  Chain& c = *g_chain;
  c.add.afterInner = SettingsOf(c.ctx);
  c.fileAfterBrowse = FmCmmExchangeText(c.ctx, kFmCmmFile);
}
// The file dialog's refusal of a file that does not pass the header check
// is a box shown inside it, at its level.
int InsideBrowse(const zplat::MessageBoxRequest&, void*) {
  OnBrowse(nullptr);
  return IDOK;
}
// Cancel as the Escape key gives it: the dialogs have no buttons of their own.
void Escape(void*) { SendMessageW(GetActiveWindow(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }
void AfterAdd(void*) {
  g_chain->matching.afterInner = SettingsOf(g_chain->ctx);
  g_chain->countAfter = FmCmmGetProfileCount(g_chain->ctx);
}

class CmmDepthChain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zplat::resetMachine());
    zplat::faults::clear();
    ui::reset();
    SysInitLocks();
    zelt::test::setPageTable(nullptr, 0);
    CtxCacheReset();
    zelt::test::setModuleTable(kFmUiRows, 10);
    printer = zelt::test::openFixtureQueue(u"Q1");
    ASSERT_NE(printer, nullptr);
    model = zelt::test::sampleText("zelt-full.zmd");
    ASSERT_FALSE(model.empty());
    MdlFreeAllImages();
    MdlSetMissingModelText(model.data(), static_cast<uint32_t>(model.size()));
    ctx = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    const std::u16string ini = SfileGetPrinterIniPath(ctx);
    for (size_t i = 3; i < ini.size(); ++i)
      if (ini[i] == u'\\') CreateDirectoryW(ini.substr(0, i).c_str(), nullptr);
  }
  void TearDown() override {
    if (ctx) CtxFree(ctx, 5);
    ui::reset();
    CtxCacheFlush(1);
    zelt::test::setModuleTable(nullptr, 0);
    if (printer) ClosePrinter(printer);
    SysDeleteLocks();
  }
  HANDLE printer = nullptr;
  std::string model;
  DrvContext* ctx = nullptr;
};

TEST_F(CmmDepthChain, EachCancelledLevelGivesBackEverySetting) {
  Chain chain;
  chain.ctx = ctx;
  g_chain = &chain;
  // The sheet the chain starts from has made its pages ready, and holds
  // the first level, as the document sheet does.
  DlgInitPageOnce(ctx, nullptr);
  const int base = CtxSnapshotDepth(ctx);
  ASSERT_EQ(base, 1);
  const Bytes before = SettingsOf(ctx);
  // The file dialog: a name that is no profile (refused with a box, the
  // dialog stays), then Cancel.
  ui::queueFileDialog({ui::fileName(u"C:\\none.rcm"), ui::filePress(IDOK), ui::filePress(IDCANCEL)});
  zplat::setMessageBoxResponder(&InsideBrowse, nullptr);
  ui::setScript({
      ui::call(&OnSheet, nullptr),      // the sheet 1021 opens 4010
      ui::call(&OnMatching, nullptr),   // in 4010
      ui::click(2827),                  // its add button opens 4011
      ui::call(&OnAdd, nullptr),        // in 4011
      ui::type(2823, u"Mine"),          //
      ui::type(2825, u"C:\\old.rcm"),  //
      ui::click(2826),                  // browse: the profile file dialog, cancelled
      ui::call(&AfterBrowse, nullptr),  // back in 4011
      ui::call(&Escape, nullptr),       // 4011 cancelled
      ui::call(&AfterAdd, nullptr),     // back in 4010
      ui::call(&Escape, nullptr),       // 4010 cancelled; back on the sheet
      ui::click(IDCANCEL),              // the sheet cancelled
  });
  DlgRunSubDialog(ctx, 4, 1021, nullptr);
  g_chain = nullptr;
  zplat::setMessageBoxResponder(nullptr, nullptr);
  EXPECT_EQ(ui::actionsLeft(), 0u);
  EXPECT_EQ(ui::fileDialogsLeft(), 0u);
  EXPECT_EQ(ui::stallCount(), 0);
  // Four levels held at once over the sheet's own: 1021's, 4010's, 4011's,
  // the file dialog's.
  EXPECT_EQ(chain.sheet.depth, base + 1);
  EXPECT_EQ(chain.matching.depth, base + 2);
  EXPECT_EQ(chain.add.depth, base + 3);
  EXPECT_EQ(chain.browse.depth, base + 4);
  ASSERT_FALSE(chain.browse.opened.empty());
  EXPECT_EQ(FirstDifference(chain.add.afterInner, chain.browse.opened), -1);
  EXPECT_EQ(FirstDifference(chain.matching.afterInner, chain.add.opened), -1);
  EXPECT_EQ(FirstDifference(chain.sheet.afterInner, chain.matching.opened), -1);
  EXPECT_EQ(FirstDifference(SettingsOf(ctx), before), -1);
  EXPECT_EQ(chain.matchingResult, IDCANCEL);
  // The cancelled add dialog sent no add.
  EXPECT_EQ(chain.countAfter, chain.countBefore);
  EXPECT_EQ(chain.fileAfterBrowse, u"C:\\old.rcm");
  ASSERT_EQ(ui::fileDialogs().size(), 1u);
  EXPECT_FALSE(ui::fileDialogs()[0].result);
  EXPECT_EQ(CtxSnapshotDepth(ctx), base);
}

}  // namespace
