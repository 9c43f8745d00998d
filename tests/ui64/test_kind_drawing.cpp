// The owner drawing of the control kinds, through the kind table's message
// handlers, checked by pixels: entry colours, where pictures land (the
// sample bitmaps carry a fill colour made from their id), button faces,
// the painted bar's arrows and thumb, and the background answers.
#include <gtest/gtest.h>

#include "kinds/kinds_fixture.h"
#include "mem_canvas.h"
#include "pictures/pictures.h"
#include "settings/context.h"
#include "zplat/paint_host.h"

namespace {

using zelt::test::KindsTest;
using zplat::paint::Image;

// What a canvas holds before a drawing.
constexpr uint32_t kUntouched = 0x00FF00;

class KindDrawing : public KindsTest {
 protected:
  void SetUp() override {
    KindsTest::SetUp();
    DlgInitFlagTables(ctx);
  }
  LRESULT send(ControlDef& c, UINT message, WPARAM wParam, LPARAM lParam) {
    return CtlDispatchMessage(ctx, page, &c, message, wParam, lParam);
  }
  // Draws entry `item` of `c` (item data `data`) into a fresh w x h canvas.
  Image drawEntry(ControlDef& c, UINT item, ULONG_PTR data, UINT state, int w = 120, int h = 16,
                  UINT action = ODA_DRAWENTIRE) {
    Canvas canvas(w, h);
    DRAWITEMSTRUCT dis{ODT_LISTBOX, c.controlId, item, action, state, c.window, canvas.dc, RECT{0, 0, w, h}, data};
    EXPECT_EQ(send(c, WM_DRAWITEM, c.controlId, reinterpret_cast<LPARAM>(&dis)), 1);
    return canvas.image();
  }
  // Green shows where a drawing left the background.
  struct Canvas : zelt::test::MemCanvas {
    Canvas(int w, int h) : MemCanvas(w, h, 0x00FF00) {}
  };
};

uint32_t pixelOf(COLORREF c) { return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }

// The fill colour of sample bitmap `id` (the resource compiler's seed).
uint32_t sampleFill(uint32_t id) {
  return (0x30 + id * 53 % 0xA0) << 16 | (0x50 + id * 29 % 0x90) << 8 | (0x60 + id * 17 % 0x90);
}

// The smallest rectangle of `image` holding pixels of colour `px`.
RECT where(const Image& image, uint32_t px) {
  RECT r{image.width, image.height, 0, 0};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.at(x, y) == px) {
        r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1), r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  return r.right > r.left ? r : RECT{0, 0, 0, 0};
}

