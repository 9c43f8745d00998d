// A headless dialog test on the full sample: the windows start empty, any
// message box nobody scripted fails the test, and the context's page tables
// are initialised with no layout due, so a test places its own windows.
#pragma once

#include <gtest/gtest.h>

#include "dialogs/dialog_proc.h"
#include "message_boxes.h"
#include "model_context.h"
#include "zplat/host.h"

namespace zelt::test {

class SamplePagesTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    zplat::ui::reset();
    failOnUnexpectedMessageBoxes();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    DlgInitPageOnce(ctx, nullptr);
    ctx->work->layoutPending = 0;
  }
  void TearDown() override {
    zplat::ui::reset();
    ModelContextTest::TearDown();
  }
  DrvContext* ctx = nullptr;
};

}  // namespace zelt::test
