// Windows and message boxes.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "message_boxes.h"
#include "test_root.h"
#include "ui_library.h"
#include "zplat/zplat.h"

namespace {

LRESULT CALLBACK appProc(HWND, UINT, WPARAM, LPARAM) { return 1; }
LRESULT CALLBACK subclassProc(HWND, UINT, WPARAM, LPARAM) { return 2; }

// Registers a plain window class of the test's own.
ATOM registerClass(const char16_t* name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  return RegisterClassExW(&wc);
}

TEST(Windows, SubclassedChildGetsItsClassProcedureBack) {
  ASSERT_NE(registerClass(u"CorelDRAW 9.0", appProc), 0);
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

LRESULT CALLBACK nestingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_USER) {  // calls back into the window system from inside a message
    SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(w));
    return GetWindowLongPtrW(h, GWLP_USERDATA);
  }
  return DefWindowProcW(h, msg, w, l);
}

// Other threads call into the window system while one holds it, some of them
// again from inside a message: each sees its own windows whole, and the parent
// they share keeps exactly the children still alive.
TEST(Windows, ThreadsCallingAtOnceEachSeeTheirOwnWindowsWhole) {
  ASSERT_NE(registerClass(u"Nester", nestingProc), 0);
  HWND shared = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(shared);
  constexpr int kWinuserThreads = 4;
  constexpr int kRounds = 2000;
  std::atomic<int> wrong{0};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kWinuserThreads; ++t)
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kWinuserThreads) std::this_thread::yield();  // all start together
      for (int r = 0; r < kRounds; ++r) {
        HWND c = CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"Nester", u"", WS_CHILD, 0, 0, 1, 1, shared, nullptr,
                                 nullptr, nullptr);
        const LONG_PTR v = t * 100000 + r;
        if (!c || SendMessageW(c, WM_USER, static_cast<WPARAM>(v), 0) != v || GetParent(c) != shared) ++wrong;
        if (!DestroyWindow(c) || IsWindow(c)) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(GetWindow(shared, GW_CHILD), nullptr);
  EXPECT_TRUE(DestroyWindow(shared));
}

