// Arbitrary bytes as the printer's section of "ZELT.ini" and as the default
// set it names, on a fixture printer. Input: the bytes up to the first NUL
// are the section's lines, the rest is the set file "FUZZ.rsb" in the
// driver folder; the section gets "DefaultRst=FUZZ.rsb" first when its
// first byte is odd.
// Every input goes through the parse of both files: the section's batch
// keys as the batch run reads them, and the set's list counts and entries
// (a count never past the entries the set lists). The whole batch
// settings step and batch installation (seconds each under the sanitizers)
// run for every input the regression replay gives, and while fuzzing for
// an input whose last byte is 0xFF, so that a short run explores the parse.
// Invariants: no crash or leak; after an installation the section holds
// none of the keys the batch run acts on (a "DefaultRst" only empty).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/context.h"
#include "setup/setup_batch.h"
#include "setup/setup_batch_run.h"
#include "storage/data_folders.h"
#include "fixture_queue.h"
#include "storage/profile.h"
#include "zplat/zplat.h"

namespace {

// The files' parse alone.
void Parse(DrvContext* ctx, const std::u16string& section, const WCHAR* ini, const WCHAR* set) {
  SetupBatchSectionEmpty(ini, section.c_str());
  SetupHasBatchKeys(ctx);
  BatchSection batch(ini, section.c_str());
  for (const WCHAR* key : BatchSection::kBatchKeys) {
    WCHAR value[300] = {};
    batch.Get(key, u"", value, 300);
  }
  const WCHAR* lang = SfileGetLanguageCode(ctx);
  static const WCHAR* const kLists[][2] = {{u"NumDeficonfiles", u"Deficonfiles%u"},
                                           {u"NumDefqualityfiles", u"Defqualityfiles%u"}};
  for (const auto& list : kLists) {
    const int n = SetupReadSetCount(lang, list[0], 0xFFFE, 0, set);
    int listed = 0;
    for (int i = 1; i <= n; ++i) {
      WCHAR key[32], value[300];
      wsprintfW(key, list[1], unsigned(i));
      if (ProfGetString(lang, key, u"", value, 300, set)) listed = i;
    }
    // An absurd count stops at the last entry listed.
    if (n > 64 && listed != n) std::abort();
  }
  for (const WCHAR* key : {u"FreeSizeCount", u"StampCount"}) SetupReadSetCount(lang, key, 256, 0, set);
}

bool Replaying() {
  static const bool replaying = std::getenv("ZELT_FUZZ_REPLAY") != nullptr;
  return replaying;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HANDLE printer = zelt::test::fixturePrinterOnce();
  if (size < 1 || size > 1 << 16) return 0;
  size_t cut = 0;
  while (cut < size && data[cut]) ++cut;
  DrvContext* ctx = CtxBuild(printer, printer, nullptr, 0x0200, kKindGeneral, 0, nullptr, nullptr);
  if (!ctx) std::abort();
  const std::u16string section = PdataGetPrinterName(ctx);
  std::string head = "[";
  for (char16_t c : section) head += static_cast<char>(c);
  head += "]\r\n";
  if (data[0] & 1) head += "DefaultRst=FUZZ.rsb\r\n";
  head.append(reinterpret_cast<const char*>(data), cut);
  WCHAR ini[260] = {};
  SetupMakeSystemPathSafe(ini, u"ZELT.ini");
  if (!zelt::test::putFile(ini, head.data(), head.size())) std::abort();
  std::u16string set = SfileGetDriverDir(ctx);
  if (!set.empty() && set.back() != u'\\') set += u'\\';
  set += u"FUZZ.rsb";
  const size_t rest = cut < size ? size - cut - 1 : 0;
  if (!zelt::test::putFile(set.c_str(), data + size - rest, rest)) std::abort();

  Parse(ctx, section, ini, set.c_str());
  if (Replaying() || data[size - 1] == 0xFF) {
    SetupApplyBatchSettings(ctx);
    SetupApplyBatchInstall(0x40, ctx, 0);

    for (const WCHAR* key : BatchSection::kBatchKeys) {
      WCHAR value[8] = {};
      const DWORD n = GetPrivateProfileStringW(section.c_str(), key, u"<none>", value, 8, ini);
      const bool absent = n == 6 && value[0] == u'<';
      const bool emptyRst = n == 0 && key[0] == u'D';
      if (!absent && !emptyRst) std::abort();
    }
  }
  CtxReleaseMode(ctx, 5);
  DeleteFileW(ini);
  return 0;
}
