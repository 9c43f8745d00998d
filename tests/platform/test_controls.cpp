// The system controls: edits (limits, paste, password), buttons, scroll
// bars with click tracking, the trackbar, the tab control, the tree view
// and bitmap statics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

// What the parent heard: WM_COMMAND codes, scroll codes with their
// position, WM_NOTIFY codes.
struct Heard {
  // Holds the notification code alone. The control id and the sender are dropped, so a test with
  // two controls clears the list before the part it wants to judge.
  std::vector<UINT> commands;
  std::vector<std::pair<UINT, int>> scrolls;
  std::vector<UINT> notifies;
  // Returned for WM_NOTIFY messages while a test is listening. Nonzero in reply to TCN_SELCHANGING
  // refuses the tab change, zero allows it.
  LRESULT notifyAnswer = 0;
  HWND scrollBar = nullptr;
  int stepPerLine = 0;  // the parent moves the bar by this on SB_LINE*
};
// A window procedure gets no fixture pointer, so it reaches the running test's record through this
// global. It is null until SetUp has created the parent and again from the start of TearDown,
// which keeps creation and destruction traffic out of the lists.
Heard* g_heard = nullptr;

// Records first and answers afterwards. Commands and scroll messages still go on to
// DefWindowProcW, while WM_NOTIFY returns at once because its result is the parent's decision.
LRESULT CALLBACK parentProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_heard) {
    if (msg == WM_COMMAND) g_heard->commands.push_back(HIWORD(wParam));
    if (msg == WM_HSCROLL || msg == WM_VSCROLL) {
      // Only 16 bits of the position travel in wParam. The SHORT cast restores the sign, so 0xFFF6
      // is recorded as -10 and not as 65526.
      g_heard->scrolls.push_back({LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam))});
      auto bar = reinterpret_cast<HWND>(lParam);
      // A scroll bar control reports an arrow but leaves the moving to its parent, so with a zero
      // step the bar stays where it was. SB_LINEUP and SB_LINEDOWN have the same values as
      // SB_LINELEFT and SB_LINERIGHT, so this serves horizontal bars too.
      if (g_heard->stepPerLine && (LOWORD(wParam) == SB_LINEUP || LOWORD(wParam) == SB_LINEDOWN)) {
        int pos = static_cast<int>(SendMessageW(bar, SBM_GETPOS, 0, 0));
        SendMessageW(bar, SBM_SETPOS, pos + (LOWORD(wParam) == SB_LINEDOWN ? 1 : -1) * g_heard->stepPerLine, TRUE);
      }
    }
    if (msg == WM_NOTIFY) {
      g_heard->notifies.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
      return g_heard->notifyAnswer;
    }
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    zplat::ui::reset();
    // The class belongs to the process and not to one fixture. Registering the same name twice
    // fails with 0 and would trip the assertion in every test after the first.
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = parentProc;
      wc.lpszClassName = u"ControlsTestParent";
      ASSERT_NE(RegisterClassExW(&wc), 0);
      registered = true;
    }
    parent = CreateWindowExW(0, u"ControlsTestParent", u"", 0, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // gtest builds a new fixture object for each test, so the record starts empty and the global
    // must be pointed at it anew.
    g_heard = &heard;
  }
  void TearDown() override {
    // Done before DestroyWindow, so that messages sent during destruction no longer reach the
    // record.
    g_heard = nullptr;
    // The clipboard outlives the test's windows, so text left there could be pasted by a later
    // test. EmptyClipboard works only while the clipboard is open.
    if (OpenClipboard(parent)) {
      EmptyClipboard();
      CloseClipboard();
    }
    DestroyWindow(parent);
    zplat::ui::reset();
  }
  // For a child window the menu argument of CreateWindowExW carries the control id, hence the cast
  // from int. A test that makes a second control passes 8 to keep the ids distinct.
  HWND child(const char16_t* cls, DWORD style, int w = 100, int h = 20, int id = 7) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  void setClipboard(const std::u16string& text) {
    ASSERT_TRUE(OpenClipboard(parent));
    EmptyClipboard();
    // Room for the UTF-16 units and a terminator at two bytes each: "one\r\ntwo" has 8 units and
    // takes (8 + 1) * 2 = 18 bytes.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
    auto* p = static_cast<char16_t*>(GlobalLock(mem));
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = 0;
    GlobalUnlock(mem);
    // On success the system owns the memory block, which is why it is not freed here.
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, mem), mem);
    CloseClipboard();
  }
  // Reads at most 255 characters plus the terminator, so longer text would come back cut.
  static std::u16string text(HWND h) {
    WCHAR buf[256];
    GetWindowTextW(h, buf, 256);
    return buf;
  }
  HWND parent = nullptr;
  Heard heard;
};

