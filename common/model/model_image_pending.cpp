// Until the model compiler lands, every printer has the same empty image;
// tests can make it missing.
#include <atomic>

#include "model/model_image.h"

struct ModelImage {
  int placeholder;
};

namespace {
ModelImage g_image{};
std::atomic<bool> g_available{true};
}  // namespace

ModelImage* MdlGetModelImage(DrvContext* ctx) { return ctx && g_available ? &g_image : nullptr; }

void MdlPendingSetAvailable(bool available) { g_available = available; }
