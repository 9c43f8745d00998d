// Windows and message boxes.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "message_boxes.h"
#include "ui_library.h"
#include "zplat/zplat.h"

namespace {

LRESULT CALLBACK appProc(HWND, UINT, WPARAM, LPARAM) { return 1; }
LRESULT CALLBACK subclassProc(HWND, UINT, WPARAM, LPARAM) { return 2; }

TEST(Windows, SubclassedChildGetsItsClassProcedureBack) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = appProc;
  wc.lpszClassName = u"CorelDRAW 9.0";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND top = CreateWindowExW(0, u"CorelDRAW 9.0", u"App", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND dlg = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND b1 = CreateWindowExW(0, u"button", u"OK", WS_CHILD, 0, 0, 1, 1, dlg, nullptr, nullptr, nullptr);
  HWND e1 = CreateWindowExW(0, u"Edit", u"", WS_CHILD, 0, 0, 1, 1, dlg, nullptr, nullptr, nullptr);
  ASSERT_TRUE(top && dlg && b1 && e1);

  EXPECT_EQ(FindWindowW(u"coreldraw 9.0", nullptr), top);  // class names compare without case
  EXPECT_EQ(FindWindowW(u"CorelDRAW 8.0", nullptr), nullptr);

  SetWindowLongPtrW(b1, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc));
  EXPECT_EQ(SendMessageW(b1, WM_NULL, 0, 0), 2);

  // The walk a dialog does: top child, then its next siblings, each given
  // back the procedure registered for its class.
  int walked = 0;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++walked) {
    WCHAR name[48];
    ASSERT_GT(GetClassNameW(c, name, 48), 0);
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetClassInfoExW(nullptr, name, &info));
    SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(info.lpfnWndProc));
  }
  EXPECT_EQ(walked, 2);
  WNDCLASSEXW button{};
  button.cbSize = sizeof button;
  ASSERT_TRUE(GetClassInfoExW(nullptr, u"Button", &button));
  EXPECT_EQ(GetWindowLongPtrW(b1, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(button.lpfnWndProc));

  WCHAR cut[4];
  EXPECT_EQ(GetClassNameW(b1, cut, 4), 3);  // cut to the buffer (doc)
  EXPECT_EQ(std::u16string(cut), u"But");

  EXPECT_TRUE(DestroyWindow(dlg));
  EXPECT_FALSE(IsWindow(b1));  // children go with their parent (doc)
  EXPECT_TRUE(DestroyWindow(top));
  EXPECT_TRUE(UnregisterClassW(u"CorelDRAW 9.0", nullptr) == FALSE);  // registered without an instance: stays
}

TEST(MessageBoxes, ScriptedAnswersAndDefaultButtons) {
  {
    zelt::test::ScriptedMessageBoxes boxes({IDNO});
    EXPECT_EQ(MessageBoxW(nullptr, u"Save?", u"Printer", MB_YESNO | MB_ICONWARNING), IDNO);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, u"Printer");
    EXPECT_EQ(boxes.shown()[0].defaultButton, IDYES);
  }
  struct {
    UINT type;
    int button;
  } defaults[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
  };
  zplat::setMessageBoxResponder(nullptr, nullptr);  // the built-in one takes the default
  for (const auto& d : defaults) EXPECT_EQ(MessageBoxW(nullptr, u"", u"", d.type), d.button) << d.type;
  zelt::test::failOnUnexpectedMessageBoxes();
}

// ---- the queue ----

struct Recorder {
  std::vector<UINT> messages;
  std::vector<RECT> paintRects;
};
Recorder* g_rec = nullptr;

LRESULT CALLBACK recordingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (g_rec && msg != WM_NCCREATE && msg != WM_CREATE && msg != WM_SHOWWINDOW && msg != WM_ERASEBKGND &&
      msg != WM_NCDESTROY)
    g_rec->messages.push_back(msg);
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    if (g_rec) g_rec->paintRects.push_back(ps.rcPaint);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, msg, w, l);
}