// Sets text past the limit directly, then pastes and types against the same limit, to show which
// routes are bounded. The order of the notifications is checked as well as the text.
TEST_F(Controls, EditLimitBoundsTypingAndPastingButNotSetText) {
  HWND e = child(u"Edit", 0);
  SendMessageW(e, EM_LIMITTEXT, 4, 0);
  SetWindowTextW(e, u"abcdef");  // WM_SETTEXT is not bounded (doc)
  EXPECT_EQ(text(e), u"abcdef");
  // A single-line edit tells of WM_SETTEXT (doc).
  EXPECT_EQ(heard.commands, (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
  SetWindowTextW(e, u"ab");
  // Puts the caret behind "ab". With two of four characters used, two of the three pasted ones
  // fit.
  SendMessageW(e, EM_SETSEL, 2, 2);
  // Drops the notifications of the two SetWindowTextW calls, so that only those of the paste are
  // compared.
  heard.commands.clear();
  setClipboard(u"XYZ");
  SendMessageW(e, WM_PASTE, 0, 0);
  EXPECT_EQ(text(e), u"abXY");  // cut to the limit
  // EN_MAXTEXT comes first because the paste was cut. The usual pair follows for the part that did
  // fit.
  EXPECT_EQ(heard.commands, (std::vector<UINT>{EN_MAXTEXT, EN_UPDATE, EN_CHANGE}));
  // The text already holds 4 of 4 characters and nothing is selected, so a typed character finds
  // no room.
  SendMessageW(e, WM_CHAR, u'q', 0);
  EXPECT_EQ(text(e), u"abXY");
  // 0 is the largest limit.
  SendMessageW(e, EM_LIMITTEXT, 0, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
  HWND m = child(u"Edit", ES_MULTILINE, 100, 20, 8);
  SendMessageW(m, EM_LIMITTEXT, 0, 0);
  // The cast compares the low 32 bits only, so it does not matter whether the 64-bit result was
  // sign-extended.
  EXPECT_EQ(static_cast<UINT>(SendMessageW(m, EM_GETLIMITTEXT, 0, 0)), 0xFFFFFFFFu);
}

// Pastes the same two lines into both kinds of edit. The single-line one stops at the line break,
// the multi-line one keeps CR LF as it is.
TEST_F(Controls, EditPasteTakesTheFirstLineOfSingleLineEditsAndCrLfOfMultiLine) {
  HWND e = child(u"Edit", 0);
  HWND m = child(u"Edit", ES_MULTILINE, 100, 40, 8);
  setClipboard(u"one\r\ntwo");
  SendMessageW(e, WM_PASTE, 0, 0);
  SendMessageW(m, WM_PASTE, 0, 0);
  EXPECT_EQ(text(e), u"one");
  EXPECT_EQ(text(m), u"one\r\ntwo");
  // Enter in a multi-line edit types CR LF.
  SendMessageW(m, WM_CHAR, u'\r', 0);
  EXPECT_EQ(text(m), u"one\r\ntwo\r\n");
  // A multi-line edit tells nobody of WM_SETTEXT (doc).
  heard.commands.clear();
  SetWindowTextW(m, u"x");
  EXPECT_TRUE(heard.commands.empty());
  // Read-only edits take no paste.
  SendMessageW(e, EM_SETREADONLY, TRUE, 0);
  // The clipboard still holds the two lines, so an accepted paste would add to the text and give
  // "oneone".
  SendMessageW(e, WM_PASTE, 0, 0);
  EXPECT_EQ(text(e), u"one");
}

// Only CF_UNICODETEXT is put on the clipboard, so the CF_TEXT read here has to be converted from
// it.
TEST_F(Controls, ClipboardOffersTextInBothFormats) {
  setClipboard(u"caf\u00e9");
  ASSERT_TRUE(OpenClipboard(parent));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  HANDLE a = GetClipboardData(CF_TEXT);
  ASSERT_NE(a, nullptr);
  // The accented letter, U+00E9, must arrive as the single byte E9, not as a two-byte UTF-8
  // sequence.
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(a)), "caf\xe9");
  GlobalUnlock(a);
  EXPECT_TRUE(CloseClipboard());
  // The first close gave the clipboard up, so a second one has nothing to close and fails.
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // not open
}

TEST_F(Controls, PasswordCharacterAndSelection) {
  HWND e = child(u"Edit", ES_PASSWORD);
  EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  SendMessageW(e, EM_SETPASSWORDCHAR, u'*', 0);
  EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), u'*');
  SetWindowTextW(e, u"secret");
  EXPECT_EQ(text(e), u"secret");  // the text itself stays readable (doc)
  // 0 and -1 select the whole text, so the copy below has something it could take.
  SendMessageW(e, EM_SETSEL, 0, -1);
  // Primes the clipboard with a known word. Had WM_COPY let the password out, the plain edit would
  // receive "secret" and not "kept".
  setClipboard(u"kept");
  SendMessageW(e, WM_COPY, 0, 0);  // a password edit copies nothing out
  SendMessageW(e, EM_SETSEL, 0, 0);
  HWND plain = child(u"Edit", 0, 100, 20, 8);
  SendMessageW(plain, WM_PASTE, 0, 0);
  EXPECT_EQ(text(plain), u"kept");
  DWORD a = 0, b = 0;
  SendMessageW(plain, EM_SETSEL, 1, 3);
  // The selection comes back through the two pointers. The end is exclusive, so 1 to 3 in "kept"
  // covers "ep".
  SendMessageW(plain, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 3u);
  // A zero character takes the masking away, even though the edit was created with ES_PASSWORD.
  SendMessageW(e, EM_SETPASSWORDCHAR, 0, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), 0);
}

