// Status items on fixture rows: the shared rows copied with test handlers
// put in, the handlers driven by one script, and the three regions a failed
// set must leave as they were.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/api_status.h"
#include "api_items_kit.h"
#include "api_kit.h"
#include "features/fm_chapters.h"
#include "settings/item.h"

namespace zelt::test {

// What the fixture handlers do: `set` and `verify` run with the handler's
// arguments (NULL: answer 1); `setCalls` counts the set handler's calls.
struct StatusScript {
  std::function<int32_t(DrvContext*, uint32_t, void*)> set;
  std::function<int32_t(DrvContext*, uint32_t, void*)> verify;
  int setCalls = 0;
  int verifyCalls = 0;
};
inline StatusScript& statusScript() {
  static StatusScript s;
  return s;
}

inline int32_t fixtureSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  StatusScript& s = statusScript();
  ++s.setCalls;
  return s.set ? s.set(ctx, id, record) : 1;
}
inline int32_t fixtureVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  StatusScript& s = statusScript();
  ++s.verifyCalls;
  return s.verify ? s.verify(ctx, id, record) : 1;
}
// The main setting's raw value at byte 4; 32 bytes.
inline int32_t fixtureGet(DrvContext* ctx, uint32_t id, void* record, uint32_t) {
  if (!record) return 32;
  const StatusItemDef* row = ApiFindStatusItem(id);
  const uint32_t value = row ? static_cast<uint32_t>(ItemGetRaw(ctx, row->mainSetting, nullptr)) : 0;
  std::memcpy(static_cast<BYTE*>(record) + 4, &value, 4);
  return 32;
}

// The shared rows, changed where a test says.
struct FixtureRows {
  std::vector<StatusItemDef> low, high;
  std::vector<CapsItemDef> capsLow, capsHigh, capsExt;
  ApiItemTables tables{};

  FixtureRows() {
    const ApiItemTables* t = ApiSharedItemTables();
    low.assign(t->statusLow, t->statusLow + t->statusLowCount);
    high.assign(t->statusHigh, t->statusHigh + t->statusHighCount);
    capsLow.assign(t->capsLow, t->capsLow + t->capsLowCount);
    capsHigh.assign(t->capsHigh, t->capsHigh + t->capsHighCount);
    capsExt.assign(t->capsExt, t->capsExt + t->capsExtCount);
  }
  StatusItemDef& status(uint32_t id) { return id >= 257 ? high.at(id - 257) : low.at(id - 1); }
  CapsItemDef& caps(uint32_t id) { return id >= 257 ? capsHigh.at(id - 257) : capsLow.at(id - 1); }
  // A row with the fixture handlers, its main setting and related settings
  // (the main setting alone when none are given).
  StatusItemDef& handled(uint32_t id, WORD main, std::initializer_list<WORD> related = {}, bool get = true) {
    StatusItemDef& r = status(id);
    r.mainSetting = main;
    r.set = fixtureSet;
    r.verify = fixtureVerify;
    r.get = get ? fixtureGet : nullptr;
    std::memset(r.related, 0, sizeof r.related);
    int j = 0;
    if (related.size() == 0 && main) r.related[j++] = main;
    for (WORD s : related) r.related[j++] = s;
    return r;
  }
  void install() {
    tables = {low.data(),     uint32_t(low.size()),     high.data(),    uint32_t(high.size()),
              capsLow.data(), uint32_t(capsLow.size()), capsHigh.data(), uint32_t(capsHigh.size()),
              capsExt.data(), uint32_t(capsExt.size())};
    setApiItemTables(&tables);
  }
};

// The first 1,236 bytes of the working DEVMODE, the work settings and the
// whole chapter table.
struct StatusRegions {
  std::string devmode, work, chapters;
  bool operator==(const StatusRegions&) const = default;
};
inline StatusRegions captureRegions(DrvContext* ctx) {
  StatusRegions r;
  r.devmode.assign(reinterpret_cast<const char*>(ctx->devmode->bytes), 1236);
  if (const BYTE* w = ExcWorkBlock(ctx)) r.work.assign(reinterpret_cast<const char*>(w), kExcWorkBlockSize);
  if (ctx->work->chapterTable)
    r.chapters.assign(static_cast<const char*>(ctx->work->chapterTable),
                      size_t(ctx->work->chapterCapacity) * sizeof(ChapterEntry));
  return r;
}

class StatusTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    statusScript() = {};
    ApiSetStatusBuildFlags(0xFFFFFFFFu);
  }
  void TearDown() override {
    statusScript() = {};
    ApiSetStatusBuildFlags(0xFFFFFFFFu);
    ApiTest::TearDown();
    setApiItemTables(nullptr);
  }
  // Installs the rows, enables Q1 at interface version `version` (the
  // model ini's and the caller's) and answers the handle.
  ApiHandle enableAt(FixtureRows& rows, int32_t version = 20) {
    rows.install();
    const std::string text = std::to_string(version);
    setIniVersion(std::u16string(text.begin(), text.end()).c_str());
    const ApiHandle h = enable();
    if (h) init(h, version);
    return h;
  }
  DrvContext* ctxOf(ApiHandle h) { return ApiHandleFind(h); }
};

// A record of the common 32-byte layout with its version and one value.
struct CommonRecord {
  uint32_t version = 1;
  uint32_t value = 0;
  uint32_t more[6] = {};
};
static_assert(sizeof(CommonRecord) == 32);

}  // namespace zelt::test
