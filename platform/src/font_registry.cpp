// Font providers: the registered ones in order, then the platform's own.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "zplat/font_host.h"

namespace zplat::font {

// Turns a font file name into a Face by asking a process-wide list of providers, held under g_mu,
// in the order they were registered. The list stores bare pointers, so providers stay owned by
// their callers, and one registered twice is listed once. scaledXform supplies the matrix that
// takes a face's notional units to device pixels.
std::unique_ptr<Face> openSyntheticFace();

namespace {
std::mutex g_mu;
std::vector<Provider*>& providers() {
  static auto* list = new std::vector<Provider*>;  // outlives every static
  return *list;
}
}  // namespace

ULONG Outline::curves() const {
  ULONG n = 0;
  for (const auto& f : figures) n += ULONG(f.segments.size());
  return n;
}

Xform scaledXform(double emPixels, int unitsPerEm, double escapementDegrees, bool mirror) {
  double s = unitsPerEm > 0 ? emPixels / unitsPerEm : 0;
  double t = escapementDegrees * 3.14159265358979323846 / 180.0;
  double c = std::cos(t), n = std::sin(t);
  // Whole quarter turns are exact, so upright and right-angle text keep
  // their zeros.
  long quarter = std::lround(escapementDegrees / 90.0);
  if (std::fabs(escapementDegrees - 90.0 * quarter) < 1e-9) {
    static const int cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    // The double modulo keeps the index in 0 to 3 for negative angles: -90 degrees gives quarter
    // -1, then q 3, so c is 0 and n is -1.
    int q = int(((quarter % 4) + 4) % 4);
    c = cs[q][0];
    n = cs[q][1];
  }
  Xform x;
  x.m11 = s * c;
  x.m12 = -s * n;
  x.m21 = s * n;
  x.m22 = s * c;
  // Only the terms fed by the glyph's x change sign, so the flip runs along its own baseline,
  // before the rotation.
  if (mirror) {
    x.m11 = -x.m11;
    x.m12 = -x.m12;
  }
  return x;
}

void registerProvider(Provider* provider) {
  if (!provider) return;
  std::lock_guard<std::mutex> lock(g_mu);
  auto& list = providers();
  if (std::find(list.begin(), list.end(), provider) == list.end()) list.push_back(provider);
}

void unregisterProvider(Provider* provider) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto& list = providers();
  list.erase(std::remove(list.begin(), list.end(), provider), list.end());
}

std::shared_ptr<Face> openFace(const std::string& file, std::string* why) {
  if (file == "synthetic") return openSyntheticFace();
  std::vector<Provider*> list;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    // Copying the list lets open run without g_mu, so a provider may register or unregister from
    // inside it without deadlock.
    list = providers();
  }
  for (Provider* p : list) {
    if (auto face = p->open(file)) return std::shared_ptr<Face>(std::move(face));
  }
  if (why) *why = list.empty() ? "no font provider is registered for \"" + file + "\""
                               : "no registered font provider can open \"" + file + "\"";
  return nullptr;
}

}  // namespace zplat::font