// Threads that write and read one window's text at once, so that most calls
// find the window system busy and wait for it: every text read is one that
// some thread wrote, whole, and the last write stands.
TEST(Windows, ThreadsWaitingForEachOtherReadOnlyWholeTexts) {
  HWND shared = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(shared);
  constexpr int kWinuserThreads = 4;
  constexpr int kRounds = 20000;
  constexpr int kLength = 48;
  std::atomic<int> torn{0};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kWinuserThreads; ++t)
    threads.emplace_back([&, t] {
      const std::u16string mine(kLength, static_cast<char16_t>(u'a' + t));
      ready.fetch_add(1);
      while (ready.load() < kWinuserThreads) std::this_thread::yield();
      WCHAR read[kLength + 8];
      for (int r = 0; r < kRounds; ++r) {
        if (!SetWindowTextW(shared, mine.c_str())) ++torn;
        const int n = GetWindowTextW(shared, read, kLength + 8);
        const char16_t first = read[0];
        if (n != kLength || first < u'a' || first >= u'a' + kWinuserThreads ||
            std::any_of(read, read + n, [&](char16_t c) { return c != first; }))
          ++torn;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_TRUE(SetWindowTextW(shared, u"last"));
  WCHAR last[8];
  EXPECT_EQ(GetWindowTextW(shared, last, 8), 4);
  EXPECT_EQ(std::u16string(last), u"last");
  EXPECT_TRUE(DestroyWindow(shared));
}

constexpr UINT kAskFive = WM_USER + 100;  // past the DM_ messages the dialog manager answers itself
INT_PTR CALLBACK answersFive(HWND h, UINT msg, WPARAM, LPARAM) {
  if (msg != kAskFive) return FALSE;
  SetWindowLongPtrW(h, DWLP_MSGRESULT, 5);
  return TRUE;
}

// The answers a thread has read (the window's longs, parent, links to its
// neighbours, rectangle, existence) are never stale: a change made by
// another thread is seen by this thread's next call, each kind of change
// by the answer it touches.
TEST(Windows, AnswersReadBeforeAChangeByAnotherThreadAreNotGivenAfterIt) {
  HWND dlg = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExW(0, u"#32770", u"", 0, 50, 50, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND a = CreateWindowExW(0, u"Button", u"", WS_CHILD, 1, 2, 10, 10, dlg, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExW(0, u"Button", u"", WS_CHILD, 20, 2, 10, 10, dlg, nullptr, nullptr, nullptr);
  HWND lone = CreateWindowExW(0, u"Button", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND bare = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(dlg && other && a && b && lone && bare);
  SetWindowLongPtrW(lone, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(appProc));
  auto rectLeft = [](HWND h) {
    RECT r{};
    return GetWindowRect(h, &r) ? LONG_PTR{r.left} : LONG_PTR{-1};
  };
  struct Case {
    const char* what;
    std::function<LONG_PTR()> read;
    std::function<void()> change;  // run on another thread
    LONG_PTR before, after;
  };
  auto asLong = [](HWND h) { return reinterpret_cast<LONG_PTR>(h); };
  const Case cases[] = {
      {"user data", [&] { return GetWindowLongPtrW(a, GWLP_USERDATA); },
       [&] { SetWindowLongPtrW(a, GWLP_USERDATA, 7); }, 0, 7},
      {"dialog word", [&] { return GetWindowLongPtrW(dlg, DWLP_USER); },
       [&] { SetWindowLongPtrW(dlg, DWLP_USER, 9); }, 0, 9},
      {"parent", [&] { return asLong(GetParent(b)); }, [&] { SetParent(b, other); }, asLong(dlg), asLong(other)},
      {"first child", [&] { return asLong(GetWindow(other, GW_CHILD)); },
       [&] { SetParent(b, dlg); }, asLong(b), 0},
      {"next sibling", [&] { return asLong(GetWindow(a, GW_HWNDNEXT)); },
       [&] { SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }, asLong(b), 0},
      {"rectangle", [&] { return rectLeft(a); }, [&] { MoveWindow(dlg, 30, 0, 100, 100, FALSE); }, 1, 31},
      {"procedure", [&] { return SendMessageW(lone, WM_NULL, 0, 0); },
       [&] { SetWindowLongPtrW(lone, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)); }, 1, 2},
      {"dialog procedure", [&] { return SendMessageW(bare, kAskFive, 0, 0); },
       [&] { SetWindowLongPtrW(bare, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(answersFive)); }, 0, 5},
      {"first child once one is made", [&] { return LONG_PTR{GetWindow(lone, GW_CHILD) != nullptr}; },
       [&] { CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 1, 1, lone, nullptr, nullptr, nullptr); }, 0, 1},
      {"rectangle of a window left in place by an order change",
       [&] { return rectLeft(b); },
       [&] {
         SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
         MoveWindow(b, 25, 2, 10, 10, FALSE);
       },
       30 + 20, 30 + 25},
      {"existence", [&] { return LONG_PTR{IsWindow(a)}; }, [&] { DestroyWindow(a); }, 1, 0},
      {"a gone window's data", [&] { return GetWindowLongPtrW(a, GWLP_USERDATA); }, [] {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.read(), c.before);
    EXPECT_EQ(c.read(), c.before);  // asked twice: the second answer is the kept one
    std::thread(c.change).join();
    EXPECT_EQ(c.read(), c.after);
  }
  // An answer for a window that is gone is a fault, as before any was kept.
  SetLastError(0);
  EXPECT_EQ(GetParent(a), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // So is one for no window, whatever slot its index would take: the null
  // handle's slots were never written.
  for (int index : {GWLP_HWNDPARENT, GWLP_USERDATA, DWLP_USER, GWLP_WNDPROC, DWLP_DLGPROC, DWLP_MSGRESULT, GWLP_ID,
                    GWL_STYLE, GWL_EXSTYLE, GWLP_HINSTANCE, 24}) {
    SCOPED_TRACE(index);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(nullptr, index), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  }
  SetLastError(0);
  EXPECT_EQ(GetParent(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // Styles are never kept: the controls change them in place.
  EXPECT_FALSE(GetWindowLongPtrW(b, GWL_STYLE) & WS_VISIBLE);
  ShowWindow(b, SW_SHOW);
  EXPECT_TRUE(GetWindowLongPtrW(b, GWL_STYLE) & WS_VISIBLE);
  for (HWND h : {dlg, other, lone, bare}) EXPECT_TRUE(DestroyWindow(h));
}

// Each kind of long keeps its answers until a write that can reach it: a
// write of one index leaves another's answer as read, a write of extra bytes
// overlapping another index's bytes is seen by that index's next read, and
// a value just written is what its writer reads next. Both from this thread
// and from another.
TEST(Windows, AWriteOfOneLongIsSeenByEveryLongItReaches) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.cbWndExtra = 40;
  wc.lpszClassName = u"Forty extra bytes";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND parent = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND h = CreateWindowExW(0, u"Forty extra bytes", u"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  ASSERT_TRUE(parent && h);
  unsigned char bytes[40] = {};  // what the extra bytes hold
  LONG_PTR next = 0x0102030405060708;
  auto expected = [&](int index) {
    LONG_PTR v;
    std::memcpy(&v, bytes + index, sizeof v);
    return v;
  };
  struct Case {
    int read, write;
  };
  // DWLP_MSGRESULT 0, DWLP_DLGPROC 8, DWLP_USER 16; the others offsets of
  // the rest, some across two words.
  const Case cases[] = {{0, 4},  {8, 4},  {16, 12}, {12, 16}, {0, 16},  {20, 16}, {24, 16},
                        {16, 8}, {4, 0},  {32, 28}, {28, 32}, {16, 16}, {8, 0},   {0, 8}};
  for (bool otherThread : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "read " << c.read << ", write " << c.write
                                      << (otherThread ? ", other thread" : ""));
      EXPECT_EQ(GetWindowLongPtrW(h, c.read), expected(c.read));
      EXPECT_EQ(GetWindowLongPtrW(h, c.read), expected(c.read));  // the kept answer
      const LONG_PTR value = next;
      // Stepped in unsigned arithmetic: the values only need to differ.
      next = static_cast<LONG_PTR>(static_cast<ULONG_PTR>(next) * 3 + 0x1111);
      auto write = [&] { SetWindowLongPtrW(h, c.write, value); };
      if (otherThread)
        std::thread(write).join();
      else
        write();
      std::memcpy(bytes + c.write, &value, sizeof value);
      EXPECT_EQ(GetWindowLongPtrW(h, c.read), expected(c.read));
      EXPECT_EQ(GetWindowLongPtrW(h, c.write), value);
    }
    // The indices without extra bytes: user data, id and procedure written,
    // the others read before and after.
    const LONG_PTR data = next++, id = next++;
    EXPECT_EQ(GetParent(h), parent);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(parent));
    const LONG_PTR oldData = GetWindowLongPtrW(h, GWLP_USERDATA);
    const LONG_PTR oldId = GetWindowLongPtrW(h, GWLP_ID);
    auto writeData = [&] { SetWindowLongPtrW(h, GWLP_USERDATA, data); };
    if (otherThread)
      std::thread(writeData).join();
    else
      writeData();
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), data);
    EXPECT_NE(GetWindowLongPtrW(h, GWLP_USERDATA), oldData);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_ID), oldId);
    auto writeId = [&] { SetWindowLongPtrW(h, GWLP_ID, id); };
    if (otherThread)
      std::thread(writeId).join();
    else
      writeId();
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_ID), id);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), data);
    EXPECT_EQ(GetParent(h), parent);
    EXPECT_EQ(SendMessageW(h, WM_NULL, 0, 0), 0);
    auto writeProc = [&] { SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)); };
    if (otherThread)
      std::thread(writeProc).join();
    else
      writeProc();
    EXPECT_EQ(SendMessageW(h, WM_NULL, 0, 0), 2);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(subclassProc));
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), data);
  }
  EXPECT_TRUE(DestroyWindow(parent));
  EXPECT_FALSE(IsWindow(h));
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(h, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// A walk over a page's children, each way, after a partial walk from the
// middle and a change of the order (made on another thread).
TEST(Windows, SiblingWalksSeeEveryChangeOfTheOrder) {
  HWND dlg = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND away = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(dlg && away);
  std::vector<HWND> order;  // what the walks must meet, top first
  auto make = [&] {
    return CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 1, 1, dlg, nullptr, nullptr, nullptr);
  };
  for (int i = 0; i < 40; ++i) order.push_back(make());
  auto walk = [&](UINT cmd) {
    std::vector<HWND> seen;
    HWND h = GetWindow(dlg, GW_CHILD);
    if (cmd == GW_HWNDPREV && h) h = GetWindow(h, GW_HWNDLAST);
    for (; h && seen.size() < 100; h = GetWindow(h, cmd)) seen.push_back(h);
    if (cmd == GW_HWNDPREV) std::reverse(seen.begin(), seen.end());
    return seen;
  };
  auto take = [&](HWND h) { order.erase(std::find(order.begin(), order.end(), h)); };
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a middle child to the top",
       [&] {
         HWND h = order[20];
         SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
         take(h);
         order.insert(order.begin(), h);
       }},
      {"the top child to the bottom",
       [&] {
         HWND h = order[0];
         SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
         take(h);
         order.push_back(h);
       }},
      {"a child put after another",
       [&] {
         HWND h = order[3], after = order[35];
         SetWindowPos(h, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
         take(h);
         order.insert(std::find(order.begin(), order.end(), after) + 1, h);
       }},
      {"a middle child gone",
       [&] {
         HWND h = order[17];
         DestroyWindow(h);
         take(h);
       }},
      {"a child made", [&] { order.push_back(make()); }},
      {"a child moved to another parent",
       [&] {
         HWND h = order[12];
         SetParent(h, away);
         take(h);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(walk(GW_HWNDNEXT), order);
    EXPECT_EQ(walk(GW_HWNDPREV), order);
    HWND middle = order[order.size() / 2];
    EXPECT_EQ(GetWindow(middle, GW_HWNDNEXT), order[order.size() / 2 + 1]);
    EXPECT_EQ(GetWindow(middle, GW_HWNDPREV), order[order.size() / 2 - 1]);
    std::thread(c.change).join();
    EXPECT_EQ(walk(GW_HWNDNEXT), order);
    EXPECT_EQ(walk(GW_HWNDPREV), order);
  }
  for (HWND h : {dlg, away}) EXPECT_TRUE(DestroyWindow(h));
}

// A window's procedure replaced while it is made (in WM_NCCREATE) hears the
// rest of its creation and every message after; a window made where one
// went before answers with its own parent and procedure.
HWND g_createdHeard = nullptr;
LRESULT CALLBACK madeProc(HWND h, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CREATE) g_createdHeard = h;
  return msg == WM_NULL ? 3 : 0;
}
LRESULT CALLBACK swapsOnNcCreate(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(madeProc));
    return TRUE;
  }
  return DefWindowProcW(h, msg, w, l);
}

