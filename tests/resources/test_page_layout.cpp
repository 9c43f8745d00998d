// The layout of the generated dialog templates (resources/zelt-pages.rc):
// every control lies inside its page and clear of its siblings (a group box
// holds whole controls or none of one), a label sits above the control
// after it, and a property page is the standard page (252 x 218 dialog
// units) or one of the larger shapes the generator takes for a page whose
// rows do not fit (docs/dialog-tables.md).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Rect {
  int x, y, cx, cy;
  int right() const { return x + cx; }
  int bottom() const { return y + cy; }
  bool overlaps(const Rect& o) const { return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom(); }
  bool holds(const Rect& o) const { return o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom(); }
};

struct Item {
  int id;
  bool group;
  Rect r;
};

struct Dialog {
  int id = 0;
  bool page = false;  // a property page (a child template)
  int cx = 0, cy = 0;
  std::vector<Item> items;
};

std::vector<Dialog> parse(const std::string& rc) {
  std::vector<Dialog> out;
  std::istringstream lines(rc);
  const std::regex head(R"(^(\d+) DIALOGEX 0, 0, (\d+), (\d+))");
  const std::regex control(
      R"re(^\s*CONTROL\s+(?:"(?:[^"]|"")*"|\d+)\s*,\s*(-?\d+)\s*,\s*"[^"]*"\s*,\s*([^,]*),\s*(-?\d+),\s*(-?\d+),\s*(-?\d+),\s*(-?\d+))re");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, head)) {
      Dialog d;
      d.id = std::stoi(m[1]);
      d.cx = std::stoi(m[2]);
      d.cy = std::stoi(m[3]);
      out.push_back(d);
    } else if (!out.empty() && line.rfind("STYLE ", 0) == 0) {
      // The pages of the sheets that are dialogs as well keep a pop-up's
      // style.
      const int id = out.back().id;
      out.back().page = line.find("WS_CHILD") != std::string::npos || id == 1010 || id == 1011 || id == 1015 ||
                        id == 4023;
    } else if (!out.empty() && std::regex_search(line, m, control)) {
      out.back().items.push_back({std::stoi(m[1]), m[2].str().find("BS_GROUPBOX") != std::string::npos,
                                  {std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])}});
    }
  }
  return out;
}

// The page sizes: the standard page, the taller one, and the taller one
// with three or more 116-unit columns.
bool pageSize(int cx, int cy) {
  if (cx == 252 && (cy == 218 || cy == 327)) return true;
  for (int n = 3; n <= 12; ++n)
    if (cx == 14 + n * 116 + (n - 1) * 6 && cy == 327) return true;
  return false;
}

// What is wrong with the layout of dialog `d`, one line per fault.
std::vector<std::string> faults(const Dialog& d) {
  std::vector<std::string> out;
  const std::string where = std::to_string(d.id) + ": ";
  if (d.page && !pageSize(d.cx, d.cy))
    out.push_back(where + "page size " + std::to_string(d.cx) + " x " + std::to_string(d.cy));
  for (size_t i = 0; i < d.items.size(); ++i) {
    const Item& a = d.items[i];
    const std::string name = "control " + std::to_string(a.id) + " (entry " + std::to_string(i) + ")";
    if (a.r.x < 0 || a.r.y < 0 || a.r.right() > d.cx || a.r.bottom() > d.cy)
      out.push_back(where + name + " is not inside the page");
    for (size_t j = i + 1; j < d.items.size(); ++j) {
      const Item& b = d.items[j];
      if (!a.r.overlaps(b.r)) continue;
      if ((a.group && a.r.holds(b.r)) || (b.group && b.r.holds(a.r))) continue;
      out.push_back(where + name + " overlaps control " + std::to_string(b.id) + " (entry " + std::to_string(j) + ")");
    }
    if (a.id == -1) {
      if (i + 1 == d.items.size())
        out.push_back(where + "a label ends the template");
      else if (d.items[i + 1].r.y < a.r.bottom() || d.items[i + 1].r.x != a.r.x)
        out.push_back(where + "a label is not above control " + std::to_string(d.items[i + 1].id));
    }
  }
  return out;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PageLayout, EveryControlLiesInsideItsPageAndClearOfItsSiblings) {
  const std::vector<Dialog> dialogs = parse(fileText(std::string(ZELT_RESOURCES_SOURCE) + "/zelt-pages.rc"));
  ASSERT_EQ(dialogs.size(), 72u);  // the 80 pages but the wait dialog and the seven file dialogs
  size_t controls = 0;
  for (const Dialog& d : dialogs) {
    for (const std::string& f : faults(d)) ADD_FAILURE() << f;
    controls += d.items.size();
  }
  EXPECT_GT(controls, 1449u - 87u);  // the rows (but the hand-written dialogs' 87) and the labels
}

TEST(PageLayout, TheChecksSeeAFault) {
  struct {
    const char* rc;
    const char* fault;  // "" none
  } cases[] = {
      {"1 DIALOGEX 0, 0, 252, 218\nSTYLE WS_CHILD\n CONTROL \"\", 5, \"Edit\", 0, 7, 7, 50, 12\n", ""},
      {"1 DIALOGEX 0, 0, 250, 218\nSTYLE WS_CHILD\n", "page size 250 x 218"},
      {"1 DIALOGEX 0, 0, 252, 218\nSTYLE WS_CHILD\n CONTROL \"\", 5, \"Edit\", 0, 240, 7, 50, 12\n",
       "control 5 (entry 0) is not inside the page"},
      {"1 DIALOGEX 0, 0, 252, 218\nSTYLE WS_CHILD\n CONTROL \"\", 5, \"Edit\", 0, 7, 7, 50, 12\n"
       " CONTROL \"\", 6, \"Edit\", 0, 7, 18, 50, 12\n",
       "control 5 (entry 0) overlaps control 6"},
      {"1 DIALOGEX 0, 0, 252, 218\nSTYLE WS_CHILD\n CONTROL \"G\", 4, \"Button\", BS_GROUPBOX, 7, 7, 100, 40\n"
       " CONTROL \"\", 6, \"Edit\", 0, 13, 18, 50, 12\n",
       ""},
      {"1 DIALOGEX 0, 0, 252, 218\nSTYLE WS_CHILD\n CONTROL \"G\", 4, \"Button\", BS_GROUPBOX, 7, 7, 100, 40\n"
       " CONTROL \"\", 6, \"Edit\", 0, 13, 40, 50, 12\n",
       "control 4 (entry 0) overlaps control 6"},
      {"1 DIALOGEX 0, 0, 252, 218\nSTYLE WS_CHILD\n CONTROL \"A:\", -1, \"Static\", SS_LEFT, 7, 7, 50, 8\n"
       " CONTROL \"\", 6, \"Edit\", 0, 7, 12, 50, 12\n",
       "a label is not above control 6"},
  };
  for (const auto& c : cases) {
    const std::vector<Dialog> d = parse(c.rc);
    ASSERT_EQ(d.size(), 1u) << c.rc;
    const std::vector<std::string> f = faults(d[0]);
    if (!*c.fault) {
      EXPECT_TRUE(f.empty()) << c.rc << (f.empty() ? "" : f[0]);
    } else {
      bool seen = false;
      for (const std::string& one : f) seen = seen || one.find(c.fault) != std::string::npos;
      EXPECT_TRUE(seen) << c.rc << "\nexpected: " << c.fault;
    }
  }
}

}  // namespace
