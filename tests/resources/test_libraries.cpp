// The resource libraries the build makes: found by the names the full
// sample's "UIResDLLName" gives, loaded by name from the driver folder, a
// template for every page that holds every row of its control array with a
// class that suits the row's kind (and labels of its own), and a text for every string id the rows,
// the tables and the driver name.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver_install.h"
#include "model_context.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/name_tables.h"
#include "settings/page_def.h"
#include "settings/res_strings.h"
#include "storage/data_folders.h"
#include "features/res_libraries.h"

using zelt::install::kDriverFolder;

namespace {

HMODULE library(const char16_t* name) { return LoadLibraryW((kDriverFolder + name).c_str()); }

std::u16string text(HMODULE lib, UINT id) {
  WCHAR buffer[1100] = {};
  int n = LoadStringW(lib, id, buffer, 1100);
  return std::u16string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// One control of a DLGTEMPLATEEX: its id and its class (an atom as
// "#0x80", or the name).
struct TemplateItem {
  DWORD id;
  std::u16string cls;
};

uint16_t u16at(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32at(const BYTE* p) { return u16at(p) | static_cast<uint32_t>(u16at(p + 2)) << 16; }

// Skips a sz_Or_Ord field; returns the text or "#N" for an ordinal.
std::u16string field(const BYTE*& p) {
  if (u16at(p) == 0xFFFF) {
    std::u16string out = u"#" + [](unsigned v) {
      std::string s = std::to_string(v);
      return std::u16string(s.begin(), s.end());
    }(u16at(p + 2));
    p += 4;
    return out;
  }
  std::u16string out;
  while (u16at(p)) {
    out.push_back(static_cast<char16_t>(u16at(p)));
    p += 2;
  }
  p += 2;
  return out;
}

std::vector<TemplateItem> templateItems(HMODULE lib, WORD id) {
  HRSRC res = FindResourceW(lib, MAKEINTRESOURCEW(id), RT_DIALOG);
  if (!res) return {};
  const BYTE* t = static_cast<const BYTE*>(LockResource(LoadResource(lib, res)));
  EXPECT_EQ(u16at(t), 1);
  EXPECT_EQ(u16at(t + 2), 0xFFFF);
  const uint32_t style = u32at(t + 12);
  const int count = u16at(t + 16);
  const BYTE* p = t + 26;
  field(p);  // menu
  field(p);  // class
  field(p);  // title
  if (style & DS_SETFONT) {
    p += 6;
    field(p);
  }
  std::vector<TemplateItem> items;
  for (int i = 0; i < count; ++i) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(t);
    p = t + ((at + 3) & ~uintptr_t{3});
    TemplateItem it;
    it.id = u32at(p + 20);
    p += 24;
    it.cls = field(p);
    field(p);  // title
    p += 2 + u16at(p);
    items.push_back(it);
  }
  return items;
}

// The window class a row of each kind is created as.
std::u16string classOf(WORD kind) {
  switch (kind) {
    case 4:
    case 21:
    case 22:
    case 24:
    case 41: return u"#128";  // Button
    case 61:
    case 62:
    case 63: return u"#129";  // Edit
    case 42:
    case 47:
    case 49:
    case 50: return u"#131";  // ListBox
    case 82:
    case 84: return u"#132";  // ScrollBar
    case 43:
    case 48: return u"#133";  // ComboBox
    case 23:
    case 81: return u"msctls_updown32";
    case 85: return u"msctls_trackbar32";
    case 104: return u"SysTabControl32";
    case 105: return u"SysTreeView32";
    default: return u"#130";  // Static
  }
}

class Libraries : public zelt::test::ModelContextTest {};

}  // namespace

TEST_F(Libraries, TheQueueHasAllThreeAndEachLoadsByName) {
  for (const char16_t* name : {u"TV76C1us.DLL", u"TV76C1cz.DLL", u"TV76C1XX.DLL"}) {
    HMODULE lib = library(name);
    EXPECT_NE(lib, nullptr) << std::string(name, name + 12);
    if (lib) FreeLibrary(lib);
  }
}

TEST_F(Libraries, TheFullSampleNamesThemAndTheLanguagePicksOne) {
  DrvContext* ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(std::u16string(SfileGetLanguageDllPath(ctx)), kDriverFolder + u"TV76C1us.DLL");
  EXPECT_EQ(std::u16string(SfileGetNeutralDllPath(ctx)), kDriverFolder + u"TV76C1XX.DLL");
  WCHAR buffer[64] = {};
  ResLoadString(ctx, 2, buffer, 64, 0);
  EXPECT_EQ(std::u16string(buffer), u"Tray 1");
  EXPECT_NE(ResLoadBitmapByName(ctx, MAKEINTRESOURCEW(6001)), nullptr);
  // Language 2 is "cz": its pseudo-translation answers.
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  ItemSetRaw(ctx, 169, 2);
  EXPECT_EQ(std::u16string(SfileGetLanguageDllPath(ctx)), kDriverFolder + u"TV76C1cz.DLL");
  ResLoadString(ctx, 2, buffer, 64, 0);
  EXPECT_EQ(std::u16string(buffer), u"T\u0159\u00e1\u00fd 1");
  // The custom paper size with its dimensions: in cz the numbers take
  // decimal commas.
  ASSERT_EQ(ItemUsesDecimalComma(ctx), 1);
  ResLoadString(ctx, 752, buffer, 64, 1);
  const std::u16string sized(buffer);
  EXPECT_NE(sized.find(u','), std::u16string::npos);
  EXPECT_EQ(sized.find(u'.'), std::u16string::npos);
}

TEST_F(Libraries, ThePseudoTranslationKeepsFormatsAndIds) {
  HMODULE us = library(u"TV76C1us.DLL"), cz = library(u"TV76C1cz.DLL");
  ASSERT_NE(us, nullptr);
  ASSERT_NE(cz, nullptr);
  EXPECT_EQ(text(us, 13273), u"Length (%s to %s)");
  EXPECT_EQ(text(cz, 13273), u"L\u011Bngth (%s t\u00F3 %s)");
  EXPECT_EQ(text(cz, 153), u" mm");
  // Every string and template of one is in the other.
  for (UINT id : {2u, 264u, 2001u, 10204u, 10023u, 40607u})
    EXPECT_EQ(text(us, id).size(), text(cz, id).size()) << id;
  EXPECT_NE(FindResourceW(cz, MAKEINTRESOURCEW(1002), RT_DIALOG), nullptr);
  FreeLibrary(us);
  FreeLibrary(cz);
}

TEST_F(Libraries, EveryPageHasATemplateHoldingItsRows) {
  HMODULE us = library(u"TV76C1us.DLL");
  ASSERT_NE(us, nullptr);
  WORD n = 0;
  const PageDef* pages = PageSharedTable(&n);
  ASSERT_EQ(n, 80);
  for (WORD i = 0; i < n; ++i) {
    const PageDef& page = pages[i];
    std::vector<TemplateItem> items = templateItems(us, page.pageId);
    if (page.flags & kPageFileDialogs) {
      // A file dialog's template is the platform's dialog: the standard
      // name field, file and folder lists, OK and Cancel.
      std::set<DWORD> ids;
      for (const TemplateItem& it : items) ids.insert(it.id);
      for (DWORD id : {1152u, 1120u, 1121u, 1u, 2u}) EXPECT_TRUE(ids.count(id)) << page.pageId << ":" << id;
      continue;
    }
    // Beside the rows, a template holds only labels of its own: statics
    // with id -1 that name the control after them.
    std::map<DWORD, std::u16string> byId;
    size_t rows = 0;
    for (const TemplateItem& it : items) {
      if (it.id == 0xFFFFFFFF) {
        EXPECT_EQ(it.cls, u"#130") << page.pageId << ": a label that is not a static";
        continue;
      }
      byId[it.id] = it.cls;
      ++rows;
    }
    ASSERT_EQ(rows, static_cast<size_t>(page.controlCount)) << page.pageId;
    for (SHORT j = 0; j < page.controlCount; ++j) {
      const ControlDef& c = page.controls[j];
      auto it = byId.find(c.controlId);
      ASSERT_NE(it, byId.end()) << page.pageId << ":" << c.controlId;
      // A row drawn as a list view (view=listview) keeps its kind.
      if (it->second == u"SysListView32") continue;
      // The TrueType list of the font substitution dialogs keeps its kind
      // but is drawn by its module as an owner-drawn list box.
      const bool fontList = c.controlId == 2385 && (page.pageId == 1009 || page.pageId == 4004);
      EXPECT_EQ(it->second, classOf(fontList ? 47 : c.kind)) << page.pageId << ":" << c.controlId << " kind " << c.kind;
    }
  }
  // The wait dialog and the cursors are the hand-written ones.
  EXPECT_NE(LoadCursorW(us, MAKEINTRESOURCEW(8000)), nullptr);
  EXPECT_NE(LoadCursorW(us, MAKEINTRESOURCEW(8001)), nullptr);
  FreeLibrary(us);
}

TEST_F(Libraries, EveryNamedStringResolvesInUs) {
  HMODULE us = library(u"TV76C1us.DLL");
  ASSERT_NE(us, nullptr);
  std::set<UINT> ids;
  // The rows' tooltips, restriction messages and lock labels.
  WORD n = 0;
  const PageDef* pages = PageSharedTable(&n);
  for (WORD i = 0; i < n; ++i)
    for (SHORT j = 0; j < pages[i].controlCount; ++j) {
      const ControlDef& c = pages[i].controls[j];
      for (WORD id : {c.tooltipId, c.restrictionId, c.lockStringId})
        if (id) ids.insert(id);
    }
  // Every value id of the value lists.
  const TableRef* names = NameValueNameTable();
  const auto* rows = TableRows<const ValueNameDef>(names);
  for (WORD i = 0; i < names->count; ++i)
    if (rows[i].usable && rows[i].valueId > 0 && rows[i].valueId < 0xFFFF)
      ids.insert(static_cast<UINT>(rows[i].valueId));
  // The value-substitution table's strings, the page labels, the named
  // messages and the settings-file warnings.
  for (UINT id = 29; id <= 37; ++id) ids.insert(id);
  for (UINT id = 813; id <= 821; ++id) ids.insert(id);
  for (UINT id = 50017; id <= 50025; ++id) ids.insert(id);
  for (UINT id = 109; id <= 118; ++id) ids.insert(id);
  for (UINT id = 565; id <= 580; ++id) ids.insert(id);
  for (UINT id = 13273; id <= 13276; ++id) ids.insert(id);
  for (UINT id = 13708; id <= 13723; ++id) ids.insert(id);
  for (UINT id : {153u, 154u, 752u, 753u, 13379u, 13383u, 563u, 13500u, 13724u, 13725u, 13814u, 10003u, 10004u,
                  10075u, 10205u, 12015u, 12016u, 12025u, 12026u, 12031u, 10023u, 12041u, 10034u, 10050u,
                  10051u, 12013u, 12014u, 10056u, 7002u, 10100u, 10101u, 10029u, 10041u, 10063u, 10381u,
                  10382u, 10383u, 564u, 10031u, 10032u, 10052u, 19000u})
    ids.insert(id);
  for (UINT id : ids) EXPECT_FALSE(text(us, id).empty()) << "string " << id;
  FreeLibrary(us);
}