TEST(Windows, AWindowMadeAnswersWithItsOwnProcedureAndParent) {
  ASSERT_NE(registerClass(u"SwapsOnNcCreate", swapsOnNcCreate), 0);
  HWND first = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND second = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(first && second);
  HWND swapped = CreateWindowExW(0, u"SwapsOnNcCreate", u"", WS_CHILD, 0, 0, 10, 10, first, nullptr, nullptr, nullptr);
  ASSERT_NE(swapped, nullptr);
  EXPECT_EQ(g_createdHeard, swapped);
  EXPECT_EQ(SendMessageW(swapped, WM_NULL, 0, 0), 3);
  EXPECT_EQ(GetWindowLongPtrW(swapped, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(madeProc));
  EXPECT_EQ(GetParent(swapped), first);
  // Gone, and a window made after it (its record serves again) under
  // another parent, with another procedure.
  EXPECT_TRUE(DestroyWindow(swapped));
  HWND next = CreateWindowExW(0, u"Button", u"", WS_CHILD, 0, 0, 10, 10, second, nullptr, nullptr, nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, swapped);
  EXPECT_FALSE(IsWindow(swapped));
  EXPECT_TRUE(IsWindow(next));
  EXPECT_EQ(GetParent(next), second);
  EXPECT_EQ(GetWindow(second, GW_CHILD), next);
  EXPECT_EQ(GetWindow(first, GW_CHILD), nullptr);
  EXPECT_EQ(SendMessageW(next, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  for (HWND h : {first, second}) EXPECT_TRUE(DestroyWindow(h));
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
  std::vector<LONG> paintTimes;  // GetMessageTime inside each paint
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
    if (g_rec) g_rec->paintTimes.push_back(GetMessageTime());
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, msg, w, l);
}

class Queue : public testing::Test {
 protected:
  void SetUp() override {
    zplat::ui::reset();
    registerClass(u"Recorder", recordingProc);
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

// A posted message carries the tick it was posted at; a paint and a timer
// the tick they were taken at, whichever loop takes them (a box's own loop
// hands its paints to nobody but the handler, which asks GetMessageTime).
TEST_F(Queue, MessageTimesFollowTheFakeClock) {
  HWND h = make();
  zelt::test::pumpMessages();  // the first paint of the shown window
  PostMessageW(h, WM_APP, 0, 0);
  zplat::clock::advance(50);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.time, 1000u);
  EXPECT_EQ(GetMessageTime(), 1000);

  InvalidateRect(h, nullptr, FALSE);
  zplat::clock::advance(20);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  EXPECT_EQ(m.time, 1070u);
  zplat::clock::advance(5);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.time, 1075u);
  EXPECT_EQ(GetMessageTime(), 1075);
  rec.paintTimes.clear();
  DispatchMessageW(&m);
  ASSERT_EQ(rec.paintTimes.size(), 1u);
  EXPECT_EQ(rec.paintTimes[0], 1075);

  SetTimer(h, 3, 100, nullptr);
  zplat::clock::advance(100);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.time, 1175u);
  KillTimer(h, 3);

  InvalidateRect(h, nullptr, FALSE);
  zplat::clock::advance(25);
  rec.paintTimes.clear();
  {
    zelt::test::ScriptedMessageBoxes boxes({IDOK});
    EXPECT_EQ(MessageBoxW(h, u"Text", u"Caption", MB_OK), IDOK);
  }
  ASSERT_EQ(rec.paintTimes.size(), 1u);
  EXPECT_EQ(rec.paintTimes[0], 1200);
  EXPECT_EQ(GetMessageTime(), 1200);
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

// A tree going takes the timers, posted messages and focus of every window
// in it, at any depth, and leaves those of a window outside it.
TEST_F(Queue, ATreeGoneTakesItsTimersMessagesAndFocusAndLeavesTheRest) {
  HWND a = make(0);
  HWND other = make(0);
  HWND child = CreateWindowExW(0, u"Recorder", u"", WS_CHILD, 0, 0, 5, 5, a, nullptr, nullptr, nullptr);
  HWND grandchild = CreateWindowExW(0, u"Recorder", u"", WS_CHILD, 0, 0, 5, 5, child, nullptr, nullptr, nullptr);
  ASSERT_TRUE(a && other && child && grandchild);
  HWND all[] = {a, other, child, grandchild};
  for (HWND h : all) {
    SetTimer(h, 1, 100, nullptr);
    PostMessageW(h, WM_APP, 0, 0);
  }
  SetFocus(grandchild);
  DestroyWindow(a);
  EXPECT_EQ(GetFocus(), nullptr);
  zplat::clock::advance(100);
  std::vector<std::pair<HWND, UINT>> left;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
    if (m.message == WM_APP || m.message == WM_TIMER) left.emplace_back(m.hwnd, m.message);
  EXPECT_EQ(left, (std::vector<std::pair<HWND, UINT>>{{other, WM_APP}, {other, WM_TIMER}}));
}

// A 5 by 5 window of class `cls`.
HWND smallWindow(const char16_t* cls, HWND parent, DWORD style) {
  return CreateWindowExW(0, cls, u"", style, 0, 0, 5, 5, parent, nullptr, nullptr, nullptr);
}

std::vector<HWND> g_destroyed;
LRESULT CALLBACK destroyNotingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_DESTROY) g_destroyed.push_back(h);
  return DefWindowProcW(h, msg, w, l);
}

