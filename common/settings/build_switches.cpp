// The constant build switches and feature bits by which the shared code
// knows what this build contains, and the model-dependent switches of a
// context (model flags, custom-function items).
#include "settings/ctx_services.h"

namespace {

constexpr WORD kSwitchCount = 6;  // switches 0-5 are on, every higher one off

constexpr unsigned kFeatureBits = 128;

// The feature bits that are on; every other bit of the 128 is off. Bits 64
// and above are part of the set although no operation here tests them.
// ZELT_OLDER_SERVER_SERVICE builds the set for the print server's older
// synchronisation service ("NEXCOMSV.dll"): bit 0 in place of bit 7. No
// product library is built so; a test program is, to run that service's
// path through the entry that starts it.
constexpr unsigned kFeaturesOn[] = {
#ifdef ZELT_OLDER_SERVER_SERVICE
    0,
#else
    7,
#endif
    8,   10,  11,  12,  13,  14,  15,  16,  20,  23,                                      //
    64,  70,  72,  73,  74,  77,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  //
    91,  92,  93,  94,  95,  96,  98,  113, 118, 120, 121, 122, 125,
};

struct FeatureSet {
  DWORD words[kFeatureBits / 32];
};

constexpr FeatureSet MakeFeatureSet() {
  FeatureSet set{};
  for (unsigned bit : kFeaturesOn) set.words[bit / 32] |= DWORD(1) << (bit % 32);
  return set;
}

constexpr FeatureSet kFeatureSet = MakeFeatureSet();

// Entries 1-8; only entry 1 is on.
constexpr int kFixedFeatures[8] = {1, 0, 0, 0, 0, 0, 0, 0};

constexpr WORD kCustomFuncFirst = 1504;
constexpr WORD kCustomFuncLast = 1535;

}  // namespace

int TblIsSwitchOn(DrvContext* /*ctx*/, WORD sw, void* /*reserved*/) { return sw < kSwitchCount ? 1 : 0; }

int TblIsFeatureBit(unsigned bit) {
  if (bit >= kFeatureBits) return 0;
  return (kFeatureSet.words[bit / 32] >> (bit % 32)) & 1;
}

int TblUserCodeStoreOn(void) { return 0; }

int TblCommonFeaturesOn(void) { return 1; }

int TblFixedSwitchOn(void) { return 0; }

int TblFixedFeatureOn(int index) {
  if (index < 1 || index > 8) return 0;
  return kFixedFeatures[index - 1];
}

int TblHasFeature15(void) { return TblIsFeatureBit(15); }

int CtxHasModelFlag(DrvContext* ctx, DWORD mask) {
  if (!ctx || !ctx->work) return 0;
  return (ctx->work->modelFlags & mask) ? 1 : 0;
}

uint64_t ItemGetCustomFunc(DrvContext* ctx, WORD id) {
  if (id < kCustomFuncFirst || id > kCustomFuncLast) return 0;
  return ItemGetRaw(ctx, id, nullptr);
}