TEST_F(KindDrawing, ChoiceEntriesTakeTheirStateColourAndTheirValuesPicture) {
  // The copy-protect colour choice: value 13137 shows bitmap 7447 (7451
  // when the control is disabled) in the square at the entry's left.
  ControlDef c = bind(nullptr, 48, u"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 2937);
  SendMessageW(c.window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Black"));
  struct Case {
    WORD state;    // the control's enable bits
    UINT itemState;
    int colour;    // the entry's background
    int picture;
  };
  const Case cases[] = {
      {0, 0, COLOR_WINDOW, 7447},
      {0, ODS_SELECTED, COLOR_HIGHLIGHT, 7447},
      {0x4, ODS_SELECTED, COLOR_BTNFACE, 7451},
  };
  for (const Case& k : cases) {
    c.state = k.state;
    const Image i = drawEntry(c, 0, 13137, k.itemState);
    EXPECT_EQ(i.at(119, 0), pixelOf(GetSysColor(k.colour))) << k.colour;
    const RECT picture = where(i, sampleFill(k.picture));
    EXPECT_GT(picture.right, 0) << k.picture;
    EXPECT_LE(picture.right, 16) << "inside the square of the entry's height";
    // The text follows the square; nothing of it reaches into the square.
    Image text = i;
    for (int y = 0; y < i.height; ++y)
      for (int x = 0; x < 16; ++x) text.pixels[y * i.width + x] = pixelOf(GetSysColor(k.colour));
    EXPECT_GE(zplat::paint::inkBounds(text, pixelOf(GetSysColor(k.colour))).left, 16);
  }
  // A value without a picture starts its text at the left.
  c.state = 0;
  const Image plain = drawEntry(c, 0, 13140 + 7, 0);
  EXPECT_LT(zplat::paint::inkBounds(plain, pixelOf(GetSysColor(COLOR_WINDOW))).left, 16);
}

TEST_F(KindDrawing, ListBackgroundsAreTheDialogResultOfTheirOwnListOnly) {
  ControlDef image = bind(nullptr, 47, u"ListBox", LBS_OWNERDRAWFIXED, 3001);
  ControlDef hidden = bind(nullptr, 49, u"ListBox", LBS_OWNERDRAWFIXED, 3002);
  ControlDef bar = bind(nullptr, 84, u"ScrollBar", SBS_HORZ, 3003);
  const KindDataBar track{3, 1, 10, 6162};
  auto result = [&] { return reinterpret_cast<HGDIOBJ>(GetWindowLongPtrW(page->window, DWLP_MSGRESULT)); };
  for (ControlDef* list : {&image, &hidden}) {
    list->state = 0;
    SetWindowLongPtrW(page->window, DWLP_MSGRESULT, 0);
    EXPECT_EQ(send(*list, WM_CTLCOLORLISTBOX, 0, reinterpret_cast<LPARAM>(bar.window)), 0) << "another list";
    EXPECT_EQ(result(), nullptr);
    EXPECT_EQ(send(*list, WM_CTLCOLORLISTBOX, 0, reinterpret_cast<LPARAM>(list->window)), 1);
    EXPECT_EQ(result(), GetStockObject(WHITE_BRUSH));
    list->state = 0x4;
    EXPECT_EQ(send(*list, WM_CTLCOLORLISTBOX, 0, reinterpret_cast<LPARAM>(list->window)), 1);
    EXPECT_NE(result(), GetStockObject(WHITE_BRUSH)) << "the disabled brush";
    EXPECT_NE(result(), nullptr);
  }
  // The painted bar: a null brush only under a track bitmap.
  EXPECT_EQ(send(bar, WM_CTLCOLORSCROLLBAR, 0, reinterpret_cast<LPARAM>(bar.window)), 0);
  bar.kindData = &track;
  EXPECT_EQ(send(bar, WM_CTLCOLORSCROLLBAR, 0, reinterpret_cast<LPARAM>(bar.window)), 1);
  EXPECT_EQ(result(), GetStockObject(NULL_BRUSH));
  EXPECT_EQ(send(bar, WM_CTLCOLORSCROLLBAR, 0, reinterpret_cast<LPARAM>(image.window)), 0);
}

TEST_F(KindDrawing, ImageListEntriesShowTheirValuePictureCentred) {
  ControlDef c = bind(nullptr, 47, u"ListBox", LBS_OWNERDRAWFIXED, 3001, 120, 60);
  c.flags |= kCtlValuePictures;
  const Image i = drawEntry(c, 0, 7001, ODS_SELECTED, 40, 30);
  EXPECT_EQ(i.at(0, 0), pixelOf(GetSysColor(COLOR_HIGHLIGHT)));
  const RECT fill = where(i, sampleFill(7001));
  // 16 x 14 centred in 40 x 30: the frame starts at (13, 9), the fill
  // inside it.
  EXPECT_EQ(fill.left, 14);
  EXPECT_EQ(fill.top, 10);
  EXPECT_EQ(i.at(12, 8), pixelOf(GetSysColor(COLOR_HIGHLIGHT))) << "the key shows the entry's colour";
  // An entry without item data draws nothing.
  const Image none = drawEntry(c, 1, 0, 0, 40, 30);
  EXPECT_EQ(zplat::paint::inkBounds(none, kUntouched).right, 0);
}

TEST_F(KindDrawing, HiddenFunctionEntriesShowTheirCheckAndBeyondNinetySixAreOff) {
  ControlDef c = bind(nullptr, 49, u"ListBox", LBS_OWNERDRAWFIXED, 3000, 160, 60);
  KindDataSettingList list{};
  list.ids[0] = 349;
  for (int i = 1; i < 96; ++i) list.ids[i] = static_cast<WORD>(349 + i % 32);
  c.kindData = &list;
  struct Case {
    UINT item;
    WORD state;
    uint64_t on;
    int check;
    int colour;
  };
  const Case cases[] = {
      {0, 0, 1, 7003, COLOR_WINDOW},   {0, 0, 0, 7001, COLOR_WINDOW},
      {0, 0x4, 1, 7004, COLOR_BTNFACE}, {0, 0x4, 0, 7002, COLOR_BTNFACE},
      {96, 0, 1, 7002, COLOR_BTNFACE},  // no setting behind it: off and greyed
  };
  for (const Case& k : cases) {
    c.state = k.state;
    ItemSet(ctx, 349, k.on);
    const Image i = drawEntry(c, k.item, 13000, 0, 160, 16);
    EXPECT_EQ(i.at(159, 0), pixelOf(GetSysColor(k.colour))) << k.item << " " << k.check;
    const RECT mark = where(i, sampleFill(k.check));
    EXPECT_GT(mark.right, 0) << k.check;
    EXPECT_LT(mark.right, 32) << "at the entry's left";
  }
  // Another control's WM_DRAWITEM is not this list's.
  Canvas canvas(20, 16);
  DRAWITEMSTRUCT dis{ODT_LISTBOX, 9, 0, ODA_DRAWENTIRE, 0, c.window, canvas.dc, RECT{0, 0, 20, 16}, 13000};
  EXPECT_EQ(send(c, WM_DRAWITEM, 9, reinterpret_cast<LPARAM>(&dis)), 0);
}

TEST_F(KindDrawing, ButtonFacesRiseAndSinkAndLabelsStartPastTheirSquare) {
  ControlDef button = bind(nullptr, 21, u"Button", BS_OWNERDRAW, 2003, 60, 24);
  const uint32_t light = pixelOf(GetSysColor(COLOR_BTNHIGHLIGHT)), dark = pixelOf(GetSysColor(COLOR_3DDKSHADOW));
  Image up = drawEntry(button, 0, 0, 0, 60, 24);
  EXPECT_EQ(up.at(0, 0), light);
  EXPECT_EQ(up.at(59, 23), dark);
  Image down = drawEntry(button, 0, 0, ODS_SELECTED, 60, 24);
  EXPECT_EQ(down.at(0, 0), pixelOf(GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_EQ(down.at(59, 23), pixelOf(GetSysColor(COLOR_BTNFACE)));
  // WM_MEASUREITEM still answers the button's size.
  MEASUREITEMSTRUCT mis{ODT_BUTTON, 2003, 0, 0, 0, 0};
  EXPECT_EQ(send(button, WM_MEASUREITEM, 2003, reinterpret_cast<LPARAM>(&mis)), 1);
  EXPECT_EQ(mis.itemWidth, 60u);

  // A label button: its text right of a square as high as the button.
  ControlDef label = bind(nullptr, 24, u"Button", BS_OWNERDRAW, 3005, 160, 30);
  struct {
    WORD type, first, second, zero, underline;
  } data{9, 10043, 854, 0, 1};
  label.kindData = &data;
  const Image l = drawEntry(label, 0, 0, 0, 160, 30);
  Image inside = l;
  const uint32_t face = pixelOf(GetSysColor(COLOR_BTNFACE));
  RECT ink{160, 30, 0, 0};
  for (int y = 3; y < 27; ++y)
    for (int x = 3; x < 157; ++x)
      if (l.at(x, y) != face) ink.left = std::min<LONG>(ink.left, x), ink.right = std::max<LONG>(ink.right, x + 1);
  EXPECT_GE(ink.left, 30) << "the text starts a square right of the left edge";
  EXPECT_GT(ink.right, ink.left);
}

TEST_F(KindDrawing, ThePaintedBarPlacesItsThumbAndMarksTheRaisingArrow) {
  ControlDef bar = bind(nullptr, 84, u"ScrollBar", SBS_HORZ, 3000, 200, 17);
  SendMessageW(bar.window, SBM_SETRANGE, 0, 100);
  SendMessageW(bar.window, SBM_SETPOS, 50, FALSE);
  const int cx = GetSystemMetrics(SM_CXHSCROLL);
  Canvas canvas(200, 17);
  RECT client{0, 0, 200, 17};
  ASSERT_EQ(send(bar, WM_PAINT, reinterpret_cast<WPARAM>(canvas.dc), reinterpret_cast<LPARAM>(&client)), 1);
  const Image i = canvas.image();
  const uint32_t ink = pixelOf(GetSysColor(COLOR_MENUTEXT)), light = pixelOf(GetSysColor(COLOR_BTNHIGHLIGHT));
  // The thumb's raised face at cx + (200 - 3 cx) x 50 / 100.
  const int thumb = cx + (200 - 3 * cx) * 50 / 100;
  EXPECT_EQ(i.at(thumb, 0), light);
  EXPECT_NE(i.at(thumb - 1, 0), light) << "the track before it";
  // Minus on both arrows, the plus on the right one (the bar is not
  // reversed): the centre column above the minus.
  EXPECT_EQ(i.at(cx / 2, 8), ink);
  EXPECT_EQ(i.at(200 - cx + cx / 2 - 1, 8), ink);
  EXPECT_EQ(i.at(200 - cx + cx / 2 - 1, 5), ink) << "the plus's upright";
  EXPECT_NE(i.at(cx / 2 - 1, 5), ink);
  // An empty range paints nothing.
  SendMessageW(bar.window, SBM_SETRANGE, 5, 5);
  Canvas empty(200, 17);
  send(bar, WM_PAINT, reinterpret_cast<WPARAM>(empty.dc), reinterpret_cast<LPARAM>(&client));
  EXPECT_EQ(zplat::paint::inkBounds(empty.image(), kUntouched).right, 0);
}

}  // namespace