// Owned windows go before their owner, the latest made first, each with its
// children; one destroyed on its own earlier is not visited again. A child
// destroyed with its own children leaves its parent's other children in
// order.
TEST_F(Queue, OwnedWindowsGoFirstAndAChildTreeLeavesItsSiblings) {
  registerClass(u"Noting", destroyNotingProc);
  auto make = [](HWND parent, DWORD style) { return smallWindow(u"Noting", parent, style); };
  HWND owner = make(nullptr, 0);
  HWND first = make(owner, WS_POPUP), gone = make(owner, WS_POPUP), last = make(owner, WS_POPUP);
  HWND lastChild = make(last, WS_CHILD);
  HWND a = make(owner, WS_CHILD), b = make(owner, WS_CHILD), c = make(owner, WS_CHILD);
  HWND b1 = make(b, WS_CHILD), b2 = make(b, WS_CHILD);
  ASSERT_TRUE(owner && first && gone && last && lastChild && a && b && c && b1 && b2);
  EXPECT_EQ(GetWindow(last, GW_OWNER), owner);

  g_destroyed.clear();
  EXPECT_TRUE(DestroyWindow(b));
  EXPECT_EQ(g_destroyed, (std::vector<HWND>{b, b1, b2}));
  std::vector<HWND> left;
  for (HWND h = GetWindow(owner, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) left.push_back(h);
  EXPECT_EQ(left, (std::vector<HWND>{a, c}));

  EXPECT_TRUE(DestroyWindow(gone));
  g_destroyed.clear();
  EXPECT_TRUE(DestroyWindow(owner));
  EXPECT_EQ(g_destroyed, (std::vector<HWND>{last, lastChild, first, owner, a, c}));
  for (HWND h : {owner, first, last, lastChild, a, c}) EXPECT_FALSE(IsWindow(h));
  UnregisterClassW(u"Noting", nullptr);
}

// A window that takes another tree down from its WM_DESTROY: the pass it is
// part of still reaches each of its own windows, parent first, and the other
// tree goes whole in between.
HWND g_alsoDestroy = nullptr;
LRESULT CALLBACK destroyingOtherProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_DESTROY) {
    g_destroyed.push_back(h);
    if (HWND other = std::exchange(g_alsoDestroy, nullptr)) DestroyWindow(other);
  }
  return DefWindowProcW(h, msg, w, l);
}

