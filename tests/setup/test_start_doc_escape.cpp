// The start of a document as an application's printer DC makes it: the
// printer-interface library hands the graphics library the start-of-document
// texts by escape 122, and a document escape counts by its low 16 bits
// alone, so an escape of 0x10005 sends exactly what the start of a document
// sends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "features/ui_spooler.h"
#include "help_library.h"
#include "setup_kit.h"
#include "zplat/gdi_host.h"

namespace {

using zelt::test::SetupRoot;
namespace gdi = zplat::gdi;

class StartDocEscape : public zelt::test::InstalledSampleRoot {
 protected:
  void TearDown() override {
    if (dc_) DeleteDC(dc_);
    if (ui_) FreeLibrary(ui_);
    SetupRoot::TearDown();
  }
  // The table as the graphics library must receive it: three rows {key,
  // string id, text zero-filled to 261 units} and a zero row.
  static std::string Table(const std::u16string texts[3]) {
    std::vector<StartDocTextRow> rows(kStartDocTextRows + 1);
    std::memset(rows.data(), 0, kStartDocTextBytes);
    const WORD keys[3] = {731, 733, 735};
    for (int i = 0; i < 3; ++i) {
      rows[size_t(i)].key = keys[i];
      rows[size_t(i)].stringId = WORD(15000 + i);
      std::memcpy(rows[size_t(i)].text, texts[i].data(), texts[i].size() * sizeof(WCHAR));
    }
    return std::string(reinterpret_cast<const char*>(rows.data()), kStartDocTextBytes);
  }
  static std::string Shown(const std::vector<gdi::SentEscape>& sent) {
    std::string out;
    for (const auto& e : sent)
      out += std::to_string(e.escape) + " in=" + std::to_string(e.input.size()) + " out=" + std::to_string(e.outputSize) + ";";
    return out;
  }
  HDC dc_ = nullptr;
  HMODULE ui_ = nullptr;
};

// GDI's start of a document (escape 5 from StartDocW) and the library's own
// escape handed 0x10005 send the same 2,104 bytes, which are what the text
// sender sends for the queue: the library's strings, the first cut to 260
// characters. Other high words of 5 count as 5; page starts, the escape
// after the document's start and unknown escapes send nothing.
TEST_F(StartDocEscape, AnEscapeCountsByItsLowWordAndSendsTheStartOfDocumentTexts) {
  HANDLE h = AddQueue(u"Office");
  // Strings 15000 and 15001; 15002 is missing and stays empty.
  ASSERT_NO_FATAL_FAILURE(
      zelt::test::PlaceHelpLibrary(u"Office", "15000, \"" + std::string(300, 'x') + "\"\n15001, \"Second\"\n"));
  const std::u16string texts[3] = {std::u16string(260, u'x'), u"Second", u""};
  const std::string expected = Table(texts);

  dc_ = CreateDCW(nullptr, u"Office", nullptr, nullptr);
  ASSERT_NE(dc_, nullptr) << GetLastError();
  // What the text sender sends for this queue.
  ASSERT_TRUE(gdi::keepContextEscapes(dc_));
  ResSendStartDocTexts(h, dc_);
  const auto sender = gdi::contextEscapes(dc_);
  ASSERT_EQ(Shown(sender), "122 in=2104 out=0;");
  EXPECT_TRUE(sender[0].input == expected);

  // GDI's own start of the document.
  ASSERT_TRUE(gdi::keepContextEscapes(dc_));
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"Report";
  ASSERT_GT(StartDocW(dc_, &di), 0) << GetLastError();
  const auto started = gdi::contextEscapes(dc_);
  ASSERT_EQ(Shown(started), "122 in=2104 out=0;");
  EXPECT_TRUE(started[0].input == sender[0].input);

  // The library's export, called with the DC as GDI calls it.
  const std::u16string path = zelt::test::kDriverFolder + u"zeltui.dll";
  ui_ = LoadLibraryW(path.c_str());
  ASSERT_NE(ui_, nullptr);
  auto event = reinterpret_cast<PFN_DrvDocumentEvent>(GetProcAddress(ui_, "DrvDocumentEvent"));
  ASSERT_NE(event, nullptr);
  const DOCINFOW* info = &di;
  struct Row {
    INT escape;
    INT answer;
    bool sends;
  } rows[] = {
      {0x10005, 1, true},      {DOCUMENTEVENT_STARTDOC, 1, true}, {0x7FFF0005, 1, true},
      {INT(0xFFFF0005), 1, true}, {DOCUMENTEVENT_STARTPAGE, 1, false}, {0x10006, 1, false},
      {DOCUMENTEVENT_STARTDOCPOST, 1, false}, {0x10000, 0, false},      {0x10007, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.escape);
    ASSERT_TRUE(gdi::keepContextEscapes(dc_));
    EXPECT_EQ(event(h, dc_, r.escape, sizeof info, const_cast<DOCINFOW**>(&info), 0, nullptr), r.answer);
    const auto sent = gdi::contextEscapes(dc_);
    if (!r.sends) {
      EXPECT_EQ(Shown(sent), "");
      continue;
    }
    ASSERT_EQ(Shown(sent), "122 in=2104 out=0;");
    EXPECT_TRUE(sent[0].input == sender[0].input) << "differs from the start of a document";
  }
}

// Without the library the texts are empty, and the escape is still sent:
// the graphics library's table is rewritten at every start of a document.
TEST_F(StartDocEscape, WithoutTheLibraryTheEmptyTableIsSent) {
  AddQueue(u"Office");
  const std::u16string texts[3] = {u"", u"", u""};
  dc_ = CreateDCW(nullptr, u"Office", nullptr, nullptr);
  ASSERT_NE(dc_, nullptr) << GetLastError();
  ASSERT_TRUE(gdi::keepContextEscapes(dc_));
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"Report";
  ASSERT_GT(StartDocW(dc_, &di), 0) << GetLastError();
  const auto sent = gdi::contextEscapes(dc_);
  ASSERT_EQ(Shown(sent), "122 in=2104 out=0;");
  EXPECT_TRUE(sent[0].input == Table(texts));
}

}  // namespace
