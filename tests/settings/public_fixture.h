// A built context with the fake model of the public-field tests: W is the
// context's record, S a scratch copy of it that a test fills as a caller's
// record.
#pragma once

#include <vector>

#include "devmode_fixture.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "settings/public_model_pending.h"

namespace zelt::test {

class PublicTest : public DevmodeTest {
 protected:
  void SetUp() override {
    DevmodeTest::SetUp();
    DmPendingClearModel();
    ctx = build();
    ASSERT_NE(ctx, nullptr);
    resetScratch();
  }
  void TearDown() override {
    DmPendingClearModel();
    DevmodeTest::TearDown();
  }
  void resetScratch() { scratch = record(ctx); }
  DEVMODEW* W() { return reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes); }
  DEVMODEW* S() { return reinterpret_cast<DEVMODEW*>(scratch.data()); }
  int64_t raw(WORD id) { return static_cast<int64_t>(ItemGetRaw(ctx, id, nullptr)); }
  // A4 and Letter at 600 dpi with 100-dot margins.
  static void addTwoPapers() {
    DmPendingAddPaper(9, 2970, 2100, PaperArea{100, 100, 4860, 6916, 4960, 7016});
    DmPendingAddPaper(1, 2794, 2159, PaperArea{100, 100, 5000, 6500, 5100, 6600});
  }

  DrvContext* ctx = nullptr;
  std::vector<BYTE> scratch;
};

}  // namespace zelt::test
