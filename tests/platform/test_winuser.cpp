// Windows and message boxes.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "message_boxes.h"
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
  EXPECT_EQ(GetWindowLongPtrW(b1, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcW));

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

TEST(MessageBoxes, AnUnexpectedBoxFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(MessageBoxW(nullptr, u"Surprise", u"Printer", MB_OK), "unexpected message box");
}

}  // namespace
