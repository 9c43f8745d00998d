// zeltctl sheet render: PNG files and SVG documents of a page drawn inside
// its whole sheet and of one control at its own size, each control drawn by
// its kind and state; a file name of another kind refused.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

// The SVG group of element `id` ("" when there is none).
std::string group(const std::string& svg, const std::string& id) {
  const size_t g = svg.find("<g id=\"" + id + "\"");
  if (g == std::string::npos) return "";
  return svg.substr(g, svg.find("</g>", g) - g);
}

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// A page is drawn inside its sheet: the frame with the sheet's title, a tab
// per page with the page's own selected, the page, and the sheet's buttons
// as its flags show them; the PNG and the SVG are the same size.
TEST(ZeltctlSheetRender, APageIsDrawnInsideTheWholeSheet) {
  ASSERT_EQ(run("printer add Full --model " + kFull).code, 0);
  const std::string dir = zplat::rootDir();
  auto r = run("sheet Full page 1002 render 1002 " + dir + "/sheet.svg render 1002 " + dir +
               "/sheet.png render 1002:2017 " + dir + "/paper.png cancel");
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string svg = fileText(dir + "/sheet.svg");
  const std::string png = fileText(dir + "/sheet.png");
  ASSERT_GT(png.size(), 33u);
  std::smatch size;
  ASSERT_TRUE(std::regex_search(svg, size, std::regex(R"re(<svg [^>]*width="(\d+)" height="(\d+)")re")));
  EXPECT_EQ(be32(png, 16), static_cast<uint32_t>(std::stoi(size[1])));
  EXPECT_EQ(be32(png, 20), static_cast<uint32_t>(std::stoi(size[2])));
  EXPECT_NE(group(svg, "frame").find(">Full Properties</text>"), std::string::npos) << group(svg, "frame");
  // Every page's title (its template's caption) on the strip, the others in
  // the sheet's order; the shown page's tab is drawn last, standing over its
  // neighbours.
  const std::string tabs = group(svg, "tabs");
  const std::string listed = run("sheet Full list cancel").out;
  const size_t pagesAt = listed.find("pages:");
  ASSERT_NE(pagesAt, std::string::npos) << listed;
  std::istringstream ids(listed.substr(pagesAt + 6, listed.find('\n', pagesAt) - pagesAt - 6));
  const std::string rc = fileText(std::string(ZELT_RESOURCES_DIR) + "/zelt-pages.rc");
  std::vector<std::string> titles;
  std::string basic;
  for (std::string id; ids >> id;) {
    if (id.front() == '(' || id.back() == ')') continue;  // "(not created)"
    const size_t at = rc.find("\n" + id + " DIALOGEX");
    ASSERT_NE(at, std::string::npos) << id;
    std::smatch caption;
    const std::string head = rc.substr(at, rc.find("\nBEGIN", at) - at);
    ASSERT_TRUE(std::regex_search(head, caption, std::regex("CAPTION \"([^\"]*)\""))) << head;
    std::string title;
    for (char c : caption[1].str())
      if (c != '&') title += c;
    (id == "1002" ? basic : titles.emplace_back()) = ">" + title + "<";
  }
  ASSERT_GE(titles.size(), 3u);
  ASSERT_FALSE(basic.empty());
  titles.push_back(basic);
  size_t last = 0;
  for (const std::string& title : titles) {
    const size_t at = tabs.find(title);
    ASSERT_NE(at, std::string::npos) << title << "\n" << tabs;
    EXPECT_GT(at, last) << title;
    last = at;
  }
  // The page lies under the strip, inside the panel.
  std::smatch page;
  ASSERT_TRUE(std::regex_search(svg, page, std::regex(R"re(<g id="page" transform="translate\((\d+),(\d+)\)")re")));
  EXPECT_GT(std::stoi(page[2]), 50);
  // OK is the default button; the driver's sheet asks for no Apply, so the
  // hidden button is not drawn.
  EXPECT_NE(group(svg, "c1").find(">OK</text>"), std::string::npos);
  EXPECT_NE(group(svg, "c1").find("#0078d7"), std::string::npos) << "the default button's edge";
  EXPECT_NE(group(svg, "c2").find(">Cancel</text>"), std::string::npos);
  EXPECT_EQ(group(svg, "c12321"), "");
  // One control has the focus.
  EXPECT_EQ(count(svg, "data-focus=\"1\""), 1u);
  // A checked box has its mark, an unchecked one none; a chosen radio
  // button its dot.
  int checks = 0, radios = 0;
  for (size_t at = svg.find("class=\"check\""); at != std::string::npos; at = svg.find("class=\"check\"", at + 1)) {
    const std::string g = svg.substr(at, svg.find("</g>", at) - at);
    const bool checked = g.find("data-state=\"1\"") != std::string::npos;
    EXPECT_EQ(g.find("<line") != std::string::npos, checked) << g;
    ++checks;
  }
  for (size_t at = svg.find("class=\"radio\""); at != std::string::npos; at = svg.find("class=\"radio\"", at + 1)) {
    const std::string g = svg.substr(at, svg.find("</g>", at) - at);
    EXPECT_EQ(count(g, "<ellipse"), g.find("data-state=\"1\"") != std::string::npos ? 2u : 1u) << g;
    ++radios;
  }
  EXPECT_GT(checks, 0);
  EXPECT_GT(radios, 0);
  // The paper-size box shows its choice in letters, with its drop arrow.
  EXPECT_NE(group(svg, "c2017").find("class=\"combo\""), std::string::npos);
  // The device sheet's pages are drawn inside it too, though their
  // templates ask for popups.
  r = run("sheet Full --device render 1011 " + dir + "/device.svg cancel");
  const std::string device = fileText(dir + "/device.svg");
  EXPECT_NE(device.find("<g id=\"page\""), std::string::npos) << r.out;
  EXPECT_NE(group(device, "tabs").find(">Options<"), std::string::npos) << group(device, "tabs");
  EXPECT_NE(device.find("<g id=\"c1\" class=\"button\""), std::string::npos) << "the sheet's OK";
  // A page not shown yet is not made yet: the run says how to show it.
  r = run("sheet Full render 1003 " + dir + "/later.png cancel");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("'page 1003' before the render"), std::string::npos) << r.out;
  // Alone, a control is drawn at its own size.
  const std::string one = fileText(dir + "/paper.png");
  ASSERT_GT(one.size(), 33u);
  EXPECT_LT(be32(one, 16), be32(png, 16));
}

// --open drops a combo box's list below its field, one row per item; an id
// that is no combo box stops the script, a missing id is a usage error.
TEST(ZeltctlSheetRender, OpenDropsAComboBoxListAndRefusesAnythingElse) {
  ASSERT_EQ(run("printer add Full --model " + kFull).code, 0);
  const std::string dir = zplat::rootDir();
  auto r = run("sheet Full page 1002 render 1002 " + dir + "/closed.svg render 1002 " + dir +
               "/open.svg --open 2017 render 1002 " + dir + "/open.png --open 2017 cancel");
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string closed = group(fileText(dir + "/closed.svg"), "c2017");
  const std::string open = group(fileText(dir + "/open.svg"), "c2017");
  // Owner-drawn items come as the driver draws them: one picture a row.
  EXPECT_GE(count(open, "<image") + count(open, "<text"), count(closed, "<image") + count(closed, "<text") + 3)
      << open;
  r = run("sheet Full page 1002 render 1002 " + dir + "/x.png --open 2044 cancel");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("has no combo box 2044"), std::string::npos) << r.out;
  r = run("sheet Full render 1002 " + dir + "/x.png --open cancel");
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("--open needs the id of a combo box"), std::string::npos) << r.out;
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