TEST_F(Queue, ATreeDestroyedWhileAnotherGoesLeavesBothWhole) {
  registerClass(u"Taking", destroyingOtherProc);
  auto make = [](HWND parent, DWORD style) { return smallWindow(u"Taking", parent, style); };
  HWND top = make(nullptr, 0);
  HWND a = make(top, WS_CHILD), a1 = make(a, WS_CHILD), b = make(top, WS_CHILD);
  HWND other = make(nullptr, 0);
  HWND o1 = make(other, WS_CHILD), o11 = make(o1, WS_CHILD), o2 = make(other, WS_CHILD);
  ASSERT_TRUE(top && a && a1 && b && other && o1 && o11 && o2);

  g_destroyed.clear();
  g_alsoDestroy = other;
  EXPECT_TRUE(DestroyWindow(top));
  EXPECT_EQ(g_destroyed, (std::vector<HWND>{top, other, o1, o11, o2, a, a1, b}));
  for (HWND h : {top, a, a1, b, other, o1, o11, o2}) EXPECT_FALSE(IsWindow(h));
  UnregisterClassW(u"Taking", nullptr);
}

// Class names are found whatever the case of their letters, and only then:
// other characters that differ by the case bit, and names one unit longer or
// shorter, find nothing.
TEST_F(Queue, AClassIsFoundByItsNameInAnyCaseOfItsLettersOnly) {
  ASSERT_NE(registerClass(u"Zelt@Frame[1]", DefWindowProcW), 0);
  const struct {
    const char16_t* name;
    bool found;
  } cases[] = {
      {u"Zelt@Frame[1]", true}, {u"zELT@fRAME[1]", true}, {u"ZELT@FRAME[1]", true},
      {u"Zelt`Frame[1]", false}, {u"Zelt@Frame{1}", false}, {u"Zelt@Frame[1", false},
      {u"Zelt@Frame[1]]", false}, {u"Zelt@Frame[2]", false}, {u"combobox", true}, {u"COMBOBOXX", false},
  };
  for (const auto& c : cases) {
    HWND h = CreateWindowExW(0, c.name, u"", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(h != nullptr, c.found) << "case " << (&c - cases);
    if (h) DestroyWindow(h);
  }
  UnregisterClassW(u"Zelt@Frame[1]", nullptr);
}

// The record of a window gone serves a later one: what the old window held
// (text, words, extra bytes, children, list items, owner, procedure) is not
// seen through the new one. A class unregistered while its window stands
// still names it.
TEST_F(Queue, AWindowMadeAfterOthersWentStartsClean) {
  for (int round = 0; round < 2; ++round) {
    HWND dlg = CreateWindowExW(0, u"#32770", u"A long dialog title", 0, 1, 2, 30, 40, nullptr, nullptr, nullptr, nullptr);
    HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0, 0, 9, 9, dlg,
                                 reinterpret_cast<HMENU>(7), nullptr, nullptr);
    // Shown, so waiting for paint when it goes: its record must not carry that on.
    HWND shown = CreateWindowExW(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, dlg, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dlg && combo && shown);
    EXPECT_EQ(GetWindowTextLengthW(dlg), 19);
    EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_USER), 0);
    EXPECT_EQ(GetWindowLongPtrW(dlg, GWLP_USERDATA), 0);
    EXPECT_EQ(GetWindowLongPtrW(combo, GWLP_USERDATA), 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(GetWindow(combo, GW_CHILD), nullptr);
    EXPECT_EQ(GetWindow(dlg, GW_CHILD), combo);
    EXPECT_EQ(GetWindow(combo, GW_HWNDNEXT), shown);
    SetWindowLongPtrW(dlg, DWLP_USER, 0x55);
    SetWindowLongPtrW(dlg, GWLP_USERDATA, 0x66);
    SetWindowLongPtrW(combo, GWLP_USERDATA, 0x77);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"An entry of some length"));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SetWindowLongPtrW(combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc));
    EXPECT_TRUE(DestroyWindow(dlg));
  }
  // Plain windows made in the records the dialog and combo left.
  HWND plain = make(0);
  HWND child = CreateWindowExW(0, u"Recorder", nullptr, WS_CHILD, 0, 0, 5, 5, plain, nullptr, nullptr, nullptr);
  ASSERT_TRUE(plain && child);
  EXPECT_EQ(GetWindowTextLengthW(child), 0);
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_USERDATA), 0);
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(recordingProc));
  EXPECT_EQ(GetWindowLongPtrW(plain, 0), 0);  // no extra bytes: an error, not the dialog's words
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(GetWindow(plain, GW_OWNER), nullptr);
  WCHAR name[32];
  EXPECT_EQ(GetClassNameW(child, name, 32), 8);
  EXPECT_EQ(std::u16string(name), u"Recorder");

  const auto instance = reinterpret_cast<HINSTANCE>(0x7000);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = u"Short-lived class";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND orphan = CreateWindowExW(0, u"Short-lived class", u"", 0, 0, 0, 5, 5, nullptr, nullptr, instance, nullptr);
  ASSERT_TRUE(orphan);
  EXPECT_TRUE(UnregisterClassW(u"Short-lived class", instance));
  EXPECT_EQ(GetClassNameW(orphan, name, 32), 17);
  EXPECT_EQ(std::u16string(name), u"Short-lived class");
  ASSERT_NE(RegisterClassExW(&wc), 0);  // the name can be registered again
  EXPECT_TRUE(UnregisterClassW(u"Short-lived class", instance));
  DestroyWindow(orphan);

  // A shown window in a record left waiting for paint is painted once, like any other.
  HWND shown = make();
  MSG paint;
  ASSERT_TRUE(PeekMessageW(&paint, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
  EXPECT_EQ(paint.hwnd, shown);
  DispatchMessageW(&paint);
  EXPECT_FALSE(PeekMessageW(&paint, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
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

// The draw log names each draw's window and call, oldest first, and keeps
// only the latest 4,096 of them however long the process paints.
TEST_F(Queue, TheDrawLogKeepsTheLatestDrawsInOrder) {
  HBRUSH brush = GetSysColorBrush(COLOR_WINDOW);
  for (const int total : {3, 4096 + 7}) {
    zplat::ui::reset();
    HWND w = make();
    HDC dc = GetDC(w);
    ASSERT_NE(dc, nullptr);
    for (int i = 0; i < total; ++i) {
      const RECT r{i % 50, 0, i % 50 + 1, 1};
      FillRect(dc, &r, brush);
    }
    const auto log = zplat::ui::drawLog();
    const int kept = std::min(total, 4096);
    ASSERT_EQ(log.size(), static_cast<size_t>(kept)) << total;
    for (int i = 0; i < kept; ++i) {
      const int drawn = total - kept + i;
      ASSERT_EQ(log[i].call, "FillRect");
      ASSERT_EQ(log[i].window, w);
      ASSERT_EQ(log[i].x, drawn % 50) << total << " " << i;
      ASSERT_EQ(log[i].object, reinterpret_cast<ULONG_PTR>(brush));
    }
    ReleaseDC(w, dc);
  }
  zplat::ui::reset();
  EXPECT_TRUE(zplat::ui::drawLog().empty());
}


// A draw names the window of a DC from GetDC or BeginPaint and no window
// for a memory or display DC; a window DC is given back once, also after
// its window is gone, and a memory DC made from one draws on its own.
TEST_F(Queue, TheDrawLogNamesTheWindowOfAWindowDcAlone) {
  HBRUSH brush = GetSysColorBrush(COLOR_WINDOW);
  const RECT r{0, 0, 2, 2};
  HWND w = make();
  auto drawnOn = [&](HDC dc) {
    const size_t before = zplat::ui::drawLog().size();
    EXPECT_EQ(FillRect(dc, &r, brush), 1);
    const auto log = zplat::ui::drawLog();
    return log.size() == before + 1 ? log.back().window : reinterpret_cast<HWND>(-1);
  };
  HDC own = GetDC(w);
  EXPECT_EQ(drawnOn(own), w);
  HDC mem = CreateCompatibleDC(own);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(drawnOn(mem), nullptr);
  EXPECT_TRUE(DeleteDC(mem));
  HDC display = GetDC(nullptr);
  EXPECT_EQ(drawnOn(display), nullptr);
  EXPECT_EQ(ReleaseDC(nullptr, display), 1);
  EXPECT_EQ(ReleaseDC(w, own), 1);
  EXPECT_EQ(ReleaseDC(w, own), 0);

  HWND other = make();
  InvalidateRect(other, nullptr, TRUE);
  PAINTSTRUCT ps;
  HDC painting = BeginPaint(other, &ps);
  ASSERT_NE(painting, nullptr);
  EXPECT_EQ(ps.rcPaint.right, 100);
  EXPECT_EQ(ps.rcPaint.bottom, 50);
  EXPECT_EQ(drawnOn(painting), other);
  HDC held = GetDC(w);
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_EQ(ReleaseDC(w, held), 1);
  EXPECT_TRUE(EndPaint(other, &ps));
  EXPECT_EQ(ReleaseDC(other, painting), 0);
}
TEST_F(Queue, AWaitJumpsTheFakeClockToTheNextTimerAndTimersAloneEndAfterABound) {
  HWND h = make(0);
  SetTimer(h, 1, 1000, nullptr);
  SetTimer(h, 2, 300, nullptr);
  const DWORD start = GetTickCount();
  MSG m;
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.wParam, 2u);
  EXPECT_EQ(GetTickCount() - start, 300u);
  KillTimer(h, 2);
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(GetTickCount() - start, 1000u);
  // A loop fed by nothing but a timer is a loop that would never end.
  int ticks = 0;
  EXPECT_NONFATAL_FAILURE(
      {
        while (GetMessageW(&m, nullptr, 0, 0) == 1) ++ticks;
      },
      "script has no action left");
  EXPECT_GE(ticks, 150);
  EXPECT_LE(ticks, 250);
  // Any other message starts the count again.
  PostMessageW(h, WM_APP, 0, 0);
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP));
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
}

TEST_F(Queue, MouseInputGoesToTheCaptureAndKeysFollowRetrievedInput) {
  HWND top = make();
  HWND a = CreateWindowExW(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, top, reinterpret_cast<HMENU>(1),
                           nullptr, nullptr);
  HWND b = CreateWindowExW(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 50, 10, 20, 20, top, reinterpret_cast<HMENU>(2),
                           nullptr, nullptr);
  SetActiveWindow(top);
  zelt::test::pumpMessages();
  zplat::ui::logMessages(a, true);
  SetCapture(a);
  zplat::ui::setScript({zplat::ui::click(2), zplat::ui::key(2, VK_SPACE)});
  MSG m;
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
  // The press on b's centre reaches a, in a's client coordinates.
  EXPECT_EQ(m.hwnd, a);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(GET_X_LPARAM(m.lParam), 60);
  EXPECT_EQ(GET_Y_LPARAM(m.lParam), 20);
  EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
  // The window losing the capture hears of it, with the window taking it.
  SetCapture(b);
  auto log = zplat::ui::messageLog(a);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().message, static_cast<UINT>(WM_CAPTURECHANGED));
  EXPECT_EQ(log.back().lParam, reinterpret_cast<LPARAM>(b));
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  // A peek does not press a key; taking the message does.
  ASSERT_TRUE(WaitMessage());  // runs the key action
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
  EXPECT_GE(GetKeyState(VK_SPACE), 0);
  ASSERT_EQ(GetMessageW(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN), 1);
  EXPECT_LT(GetKeyState(VK_SPACE), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CXHSCROLL), 17);
  zplat::ui::logMessages(a, false);
  EXPECT_TRUE(zplat::ui::messageLog(a).empty());
  zplat::ui::setScript({});
}

