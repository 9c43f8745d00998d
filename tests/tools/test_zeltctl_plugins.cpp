// zeltctl plugins: installed through the registry (as an administrator) and
// the ini, listed registry first, a duplicate once, and seen by a user who
// may not write the registry.
#include <gtest/gtest.h>

#include <string>

#include "zeltctl_run.h"

namespace {

using zelt::test::run;

TEST(ZeltctlPlugins, AddListRemoveAcrossSources) {
  ASSERT_EQ(run(std::string("printer add Office --model ") + ZELT_MODELS_DIR + "/zelt-small.zmd").code, 0);
  const zelt::test::Case cases[] = {
      {"plugins list Office", 0, "no plug-ins"},
      {"plugins add Office iZELTFilter f1 --library filter --registry", 1, "administrator"},
      {"machine set isAdmin=1", 0, ""},
      {"plugins add Office iZELTFilter F1 --library filter --registry --name First --force-raw", 0, "(registry)"},
      {"machine set isAdmin=0", 0, ""},
      {"plugins add Office iZELTFilter f1 --library filter2", 0, "(ini)"},
      {"plugins add Office iZELTFilter f2 --library filter2 --enable", 1, "administrator"},
      {"plugins add Office iZELTFilter f2 --library filter2", 0, "(ini)"},
      {"plugins add Office Nope f3 --library filter", 2, "unknown category"},
  };
  zelt::test::expectCases(cases);
  // The registry record first; the ini's "f1" is the same id and stays out.
  zelt::test::Outcome r = run("plugins list Office --category iZELTFilter");
  ASSERT_EQ(r.code, 0) << r.out;
  const size_t first = r.out.find("iZELTFilter F1 source=registry name=First");
  const size_t second = r.out.find("iZELTFilter f2 source=ini");
  EXPECT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(second, std::string::npos) << r.out;
  EXPECT_LT(first, second) << r.out;
  EXPECT_EQ(r.out.find("iZELTFilter f1 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("force-raw=1"), std::string::npos) << r.out;

  const zelt::test::Case removal[] = {
      {"plugins remove Office iZELTFilter F1", 1, "administrator"},
      {"plugins remove Office iZELTFilter f2", 0, "removed"},
      {"plugins remove Office iZELTFilter f2", 1, "no plug-in"},
  };
  zelt::test::expectCases(removal);
  r = run("plugins list Office");
  EXPECT_EQ(r.out.find("f2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("iZELTFilter F1 source=registry"), std::string::npos) << r.out;
}

}  // namespace