// BM_SETCHECK stores the value unchanged. A click looks only at zero or nonzero, so the state runs
// 5, then 0, then 1, with one BN_CLICKED for each click.
TEST_F(Controls, CheckBoxKeepsAnyValueAndAClickTogglesNonZeroToZero) {
  HWND c = child(u"Button", BS_AUTOCHECKBOX);
  SendMessageW(c, BM_SETCHECK, 5, 0);
  EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), 5);
  EXPECT_TRUE(heard.commands.empty());  // programmatic: no notification
  SendMessageW(c, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), 0);
  SendMessageW(c, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(heard.commands, (std::vector<UINT>{BN_CLICKED, BN_CLICKED}));
}

TEST_F(Controls, ListAndComboKeepDataSelectionTopIndexAndDroppedState) {
  HWND c = child(u"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 100, 20);
  for (const char16_t* t : {u"a", u"b", u"c"}) {
    auto i = SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // Ties the data to the index that CB_ADDSTRING returned: the third string gets index 2 and
    // data 102.
    SendMessageW(c, CB_SETITEMDATA, static_cast<WPARAM>(i), 100 + i);
  }
  EXPECT_EQ(SendMessageW(c, CB_GETITEMDATA, 2, 0), 102);
  EXPECT_EQ(SendMessageW(c, CB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(SendMessageW(c, CB_SETCURSEL, 9, 0), CB_ERR);  // clears the selection
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), -1);
  // Zero means success here, unlike CB_SETCURSEL above, which returns the index it selected.
  EXPECT_EQ(SendMessageW(c, CB_SETTOPINDEX, 2, 0), 0);
  EXPECT_EQ(SendMessageW(c, CB_GETTOPINDEX, 0, 0), 2);
  EXPECT_TRUE(heard.commands.empty());
  SendMessageW(c, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
  RECT r{};
  SendMessageW(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
  // The control itself is 20 high, so a larger height shows that the rectangle describes the
  // dropped list.
  EXPECT_GT(r.bottom - r.top, 20);
  HWND l = child(u"ListBox", LBS_NOTIFY, 100, 60, 8);
  SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
  SendMessageW(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"y"));
  // Opening the combo's list may have told the parent something. Clearing keeps that out of the
  // list box check below.
  heard.commands.clear();
  EXPECT_EQ(SendMessageW(l, LB_SETCURSEL, 1, 0), 1);
  // Selecting -1 clears the selection and still returns LB_ERR, so the return value alone does not
  // tell success from failure. The next line reads the selection back to tell.
  EXPECT_EQ(SendMessageW(l, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
  EXPECT_EQ(SendMessageW(l, LB_GETCURSEL, 0, 0), -1);
  EXPECT_TRUE(heard.commands.empty());
}

TEST_F(Controls, ScrollBarKeepsRangePositionAndPage) {
  HWND s = child(u"ScrollBar", SBS_HORZ, 200, 17);
  SendMessageW(s, SBM_SETRANGE, 10, 20);
  // The old position is 10 and not 0, because setting the range 10 to 20 had already pulled the
  // position up to the minimum.
  EXPECT_EQ(SendMessageW(s, SBM_SETPOS, 50, TRUE), 10);  // returns the old one
  EXPECT_EQ(SendMessageW(s, SBM_GETPOS, 0, 0), 20);        // clamped
  // Asks for position 9 in the range -5 to 5 with a page of 4. The last position that still shows
  // a full page is 5 - 4 + 1 = 2, and that is returned.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, -5, 5, 4, 9, 0};
  EXPECT_EQ(SendMessageW(s, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si)), 2);  // max - page + 1
  SCROLLINFO out{sizeof out, SIF_ALL};
  SendMessageW(s, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&out));
  EXPECT_EQ(out.nMin, -5);
  EXPECT_EQ(out.nMax, 5);
  EXPECT_EQ(out.nPage, 4u);
  // The 32-bit extremes neither wrap nor trap.
  SCROLLINFO noPage{sizeof noPage, SIF_PAGE, 0, 0, 0, 0, 0};
  // The page has to go first. With a page of 4 still set, the position would stop at the maximum
  // less 3 and could not reach INT32_MAX.
  SendMessageW(s, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&noPage));
  // This range spans 2^32 - 1 steps, more than an int can hold, so any arithmetic on its width
  // needs a wider type.
  SendMessageW(s, SBM_SETRANGE, static_cast<WPARAM>(INT32_MIN), INT32_MAX);
  SendMessageW(s, SBM_SETPOS, static_cast<WPARAM>(INT32_MAX), TRUE);
  EXPECT_EQ(SendMessageW(s, SBM_GETPOS, 0, 0), INT32_MAX);
  int lo = 0, hi = 0;
  SendMessageW(s, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, INT32_MIN);
  EXPECT_EQ(hi, INT32_MAX);
  EXPECT_TRUE(heard.scrolls.empty());
  EXPECT_TRUE(SendMessageW(s, SBM_ENABLE_ARROWS, ESB_DISABLE_BOTH, 0));
  EXPECT_EQ(GetSystemMetrics(SM_CXHSCROLL), 17);
}

// The button-down message runs the tracking loop inside SendMessageW and comes back when the
// release is read. Each release is therefore posted beforehand; sent afterwards, it would come too
// late to end the loop.
TEST_F(Controls, ScrollBarClickTracksArrowsPagesAndTheThumb) {
  // The arrows are 17 wide, so on this 200 wide bar x = 5 is the left arrow, 195 the right one,
  // and the track lies between 17 and 183.
  HWND s = child(u"ScrollBar", SBS_HORZ, 200, 17);
  SendMessageW(s, SBM_SETRANGE, 0, 100);
  SendMessageW(s, SBM_SETPOS, 50, FALSE);
  // Down and up already queued: one step, then the end.
  PostMessageW(s, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  SendMessageW(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  // Codes other than the thumb's carry position 0, although the bar stands at 50.
  EXPECT_EQ(heard.scrolls, (std::vector<std::pair<UINT, int>>{{SB_LINELEFT, 0}, {SB_ENDSCROLL, 0}}));
  heard.scrolls.clear();
  PostMessageW(s, WM_LBUTTONUP, 0, MAKELPARAM(195, 5));
  SendMessageW(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(195, 5));
  EXPECT_EQ(heard.scrolls.front().first, static_cast<UINT>(SB_LINERIGHT));
  heard.scrolls.clear();
  PostMessageW(s, WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
  SendMessageW(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));  // the track left of the thumb
  EXPECT_EQ(heard.scrolls.front().first, static_cast<UINT>(SB_PAGELEFT));
  // The thumb (at the middle for 50 of 0-100) dragged to the right end.
  heard.scrolls.clear();
  // The move must be queued ahead of the release. x = 190 lies past the end of the track, so the
  // dragged position stops at the maximum, 100.
  PostMessageW(s, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(190, 5));
  PostMessageW(s, WM_LBUTTONUP, 0, MAKELPARAM(190, 5));
  SendMessageW(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 5));
  ASSERT_EQ(heard.scrolls.size(), 3u);
  EXPECT_EQ(heard.scrolls[0], (std::pair<UINT, int>{SB_THUMBTRACK, 100}));
  EXPECT_EQ(heard.scrolls[1], (std::pair<UINT, int>{SB_THUMBPOSITION, 100}));
  EXPECT_EQ(heard.scrolls[2].first, static_cast<UINT>(SB_ENDSCROLL));
  // A disabled arrow does nothing; a disabled bar tracks nothing.
  heard.scrolls.clear();
  SendMessageW(s, SBM_ENABLE_ARROWS, ESB_DISABLE_LEFT, 0);
  // No release is queued for this press or the next one, so both must return without entering the
  // tracking loop.
  SendMessageW(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EnableWindow(s, FALSE);
  SendMessageW(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(195, 5));
  EXPECT_TRUE(heard.scrolls.empty());
}

TEST_F(Controls, HeldArrowRepeatsOnTheClockAndStopsAtTheEnd) {
  // With the fake clock the repeat timing follows the script's waits and not the speed of the test
  // machine.
  zplat::updateMachine([](zplat::MachineState& m) {
    m.fakeClock = true;
    m.fakeTick = 1000;
  });
  HWND s = child(u"ScrollBar", SBS_HORZ, 200, 17);
  SendMessageW(s, SBM_SETRANGE, 0, 3);
  heard.stepPerLine = 1;
  // The loop repeats while the position moves and stops repeating when it
  // cannot move any more; the release ends it.
  static HWND bar;
  // The static gives the release lambda the handle without a capture.
  bar = s;
  auto release = [](void*) { PostMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(195, 5)); };
  // The press itself steps 0 to 1. The 400 wait brings 1 to 2, the first 50 brings 2 to 3, and the
  // second 50 sends a line that moves nothing. The third 50 then adds none, and the call posts the
  // release.
  zplat::ui::setScript({zplat::ui::wait(400), zplat::ui::wait(50), zplat::ui::wait(50), zplat::ui::wait(50),
                        zplat::ui::call(release, nullptr)});
  SendMessageW(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(195, 5));
  EXPECT_EQ(SendMessageW(s, SBM_GETPOS, 0, 0), 3);
  size_t lines = 0;
  for (auto& [code, pos] : heard.scrolls) lines += code == SB_LINERIGHT;
  EXPECT_EQ(lines, 4u);  // 1 -> 2 -> 3 and one that found the end
  EXPECT_EQ(heard.scrolls.back().first, static_cast<UINT>(SB_ENDSCROLL));
  // The loop holds the mouse capture while it tracks and must have given it back by the time the
  // message returns.
  EXPECT_EQ(GetCapture(), nullptr);
  // The clock setting lives in the machine state and not in the fixture, so the test switches it
  // back itself.
  zplat::updateMachine([](zplat::MachineState& m) { m.fakeClock = false; });
}

TEST_F(Controls, NarrowBarHasNoThumb) {
  // Three arrows would need 3 * 17 = 51 pixels, and the bar has 40.
  HWND s = child(u"ScrollBar", SBS_HORZ, 40, 17);  // narrower than three arrows
  SendMessageW(s, SBM_SETRANGE, 0, 100);
  PostMessageW(s, WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
  SendMessageW(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
  // The middle belongs to the right arrow: no page, no thumb.
  for (auto& [code, pos] : heard.scrolls) EXPECT_NE(code, static_cast<UINT>(SB_THUMBTRACK));
}

TEST_F(Controls, TrackbarRangePositionAndKeys) {
  HWND t = child(u"msctls_trackbar32", 0, 200, 30);
  EXPECT_EQ(SendMessageW(t, TBM_GETRANGEMAX, 0, 0), 100);
  // The minimum travels in the low word and the maximum in the high word. -10 is sent as 0xFFF6
  // and must be read back as signed.
  SendMessageW(t, TBM_SETRANGE, FALSE, MAKELPARAM(static_cast<WORD>(-10), 200));
  SendMessageW(t, TBM_SETPOS, TRUE, 500);
  EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), 200);
  EXPECT_EQ(SendMessageW(t, TBM_GETRANGEMIN, 0, 0), -10);
  EXPECT_TRUE(heard.scrolls.empty());
  // A trackbar moves itself, unlike a scroll bar: the position drops from 200 to 199 although the
  // parent's step is zero. Releasing the key sends TB_ENDTRACK.
  SendMessageW(t, WM_KEYDOWN, VK_LEFT, 0);
  SendMessageW(t, WM_KEYUP, VK_LEFT, 0);
  EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), 199);
  EXPECT_EQ(heard.scrolls, (std::vector<std::pair<UINT, int>>{{TB_LINEUP, 0}, {TB_ENDTRACK, 0}}));
}

