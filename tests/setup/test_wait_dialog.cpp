// The wait dialog: template 4006 with the printer name and the string,
// owned by the active window, closed by its handle; a library without the
// template gives no window.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "setup/setup_wait.h"
#include "ui_library.h"

namespace {

// The template has no caption and control 5005 starts empty, so both texts the first test reads
// must be put there by the code under test.
const char* kLibrary = R"(
STRINGTABLE
BEGIN
  7001 "Asking the printer..."
END
4006 DIALOGEX 0, 0, 160, 40
STYLE WS_POPUP | WS_CAPTION
BEGIN
  LTEXT "", 5005, 8, 8, 144, 20
END
)";

struct TestContext {
  DrvContext ctx{};
  // Owns the record that ctx.work merely points to, so the context must not be used after this
  // struct is gone.
  std::unique_ptr<WorkRecord> work = std::make_unique<WorkRecord>();
  TestContext() {
    std::memset(work.get(), 0, sizeof(WorkRecord));
    ctx.work = work.get();
    const char16_t name[] = u"Office Printer";
    // Copies the terminating zero too: 14 characters and the zero make 15 units, 30 bytes.
    std::memcpy(work->printerSection, name, sizeof name);
  }
};

WCHAR* textOf(HWND h, WCHAR* out) {
  // Leaves an empty string, not stale text, if the read stores nothing; out must hold the 128
  // units passed below.
  out[0] = 0;
  GetWindowTextW(h, out, 128);
  return out;
}

TEST(WaitDialog, ShowsTheStringUnderThePrinterNameAndCloses) {
  zplat::ui::reset();
  TestContext c;
  c.ctx.langLibrary = zelt::test::loadUiLibrary("wait.dll", kLibrary);
  ASSERT_NE(c.ctx.langLibrary, nullptr);
  HWND dialog = SetupShowWaitDialog(&c.ctx, nullptr, 7001);
  ASSERT_NE(dialog, nullptr);
  WCHAR text[128];
  EXPECT_EQ(std::u16string(textOf(dialog, text)), u"Office Printer");
  EXPECT_EQ(std::u16string(textOf(GetDlgItem(dialog, 5005), text)), u"Asking the printer...");
  EXPECT_TRUE(IsWindow(dialog));
  SetupCloseWaitDialog(nullptr, dialog);
  EXPECT_FALSE(IsWindow(dialog));
  SetupCloseWaitDialog(nullptr, nullptr);  // nothing to close
}

TEST(WaitDialog, NoTemplateOrNoLibraryGivesNoWindow) {
  zplat::ui::reset();
  TestContext c;
  // String 7001 is present here, so the null result comes from the absent template 4006.
  c.ctx.langLibrary = zelt::test::loadUiLibrary("nowait.dll", "STRINGTABLE\nBEGIN\n 7001 \"x\"\nEND\n");
  EXPECT_EQ(SetupShowWaitDialog(&c.ctx, nullptr, 7001), nullptr);
  EXPECT_EQ(SetupShowWaitDialog(nullptr, nullptr, 7001), nullptr);
}

}  // namespace