class Queue : public testing::Test {
 protected:
  void SetUp() override {
    zplat::ui::reset();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = u"Recorder";
    RegisterClassExW(&wc);
    g_rec = &rec;
    zplat::clock::setTick(1000);
  }
  void TearDown() override {
    zplat::ui::reset();
    g_rec = nullptr;
    zplat::clock::useRealClock();
  }
  HWND make(DWORD style = WS_VISIBLE) {
    return CreateWindowExW(0, u"Recorder", u"", style, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
  }
  Recorder rec;
};

TEST_F(Queue, PostedThenPaintThenTimerAndPeekWithoutRemoving) {
  HWND h = make();
  SetTimer(h, 7, 100, nullptr);
  zplat::clock::advance(100);
  PostMessageW(h, WM_APP + 2, 0, 0);
  PostMessageW(h, WM_APP + 1, 0, 0);
  MSG m;
  // A handler peeking for one message finds it without taking it.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_APP + 1, WM_APP + 1, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 1));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_APP + 1, WM_APP + 1, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_APP + 3, WM_APP + 9, PM_NOREMOVE));
  std::vector<UINT> order;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    DispatchMessageW(&m);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_APP + 2, WM_APP + 1, WM_PAINT, WM_TIMER}));
}

TEST_F(Queue, APostedPaintGetsAnEmptyRectangleUnlessSomethingWasInvalidated) {
  HWND h = make();
  zelt::test::pumpMessages();  // the first paint of the shown window
  rec.paintRects.clear();
  PostMessageW(h, WM_PAINT, 0, 0);
  zelt::test::pumpMessages();
  RECT part{10, 5, 30, 20};
  InvalidateRect(h, &part, FALSE);
  zelt::test::pumpMessages();
  ASSERT_EQ(rec.paintRects.size(), 2u);
  EXPECT_TRUE(rec.paintRects[0].right <= rec.paintRects[0].left);  // empty (observed)
  EXPECT_EQ(rec.paintRects[1].left, 10);
  EXPECT_EQ(rec.paintRects[1].bottom, 20);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));  // validated by BeginPaint
}

TEST_F(Queue, TimersFireOnlyAsTheClockPasses) {
  HWND h = make(0);
  SetTimer(h, 7, 500, nullptr);
  MSG m;
  struct {
    uint32_t advance;
    bool fires;
  } steps[] = {{0, false}, {499, false}, {1, true}, {0, false}, {499, false}, {1, true}, {1200, true}, {0, false}};
  for (const auto& s : steps) {
    zplat::clock::advance(s.advance);
    bool got = PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(got, s.fires) << s.advance;
    if (got) {
      EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    }
  }
  KillTimer(h, 7);
  zplat::clock::advance(5000);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, FocusMovesWithKillFocusFirstAndDestroyGoesParentFirst) {
  HWND a = make(0);
  HWND b = make(0);
  HWND child = CreateWindowExW(0, u"Recorder", u"", WS_CHILD, 0, 0, 5, 5, a, nullptr, nullptr, nullptr);
  SetFocus(a);
  rec.messages.clear();
  std::vector<HWND> order;
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(rec.messages, (std::vector<UINT>{WM_KILLFOCUS, WM_SETFOCUS}));
  EXPECT_EQ(GetFocus(), b);
  rec.messages.clear();
  DestroyWindow(a);
  EXPECT_EQ(rec.messages, (std::vector<UINT>{WM_DESTROY, WM_DESTROY}));
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(Queue, ALoopWithNothingToWaitForFailsInsteadOfHanging) {
  make(0);
  MSG m;
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), -1), "script has no action left");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(zplat::ui::stallCount(), 1);
}

TEST_F(Queue, StateOfShownEnabledMovedAndTextWindows) {
  HWND h = make(0);
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_FALSE(ShowWindow(h, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_FALSE(EnableWindow(h, FALSE));
  EXPECT_TRUE(EnableWindow(h, TRUE));  // it was disabled (doc)
  MoveWindow(h, 5, 6, 70, 80, FALSE);
  RECT r;
  GetClientRect(h, &r);
  EXPECT_EQ(r.right, 70);
  EXPECT_EQ(r.bottom, 80);
  EXPECT_TRUE(SetWindowTextW(h, u"Title"));
  WCHAR buf[4];
  EXPECT_EQ(GetWindowTextW(h, buf, 4), 3);
  EXPECT_EQ(std::u16string(buf), u"Tit");
  EXPECT_EQ(GetWindowTextLengthW(h), 5);
}

TEST(MessageBoxes, AnUnexpectedBoxFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(MessageBoxW(nullptr, u"Surprise", u"Printer", MB_OK), "unexpected message box");
}

}  // namespace
