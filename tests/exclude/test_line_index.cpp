// The engine's index of a text's lines by name: the first line of a name
// answers, lines are visited in text order, and reading stops at the first
// line that does not parse; long texts leave the inline blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/line_index.h"
#include "zplat/host.h"

namespace {

std::string line(const std::string& name, const std::string& value) {
  return "@PJL SET " + name + " = " + value + " \r\n";
}

TEST(ExcLineIndex, FirstLineOfANameAnswersInAnyLength) {
  for (int lines : {3, 300}) {
    SCOPED_TRACE(lines);
    std::string text;
    for (int i = 0; i < lines; ++i) text += line("NAME" + std::to_string(i % 50), std::to_string(i));
    text += "@PJL SET BROKEN=1\r\n" + line("AFTER", "1");
    ExcLineIndex index;
    ASSERT_TRUE(index.build(text.c_str()));
    ASSERT_NE(index.find("NAME0"), nullptr);
    EXPECT_STREQ(index.find("NAME0"), "0");
    EXPECT_STREQ(index.find("NAME2"), "2");
    EXPECT_EQ(index.find("AFTER"), nullptr);  // past the line that does not parse
    EXPECT_EQ(index.find("NAME"), nullptr);
    EXPECT_EQ(index.find(nullptr), nullptr);
    std::vector<std::string> values;
    index.each([&](const char*, const char* value) { values.emplace_back(value); });
    ASSERT_EQ(values.size(), static_cast<size_t>(lines));
    EXPECT_EQ(values.back(), std::to_string(lines - 1));
  }
  ExcLineIndex empty;
  ASSERT_TRUE(empty.build(nullptr));
  EXPECT_EQ(empty.find("NAME0"), nullptr);
}

TEST(ExcLineIndex, OutOfMemoryLeavesItEmpty) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += line("NAME" + std::to_string(i), "1");
  ExcLineIndex index;
  zplat::faults::arm("alloc", 0, -1);
  const bool built = index.build(text.c_str());
  zplat::faults::disarm("alloc");
  EXPECT_FALSE(built);
  EXPECT_EQ(index.find("NAME1"), nullptr);
}

}  // namespace
