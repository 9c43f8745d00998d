// The colour-matching profile list from arbitrary bytes: a per-printer ini
// and a profile file. On an exclusion-library context of the fixture queue
// the list's operations run (figures, loads of every index, add, change,
// delete, the judges, events 15, 16 and 36), and the header check runs on
// the profile file.
// Input: two parts split by the bytes 00 00 00 00: the per-printer ini's
// bytes, then the profile file's.
// Invariants: no crash or leak, bounded time; the figures stay within
// 0-16 (count and shipped within the room); the exchange texts and event
// 16's buffer end inside their capacity; the check equals a plain compare
// of the file's first 52 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "features/fm_cmm.h"
#include "features/fm_codes.h"
#include "features/fm_hooks.h"
#include "fixture_queue.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_hooks.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "test_library.h"
#include "test_root.h"
#include "zplat/zplat.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const char16_t kProfile[] = u"C:\\fz\\profile.rcm";

bool Terminated(const WCHAR* text, size_t units) {
  for (size_t i = 0; i < units; ++i)
    if (!text[i]) return true;
  return false;
}

// The reference: the five fields at their offsets, bytes past the end 0.
bool ReferenceCheck(const uint8_t* data, size_t size) {
  uint8_t head[52] = {};
  if (size > 0) std::memcpy(head, data, size < 52 ? size : 52);  // an empty input may come as NULL
  return std::memcmp(head + 4, "TVMS", 4) == 0 && std::memcmp(head + 12, "prtr", 4) == 0 &&
         std::memcmp(head + 20, "RGB ", 4) == 0 && std::memcmp(head + 36, "acsp", 4) == 0 &&
         std::memcmp(head + 48, "TORV", 4) == 0;
}

void CheckFigures(DrvContext* ctx) {
  const int max = FmCmmGetMaxProfiles(ctx), count = FmCmmGetProfileCount(ctx), shipped = FmCmmGetDefaultCount(ctx);
  check(max >= 0 && max <= 16 && count >= 0 && count <= max && shipped >= 0 && shipped <= max);
  check(Terminated(FmCmmExchangeText(ctx, kFmCmmName), 260) && Terminated(FmCmmExchangeText(ctx, kFmCmmFile), 1025));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HANDLE printer = zelt::test::fixturePrinterOnce();
  size_t cut = size;
  for (size_t i = 0; i + 4 <= size; ++i)
    if (!data[i] && !data[i + 1] && !data[i + 2] && !data[i + 3]) {
      cut = i;
      break;
    }
  const uint8_t* file = cut < size ? data + cut + 4 : nullptr;
  const size_t fileSize = cut < size ? size - cut - 4 : 0;

  zelt::test::setSettingsBuilds(kSettingsBuildExclude);
  DrvContext* ctx = CtxBuild(printer, printer, nullptr, 0, kKindExclusion, 0, nullptr, nullptr);
  check(ctx != nullptr);
  const std::u16string ini = SfileGetPrinterIniPath(ctx);
  check(!ini.empty());
  const std::u16string folder = ini.substr(0, ini.find_last_of(u'\\'));
  CreateDirectoryW(folder.c_str(), nullptr);
  check(zelt::test::putFile(ini.c_str(), data, cut));
  CreateDirectoryW(u"C:\\fz", nullptr);
  check(zelt::test::putFile(kProfile, file, fileSize));

  // The oracle of the check, in the library that opens the file.
  zelt::test::setSettingsBuilds(kSettingsBuildShared);
  check(ProfileHeaderCheck(kProfile) == (ReferenceCheck(file ? file : data, fileSize) ? 1 : 0));
  zelt::test::setSettingsBuilds(kSettingsBuildExclude);

  CheckFigures(ctx);
  const int count = FmCmmGetProfileCount(ctx);
  for (int i = -1; i <= count; ++i) {
    FmCmmReadProfileEntry(ctx, i);
    CheckFigures(ctx);
  }
  for (WORD id = 1334; id <= 1337; ++id) check(ItemComputeHookValue(ctx, id) <= 1);
  FmCmmSetExchangeText(ctx, kFmCmmFile, kProfile);
  check(ItemComputeHookValue(ctx, 1336) == 1);
  for (WORD code = 111; code <= 124; ++code) {
    ItemSetRaw(ctx, 133, static_cast<uint64_t>(200 + code % 5));
    check(ExcCmmCommand(ctx, code, nullptr) == 1);
    CheckFigures(ctx);
  }
  WCHAR text[12];
  for (int32_t value = 564; value <= 581; ++value) {
    // A name the module writes ends inside the buffer; a value it does not
    // answer leaves the buffer as it was.
    for (WCHAR& c : text) c = u'x';
    ResStringEvent e{value, text, 12};
    CtxBroadcastEvent(ctx, kFmEventStringText, &e);
    bool untouched = true;
    for (WCHAR c : text) untouched = untouched && c == u'x';
    check(untouched || Terminated(text, 12));
  }
  FmIniSeedEvent seed{ini.c_str(), ini.c_str(), static_cast<uint64_t>(size & 1)};
  CtxBroadcastEvent(ctx, kFmEventIniSeeded, &seed);
  CtxBroadcastEvent(ctx, kFmEventCmmChanged, nullptr);
  CheckFigures(ctx);
  CtxFree(ctx, 5);
  zelt::test::setSettingsBuilds(kSettingsBuildShared);
  return 0;
}