TEST_F(Controls, TabClickAsksTheParentThenSelects) {
  HWND t = child(u"SysTabControl32", 0, 300, 100);
  TCITEMW item{TCIF_TEXT | TCIF_PARAM};
  item.pszText = const_cast<LPWSTR>(u"First");
  item.lParam = 11;
  EXPECT_EQ(SendMessageW(t, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 0);
  item.pszText = const_cast<LPWSTR>(u"Second");
  item.lParam = 22;
  EXPECT_EQ(SendMessageW(t, TCM_INSERTITEMW, 1, reinterpret_cast<LPARAM>(&item)), 1);
  // The first tab inserted becomes the selected one without any TCM_SETCURSEL.
  EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageW(t, TCM_GETITEMCOUNT, 0, 0), 2);
  WCHAR buf[16];
  TCITEMW got{TCIF_TEXT | TCIF_PARAM};
  got.pszText = buf;
  got.cchTextMax = 16;
  ASSERT_TRUE(SendMessageW(t, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(std::u16string(buf), u"Second");
  EXPECT_EQ(got.lParam, 22);
  // "First" is 42 pixels wide: x = 50 lies on "Second".
  heard.notifyAnswer = TRUE;  // the parent refuses the change
  SendMessageW(t, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 5));
  EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(heard.notifies, (std::vector<UINT>{TCN_SELCHANGING}));
  heard.notifyAnswer = FALSE;
  SendMessageW(t, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 5));
  EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), 1);
  // The list was not cleared between the clicks: the first entry is from the refused click, the
  // other two from the accepted one.
  EXPECT_EQ(heard.notifies, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGING, TCN_SELCHANGE}));
  heard.notifies.clear();
  // Returns the previous index, 1. Selecting by message neither asks nor tells the parent.
  EXPECT_EQ(SendMessageW(t, TCM_SETCURSEL, 0, 0), 1);
  EXPECT_TRUE(heard.notifies.empty());
}

