// zeltctl sheet render to pixels: PNG files of a page and of one control,
// at the window's client size, and a file name of another kind refused.
#include <gtest/gtest.h>

#include <string>

#include "zeltctl_run.h"
#include "zplat/host.h"

namespace {

using zelt::test::fileText;
using zelt::test::run;

const std::string kFull = std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd";

uint32_t be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 | static_cast<uint8_t>(s[at + 1]) << 16 |
         static_cast<uint8_t>(s[at + 2]) << 8 | static_cast<uint8_t>(s[at + 3]);
}

TEST(ZeltctlRender, PagesAndControlsBecomePngFiles) {
  ASSERT_EQ(run("printer add Full --model " + kFull).code, 0);
  const std::string dir = zplat::rootDir();
  auto r = run("sheet Full render 1001 " + dir + "/page.png page 1002 render 1002:2039 " + dir + "/preview.png ok");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("rendered 1001 into"), std::string::npos) << r.out;
  for (const char* name : {"/page.png", "/preview.png"}) {
    const std::string png = fileText(dir + name);
    ASSERT_GT(png.size(), 33u) << name;
    EXPECT_EQ(png.substr(1, 3), "PNG") << name;
    EXPECT_EQ(png.substr(12, 4), "IHDR") << name;
    EXPECT_GT(be32(png, 16), 0u) << name;
    EXPECT_GT(be32(png, 20), 0u) << name;
  }
  EXPECT_GT(be32(fileText(dir + "/page.png"), 16), be32(fileText(dir + "/preview.png"), 16))
      << "the page is wider than its preview control";
  r = run("sheet Full render 1001 " + dir + "/page.bmp ok");
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find(".png or .svg"), std::string::npos) << r.out;
}

TEST(ZeltctlRender, ATableDialogNothingOpenedIsMadeForTheRenderAndClosed) {
  ASSERT_EQ(run("printer add Full --model " + kFull).code, 0);
  const std::string dir = zplat::rootDir();
  // The copy-protect dialog comes from a feature module: render makes it
  // over the open page, draws it and closes it; the sheet goes on.
  auto r = run("sheet Full page 1002 render 4017 " + dir + "/dialog.png render 1002 " + dir + "/page.png ok");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("rendered 4017 into"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("changed:"), std::string::npos) << "drawing the dialog moves no setting\n" << r.out;
  const std::string png = fileText(dir + "/dialog.png");
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_GT(be32(png, 16), 0u);
  // File dialogs are not made this way.
  r = run("sheet Full render 4001 " + dir + "/file.png cancel");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("no open page or dialog 4001"), std::string::npos) << r.out;
}

}  // namespace