// The messages of one scripted action carry one tick, read as the action
// runs: a clock moved between two actions is seen by the second, whether
// this process moved it or another one rewrote the machine file.
TEST_F(Queue, ScriptedInputCarriesTheTickOfItsAction) {
  HWND top = make();
  CreateWindowExW(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, top, reinterpret_cast<HMENU>(1), nullptr,
                  nullptr);
  SetActiveWindow(top);
  zelt::test::pumpMessages();
  auto behindTheLayer = [](void*) {
    ASSERT_TRUE(zelt::test::editMachineBehindTheLayer("fakeTick=1030\n", "fakeTick=4000\n"));
  };
  zplat::ui::setScript({zplat::ui::click(1), zplat::ui::wait(30), zplat::ui::key(1, VK_SPACE),
                        zplat::ui::call(behindTheLayer, nullptr), zplat::ui::rightDoubleClick(1, 0)});
  std::vector<std::pair<UINT, DWORD>> got;
  MSG m;
  while (got.size() < 9 && GetMessageW(&m, nullptr, WM_KEYFIRST, WM_MOUSELAST) == 1) got.emplace_back(m.message, m.time);
  const std::vector<std::pair<UINT, DWORD>> want = {
      {WM_LBUTTONDOWN, 1000}, {WM_LBUTTONUP, 1000},   {WM_KEYDOWN, 1030},       {WM_CHAR, 1030},
      {WM_KEYUP, 1030},       {WM_RBUTTONDOWN, 4000}, {WM_RBUTTONUP, 4000},     {WM_RBUTTONDBLCLK, 4000},
      {WM_RBUTTONUP, 4000}};
  EXPECT_EQ(got, want);
  zplat::ui::setScript({});
}

