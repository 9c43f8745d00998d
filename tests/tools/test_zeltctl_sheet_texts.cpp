// The texts a person reads on the full sample's document and device
// sheets, as `sheet list` shows them: every button, check, radio, group and
// caption has a text, every list, choice, edit and bar a label before it,
// and no text or list item is a placeholder made from an id, a symbol or a
// stored value ("Basic 3310", "Preset Static Mediatype", "Media Type 258",
// "Collate 0").
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "zeltctl_run.h"

using zelt::test::run;

namespace {

// One line of `sheet list` under a page: a window of the page.
struct Shown {
  int id = 0;
  std::string symbol, setting, kind, cls, text;
  bool visible = false;
  std::vector<std::string> items;
};

// The windows `list` shows for page `page` (its block only), in the
// page's child order.
std::vector<Shown> pageWindows(const std::string& out, int page) {
  std::vector<Shown> shown;
  std::istringstream lines(out);
  const std::regex head("^  page (\\d+) ");
  const std::regex row(R"re(^\s+(-?\d+)\s+(\S+)\s+(\S+)\s+kind (\S+)\s+(\S+)\s+(shown|hidden) \S+\s+"((?:[^"]|"")*)")re");
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, head)) {
      inside = std::stoi(m[1]) == page;
      continue;
    }
    if (!inside) continue;
    if (line.rfind("           items:", 0) == 0 && !shown.empty()) {
      const std::regex item("'([^']*)'");
      for (auto it = std::sregex_iterator(line.begin(), line.end(), item); it != std::sregex_iterator(); ++it)
        shown.back().items.push_back((*it)[1]);
      continue;
    }
    if (!std::regex_search(line, m, row)) continue;
    Shown s;
    s.id = std::stoi(m[1]);
    s.symbol = m[2];
    s.setting = m[3];
    s.kind = m[4];
    s.cls = m[5];
    s.visible = m[6] == "shown";
    s.text = m[7];
    shown.push_back(s);
  }
  return shown;
}

// "rdmPrnMethod" -> "Prn Method", "ZLD_IDC_PRESET_STATIC_MEDIATYPE" ->
// "Preset Static Mediatype": the captions placeholders were made of.
std::string symbolCaption(std::string s) {
  if (s.rfind("ZLD_", 0) == 0) s = s.substr(4);
  for (const char* pre : {"IDD_DIALOG_", "IDD_", "IDC_", "RADIOLIST_", "rdm", "wdm", "dm"})
    if (s.rfind(pre, 0) == 0) {
      s = s.substr(std::string(pre).size());
      break;
    }
  const bool upper = s.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '_') {
      out += ' ';
    } else if (upper) {
      out += out.empty() || out.back() == ' ' ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      if (i && std::isupper(static_cast<unsigned char>(c)) && std::islower(static_cast<unsigned char>(s[i - 1])))
        out += ' ';
      out += c;
    }
  }
  return out;
}

// Why `text` of window `w` is a placeholder, or "".
std::string placeholder(const std::string& text, const Shown& w) {
  static const std::regex idLike(R"(^.*\s\d{3,}$)");  // an id or a stored value: "Basic 3310", "Media Type 258"
  if (std::regex_match(text, idLike)) return "ends in an id or a stored value";
  for (const std::string& from : {w.setting, w.symbol}) {
    if (from == "-" || from.empty()) continue;
    const std::string caption = symbolCaption(from);
    if (caption.empty()) continue;
    // A value named by its setting and stored value: "Collate 0".
    if (std::regex_match(text, std::regex(std::regex_replace(caption, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                          R"( -?\d+)")))
      return "the setting's caption and a stored value";
    // A control's or page's symbol made readable.
    if (from.rfind("ZLD_IDC_", 0) == 0 || from.rfind("ZLD_IDD_", 0) == 0 || from.rfind("ZLD_RADIOLIST_", 0) == 0)
      if (text == caption) return "its symbol made readable";
  }
  return "";
}

bool hasOwnText(const Shown& w) { return w.cls == "Button" || (w.cls == "Static" && w.kind == "1"); }
// A window whose label comes before it: lists, choices, edits, bars.
bool wantsLabel(const Shown& w) {
  return w.cls == "ComboBox" || w.cls == "ListBox" || w.cls == "Edit" || w.cls == "ScrollBar" ||
         w.cls == "msctls_trackbar32" || w.cls == "SysTreeView32";
}

class ZeltctlSheetTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run("printer add Texts --replace --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd").code, 0);
    ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  }
  // Checks every window `list` shows on page `page` of the sheet `sheet`
  // opens ("" the document sheet, "--device ").
  void checkPage(const std::string& sheet, int page) {
    const auto r = run("sheet Texts " + sheet + "page " + std::to_string(page) + " list cancel");
    ASSERT_EQ(r.code, 0) << r.out;
    const std::vector<Shown> windows = pageWindows(r.out, page);
    ASSERT_GT(windows.size(), 0u) << "page " << page << "\n" << r.out;
    for (size_t i = 0; i < windows.size(); ++i) {
      const Shown& w = windows[i];
      const std::string where = "page " + std::to_string(page) + " control " + std::to_string(w.id);
      if (hasOwnText(w)) { EXPECT_FALSE(w.text.empty()) << where << " has no text"; }
      if (wantsLabel(w)) {
        // The window before it is its label: a static with a text.
        ASSERT_GT(i, 0u) << where << " has no label";
        EXPECT_TRUE(windows[i - 1].cls == "Static" && !windows[i - 1].text.empty())
            << where << " follows " << windows[i - 1].id << " (" << windows[i - 1].cls << "), not a label";
      }
      if (w.cls != "Edit") {
        const std::string why = placeholder(w.text, w);
        EXPECT_EQ(why, "") << where << ": \"" << w.text << "\"";
      }
      for (const std::string& item : w.items) EXPECT_EQ(placeholder(item, w), "") << where << " item '" << item << "'";
      ++checked;
    }
  }
  int checked = 0;
};

TEST_F(ZeltctlSheetTexts, EveryControlOfBothSheetsHasAnEnglishTextAndEveryListItemAName) {
  for (int page : {1001, 1002, 1003, 1004, 1005, 1006, 1010, 4023}) checkPage("", page);
  for (int page : {1011, 1008, 1015, 4019}) checkPage("--device ", page);
  // Every row of the twelve pages, with the labels of their own.
  EXPECT_GT(checked, 359);
}

// The test would see a placeholder: the texts before this work.
TEST(SheetTextPlaceholders, AreRecognised) {
  Shown basic{3310, "ZLD_IDD_BASIC", "-", "1", "Static", "", true, {}};
  EXPECT_NE(placeholder("Basic 3310", basic), "");
  Shown media{2064, "ZLD_rdmMediaType", "rdmMediaType", "48", "ComboBox", "", true, {}};
  EXPECT_NE(placeholder("Media Type 258", media), "");
  Shown collate{3303, "ZLD_dmCollate", "dmCollate", "43", "ComboBox", "", true, {}};
  EXPECT_NE(placeholder("Collate 0", collate), "");
  Shown preset{2008, "ZLD_IDC_PRESET_STATIC_MEDIATYPE", "-", "1", "Static", "", true, {}};
  EXPECT_NE(placeholder("Preset Static Mediatype", preset), "");
  EXPECT_EQ(placeholder("Envelope", media), "");
  EXPECT_EQ(placeholder("Tray 1", collate), "");
  EXPECT_EQ(placeholder("12 x 18 in", media), "");
}

}  // namespace
