// A context built on a model description given as text: a fixture queue
// whose data file does not exist gets the image of that text (the image
// seam of model_image.h), built as the entry points build theirs (mode 0,
// no named mutex, no administrator test).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_paths.h"
#include "fixture_queue.h"
#include "model/model_image.h"
#include "settings/context.h"
#include "settings/sys_env.h"
#include "zplat/zplat.h"

namespace zelt::test {

// The text of sample model description `file` of models/ (empty when it
// cannot be read).
inline std::string sampleText(const std::string& file) {
  std::ifstream in(std::string(ZELT_MODELS_DIR) + "/" + file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ModelContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SysInitLocks();
    CtxCacheReset();
    printer = openFixtureQueue(u"Q1");
    ASSERT_NE(printer, nullptr);
  }
  void TearDown() override {
    freeContexts();
    if (printer) ClosePrinter(printer);
    SysDeleteLocks();
  }
  void freeContexts() {
    for (DrvContext* c : built) CtxFree(c, 5);
    built.clear();
    CtxCacheFlush(1);
  }
  // Frees every context built so far and builds one on model `text`.
  DrvContext* buildOn(const std::string& text, WORD flags = 0x0300) {
    freeContexts();
    MdlFreeAllImages();
    kept = text;
    MdlSetMissingModelText(kept.data(), static_cast<uint32_t>(kept.size()));
    DrvContext* c = CtxBuild(printer, printer, nullptr, flags, kKindGeneral, 0, nullptr, nullptr);
    if (c) built.push_back(c);
    return c;
  }
  // The same on a sample of models/ (by file name).
  DrvContext* buildOnSample(const std::string& file) { return buildOn(sampleText(file)); }

  HANDLE printer = nullptr;
  std::vector<DrvContext*> built;
  std::string kept;
};

}  // namespace zelt::test
