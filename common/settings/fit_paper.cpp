// The default fit paper: the region's paper pair, and which of the two the
// feature modules choose.
#include "settings/fit_paper.h"

#include "settings/ctx_services.h"
#include "settings/item.h"

namespace {

enum : WORD {
  kItemLocaleId = 172,     // rdmLocaleID
  kItemDriverType = 242,   // rdmDriverType
  kItemHiddenFunc16 = 365, // rdmHiddenFunc16
};

enum : int32_t { kPaperLetter = 1, kPaperTabloid = 3, kPaperA3 = 8, kPaperA4 = 9 };

}  // namespace

int ItemUsesLetterPapers(DrvContext* ctx) {
  int letter = ItemGetRaw(ctx, kItemDriverType, nullptr) != 0 && ItemGetRaw(ctx, kItemLocaleId, nullptr) != 0;
  if (ItemGetRaw(ctx, kItemHiddenFunc16, nullptr) == 1) letter = !letter;
  return letter;
}

int32_t ItemGetDefaultFitPaper(DrvContext* ctx) {
  int letter = ItemUsesLetterPapers(ctx);
  // The answer word starts at 0: without a module that answers, the large
  // paper of the pair is used.
  FmRecord<kFmEventFitPaper> asked{};
  CtxBroadcastEvent(ctx, kFmEventFitPaper, &asked);
  bool small = static_cast<DWORD>(asked.answer) == 1;
  if (letter) return small ? kPaperLetter : kPaperTabloid;
  return small ? kPaperA4 : kPaperA3;
}
