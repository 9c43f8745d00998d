#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "zplat/host.h"

namespace zplat::faults {
namespace {
struct Point {
  int skip = 0;
  int count = 0;
  int calls = 0;
};
std::mutex g_mu;
// Made when the library loads and never destroyed: a table made at the
// first arm would register its exit record inside the scope an
// allocation-fault test counts live bytes over (and the C library takes a
// new block for those records now and then), and allocations made while
// the process exits may still ask. It lives in the library's own storage,
// not on the heap, so that a host that unloads the library is left no
// block that nothing points to.
using PointTable = std::map<std::string, Point>;
alignas(PointTable) unsigned char g_pointsStorage[sizeof(PointTable)];
PointTable& g_points = *new (g_pointsStorage) PointTable;
std::map<std::string, Point>& points() { return g_points; }
// Keeps hit() cheap when no test armed anything: every allocation of the
// driver asks, so the common answer takes no lock.
std::atomic<bool> g_any{false};
}  // namespace

void arm(const char* point, int skip, int count) {
  std::lock_guard<std::mutex> lk(g_mu);
  points()[point] = Point{skip, count, 0};
  g_any = true;
}

void disarm(const char* point) {
  std::lock_guard<std::mutex> lk(g_mu);
  points().erase(point);
  g_any = !points().empty();
}

void clear() {
  std::lock_guard<std::mutex> lk(g_mu);
  points().clear();
  g_any = false;
}

bool hit(const char* point) {
  if (!g_any.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = points().find(point);
  if (it == points().end()) return false;
  Point& p = it->second;
  int n = p.calls++;
  if (n < p.skip) return false;
  return p.count < 0 || n < p.skip + p.count;
}

int calls(const char* point) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = points().find(point);
  return it == points().end() ? 0 : it->second.calls;
}

}  // namespace zplat::faults
