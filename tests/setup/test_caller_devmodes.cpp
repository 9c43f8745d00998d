// An application's DEVMODE handed to the device-capability query is read
// only within the sizes it declares: a public part alone, an older public
// size or a private part of another driver answers as the queue's own
// settings do, and nothing past the block is read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "features/ui_device_caps.h"
#include "setup_kit.h"

namespace {

using zelt::test::SetupRoot;
namespace sp = zplat::spooler;

class CallerDevmodes : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallFullSampleAsAdmin());
  }
};

TEST_F(CallerDevmodes, CapabilitiesReadTheCallersRecordWithinItsSizes) {
  AddQueue(u"Office");
  std::vector<BYTE> good(1236);
  LONG needed = 1236;
  ASSERT_TRUE(sp::convertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(good.data()), &needed,
                                 CDM_DRIVER_DEFAULT));
  auto sized = [&](WORD size, WORD extra) {
    std::vector<BYTE> dm(good.begin(), good.begin() + size + extra);
    std::memcpy(dm.data() + 68, &size, 2);
    std::memcpy(dm.data() + 70, &extra, 2);
    return dm;
  };
  std::vector<BYTE> foreign = good;
  for (size_t at = 220; at < foreign.size(); ++at) foreign[at] = BYTE(0xA5 ^ at);
  struct Row {
    const char* what;
    std::vector<BYTE> dm;
  } rows[] = {
      {"the driver's own record", good},
      {"a public part alone", sized(220, 0)},
      {"an older public size alone", sized(156, 0)},
      {"a public part and a short private part", sized(220, 8)},
      {"another driver's private part", foreign},
  };
  const int papers = DeviceCapabilitiesW(u"Office", u"USB001", DC_PAPERS, nullptr, nullptr);
  ASSERT_GT(papers, 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A block of exactly the declared sizes: a read past it is a fault.
    std::unique_ptr<BYTE[]> own(new BYTE[r.dm.size()]);
    std::memcpy(own.get(), r.dm.data(), r.dm.size());
    const auto* dm = reinterpret_cast<const DEVMODEW*>(own.get());
    EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"USB001", DC_PAPERS, nullptr, dm), papers);
    EXPECT_GT(DeviceCapabilitiesW(u"Office", u"USB001", DC_FIELDS, nullptr, dm), 0);
    EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"USB001", DC_TRUETYPE, nullptr, dm), DCTT_BITMAP);
  }
}

}  // namespace