TEST_F(Controls, TreeViewReadsBackInInsertionOrder) {
  HWND t = child(u"SysTreeView32", 0, 300, 300);
  // Returns the new item's handle, which later calls use as parent or as the item to read. Null
  // means that the insertion failed.
  auto insert = [&](HTREEITEM parentItem, HTREEITEM after, const char16_t* s) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parentItem;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = const_cast<LPWSTR>(s);
    ins.item.lParam = 5;
    return reinterpret_cast<HTREEITEM>(SendMessageW(t, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  };
  HTREEITEM a = insert(TVI_ROOT, TVI_LAST, u"A");
  HTREEITEM b = insert(TVI_ROOT, TVI_LAST, u"B");
  insert(a, TVI_LAST, u"a1");
  insert(a, TVI_LAST, u"a2");
  // Inserted after a1 and a2 but asked to go first, so the walk must meet it ahead of them.
  insert(a, TVI_FIRST, u"a0");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(SendMessageW(t, TVM_GETCOUNT, 0, 0), 5);
  // Gives "?" when the tree refuses the handle, so a dead item shows up as text in a comparison.
  auto textOf = [&](HTREEITEM item) {
    WCHAR buf[8];
    TVITEMW it{TVIF_TEXT | TVIF_HANDLE, item};
    it.pszText = buf;
    it.cchTextMax = 8;
    return SendMessageW(t, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) ? std::u16string(buf) : u"?";
  };
  std::vector<std::u16string> walk;
  for (auto r = reinterpret_cast<HTREEITEM>(SendMessageW(t, TVM_GETNEXTITEM, TVGN_ROOT, 0)); r;
       r = reinterpret_cast<HTREEITEM>(SendMessageW(t, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(r)))) {
    walk.push_back(textOf(r));
    // Goes one level down only, which is as deep as this tree gets. The two leading spaces mark a
    // child in the result.
    for (auto c = reinterpret_cast<HTREEITEM>(SendMessageW(t, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(r)));
         c; c = reinterpret_cast<HTREEITEM>(SendMessageW(t, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c))))
      walk.push_back(u"  " + textOf(c));
  }
  EXPECT_EQ(walk, (std::vector<std::u16string>{u"A", u"  a0", u"  a1", u"  a2", u"B"}));
  EXPECT_TRUE(SendMessageW(t, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));
  // Deleting A takes its three children along: 5 - 4 leaves B.
  EXPECT_EQ(SendMessageW(t, TVM_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(textOf(a), u"?");  // a deleted handle is refused, never followed
  EXPECT_TRUE(SendMessageW(t, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  EXPECT_EQ(SendMessageW(t, TVM_GETCOUNT, 0, 0), 0);
}

TEST_F(Controls, BitmapStaticTakesBitmapsOnly) {
  HWND s = child(u"Static", SS_BITMAP);
  auto bitmap = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1234));
  // A refused icon and a first accepted bitmap both return 0, since the result is the previous
  // image and there was none. Only the STM_GETIMAGE after each tells the two apart.
  EXPECT_EQ(SendMessageW(s, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(bitmap)), 0);
  EXPECT_EQ(SendMessageW(s, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  EXPECT_EQ(SendMessageW(s, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
  EXPECT_EQ(SendMessageW(s, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
}

}  // namespace
