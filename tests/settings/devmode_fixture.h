// A fixture printer and a context built on it as the entry points build
// theirs for DEVMODE work (flags 0x0300: mode 0, no named mutex, no
// administrator test), for the DEVMODE lifecycle tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixture_queue.h"
#include "model/model_image.h"
#include "settings/context.h"
#include "settings/ctx_internal.h"
#include "settings/devmode_records.h"
#include "step_log.h"
#include "settings/sys_env.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace zelt::test {

inline void addFixtureQueue(const std::u16string& name, const std::string& devmode = std::string()) {
  std::string why;
  ASSERT_TRUE(addFixtureQueue(name, devmode, &why)) << why;
}

class DevmodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SysInitLocks();
    CtxCacheReset();
    addFixtureQueue(u"Q1");
    printer = open(u"Q1");
  }
  void TearDown() override {
    for (DrvContext* c : built) CtxFree(c, 5);
    CtxCacheFlush(1);
    for (HANDLE h : handles) ClosePrinter(h);
    SysDeleteLocks();
    // The model text is the process's: the next test starts with the test
    // library's empty one again.
    if (modelTextSet) {
      MdlSetMissingModelText("", 0);
      MdlFreeAllImages();
    }
  }
  HANDLE open(const std::u16string& name) {
    HANDLE h = nullptr;
    std::u16string n = name;
    EXPECT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
    if (h) handles.push_back(h);
    return h;
  }
  // From now on the fixture queue's model description is `text`: every
  // context built so far is freed and the image list emptied, so the next
  // build compiles it.
  void useModelText(const std::string& text) {
    for (DrvContext* c : built) CtxFree(c, 5);
    built.clear();
    CtxCacheFlush(1);
    MdlFreeAllImages();
    static std::string kept;
    kept = text;
    MdlSetMissingModelText(kept.data(), static_cast<uint32_t>(kept.size()));
    modelTextSet = true;
  }
  bool modelTextSet = false;
  DrvContext* build(HANDLE h = nullptr, WORD flags = 0x0300) {
    if (!h) h = printer;
    DrvContext* c = CtxBuild(h, h, nullptr, flags, kKindGeneral, 0, nullptr, nullptr);
    if (c) built.push_back(c);
    return c;
  }
  static BYTE* bytes(DrvContext* c) { return c->devmode->bytes; }
  static DWORD get32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
  static WORD get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
  static void put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
  }
  static void put16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
  }
  // The first 1,236 bytes of a context's buffer: an application's record of
  // this driver.
  static std::vector<BYTE> record(DrvContext* c) { return std::vector<BYTE>(c->devmode->bytes, c->devmode->bytes + kDmDevmodeSize); }

  HANDLE printer = nullptr;
  std::vector<HANDLE> handles;
  std::vector<DrvContext*> built;
};

}  // namespace zelt::test
