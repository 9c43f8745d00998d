// zeltctl helptopic: a help id's topic, and the page table's help ids
// without one.
#include <gtest/gtest.h>

#include <string>

#include "zeltctl_run.h"

using zelt::test::run;

namespace {

TEST(ZeltctlHelptopic, TopicsOfHelpIds) {
  struct Case {
    const char* args;
    int code;
    const char* out;
  };
  const Case cases[] = {
      {"helptopic 101", 0, "zeltContext_rtf/IDH_KEY_COM_OK.htm\n"},
      {"helptopic 20101", 0, "zelt_rtf/IDH_TAB_PRESET.htm\n"},
      {"helptopic 13405", 0, "zeltColor_rtf/IDH_TAB_PRINTQUALITY_MATCH.htm#IDH_13405\n"},
      {"helptopic 0", 0, "none\n"},
      {"helptopic 14102", 0, "none\n"},
      {"helptopic 65535", 0, "none\n"},
      {"helptopic 65536", 2, "zeltctl: a help id is a number from 0 to 65535, not '65536'\n"},
      {"helptopic -1", 2, "zeltctl: a help id is a number from 0 to 65535, not '-1'\n"},
      {"helptopic 12x", 2, "zeltctl: a help id is a number from 0 to 65535, not '12x'\n"},
      {"helptopic 1 2", 2, "zeltctl: usage: zeltctl helptopic ID | helptopic --check\n"},
  };
  for (const Case& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
}

// Every help id of the page table opens a topic, so the check names none.
TEST(ZeltctlHelptopic, CheckFindsEveryHelpIdATopic) {
  const auto r = run("helptopic --check", true);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
