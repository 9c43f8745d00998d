// The print-notification probe against the fake library in the system
// folder: one table of scripts and what the four settings hold after.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "device/print_notify.h"
#include "item_context_kit.h"
#include "settings/item.h"
#include "zplat/host.h"
#include "read_stream.h"

namespace fs = std::filesystem;

namespace {

// Checks how NotifQueryPrinter turns a library's answers into four settings. For each row the test
// empties the fake's home, writes its script and places or deletes the library, since that file
// would otherwise stay from the row before. It then sets the four settings to 1 in a new context,
// runs the probe, and compares the settings and, through calls.log, whether the value was asked
// for.
struct NotifyCase {
  const char* name;
  int present;  // 0 absent, 1 the library, 2 the library without its value export
  const char* script;
  // With 1 the value is not asked for, so 530 and 531 keep their 1.
  DWORD options;
  // 562, 563, 530, 531 after (all four were 1 before)
  uint64_t support, supportErr, complete, err;
  bool valueAsked;
};

void PrintTo(const NotifyCase& c, std::ostream* os) { *os << c.name; }

// Bit 0 of the capability goes to 562 and bit 1 to 563, so 2 gives 0 and 1; the value's bits go to
// 530 and 531 the same way. A failed capability call clears 562 and 563, a failed value call
// leaves 530 and 531 alone, and a library lacking the value export counts as absent.
const NotifyCase kCases[] = {
    {"absent", 0, "", 0, 0, 0, 1, 1, false},
    {"missing_export", 2, "capability=3\nvalue=3\n", 0, 0, 0, 1, 1, false},
    {"flags_3", 1, "capability=3\nvalue=2\n", 0, 1, 1, 0, 1, true},
    {"flags_2", 1, "capability=2\nvalue=1\n", 0, 0, 1, 1, 0, true},
    {"failing_capability", 1, "capability=3\ncapability-status=5\nvalue=3\n", 0, 0, 0, 1, 1, true},
    {"failing_value", 1, "capability=1\nvalue=0\nvalue-status=5\n", 0, 1, 0, 1, 1, true},
    {"capability_only", 1, "capability=3\nvalue=0\n", 1, 1, 1, 1, 1, false},
};

class NotifQueryTable : public ::testing::TestWithParam<NotifyCase> {};

TEST_P(NotifQueryTable, SettingsAfterTheQuery) {
  const NotifyCase& c = GetParam();
  const fs::path home = fs::path(zplat::rootDir()) / "fakes" / "notify";
  const fs::path lib = fs::path(zplat::rootDir()) / "fs/C/Windows/System32/QWPNInf.dll";
  fs::remove_all(home);
  fs::create_directories(home);
  fs::create_directories(lib.parent_path());
  std::ofstream(home / "script.ini") << c.script;
  if (c.present)
    fs::copy_file(c.present == 1 ? ZELT_FAKE_NOTIFY : ZELT_FAKE_NOTIFY_NO_VALUE, lib,
                  fs::copy_options::overwrite_existing);
  else
    fs::remove(lib);

  zelt::test::ItemContext kit;
  DrvContext* ctx = kit.get();
  for (WORD id : {562, 563, 530, 531}) BidiSetItemValue(id, 1, ctx);
  NotifQueryPrinter(ctx, c.options);

  EXPECT_EQ(ItemGetRaw(ctx, 562, nullptr), c.support);
  EXPECT_EQ(ItemGetRaw(ctx, 563, nullptr), c.supportErr);
  EXPECT_EQ(ItemGetRaw(ctx, 530, nullptr), c.complete);
  EXPECT_EQ(ItemGetRaw(ctx, 531, nullptr), c.err);
  std::ifstream in(home / "calls.log");
  std::string log = zelt::test::ReadStream(in);
  EXPECT_EQ(log.find("value status=") != std::string::npos, c.valueAsked) << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, NotifQueryTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
