// The escape table of the built library on an enabled device: every
// supported escape's answer and item effect, and the rows with missing,
// short or overlong buffers. The job-name line under a double-byte code
// page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document_kit.h"
#include "page/page_control.h"
#include "pdev/gr_pdev.h"
#include "pjl/start_doc_texts.h"

namespace zelt::test {
namespace {

constexpr ULONG kNone = 0xFFFFFFFF;

class Escapes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    useFreshRoot();
    queue().add(u"EscQ", u"ZELT Escapes", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
  }
  static Queue& queue() {
    static Queue q;
    return q;
  }
  void SetUp() override {
    ClearFakes();
    Queue::installModule(FAKE_MODULE);
    ASSERT_TRUE(d.open(queue())) << d.why;
  }
  uint64_t raw(WORD id) { return ItemGetRaw(d.pdev()->context, id, nullptr); }
  std::string text(WORD id) {
    ContextItem* item = nullptr;
    ItemGetRaw(d.pdev()->context, id, &item);
    const BYTE* p = item ? ItemFieldPtr(d.pdev()->context, item) : nullptr;
    return p ? std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), ItemSize(item)))
             : "<none>";
  }
  Device d;
};

TEST_F(Escapes, QueryAndSupport) {
  struct Case {
    ULONG cjIn;
    WORD asked;
    ULONG answer;
  } cases[] = {{2, 17, 999}, {2, 20, 1},  {2, 8, 1}, {2, 141, 1}, {2, 126, 1},
               {2, 19, 0},   {2, 127, 0}, {2, 9, 0}, {1, 17, 0},  {0, 17, 0}};
  for (const Case& c : cases) EXPECT_EQ(d.escape(8, c.cjIn, &c.asked, 0, nullptr), c.answer) << c.asked;
  EXPECT_EQ(d.escape(8, 2, nullptr, 0, nullptr), 0u);
  for (ULONG unsupported : {0u, 9u, 19u, 110u, 127u, 139u, 142u})
    EXPECT_EQ(d.escape(unsupported, 0, nullptr, 0, nullptr), 0u);
  // A foreign device.
  SURFOBJ foreign{};
  SetLastError(0);
  EXPECT_EQ(d.sim.hookAs<PFN_DrvEscape>(INDEX_DrvEscape)(&foreign, 20, 0, nullptr, 8, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Escapes, CopyCount) {
  struct Case {
    uint32_t asked;
    int32_t copies;
  } cases[] = {{0, 1}, {1, 1}, {5, 5}, {998, 998}, {999, 999}, {5000, 999}, {0xFFFFFFFF, 999}};
  for (const Case& c : cases) {
    int32_t out = -7;
    EXPECT_EQ(d.escape(17, 4, &c.asked, 4, &out), 1u) << c.asked;
    EXPECT_EQ(out, c.copies);
    EXPECT_EQ(raw(12), static_cast<uint64_t>(c.copies));
    EXPECT_EQ(d.pdev()->copies, c.copies);
  }
  const uint32_t seven = 7;
  int32_t out = -7;
  EXPECT_EQ(d.escape(17, 4, &seven, 3, &out), 1u);  // output too small: copies set, nothing written
  EXPECT_EQ(out, -7);
  EXPECT_EQ(raw(12), 7u);
  EXPECT_EQ(d.escape(17, 4, &seven, 0, nullptr), 1u);
  EXPECT_EQ(d.escape(17, 0, nullptr, 4, &out), kNone);
  EXPECT_EQ(d.escape(17, 3, &seven, 4, &out), kNone);
  EXPECT_EQ(out, -7);
}

TEST_F(Escapes, Answers) {
  char tech[8] = "xxxxxxx";
  EXPECT_EQ(d.escape(20, 0, nullptr, 4, tech), 0u);
  EXPECT_STREQ(tech, "xxxxxxx");
  EXPECT_EQ(d.escape(20, 0, nullptr, 5, tech), 1u);
  EXPECT_STREQ(tech, "ZELT");
  EXPECT_EQ(d.escape(20, 0, nullptr, 0, nullptr), 0u);

  float units[5] = {-1, -1, -1, -1, -1};
  EXPECT_EQ(d.escape(42, 0, nullptr, 15, units), 0u);
  EXPECT_EQ(units[0], -1.0f);
  EXPECT_EQ(d.escape(42, 0, nullptr, 16, units), 1u);
  EXPECT_EQ(units[0], static_cast<float>(d.pdev()->printableSize.cx));
  EXPECT_EQ(units[1], static_cast<float>(d.pdev()->printableSize.cy));
  EXPECT_EQ(units[2], 0.0f);
  EXPECT_EQ(units[4], -1.0f);
  ASSERT_TRUE(d.startPage());
  EXPECT_EQ(d.escape(42, 0, nullptr, 16, units), 1u);
  EXPECT_EQ(units[2], static_cast<float>(d.pdev()->printableOrigin.x));
  EXPECT_EQ(units[3], static_cast<float>(d.pdev()->printableOrigin.y));
  ASSERT_TRUE(d.sendPage());

  struct Word {
    ULONG escape;
    WORD item;
  } words[] = {{119, 13}, {120, 209}, {126, 243}};
  for (const Word& w : words) {
    WORD out[2] = {0xAAAA, 0xAAAA};
    EXPECT_EQ(d.escape(w.escape, 0, nullptr, 1, out), 0u) << w.escape;
    EXPECT_EQ(out[0], 0xAAAA);
    EXPECT_EQ(d.escape(w.escape, 0, nullptr, 2, out), 1u) << w.escape;
    EXPECT_EQ(out[0], static_cast<WORD>(raw(w.item)));
    EXPECT_EQ(out[1], 0xAAAA);
  }
  EXPECT_EQ(d.escape(119, 0, nullptr, 0, nullptr), 1u);

  char version[32] = {};
  EXPECT_EQ(d.escape(140, 0, nullptr, 25, version), 0u);
  EXPECT_EQ(version[0], 0);
  EXPECT_EQ(d.escape(140, 0, nullptr, 26, version), 1u);
  EXPECT_STREQ(version, "VELTAN.LIB MASTER 1.70.06");
  char module[64] = {};
  EXPECT_EQ(d.escape(141, 0, nullptr, 12, module), 0u);
  EXPECT_EQ(d.escape(141, 0, nullptr, sizeof module, module), 1u);
  EXPECT_STREQ(module, "TV76C124.DLL");
}

// Text escapes take at most cjIn bytes, stop at a zero, and are cut to the
// item; a missing input changes nothing.
TEST_F(Escapes, TextsAreCutToInputAndItem) {
  struct Case {
    ULONG escape;
    WORD item;  // the item it writes (for 113 and 118 either form)
    WORD other;
  } cases[] = {{111, 203, 0}, {112, 204, 0},    {113, 1145, 207}, {114, 202, 0},  {115, 206, 0},
               {116, 231, 0}, {118, 1146, 208}, {123, 1141, 0},   {124, 1143, 0}, {125, 1142, 0}};
  const std::string longText(300, 'K');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escape);
    auto written = [&] { return c.other && text(c.item).empty() ? text(c.other) : text(c.item); };
    EXPECT_EQ(d.escape(c.escape, 5, "ABCDEFG", 0, nullptr), 1u);
    EXPECT_EQ(written(), "ABCDE");
    EXPECT_EQ(d.escape(c.escape, 8, "XY\0ZZZZZ", 0, nullptr), 1u);
    EXPECT_EQ(written(), "XY");
    EXPECT_EQ(d.escape(c.escape, static_cast<ULONG>(longText.size()), longText.data(), 0, nullptr), 1u);
    ContextItem* item = nullptr;
    ItemGetRaw(d.pdev()->context, c.other && text(c.item).empty() ? c.other : c.item, &item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(written(), longText.substr(0, ItemSize(item) - 1));
    EXPECT_EQ(d.escape(c.escape, 0, "Q", 0, nullptr), 0u);
    EXPECT_EQ(d.escape(c.escape, 4, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(written(), longText.substr(0, ItemSize(item) - 1));
  }
  EXPECT_EQ(d.escape(117, 3, "42x", 0, nullptr), 1u);
  EXPECT_EQ(raw(232), 42u);
  EXPECT_EQ(d.escape(117, 1, "7123", 0, nullptr), 1u);  // one byte read
  EXPECT_EQ(raw(232), 7u);
  EXPECT_EQ(d.escape(117, 0, nullptr, 0, nullptr), 0u);
}

// Escape 121: a terminated path of at most 259 units replaces the ini path;
// a longer or unterminated one is refused and the old path kept.
TEST_F(Escapes, IniPath) {
  const std::u16string good = u"C:\\ZELT\\other.ini";
  EXPECT_EQ(d.escape(121, static_cast<ULONG>((good.size() + 1) * 2), good.c_str(), 0, nullptr), 1u);
  EXPECT_EQ(std::u16string(d.pdev()->context->work->iniPath), good);
  const std::u16string edge(259, u'a');
  EXPECT_EQ(d.escape(121, 520, edge.c_str(), 0, nullptr), 1u);
  EXPECT_EQ(std::u16string(d.pdev()->context->work->iniPath), edge);
  const std::u16string tooLong(260, u'b');
  EXPECT_EQ(d.escape(121, 522, tooLong.c_str(), 0, nullptr), 0u);
  EXPECT_EQ(d.escape(121, static_cast<ULONG>(good.size() * 2), good.c_str(), 0, nullptr), 0u);  // no zero
  EXPECT_EQ(d.escape(121, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(std::u16string(d.pdev()->context->work->iniPath), edge);
}

TEST_F(Escapes, StartDocTextRows) {
  std::vector<BYTE> rows(kStartDocTextInputBytes, 0);
  EXPECT_EQ(d.escape(122, 0, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(d.escape(122, static_cast<ULONG>(rows.size() - 1), rows.data(), 0, nullptr), 0u);
  EXPECT_EQ(d.escape(122, static_cast<ULONG>(rows.size()), rows.data(), 0, nullptr), 1u);
}

// Passthrough: only in passthrough mode; the count must lie inside the
// input.
TEST_F(Escapes, PassthroughCounts) {
  EXPECT_EQ(d.escape(19, 4,
                     "\x02\x00"
                     "ab",
                     0, nullptr),
            0u);  // not in passthrough mode
  Device p;
  ASSERT_TRUE(p.open(queue(), queue().devmodeWith({{724, 1}}))) << p.why;
  p.startJob(queue(), u"Raw");
  ASSERT_TRUE(p.startDoc(u"Raw", p.job));
  ASSERT_TRUE(p.startPage());
  EXPECT_EQ(p.escape(19, 4,
                     "\x02\x00"
                     "ab",
                     0, nullptr),
            2u);
  EXPECT_EQ(p.escape(19, 4,
                     "\x03\x00"
                     "ab",
                     0, nullptr),
            kNone);
  EXPECT_EQ(p.escape(19, 1, "\x00", 0, nullptr), 0u);
  EXPECT_EQ(p.escape(19, 2, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(p.escape(19, 2, "\x00\x00", 0, nullptr), 0u);
  std::vector<BYTE> big(2 + 65535, 'z');
  big[0] = big[1] = 0xFF;
  EXPECT_EQ(p.escape(19, static_cast<ULONG>(big.size()), big.data(), 0, nullptr), 65535u);
  ASSERT_TRUE(p.sendPage());
  ASSERT_TRUE(p.endDoc());
  const std::string stream = p.moduleStream();
  // The refused escapes wrote nothing between the two accepted ones.
  EXPECT_NE(stream.find("ab" + std::string(65535, 'z')), std::string::npos);
}

// The job-name line: at most 232 bytes of the name, a double-byte character
// whole or not at all, quotes and control bytes sanitised.
TEST(JobNameLine, CodePage932) {
  std::string name = "A\"B\r\n";  // 5 bytes, then double-byte characters
  while (name.size() < 300) name += "\x82\xA0";
  char line[kGrJobNameLineMax];
  const size_t n = GrBuildJobNameLine(name.data(), name.size(), 932, line);
  const std::string got(line, n);
  // 5 + 113 x 2 = 231 bytes; the lead byte that would be byte 232 is left out.
  std::string part = "A'B  ";
  for (int i = 0; i < 113; ++i) part += "\x82\xA0";
  EXPECT_EQ(got, "@PJL SET JOBNAME = \"" + part + "\"\r\n");
  EXPECT_LE(n, kGrJobNameLineMax);
  // A single-byte name is cut at 232; a lone lead byte at the end is dropped.
  const std::string plain(300, 'p');
  EXPECT_EQ(GrBuildJobNameLine(plain.data(), plain.size(), 932, line), 20u + 232u + 3u);
  EXPECT_EQ(std::string(line, GrBuildJobNameLine("ab\x82", 3, 932, line)), "@PJL SET JOBNAME = \"ab\"\r\n");
  EXPECT_EQ(std::string(line, GrBuildJobNameLine("ab\x82", 3, 1252, line)), "@PJL SET JOBNAME = \"ab\x82\"\r\n");
  char note[kGrNotificationLineBytes + 1];
  EXPECT_EQ(GrBuildNotificationLine(1, note), 37u);
  EXPECT_EQ(std::string(note, 37), "@PJL COMMENT NOTIFICATION = \"0x01\" \r\n");
}

// Through a device under code page 932, and a name so long that its byte
// length would wrap the kept 16-bit length.
TEST_F(Escapes, JobNameThroughTheDevice) {
  struct Case {
    UINT codePage;
    std::u16string name;
    std::string part;
  };
  std::u16string wide = u"Q\"\r\n";
  std::string expected = "Q'  ";
  for (int i = 0; i < 200; ++i) wide += u"\u3042";
  for (int i = 0; i < 114; ++i) expected += "\x82\xA0";
  const Case cases[] = {{932, wide, expected}, {1252, std::u16string(40000, u'w'), std::string(232, 'w')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) { m.ansiCodePage = c.codePage; }));
    ClearFakes();
    Device dev;
    ASSERT_TRUE(dev.open(queue())) << dev.why;
    dev.pdev()->emfSpool = 0;  // the name GDI passes is the one kept
    dev.startJob(queue(), u"Named");
    ASSERT_TRUE(dev.startDoc(c.name.c_str(), dev.job));
    EXPECT_GT(dev.pdev()->jobNameLength, 0);
    ASSERT_TRUE(dev.startPage());
    ASSERT_TRUE(dev.sendPage());
    ASSERT_TRUE(dev.endDoc());
    std::vector<std::string> payloads;
    FrameTypes(dev.moduleStream(), &payloads);
    ASSERT_GE(payloads.size(), 2u);
    EXPECT_EQ(payloads[1], "@PJL SET JOBNAME = \"" + c.part + "\"\r\n");
  }
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 1252; }));
}

}  // namespace
}  // namespace zelt::test