TEST(MessageBoxes, ABoxDisablesItsOwnerAndPaintsPostedWorkBeforeItIsAnswered) {
  zplat::ui::reset();
  static std::vector<UINT> seen;
  seen.clear();
  registerClass(u"BoxOwner", [](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == WM_APP || msg == WM_PAINT) seen.push_back(msg);
    return DefWindowProcW(h, msg, w, l);
  });
  HWND owner = CreateWindowExW(0, u"BoxOwner", u"", WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"BoxOwner", u"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, owner, nullptr, nullptr, nullptr);
  PostMessageW(owner, WM_APP, 0, 0);
  static HWND g_owner;
  g_owner = owner;
  static bool ownerEnabledInside = true;
  zplat::setMessageBoxResponder(
      [](const zplat::MessageBoxRequest& box, void*) {
        ownerEnabledInside = IsWindowEnabled(g_owner) != FALSE;
        return box.defaultButton;
      },
      nullptr);
  EXPECT_EQ(MessageBoxW(child, u"Text", u"Caption", MB_OKCANCEL), IDOK);
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_NE(std::find(seen.begin(), seen.end(), static_cast<UINT>(WM_APP)), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), static_cast<UINT>(WM_PAINT)), seen.end());
  zelt::test::failOnUnexpectedMessageBoxes();
  zplat::ui::reset();
}

TEST(MessageBoxes, ScriptedBoxesMatchCaptionTextAndStyle) {
  using zelt::test::ExpectedBox;
  {
    zelt::test::ScriptedMessageBoxes boxes(
        {ExpectedBox{u"Printer", u"Replace", MB_YESNO | MB_ICONWARNING, IDNO}, ExpectedBox{{}, u"Done", MB_OK, IDOK}});
    EXPECT_EQ(MessageBoxW(nullptr, u"Replace the file?", u"Printer", MB_YESNO | MB_ICONWARNING), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"Done.", u"Other", MB_OK), IDOK);
    EXPECT_EQ(boxes.left(), 0u);
  }
  {
    zelt::test::ScriptedMessageBoxes boxes({ExpectedBox{u"Printer", u"Replace", MB_YESNO, IDYES}});
    // Another style is another box: the test fails and the default is taken.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(MessageBoxW(nullptr, u"Replace?", u"Printer", MB_OKCANCEL), IDOK),
                            "is not the one expected");
  }
}

TEST(MessageBoxes, AnUnexpectedBoxFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(MessageBoxW(nullptr, u"Surprise", u"Printer", MB_OK), "unexpected message box");
}

}  // namespace
