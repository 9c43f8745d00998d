// Classes, windows, the per-thread message queues, timers, painting and
// message boxes.
#include "zplat/winuser.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <memory>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "ui_internal.h"
#include "zplat/host.h"
#include "zplat/paint_host.h"
#include "zplat/winbase.h"
#include "zplat/wstr.h"
#include "paint_record.h"
#include "root.h"

namespace zplat::paint {  // gdi_paint.cpp
HDC makeWindowDc(HWND window, int width, int height);
void forgetWindows(const HWND* windows, size_t count);
}  // namespace zplat::paint

namespace zplat::uisys {
namespace {

// Class and window names compare without case; they are ASCII in practice.
// Compared in place: every window made looks its class up by name. The
// length first, as most names differ in it; then the whole name as it
// stands, in one compare, as names are nearly always spelled as registered;
// only then unit by unit with letters folded.
char16_t foldedChar(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
[[gnu::always_inline]] inline bool sameFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  if (std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0) return true;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && foldedChar(a[i]) != foldedChar(b[i])) return false;
  return true;
}

// Class names as registered, each kept once for the life of the process:
// every window points at its class's name instead of holding a copy, and a
// name outlives an unregistered class for the windows still made from it.
const std::u16string* internedName(std::u16string_view name) {
  static auto* names = new std::deque<std::u16string>;  // never destroyed: windows may outlive it at exit
  for (const std::u16string& n : *names)
    if (n == name) return &n;
  return &names->emplace_back(name);
}

struct WindowClass {
  const std::u16string* name;
  HINSTANCE instance;
  WNDCLASSEXW info;
  Kind kind;
};

std::vector<WindowClass>& classes() {
  static std::vector<WindowClass> c = [] {
    std::vector<WindowClass> sys;
    auto add = [&](const char16_t* name, WNDPROC proc, Kind kind, int extra) {
      WNDCLASSEXW info{};
      info.cbSize = sizeof info;
      info.lpfnWndProc = proc;
      info.cbWndExtra = extra;
      sys.push_back({internedName(name), nullptr, info, kind});
    };
    add(u"Button", &buttonProc, Kind::Button, 0);
    add(u"Edit", &editProc, Kind::Edit, 0);
    add(u"Static", &staticProc, Kind::Static, 0);
    add(u"ComboBox", &comboBoxProc, Kind::ComboBox, 0);
    add(u"ListBox", &listBoxProc, Kind::ListBox, 0);
    add(u"#32770", &DefDlgProcW, Kind::Dialog, DLGWINDOWEXTRA);
    add(u"ScrollBar", &scrollBarProc, Kind::Plain, 0);
    add(u"msctls_trackbar32", &trackbarProc, Kind::Plain, 0);
    add(u"SysTabControl32", &tabControlProc, Kind::Plain, 0);
    add(u"SysTreeView32", &treeViewProc, Kind::Plain, 0);
    add(u"SysListView32", &listViewProc, Kind::ListView, 0);
    // Classes shown as plain windows until they get behaviour of their own.
    for (const char16_t* name : {u"msctls_updown32", u"msctls_progress32", u"tooltips_class32"})
      add(name, &DefWindowProcW, Kind::Plain, 0);
    return sys;
  }();
  return c;
}

// The windows in creation order (handles grow and are never reused, so the
// order is the handles' own), hashed by handle for the lookup every call
// makes (g_windowIndex). Never destroyed: windows may outlive it at exit.
std::vector<Window*>& windows() {
  static auto* w = new std::vector<Window*>;
  return *w;
}
// Records of windows gone, made afresh in place for the next windows: a
// page's forty windows come and go with every sheet, and a record keeps the
// room its texts and lists had.
std::vector<Window*>& spareWindows() {
  static auto* s = new std::vector<Window*>;
  return *s;
}
constexpr size_t kMaxSpareWindows = 256;

Window* newWindow(HWND h) {
  auto& spare = spareWindows();
  Window* w;
  if (spare.empty()) {
    w = new Window;
  } else {
    w = spare.back();
    spare.pop_back();
  }
  w->handle = h;
  w->invalid.bind(h);
  windows().push_back(w);
  return w;
}

// Every field back to its first value, the storage of the texts and lists
// kept (emptied). The paint flag is let down the way its destructor would
// (the window leaves the pending paints); the log's storage goes, as only a
// test's windows ever log.
const WindowValues kFreshValues{};  // copied over a recycled record: no temporary made each time
void recycle(Window* w) {
  w->invalid = false;
  w->invalid.bind(nullptr);
  static_cast<WindowValues&>(*w) = kFreshValues;
  w->title.clear();
  w->owned.clear();
  w->children.clear();
  w->extra.clear();
  w->items.clear();
  std::vector<MSG>().swap(w->log);
}

void freeWindow(Window* w) {
  auto& all = windows();
  auto at = std::lower_bound(all.begin(), all.end(), w->handle,
                             [](const Window* a, HWND h) { return a->handle < h; });
  if (at != all.end() && *at == w) all.erase(at);
  auto& spare = spareWindows();
  if (spare.size() >= kMaxSpareWindows) {
    delete w;
    return;
  }
  recycle(w);
  spare.push_back(w);
}
std::vector<HWND>& topLevel() {
  static std::vector<HWND> t;
  return t;
}
std::map<std::thread::id, ThreadState>& threads() {
  static std::map<std::thread::id, ThreadState> t;
  return t;
}
uintptr_t g_nextHandle = 0x10010;

WindowClass* findClass(HINSTANCE instance, std::u16string_view name, bool anyInstance) {
  for (auto& c : classes()) {
    if (!sameFolded(*c.name, name)) continue;
    if (anyInstance || c.instance == instance || c.instance == nullptr) return &c;
  }
  return nullptr;
}

std::vector<HWND>& siblingsOf(const Window& w) {
  if (Window* p = find(w.parent)) return p->children;
  return topLevel();
}

bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void unite(RECT& into, const RECT& r) {
  if (isEmpty(r)) return;
  if (isEmpty(into)) {
    into = r;
    return;
  }
  into.left = std::min(into.left, r.left);
  into.top = std::min(into.top, r.top);
  into.right = std::max(into.right, r.right);
  into.bottom = std::max(into.bottom, r.bottom);
}

RECT clientOf(const Window& w) { return RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top}; }

// The origin of a window's client area in screen coordinates.
POINT screenOrigin(HWND h) {
  POINT p{0, 0};
  for (Window* w = find(h); w; w = find(w->parent)) {
    p.x += w->rect.left;
    p.y += w->rect.top;
  }
  return p;
}

bool visibleChain(HWND h) {
  for (Window* w = find(h); w; w = find(w->parent))
    if (!(w->style & WS_VISIBLE)) return false;
  return find(h) != nullptr;
}

uint64_t now() { return GetTickCount64(); }

MSG makeMsg(HWND h, UINT m, WPARAM w, LPARAM l) {
  MSG msg{};
  msg.hwnd = h;
  msg.message = m;
  msg.wParam = w;
  msg.lParam = l;
  msg.time = static_cast<DWORD>(now());
  return msg;
}

bool matches(const MSG& m, HWND filter, UINT min, UINT max) {
  if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) return false;
  if (min == 0 && max == 0) return true;
  return m.message >= min && m.message <= max;
}

bool takeFrom(std::deque<MSG>& q, MSG& msg, HWND filter, UINT min, UINT max, bool remove) {
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (!matches(*it, filter, min, max)) continue;
    msg = *it;
    if (remove) q.erase(it);
    return true;
  }
  return false;
}

// The window of the paint this thread last removed without reading the
// clock (null: none). A paint is made when it is taken, and the clock may
// cost a look at the machine file: a loop of the platform's own (a modal
// dialog's, a box's) hands the message to nobody, so its time is read when
// the handler asks for it (GetMessageTime); GetMessageW and PeekMessageW
// fill it in before they return.
thread_local HWND t_untimedPaint = nullptr;

// Reads the clock for a paint removed without it.
void stampPaint(MSG& msg) {
  if (!t_untimedPaint || msg.message != WM_PAINT || msg.hwnd != t_untimedPaint || msg.time != 0) return;
  t_untimedPaint = nullptr;
  msg.time = static_cast<DWORD>(now());
}

// WM_PAINT for the first invalid visible window of the thread (creation
// order), when the filter admits it. A paint taken to be removed leaves its
// time to stampPaint; one only looked at gets it now.
bool takePaint(MSG& msg, HWND filter, UINT min, UINT max, bool removing) {
  auto self = std::this_thread::get_id();
  for (HWND h : pendingPaints()) {
    Window* w = find(h);
    if (!w || w->thread != self || !visibleChain(h)) continue;
    MSG m{};
    m.hwnd = h;
    m.message = WM_PAINT;
    if (!matches(m, filter, min, max)) continue;
    if (removing) {
      msg = m;
      t_untimedPaint = h;
    } else {
      msg = makeMsg(h, WM_PAINT, 0, 0);
    }
    return true;
  }
  return false;
}

// Mouse input goes to the window holding the capture, in its client
// coordinates (doc); retrieved input sets the key and button state.
void routeInput(ThreadState& ts, MSG& m, bool retrieved) {
  if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST && ts.capture && ts.capture != m.hwnd &&
      find(ts.capture)) {
    POINT from = m.hwnd ? screenOrigin(m.hwnd) : POINT{0, 0};
    POINT to = screenOrigin(ts.capture);
    const LONG x = GET_X_LPARAM(m.lParam) + from.x - to.x, y = GET_Y_LPARAM(m.lParam) + from.y - to.y;
    m.hwnd = ts.capture;
    m.lParam = MAKELPARAM(x, y);
  }
  if (!retrieved) return;  // a peek leaves the key state as it was
  auto press = [&](int vk, bool down) {
    uint8_t& k = ts.keys[vk & 0xFF];
    if (down && !(k & 0x80)) k ^= 1;
    k = static_cast<uint8_t>(down ? (k | 0x80) : (k & ~0x80));
  };
  switch (m.message) {
    case WM_KEYDOWN: press(static_cast<int>(m.wParam), true); break;
    case WM_KEYUP: press(static_cast<int>(m.wParam), false); break;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: press(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: press(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: press(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: press(VK_RBUTTON, false); break;
    default: break;
  }
}

bool takeInput(ThreadState& ts, MSG& msg, HWND filter, UINT min, UINT max, bool remove) {
  for (auto it = ts.input.begin(); it != ts.input.end(); ++it) {
    MSG m = *it;
    routeInput(ts, m, false);
    if (!matches(m, filter, min, max)) continue;
    if (remove) {
      m = *it;
      routeInput(ts, m, true);
      ts.input.erase(it);
    }
    msg = m;
    return true;
  }
  return false;
}

bool takeTimer(ThreadState& ts, MSG& msg, HWND filter, UINT min, UINT max, bool remove) {
  // The clock may cost a look at the machine file: without a timer there
  // is nothing to compare it with, and the candidates are matched without it.
  if (ts.timers.empty()) return false;
  const uint64_t t = now();
  Timer* best = nullptr;
  for (auto& tm : ts.timers) {
    if (tm.due > t) continue;
    MSG m{};
    m.hwnd = tm.window;
    m.message = WM_TIMER;
    if (!matches(m, filter, min, max)) continue;
    if (!best || tm.due < best->due) best = &tm;
  }
  if (!best) return false;
  msg = MSG{};
  msg.hwnd = best->window;
  msg.message = WM_TIMER;
  msg.wParam = best->id;
  msg.lParam = reinterpret_cast<LPARAM>(best->proc);
  msg.time = static_cast<DWORD>(t);
  if (remove) best->due = t + best->elapse;
  return true;
}

}  // namespace

HandleSet& pendingPaints() {
  static auto* p = new HandleSet;  // never destroyed: windows may outlive it at exit
  return *p;
}

// Made before any window and gone after the last: constant-initialized,
// so that no call pays for a first-use check.
constinit UiLock g_uiLock;

constinit thread_local char t_lockMark = 0;

namespace {
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "the lock's word is slept on as a plain int");
int futex(std::atomic<int>& word, int op, int value) {
  return static_cast<int>(syscall(SYS_futex, reinterpret_cast<int*>(&word), op, value, nullptr, nullptr, 0));
}
}  // namespace

void UiLock::lockHeld() {
  const void* me = threadMark();
  // Only this thread ever stores its own mark, and clears it before it lets
  // go: a mark read here that is ours is true.
  if (owner_.load(std::memory_order_relaxed) == me) {
    ++depth_;
    return;
  }
  wait();
  owner_.store(me, std::memory_order_relaxed);
  depth_ = 1;
}

bool UiLock::try_lock() {
  const void* me = threadMark();
  if (owner_.load(std::memory_order_relaxed) == me) {
    ++depth_;
    return true;
  }
  int free = 0;
  if (!state_.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) return false;
  owner_.store(me, std::memory_order_relaxed);
  depth_ = 1;
  return true;
}

// Marks the word "held, maybe with sleepers" and sleeps until it was free
// at the moment of the mark; the unlock that finds the mark wakes one.
void UiLock::wait() {
  while (state_.exchange(2, std::memory_order_acquire) != 0) futex(state_, FUTEX_WAIT_PRIVATE, 2);
}

void UiLock::wake() { futex(state_, FUTEX_WAKE_PRIVATE, 1); }
constinit WindowIndex g_windowIndex;

constinit WindowIndex::Slot WindowIndex::none_[1] = {};

void WindowIndex::set(HWND h, Window* w) {
  if ((used_ + 1) * 2 > slots_.size()) grow();
  size_t i = home(h);
  while (slots_[i].key && slots_[i].key != h) i = (i + 1) & mask_;
  if (!slots_[i].key) ++used_;
  slots_[i] = Slot{h, w};
}

void WindowIndex::erase(HWND h) {
  if (slots_.empty()) return;
  size_t i = home(h);
  while (slots_[i].key != h) {
    if (!slots_[i].key) return;
    i = (i + 1) & mask_;
  }
  // Each later entry of the run moves into the hole unless its home lies
  // cyclically after the hole and at or before its own place.
  for (size_t j = (i + 1) & mask_; slots_[j].key; j = (j + 1) & mask_) {
    const size_t k = home(slots_[j].key);
    const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
    if (stays) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = Slot{};
  --used_;
}

void WindowIndex::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 256 : old.size() * 2, Slot{});
  data_ = slots_.data();
  mask_ = slots_.size() - 1;
  used_ = 0;
  for (const Slot& s : old)
    if (s.key) set(s.key, s.value);
}

// The answers of the window calls the message procedures ask most
// (GetWindowLongPtrW and GetParent, GetWindow, GetWindowRect, IsWindow) a
// thread read last, each with the count of changes it was read at: an
// answer whose count is still the current one is the window's value now,
// and is given without the lock. Only what the window calls of this file
// change is kept: never the styles, which the controls change in place. A
// change, by any thread, moves on (under the lock) the count of each kind of
// answer it can reach, and so drops every thread's answers of that kind at
// once: a page's controls made one by one, or moved into place, leave the
// longs and procedures read of the others standing.
// The longs have a count per kind of slot (see kKindOfIndex): a control's
// procedure and user data set while a page binds its controls one by one
// leave every window's parent, existence and dialog words kept.
namespace {
constexpr int kLongKinds = 8;
constexpr int kRestKind = 7;  // the indices without a slot of their own
std::atomic<uint64_t> g_longsChanges[kLongKinds] = {1, 1, 1, 1, 1, 1, 1, 1};  // longs, procedures, parents, IsWindow
uint64_t longsNow(int kind) { return g_longsChanges[kind].load(std::memory_order_acquire); }
uint64_t longsHeld(int kind) { return g_longsChanges[kind].load(std::memory_order_relaxed); }  // lock held
std::atomic<uint64_t> g_linksChanges{1};   // GetWindow
std::atomic<uint64_t> g_placesChanges{1};  // GetWindowRect
struct KeptLong {
  HWND window = nullptr;
  int index = 0;
  LONG_PTR value = 0;
  uint64_t changes = 0;
};
struct KeptLink {
  HWND window = nullptr;
  UINT command = 0;
  HWND answer = nullptr;
  uint64_t changes = 0;
};
struct KeptRect {
  HWND window = nullptr;
  RECT rect{};
  uint64_t changes = 0;
};
// Slots by window for 64 windows in a row, so that a page's walk over its
// controls stays inside the tables: eight longs a window (its parent, user
// data, procedure, the dialog words, id, and one for the rest), eight links
// (the GW_ commands), one rectangle.
constexpr size_t kKeptWindows = 64;
struct KeptAnswers {
  KeptLong longs[kKeptWindows * 8];
  KeptLink links[kKeptWindows * 8];
  KeptRect rects[kKeptWindows];
};
// The tables are reached by a plain thread-local pointer (no first-use
// check) and owned by a holder that ends with the thread; once it has
// ended, nothing more is kept for that thread.
constinit thread_local KeptAnswers* t_kept = nullptr;
constinit thread_local bool t_keptGone = false;
struct KeptAnswersHolder {
  std::unique_ptr<KeptAnswers> tables;
  ~KeptAnswersHolder() {
    t_kept = nullptr;
    t_keptGone = true;
  }
};
thread_local KeptAnswersHolder t_keptHolder;
KeptAnswers* kept() {
  if (t_kept || t_keptGone) return t_kept;
  t_keptHolder.tables = std::make_unique<KeptAnswers>();
  t_kept = t_keptHolder.tables.get();
  return t_kept;
}
uintptr_t windowSlot(HWND h) { return (reinterpret_cast<uintptr_t>(h) >> 2) % kKeptWindows; }
// The kind of slot of each index from GWLP_USERDATA (the lowest) to
// DWLP_USER (the highest): its parent, user data, the dialog's user word,
// procedure, the dialog procedure, the result word, id; 7 for the rest.
constexpr int kFirstKindIndex = GWLP_USERDATA;
constexpr std::array<uint8_t, DWLP_USER - GWLP_USERDATA + 1> kKindOfIndex = [] {
  std::array<uint8_t, DWLP_USER - GWLP_USERDATA + 1> a{};
  a.fill(7);
  a[GWLP_HWNDPARENT - kFirstKindIndex] = 0;
  a[GWLP_USERDATA - kFirstKindIndex] = 1;
  a[DWLP_USER - kFirstKindIndex] = 2;
  a[GWLP_WNDPROC - kFirstKindIndex] = 3;
  a[DWLP_DLGPROC - kFirstKindIndex] = 4;
  a[DWLP_MSGRESULT - kFirstKindIndex] = 5;
  a[GWLP_ID - kFirstKindIndex] = 6;
  return a;
}();
// Inlined: most callers name the index as a constant, and the choice of the
// slot then folds away (a send's look for the procedure, IsWindow's).
[[gnu::always_inline]] inline int longKindOf(int index) {
  // The indices lie close together: a table answers an index that is not
  // a constant with one load instead of a chain of tests.
  const unsigned at = static_cast<unsigned>(index) - static_cast<unsigned>(kFirstKindIndex);
  return __builtin_expect(at < kKindOfIndex.size(), 1) ? kKindOfIndex[at] : index == kDialogProcOf ? 4 : kRestKind;
}
// The slots are read from the tables as they stand: a thread's tables are
// made at its first miss (kept()), so a look before it finds nothing kept
// and the kept answers' path has no making to test for.
[[gnu::always_inline]] inline KeptLong* longSlotOf(KeptAnswers* k, HWND h, int kind) {
  return &k->longs[windowSlot(h) * 8 + static_cast<uintptr_t>(kind)];
}
[[gnu::always_inline]] inline KeptLong* keptLongSlot(HWND h, int index) {
  KeptAnswers* k = t_kept;
  return k ? longSlotOf(k, h, longKindOf(index)) : nullptr;
}
// Whether `slot` (of `index`) holds window h's answer at its kind's count.
[[gnu::always_inline]] inline bool keptNow(const KeptLong* slot, HWND h, int index) {
  return slot && slot->window == h && slot->index == index && slot->changes == longsNow(longKindOf(index));
}
// Set once any window has logged its messages (tests only): from then on
// every send takes the lock, which the log needs.
std::atomic<bool> g_everLogged{false};
// The window's procedure as kept, when kept at the current count and no
// log can want the message.
[[gnu::always_inline]] inline bool keptProc(HWND h, WNDPROC& proc) {
  if (!h || g_everLogged.load(std::memory_order_acquire)) return false;
  KeptLong* slot = keptLongSlot(h, GWLP_WNDPROC);
  if (!keptNow(slot, h, GWLP_WNDPROC)) return false;
  proc = reinterpret_cast<WNDPROC>(slot->value);
  return true;
}
void keepProc(HWND h, WNDPROC proc) {  // lock held
  if (KeptLong* slot = kept() ? keptLongSlot(h, GWLP_WNDPROC) : nullptr)
    *slot = KeptLong{h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc), longsHeld(longKindOf(GWLP_WNDPROC))};
}
KeptLink* keptLinkSlot(HWND h, UINT command) {
  KeptAnswers* k = t_kept;
  return k ? &k->links[windowSlot(h) * 8 + (command & 7)] : nullptr;
}
KeptRect* keptRectSlot(HWND h) {
  KeptAnswers* k = t_kept;
  return k ? &k->rects[windowSlot(h)] : nullptr;
}
bool keepsLong(int index) { return index != GWL_STYLE && index != GWL_EXSTYLE; }
}  // namespace

namespace {
void longsChanged(unsigned kinds) {  // lock held; one bit a kind
  for (kinds &= (1u << kLongKinds) - 1; kinds; kinds &= kinds - 1)
    g_longsChanges[__builtin_ctz(kinds)].fetch_add(1, std::memory_order_release);
}
// A value just written, kept for this thread (lock held): only once the
// thread's tables exist, as a read would make them.
[[gnu::always_inline]] inline void keepWritten(HWND h, int index, LONG_PTR value) {
  if (KeptLong* slot = keptLongSlot(h, index)) *slot = KeptLong{h, index, value, longsHeld(longKindOf(index))};
}
// The kinds of kept answer a write of `index` can reach. Each index has one
// kind, but the extra bytes overlap: a write at an offset of the rest can
// reach any dialog word, and one of a dialog word any offset of the rest.
unsigned longsWrittenBy(int index) {
  const int kind = longKindOf(index);
  if (index < 0) return 1u << kind;
  if (kind == kRestKind) return ~0u;
  return (1u << kind) | (1u << kRestKind);
}
}  // namespace

void windowsChanged(unsigned what) {
  if (what & kLongsChange) {
#pragma GCC unroll 8
    for (int kind = 0; kind < kLongKinds; ++kind) g_longsChanges[kind].fetch_add(1, std::memory_order_release);
  }
  if (what & kLinksChange) g_linksChanges.fetch_add(1, std::memory_order_release);
  if (what & kPlacesChange) g_placesChanges.fetch_add(1, std::memory_order_release);
}

bool keptLong(HWND h, int index, LONG_PTR& value) {
  KeptAnswers* k = t_kept;
  if (!h || !k) return false;
  const int kind = longKindOf(index);  // once, for the slot and its count
  const KeptLong* slot = longSlotOf(k, h, kind);
  if (slot->window != h || slot->index != index || slot->changes != longsNow(kind)) return false;
  value = slot->value;
  return true;
}

void keepLong(HWND h, int index, LONG_PTR value) {
  KeptAnswers* k = h ? kept() : nullptr;
  if (!k) return;
  // The parent, kept for every window made, is the common case: its kind is
  // a constant there, the others' a table's.
  const int kind = index == GWLP_HWNDPARENT ? longKindOf(GWLP_HWNDPARENT) : longKindOf(index);
  *longSlotOf(k, h, kind) = KeptLong{h, index, value, longsHeld(kind)};
}

ThreadState& threadState() {
  // A thread's entry is made once and never removed, and map entries stay
  // where they are: the thread keeps its own without the lock.
  thread_local ThreadState* mine = nullptr;
  if (mine) return *mine;
  UiGuard lk(lock());
  mine = &threads()[std::this_thread::get_id()];
  return *mine;
}

ThreadState& threadStateOf(std::thread::id id) {
  UiGuard lk(lock());
  return threads()[id];
}

std::vector<HWND> allWindows() {
  UiGuard lk(lock());
  std::vector<HWND> r;
  r.reserve(windows().size());
  for (const Window* w : windows()) r.push_back(w->handle);
  return r;
}

void notifyParent(HWND control, UINT code) {
  HWND parent;
  LONG_PTR id;
  {
    UiGuard lk(lock());
    Window* w = find(control);
    if (!w || !w->parent) return;
    parent = w->parent;
    id = w->id;
  }
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

bool sendIfWindow(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  WNDPROC proc;
  if (!keptProc(h, proc)) {
    UiGuard lk(lock());
    Window* w = find(h);
    if (!w) return false;
    proc = w->proc;
    keepProc(h, proc);
    if (w->logging) w->log.push_back(makeMsg(h, msg, wParam, lParam));
  }
  const LRESULT r = proc ? proc(h, msg, wParam, lParam) : 0;
  if (result) *result = r;
  return true;
}

bool nextMessage(MSG& msg, HWND filter, UINT min, UINT max, bool remove, bool allowScript) {
  for (;;) {
    {
      UiGuard lk(lock());
      ThreadState& ts = threadState();
      if (takeFrom(ts.posted, msg, filter, min, max, remove)) {
        if (msg.message != WM_TIMER) ts.idleJumps = 0;
        return true;
      }
      if (ts.quit && ((min == 0 && max == 0) || (WM_QUIT >= min && WM_QUIT <= max))) {
        msg = makeMsg(nullptr, WM_QUIT, ts.quitCode, 0);
        if (remove) ts.quit = false;
        return true;
      }
      if (takeInput(ts, msg, filter, min, max, remove)) {
        ts.idleJumps = 0;
        return true;
      }
      if (takePaint(msg, filter, min, max, remove)) {
        ts.idleJumps = 0;
        return true;
      }
      if (takeTimer(ts, msg, filter, min, max, remove)) return true;
    }
    if (!allowScript || !runNextAction()) return false;
    UiGuard lk(lock());
    threadState().idleJumps = 0;
  }
}

bool waitForTimer() {
  // Twenty seconds of 100-ms ticks with nothing else happening is a loop
  // that would never end on its own.
  constexpr int kMaxIdleJumps = 200;
  uint64_t due = 0, t = 0;
  {
    UiGuard lk(lock());
    ThreadState& ts = threadState();
    if (ts.timers.empty() || ts.idleJumps >= kMaxIdleJumps) return false;
    due = ts.timers.front().due;
    for (const Timer& tm : ts.timers) due = std::min(due, tm.due);
    ++ts.idleJumps;
    t = now();
  }
  if (due <= t) return true;
  if (zplat::detail::machineRef()->fakeClock) {
    zplat::clock::advance(static_cast<uint32_t>(std::min<uint64_t>(due - t, 0x7FFFFFFF)));
  } else {
    Sleep(static_cast<DWORD>(std::min<uint64_t>(due - t, 0x7FFFFFFF)));
  }
  return true;
}

}  // namespace zplat::uisys

using namespace zplat::uisys;

namespace {

// The built-in responder: the default button, as a box nobody answers would
// be taken by a user pressing Enter.
int defaultResponder(const zplat::MessageBoxRequest& box, void*) { return box.defaultButton; }
zplat::MessageBoxResponder g_responder = &defaultResponder;
void* g_responderContext = nullptr;

int defaultButtonOf(UINT type) {
  static const int kButtons[][3] = {
      {IDOK, IDOK, IDOK},                  // MB_OK
      {IDOK, IDCANCEL, IDCANCEL},          // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},        // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},             // MB_YESNOCANCEL
      {IDYES, IDNO, IDNO},                 // MB_YESNO
      {IDRETRY, IDCANCEL, IDCANCEL},       // MB_RETRYCANCEL
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
  };
  UINT kind = type & MB_TYPEMASK;
  UINT which = (type & MB_DEFMASK) >> 8;
  if (kind > 6) kind = 0;
  return kButtons[kind][which > 2 ? 0 : which];
}

[[gnu::cold, gnu::noinline]] void badHandle() { SetLastError(ERROR_INVALID_WINDOW_HANDLE); }
// Inline: nearly every call below starts with it.
[[gnu::always_inline]] inline Window* checked(HWND h) {
  Window* w = find(h);
  if (!w) [[unlikely]] badHandle();
  return w;
}

// One pass for a whole tree going: the per-thread walk, not the handful of
// timers and messages it finds, is what a pass per window cost.
void removeTimersOf(const std::vector<HWND>& gone) {
  auto isGone = [&](HWND h) { return h && std::find(gone.begin(), gone.end(), h) != gone.end(); };
  for (auto& [id, ts] : threads()) {
    auto& t = ts.timers;
    if (!t.empty())
      t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& tm) { return isGone(tm.window); }), t.end());
    for (auto* q : {&ts.posted, &ts.input}) {
      // Nearly always nothing to take: a deque's erase costs even then.
      if (q->empty()) continue;
      auto from = std::remove_if(q->begin(), q->end(), [&](const MSG& m) { return isGone(m.hwnd); });
      if (from != q->end()) q->erase(from, q->end());
    }
    if (isGone(ts.focus)) ts.focus = nullptr;
    if (isGone(ts.active)) ts.active = nullptr;
    if (isGone(ts.capture)) ts.capture = nullptr;
  }
}

void collectInto(HWND h, std::vector<HWND>& out) {
  Window* w = find(h);
  if (!w) return;
  out.push_back(h);
  for (HWND c : w->children) collectInto(c, out);
}

// The window and its descendants, parent before children (lock held). Walked
// into a list kept for the purpose and copied out at its size: a tree grown
// one push at a time was allocated afresh at each doubling. The walk sends
// nothing, so no other DestroyWindow can come in while it runs.
void collectTree(HWND h, std::vector<HWND>& out) {
  static auto* walk = new std::vector<HWND>;  // never destroyed: windows may go at exit
  walk->clear();
  collectInto(h, *walk);
  out.assign(walk->begin(), walk->end());
}

}  // namespace

namespace zplat {
void setMessageBoxResponder(MessageBoxResponder responder, void* context) {
  UiGuard lk(lock());
  g_responder = responder ? responder : &defaultResponder;
  g_responderContext = responder ? context : nullptr;
}
}  // namespace zplat

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx) {
  if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXW) || !lpwcx->lpszClassName || IS_INTRESOURCE(lpwcx->lpszClassName) ||
      lpwcx->cbWndExtra < 0 || lpwcx->cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UiGuard lk(lock());
  for (auto& c : classes()) {
    if (sameFolded(*c.name, lpwcx->lpszClassName) && c.instance == lpwcx->hInstance) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  WNDCLASSEXW info = *lpwcx;
  classes().push_back({internedName(lpwcx->lpszClassName), lpwcx->hInstance, info, Kind::Plain});
  return static_cast<ATOM>(0xC000 + classes().size());
}

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
  UiGuard lk(lock());
  auto& cs = classes();
  for (auto it = cs.begin(); it != cs.end(); ++it) {
    if (it->instance && it->instance == hInstance && lpClassName && sameFolded(*it->name, lpClassName)) {
      cs.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
  return FALSE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
  if (!lpszClass || !lpwcx || IS_INTRESOURCE(lpszClass)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UiGuard lk(lock());
  WindowClass* c = findClass(hInstance, lpszClass, false);
  if (!c) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  UINT size = lpwcx->cbSize;
  *lpwcx = c->info;
  lpwcx->cbSize = size;  // the caller's size is kept (doc)
  lpwcx->lpszClassName = lpszClass;
  return TRUE;
}

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
  WNDPROC proc = nullptr;
  HWND h = nullptr;
  {
    UiGuard lk(lock());
    WindowClass* c = lpClassName && !IS_INTRESOURCE(lpClassName) ? findClass(hInstance, lpClassName, true) : nullptr;
    if (!c) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (hWndParent && !find(hWndParent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    h = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += 4;
    Window* w = newWindow(h);
    w->className = c->name;
    w->kind = c->kind;
    if (lpWindowName)
      w->title.assign(lpWindowName);
    bool child = (dwStyle & WS_CHILD) != 0;
    w->parent = child ? hWndParent : nullptr;
    w->owner = child ? nullptr : hWndParent;
    if (w->owner) find(w->owner)->owned.push_back(h);
    w->proc = c->info.lpfnWndProc;
    w->instance = hInstance;
    w->id = child ? reinterpret_cast<LONG_PTR>(hMenu) : 0;
    w->style = dwStyle;
    w->exStyle = dwExStyle;
    w->rect = RECT{X, Y, X + std::max(nWidth, 0), Y + std::max(nHeight, 0)};
    w->thread = std::this_thread::get_id();
    w->extra.assign(static_cast<size_t>(c->info.cbWndExtra), 0);
    w->isDialog = c->kind == Kind::Dialog;
    proc = w->proc;
    Window* raw = w;
    g_windowIndex.set(h, raw);
    // A new handle has no kept answer of its own: only the links of the
    // windows it joins change.
    windowsChanged(kLinksChange);
    siblingsOf(*raw).push_back(h);
    // Its creation messages and the test that it still stands ask for its
    // procedure and parent next: kept now, they are read without the lock.
    keepProc(h, proc);
    keepLong(h, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(raw->parent ? raw->parent : raw->owner));
    if (dwStyle & WS_VISIBLE) raw->invalid = true, raw->update = clientOf(*raw), raw->erase = true;
  }
  CREATESTRUCTW cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle),
                   lpWindowName, lpClassName, dwExStyle};
  if (proc && !SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) && IsWindow(h)) {
    // A procedure that is DefWindowProcW-shaped answers TRUE; an explicit
    // FALSE refuses the window (doc).
    DestroyWindow(h);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  LRESULT created = 0;
  if (proc && sendIfWindow(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), &created) && created == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  return IsWindow(h) ? h : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  std::vector<HWND> tree;
  {
    UiGuard lk(lock());
    Window* w = checked(hWnd);
    if (!w) return FALSE;
    if (w->destroying) return TRUE;
    collectTree(hWnd, tree);
    for (HWND h : tree) {
      Window* member = find(h);
      member->destroying = true;
      member->destroyedWith = &tree;
    }
    // Owned top-level windows go first (doc), the latest made first.
    for (HWND h : w->owned)
      if (Window* o = find(h); o && !o->destroying) tree.insert(tree.begin(), h);
  }
  if (find(tree.front()) && tree.front() != hWnd) {
    for (HWND h : std::vector<HWND>(tree.begin(), std::find(tree.begin(), tree.end(), hWnd))) DestroyWindow(h);
    tree.erase(tree.begin(), std::find(tree.begin(), tree.end(), hWnd));
  }
  {
    UiGuard lk(lock());
    ThreadState& ts = threadState();
    if (std::find(tree.begin(), tree.end(), ts.focus) != tree.end()) ts.focus = nullptr;
  }
  // WM_DESTROY parent first, then the children (doc); WM_NCDESTROY last.
  for (HWND h : tree) SendMessageW(h, WM_DESTROY, 0, 0);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) SendMessageW(*it, WM_NCDESTROY, 0, 0);
  std::vector<HFONT> fonts;
  {
    UiGuard lk(lock());
    removeTimersOf(tree);
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
      Window* w = find(*it);
      if (!w) continue;
      // A window whose parent goes in this same pass (later: the list is
      // taken in reverse, children first) is left in the parent's list,
      // which goes whole with the parent; a child list is not searched once
      // per child.
      Window* parent = find(w->parent);
      if (!parent || parent->destroyedWith != &tree) {
        auto& sib = siblingsOf(*w);
        sib.erase(std::remove(sib.begin(), sib.end(), *it), sib.end());
      }
      if (Window* owner = find(w->owner)) {
        auto& owned = owner->owned;
        owned.erase(std::remove(owned.begin(), owned.end(), *it), owned.end());
      }
      if (w->ownedFont) fonts.push_back(w->ownedFont);
      g_windowIndex.erase(*it);
      freeWindow(w);
    }
    windowsChanged(kEveryChange);
  }
  // The pixels each window painted go with it; taken outside the window
  // lock, as GetDC takes the drawing side's lock.
  zplat::paint::forgetWindows(tree.data(), tree.size());
  for (HFONT f : fonts) DeleteObject(f);
  return TRUE;
}

namespace {
// IsWindow without a kept answer; the window's parent is kept in `slot`.
[[gnu::noinline]] BOOL standing(HWND hWnd, KeptLong* slot) {
  if (!slot && hWnd && kept()) slot = keptLongSlot(hWnd, GWLP_HWNDPARENT);
  UiGuard lk(lock());
  Window* w = find(hWnd);
  if (w && slot)
    *slot = KeptLong{hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner),
                     longsHeld(longKindOf(GWLP_HWNDPARENT))};
  return w != nullptr;
}
}  // namespace

BOOL WINAPI IsWindow(HWND hWnd) {
  // A window whose parent is kept stood at the count kept with it. No null
  // test first, as in GetParent: no slot is ever written for a null window.
  KeptLong* slot = keptLongSlot(hWnd, GWLP_HWNDPARENT);
  if (keptNow(slot, hWnd, GWLP_HWNDPARENT)) return TRUE;
  return standing(hWnd, slot);
}

HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  UiGuard lk(lock());
  for (HWND h : topLevel()) {
    Window* w = find(h);
    if (lpClassName && !sameFolded(*w->className, lpClassName)) continue;
    if (lpWindowName && w->title != lpWindowName) continue;
    return h;
  }
  SetLastError(ERROR_SUCCESS);  // not found is not an error to report (doc: NULL)
  return nullptr;
}

namespace {
// A miss on a sibling link is nearly always one step of a walk over the
// siblings (a page's controls made or hidden, the siblings above a control
// clipped from its paint): the next steps' answers, read in the same hold of
// the lock at the same count of link changes, are kept for it, so that the
// walk goes on without the lock. The last sibling's NULL ends the walk and
// is kept too.
constexpr size_t kWalkAhead = 16;
void keepWalk(const std::vector<HWND>& sib, size_t from, UINT uCmd, uint64_t changes) {
  KeptAnswers* k = kept();
  if (!k) return;
  size_t i = from;
  for (size_t n = 0; i < sib.size() && n < kWalkAhead; ++n) {
    HWND h = sib[i];
    const bool next = uCmd == GW_HWNDNEXT;
    HWND answer = next ? (i + 1 < sib.size() ? sib[i + 1] : nullptr) : (i > 0 ? sib[i - 1] : nullptr);
    k->links[windowSlot(h) * 8 + (uCmd & 7)] = KeptLink{h, uCmd, answer, changes};
    if (!answer) return;
    i = next ? i + 1 : i - 1;
  }
  // The walk's next miss is at the window past the kept run: its place is
  // noted there, as a step under the lock would have.
  if (i < sib.size())
    if (Window* w = find(sib[i])) w->siblingHint = i;
}

// GetWindow's answer for a window that stands.
HWND linkOf(Window* w, HWND hWnd, UINT uCmd) {
  if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (uCmd == GW_OWNER) return w->owner;
  auto& sib = siblingsOf(*w);
  if (uCmd == GW_HWNDFIRST) return sib.front();
  if (uCmd == GW_HWNDLAST) return sib.back();
  if (uCmd != GW_HWNDNEXT && uCmd != GW_HWNDPREV) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A walk over the siblings asks for each one's neighbour in turn: the
  // position noted by the previous miss of the walk saves a search of the
  // list.
  size_t pos = w->siblingHint;
  if (pos >= sib.size() || sib[pos] != hWnd) {
    pos = static_cast<size_t>(std::find(sib.begin(), sib.end(), hWnd) - sib.begin());
    w->siblingHint = pos;
  }
  // The answers from this window on (this one's included) are kept.
  keepWalk(sib, pos, uCmd, g_linksChanges.load(std::memory_order_relaxed));
  if (uCmd == GW_HWNDPREV) return pos == 0 ? nullptr : sib[pos - 1];
  return pos + 1 >= sib.size() ? nullptr : sib[pos + 1];
}
}  // namespace

namespace {
// GetWindow without a kept answer. Every miss path of the calls below lives
// in a function of its own, so that a kept answer is given by a leaf that
// saves no registers.
[[gnu::noinline]] HWND readLink(HWND hWnd, UINT uCmd, KeptLink* slot) {
  if (!slot && hWnd && uCmd <= GW_CHILD && kept()) slot = keptLinkSlot(hWnd, uCmd);
  UiGuard lk(lock());
  Window* w = checked(hWnd);
  if (!w) return nullptr;
  const HWND answer = linkOf(w, hWnd, uCmd);
  // Sibling links were kept by the walk's look-ahead.
  if (slot && uCmd != GW_HWNDNEXT && uCmd != GW_HWNDPREV)
    *slot = KeptLink{hWnd, uCmd, answer, g_linksChanges.load(std::memory_order_relaxed)};
  return answer;
}
}  // namespace

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  // Only answers given without fault are kept, so a kept one sets no error.
  KeptLink* slot = hWnd && uCmd <= GW_CHILD ? keptLinkSlot(hWnd, uCmd) : nullptr;
  if (slot && slot->window == hWnd && slot->command == uCmd &&
      slot->changes == g_linksChanges.load(std::memory_order_acquire))
    return slot->answer;
  return readLink(hWnd, uCmd, slot);
}

HWND WINAPI GetTopWindow(HWND hWnd) {
  UiGuard lk(lock());
  if (!hWnd) return topLevel().empty() ? nullptr : topLevel().front();
  Window* w = checked(hWnd);
  return w && !w->children.empty() ? w->children.front() : nullptr;
}

namespace {
LONG_PTR readLong(HWND hWnd, int nIndex, KeptLong* slot);
}  // namespace

// A popup's "parent" is its owner (doc): the answer of GWLP_HWNDPARENT.
// The kept answer is looked at here, with the index a constant, before the
// general call.
HWND WINAPI GetParent(HWND hWnd) {
  KeptLong* slot = keptLongSlot(hWnd, GWLP_HWNDPARENT);  // no null test: see GetWindowLongPtrW
  if (keptNow(slot, hWnd, GWLP_HWNDPARENT)) return reinterpret_cast<HWND>(slot->value);
  return reinterpret_cast<HWND>(readLong(hWnd, GWLP_HWNDPARENT, slot));
}

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
  UiGuard lk(lock());
  Window* w = checked(hWndChild);
  if (!w || (hWndNewParent && !checked(hWndNewParent))) return nullptr;
  HWND old = w->parent;
  auto& sib = siblingsOf(*w);
  sib.erase(std::remove(sib.begin(), sib.end(), hWndChild), sib.end());
  w->parent = hWndNewParent;
  windowsChanged(kEveryChange);
  siblingsOf(*w).push_back(hWndChild);
  return old;
}

BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
  UiGuard lk(lock());
  for (Window* w = find(hWnd); w && w->parent; w = find(w->parent))
    if (w->parent == hWndParent) return TRUE;
  return FALSE;
}

int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  UiGuard lk(lock());
  Window* w = checked(hWnd);
  if (!w) return 0;
  if (!lpClassName || nMaxCount <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Cut to the buffer (doc: the name is truncated).
  size_t n = std::min(w->className->size(), static_cast<size_t>(nMaxCount - 1));
  std::copy_n(w->className->data(), n, lpClassName);
  lpClassName[n] = 0;
  return static_cast<int>(n);
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
  // Only answers read without fault are kept, so a kept one sets no error.
  // The look tests neither the handle nor the index first: no slot ever
  // holds a null window or a style (readLong answers those, and a fault,
  // before it keeps anything), and a slot never written has the count 0,
  // which is never the current one.
  KeptAnswers* k = t_kept;
  if (!k) return readLong(hWnd, nIndex, nullptr);
  // The kind is worked out once, for the slot and for its count.
  const int kind = longKindOf(nIndex);
  KeptLong* slot = longSlotOf(k, hWnd, kind);
  if (slot->window == hWnd && slot->index == nIndex && slot->changes == longsNow(kind)) return slot->value;
  return readLong(hWnd, nIndex, slot);
}

namespace {
// GetWindowLongPtrW without a kept answer; `slot` (or null) takes the answer.
[[gnu::noinline]] LONG_PTR readLong(HWND hWnd, int nIndex, KeptLong* slot) {
  if (!slot && hWnd && keepsLong(nIndex) && kept()) slot = keptLongSlot(hWnd, nIndex);
  UiGuard lk(lock());
  Window* w = checked(hWnd);
  if (!w) return 0;
  LONG_PTR v;
  if (nIndex >= 0) {
    if (static_cast<size_t>(nIndex) + sizeof(LONG_PTR) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
  } else {
    switch (nIndex) {
      case GWLP_WNDPROC: v = reinterpret_cast<LONG_PTR>(w->proc); break;
      case GWLP_USERDATA: v = w->userData; break;
      case GWLP_ID: v = w->id; break;
      case GWLP_HINSTANCE: v = reinterpret_cast<LONG_PTR>(w->instance); break;
      case GWLP_HWNDPARENT: v = reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner); break;
      case GWL_STYLE: return w->style;
      case GWL_EXSTYLE: return w->exStyle;
      default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
  }
  if (slot) *slot = KeptLong{hWnd, nIndex, v, longsHeld(longKindOf(nIndex))};
  return v;
}
}  // namespace

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  UiGuard lk(lock());
  Window* w = checked(hWnd);
  if (!w) return 0;
  LONG_PTR old;
  if (nIndex >= 0) {
    if (static_cast<size_t>(nIndex) + sizeof(LONG_PTR) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
    std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
    if (old != dwNewLong) longsChanged(longsWrittenBy(nIndex));
    keepWritten(hWnd, nIndex, dwNewLong);
    SetLastError(ERROR_SUCCESS);
    return old;
  }
  switch (nIndex) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
      break;
    case GWLP_USERDATA: old = w->userData; w->userData = dwNewLong; break;
    case GWLP_ID: old = w->id; w->id = dwNewLong; break;
    case GWL_STYLE: old = w->style; w->style = static_cast<DWORD>(dwNewLong); break;
    case GWL_EXSTYLE: old = w->exStyle; w->exStyle = static_cast<DWORD>(dwNewLong); break;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  // Writing a value over itself (a dialog's result word, mostly) leaves
  // every thread's kept answers standing. The value written is what this
  // thread reads next (a control's user data, as its first message asks).
  if (old != dwNewLong) longsChanged(longsWrittenBy(nIndex));
  if (keepsLong(nIndex)) keepWritten(hWnd, nIndex, dwNewLong);
  // A previous value of 0 is told apart from failure by the last error (doc).
  SetLastError(ERROR_SUCCESS);
  return old;
}

HWND WINAPI GetActiveWindow(void) {
  UiGuard lk(lock());
  return threadState().active;
}

HWND WINAPI SetActiveWindow(HWND hWnd) {
  UiGuard lk(lock());
  if (hWnd && !checked(hWnd)) return nullptr;
  HWND old = threadState().active;
  threadState().active = hWnd;
  return old;
}

HWND WINAPI GetFocus(void) {
  UiGuard lk(lock());
  return threadState().focus;
}

HWND WINAPI SetFocus(HWND hWnd) {
  HWND old;
  {
    UiGuard lk(lock());
    if (hWnd && !checked(hWnd)) return nullptr;
    old = threadState().focus;
    if (old == hWnd) return old;
    threadState().focus = hWnd;
  }
  // The window losing the focus hears first (doc).
  if (old) sendIfWindow(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  if (hWnd) sendIfWindow(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  UiGuard lk(lock());
  Window* dialog = checked(hDlg);
  if (!dialog) return nullptr;
  for (HWND child : dialog->children) {
    Window* c = find(child);
    if (c && static_cast<int>(c->id) == nIDDlgItem) return child;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
  UiGuard lk(lock());
  Window* w = checked(hWnd);
  return w ? static_cast<int>(w->id) : 0;
}

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT: {
      UiGuard lk(lock());
      Window* w = find(hWnd);
      if (!w) return FALSE;
      auto* text = reinterpret_cast<LPCWSTR>(lParam);
      w->title = text ? text : u"";
      return TRUE;
    }
    case WM_GETTEXT: {
      UiGuard lk(lock());
      Window* w = find(hWnd);
      auto* buf = reinterpret_cast<LPWSTR>(lParam);
      if (!w || !buf || wParam == 0) return 0;
      size_t n = std::min(w->title.size(), static_cast<size_t>(wParam - 1));
      std::copy_n(w->title.data(), n, buf);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      UiGuard lk(lock());
      Window* w = find(hWnd);
      return w ? static_cast<LRESULT>(w->title.size()) : 0;
    }
    case WM_SETFONT: {
      UiGuard lk(lock());
      if (Window* w = find(hWnd)) w->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    }
    case WM_GETFONT: {
      UiGuard lk(lock());
      Window* w = find(hWnd);
      return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST: return HTCLIENT;
    case WM_RBUTTONUP: {
      // A right click asks for the context menu (doc).
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hWnd, &p);
      SendMessageW(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_CONTEXTMENU:
    case WM_HELP: {
      // A child passes these to its parent (doc).
      HWND parent;
      {
        UiGuard lk(lock());
        Window* w = find(hWnd);
        parent = w && (w->style & WS_CHILD) ? w->parent : nullptr;
      }
      return parent ? SendMessageW(parent, Msg, wParam, lParam) : 0;
    }
    default: return 0;
  }
}

LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

namespace {
// SendMessageW's look for the procedure without a kept one (logging it when
// asked); false when the window is gone.
[[gnu::noinline]] bool readProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, WNDPROC& proc) {
  UiGuard lk(lock());
  Window* w = checked(hWnd);
  if (!w) return false;
  proc = w->proc;
  keepProc(hWnd, proc);
  if (w->logging) w->log.push_back(makeMsg(hWnd, Msg, wParam, lParam));
  return true;
}
}  // namespace

namespace {
// A send whose procedure is not kept: read (and kept) under the lock first.
[[gnu::noinline]] LRESULT sendUnkept(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  if (!readProc(hWnd, Msg, wParam, lParam, proc)) return 0;
  return proc ? proc(hWnd, Msg, wParam, lParam) : 0;
}
}  // namespace

// Both ways out are tail calls: a send with its procedure kept saves no
// register and leaves no frame of its own below the procedure's.
// What an owner draws for a WM_DRAWITEM belongs to that item in the paint
// record, whoever sent it.
[[gnu::noinline]] static LRESULT sendDrawItem(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  zplat::paint::ItemDrawScope scope(dis ? dis->hwndItem : nullptr, dis ? static_cast<int>(dis->itemID) : -1);
  WNDPROC proc;
  if (keptProc(hWnd, proc)) return proc ? proc(hWnd, WM_DRAWITEM, wParam, lParam) : 0;
  return sendUnkept(hWnd, WM_DRAWITEM, wParam, lParam);
}

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg == WM_DRAWITEM) [[unlikely]]
    return sendDrawItem(hWnd, wParam, lParam);
  WNDPROC proc;
  if (keptProc(hWnd, proc)) [[likely]]
    return proc ? proc(hWnd, Msg, wParam, lParam) : 0;
  return sendUnkept(hWnd, Msg, wParam, lParam);
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  UiGuard lk(lock());
  std::thread::id target = std::this_thread::get_id();
  if (hWnd) {
    Window* w = checked(hWnd);
    if (!w) return FALSE;
    target = w->thread;
  }
  threads()[target].posted.push_back(makeMsg(hWnd, Msg, wParam, lParam));
  return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode) {
  UiGuard lk(lock());
  threadState().quit = true;
  threadState().quitCode = nExitCode;
}

BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  bool got;
  while (!(got = nextMessage(*lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true, true)) && waitForTimer()) {
  }
  if (!got) {
    reportStall("a message loop waits for input and the script has no action left");
    SetLastError(ERROR_TIMEOUT);
    return -1;
  }
  stampPaint(*lpMsg);
  threadState().last = *lpMsg;
  return lpMsg->message == WM_QUIT ? 0 : 1;
}

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool remove = (wRemoveMsg & PM_REMOVE) != 0;
  bool unfiltered = !hWnd && wMsgFilterMin == 0 && wMsgFilterMax == 0;
  if (!nextMessage(*lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, remove, remove && unfiltered)) return FALSE;
  stampPaint(*lpMsg);
  if (remove) threadState().last = *lpMsg;
  return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
  if (!lpMsg) return 0;
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    reinterpret_cast<TIMERPROC>(lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
    return 0;
  }
  if (!lpMsg->hwnd) return 0;
  LRESULT r = SendMessageW(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
  if (lpMsg->message == WM_PAINT) {
    UiGuard lk(lock());
    if (Window* w = find(lpMsg->hwnd)) w->invalid = false, w->update = RECT{};
  }
  return r;
}

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  UiGuard lk(lock());
  if (hWnd && !checked(hWnd)) return 0;
  uElapse = std::clamp<UINT>(uElapse, 10, 0x7FFFFFFF);  // USER_TIMER_MINIMUM / MAXIMUM (doc)
  ThreadState& ts = hWnd ? threads()[find(hWnd)->thread] : threadState();
  if (!hWnd) {
    UINT_PTR id = 0x7F00;
    for (auto& t : ts.timers) id = std::max(id, t.id + 1);
    nIDEvent = id;
  }
  for (auto& t : ts.timers) {
    if (t.window == hWnd && t.id == nIDEvent) {
      t = Timer{hWnd, nIDEvent, uElapse, now() + uElapse, lpTimerFunc};
      return hWnd ? 1 : nIDEvent;
    }
  }
  ts.timers.push_back(Timer{hWnd, nIDEvent, uElapse, now() + uElapse, lpTimerFunc});
  return hWnd ? 1 : nIDEvent;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  UiGuard lk(lock());
  for (auto& [id, ts] : threads()) {
    auto& t = ts.timers;
    auto it = std::find_if(t.begin(), t.end(), [&](const Timer& tm) { return tm.window == hWnd && tm.id == uIDEvent; });
    if (it == t.end()) continue;
    t.erase(it);
    // A WM_TIMER already taken into the queue goes too (doc).
    auto& q = ts.posted;
    q.erase(std::remove_if(q.begin(), q.end(),
                           [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == hWnd && m.wParam == uIDEvent; }),
            q.end());
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

DWORD WINAPI GetMessagePos(void) {
  UiGuard lk(lock());
  const MSG& m = threadState().last;
  return static_cast<DWORD>(MAKELPARAM(m.pt.x, m.pt.y));
}

LONG WINAPI GetMessageTime(void) {
  UiGuard lk(lock());
  MSG& last = threadState().last;
  stampPaint(last);
  return static_cast<LONG>(last.time);
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  bool was, show = nCmdShow != SW_HIDE;
  {
    UiGuard lk(lock());
    Window* w = checked(hWnd);
    if (!w) return FALSE;
    was = (w->style & WS_VISIBLE) != 0;
    if (was == show) return was;
    if (show) {
      w->style |= WS_VISIBLE;
      w->invalid = true;
      w->erase = true;
      w->update = clientOf(*w);
    } else {
      w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    }
  }
  SendMessageW(hWnd, WM_SHOWWINDOW, show, 0);
  return was;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
  UiGuard lk(lock());
  return visibleChain(hWnd);
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  bool wasDisabled;
  {
    UiGuard lk(lock());
    Window* w = checked(hWnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (wasDisabled == !bEnable) return wasDisabled;
    if (bEnable)
      w->style &= ~static_cast<DWORD>(WS_DISABLED);
    else
      w->style |= WS_DISABLED;
    if (!bEnable && threadState().focus == hWnd) threadState().focus = nullptr;
  }
  SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  return wasDisabled;  // nonzero when the window was disabled before (doc)
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  UiGuard lk(lock());
  Window* w = find(hWnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  {
    UiGuard lk(lock());
    Window* w = checked(hWnd);
    if (!w) return FALSE;
    RECT r = w->rect;
    if (!(uFlags & SWP_NOMOVE)) {
      r.right += X - r.left;
      r.bottom += Y - r.top;
      r.left = X;
      r.top = Y;
    }
    if (!(uFlags & SWP_NOSIZE)) {
      r.right = r.left + std::max(cx, 0);
      r.bottom = r.top + std::max(cy, 0);
    }
    unsigned changed = 0;
    if (r.left != w->rect.left || r.top != w->rect.top || r.right != w->rect.right || r.bottom != w->rect.bottom)
      changed |= kPlacesChange;
    w->rect = r;
    if (!(uFlags & SWP_NOZORDER)) {
      changed |= kLinksChange;
      auto& sib = siblingsOf(*w);
      sib.erase(std::remove(sib.begin(), sib.end(), hWnd), sib.end());
      auto at = hWndInsertAfter == HWND_TOP      ? sib.begin()
                : hWndInsertAfter == HWND_BOTTOM ? sib.end()
                                                 : std::find(sib.begin(), sib.end(), hWndInsertAfter);
      if (at != sib.end() && hWndInsertAfter != HWND_TOP) ++at;
      sib.insert(at, hWnd);
    }
    if (!(uFlags & SWP_NOREDRAW)) w->invalid = true, w->update = clientOf(*w);
    // The place or the order of a window: kept rectangles or links go, and
    // nothing else; a window left where it stood drops nothing.
    if (changed) windowsChanged(changed);
  }
  if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, SW_SHOWNA);
  if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
  SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, 0);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

namespace {
// GetWindowRect without a kept answer; `slot` (or null) takes the answer.
[[gnu::noinline]] BOOL readRect(HWND hWnd, LPRECT lpRect, KeptRect* slot) {
  if (!slot && hWnd && lpRect && kept()) slot = keptRectSlot(hWnd);
  UiGuard lk(lock());
  Window* w = checked(hWnd);
  if (!w || !lpRect) return FALSE;
  POINT o = screenOrigin(w->parent);
  *lpRect = RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
  if (slot) *slot = KeptRect{hWnd, *lpRect, g_placesChanges.load(std::memory_order_relaxed)};
  return TRUE;
}
}  // namespace

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  KeptRect* slot = hWnd && lpRect ? keptRectSlot(hWnd) : nullptr;
  if (slot && slot->window == hWnd && slot->changes == g_placesChanges.load(std::memory_order_acquire)) {
    *lpRect = slot->rect;
    return TRUE;
  }
  return readRect(hWnd, lpRect, slot);
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  UiGuard lk(lock());
  Window* w = checked(hWnd);
  if (!w || !lpRect) return FALSE;
  *lpRect = clientOf(*w);
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  UiGuard lk(lock());
  if (!checked(hWnd) || !lpPoint) return FALSE;
  POINT o = screenOrigin(hWnd);
  lpPoint->x -= o.x;
  lpPoint->y -= o.y;
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  UiGuard lk(lock());
  if (!checked(hWnd) || !lpPoint) return FALSE;
  POINT o = screenOrigin(hWnd);
  lpPoint->x += o.x;
  lpPoint->y += o.y;
  return TRUE;
}

int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
  UiGuard lk(lock());
  POINT from = hWndFrom ? screenOrigin(hWndFrom) : POINT{0, 0};
  POINT to = hWndTo ? screenOrigin(hWndTo) : POINT{0, 0};
  LONG dx = from.x - to.x, dy = from.y - to.y;
  for (UINT i = 0; lpPoints && i < cPoints; ++i) lpPoints[i].x += dx, lpPoints[i].y += dy;
  return MAKELPARAM(dx, dy) & 0xFFFFFFFF;
}

HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point) {
  UiGuard lk(lock());
  Window* p = checked(hWndParent);
  if (!p) return nullptr;
  RECT c = clientOf(*p);
  if (Point.x < c.left || Point.x >= c.right || Point.y < c.top || Point.y >= c.bottom) return nullptr;
  for (HWND h : p->children) {
    Window* w = find(h);
    if (Point.x >= w->rect.left && Point.x < w->rect.right && Point.y >= w->rect.top && Point.y < w->rect.bottom)
      return h;
  }
  return hWndParent;
}

HWND WINAPI WindowFromPoint(POINT Point) {
  UiGuard lk(lock());
  for (HWND top : topLevel()) {
    if (!visibleChain(top)) continue;
    HWND at = top;
    for (;;) {
      POINT o = screenOrigin(at);
      Window* w = find(at);
      HWND next = nullptr;
      for (HWND c : w->children) {
        Window* cw = find(c);
        if (!(cw->style & WS_VISIBLE)) continue;
        LONG x = Point.x - o.x, y = Point.y - o.y;
        if (x >= cw->rect.left && x < cw->rect.right && y >= cw->rect.top && y < cw->rect.bottom) {
          next = c;
          break;
        }
      }
      if (!next) break;
      at = next;
    }
    RECT r;
    GetWindowRect(top, &r);
    if (Point.x >= r.left && Point.x < r.right && Point.y >= r.top && Point.y < r.bottom) return at;
  }
  return nullptr;
}

namespace {
POINT g_cursor{0, 0};
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
  UiGuard lk(lock());
  if (!lpPoint) return FALSE;
  *lpPoint = g_cursor;
  return TRUE;
}

BOOL WINAPI SetCursorPos(int X, int Y) {
  UiGuard lk(lock());
  g_cursor = POINT{X, Y};
  return TRUE;
}

HWND WINAPI SetCapture(HWND hWnd) {
  HWND old;
  {
    UiGuard lk(lock());
    if (hWnd && !checked(hWnd)) return nullptr;
    old = threadState().capture;
    threadState().capture = hWnd;
  }
  // The window losing the mouse capture hears of it (doc).
  if (old && old != hWnd && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  return old;
}

HWND WINAPI GetCapture(void) {
  UiGuard lk(lock());
  return threadState().capture;
}

BOOL WINAPI ReleaseCapture(void) {
  HWND old;
  {
    UiGuard lk(lock());
    old = threadState().capture;
    threadState().capture = nullptr;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

BOOL WINAPI WaitMessage(void) {
  for (;;) {
    MSG m;
    if (nextMessage(m, nullptr, 0, 0, false, true)) return TRUE;
    if (!waitForTimer()) {
      reportStall("a message loop waits for input and the script has no action left");
      return FALSE;
    }
  }
}

SHORT WINAPI GetKeyState(int nVirtKey) {
  UiGuard lk(lock());
  const uint8_t k = threadState().keys[nVirtKey & 0xFF];
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT WINAPI GetAsyncKeyState(int vKey) {
  UiGuard lk(lock());
  return static_cast<SHORT>((threadState().keys[vKey & 0xFF] & 0x80) ? 0x8000 : 0);
}

int WINAPI GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    // Scroll arrows and thumbs at 96 DPI; the scroll bars lay out with it.
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CXHTHUMB:
    case SM_CYVTHUMB: return 17;
    default: return 0;
  }
}

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : u"")) ? TRUE : FALSE;
}

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  lpString[0] = 0;
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int WINAPI GetWindowTextLengthW(HWND hWnd) {
  if (!IsWindow(hWnd)) return 0;
  return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  UiGuard lk(lock());
  Window* w = checked(hWnd);
  if (!w) return FALSE;
  RECT c = clientOf(*w);
  RECT r = lpRect ? *lpRect : c;
  r.left = std::max(r.left, c.left);
  r.top = std::max(r.top, c.top);
  r.right = std::min(r.right, c.right);
  r.bottom = std::min(r.bottom, c.bottom);
  if (isEmpty(r)) return TRUE;
  unite(w->update, r);
  w->invalid = true;
  if (bErase) w->erase = true;
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
  UiGuard lk(lock());
  Window* w = checked(hWnd);
  if (!w) return FALSE;
  // A bounding rectangle cannot lose a part: validating covers it whole or
  // leaves it (ours).
  if (!lpRect || (lpRect->left <= w->update.left && lpRect->top <= w->update.top &&
                  lpRect->right >= w->update.right && lpRect->bottom >= w->update.bottom)) {
    w->update = RECT{};
    w->invalid = false;
    w->erase = false;
  }
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL) {
  UiGuard lk(lock());
  Window* w = checked(hWnd);
  if (!w) return FALSE;
  if (lpRect) *lpRect = w->invalid ? w->update : RECT{};
  return w->invalid && !isEmpty(w->update);
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
  bool paint;
  {
    UiGuard lk(lock());
    Window* w = checked(hWnd);
    if (!w) return FALSE;
    paint = w->invalid && !isEmpty(w->update);
  }
  if (paint) {
    MSG m{};
    m.hwnd = hWnd;
    m.message = WM_PAINT;
    DispatchMessageW(&m);
  }
  return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN, UINT flags) {
  if (flags & RDW_INVALIDATE) InvalidateRect(hWnd, lprcUpdate, (flags & RDW_ERASE) != 0);
  if (flags & RDW_UPDATENOW) UpdateWindow(hWnd);
  return IsWindow(hWnd);
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (!lpPaint) return nullptr;
  std::memset(lpPaint, 0, sizeof *lpPaint);
  bool erase;
  RECT client;
  {
    // The client size is read in the same hold as the update region: what
    // GetDC would read, without taking the lock again.
    UiGuard lk(lock());
    Window* w = checked(hWnd);
    if (!w) return nullptr;
    lpPaint->rcPaint = w->invalid ? w->update : RECT{};
    erase = w->erase;
    w->invalid = false;
    w->update = RECT{};
    w->erase = false;
    client = clientOf(*w);
  }
  HDC dc = zplat::paint::makeWindowDc(hWnd, client.right - client.left, client.bottom - client.top);
  lpPaint->hdc = dc;
  lpPaint->fErase = erase && !SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  return dc;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  if (lpPaint && lpPaint->hdc) ReleaseDC(hWnd, lpPaint->hdc);
  return TRUE;
}

namespace {

HWND rootOf(HWND h) {
  UiGuard lk(lock());
  Window* w = find(h);
  while (w && w->parent) w = find(w->parent);
  return w ? w->handle : nullptr;
}

// What a box's own loop runs while it waits for the user: the thread's
// posted messages and paints, never input (the box has it) or the script.
// A handler that keeps posting cannot hold the box open: the run is bounded.
void pumpWhileBoxOpen() {
  for (int budget = 10000; budget > 0; --budget) {
    MSG msg{};
    {
      UiGuard lk(lock());
      ThreadState& ts = threadState();
      if (ts.quit) return;  // left for the caller's loop (doc)
      if (!takeFrom(ts.posted, msg, nullptr, 0, 0, true) && !takePaint(msg, nullptr, 0, 0, true)) return;
      ts.last = msg;
    }
    DispatchMessageW(&msg);
  }
}

}  // namespace

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  zplat::MessageBoxRequest box{hWnd, lpText ? lpText : u"", lpCaption ? lpCaption : u"Error", uType,
                               defaultButtonOf(uType)};
  // Like a modal dialog, the box disables its owner and runs its own loop
  // until it is answered (doc).
  HWND owner = hWnd ? rootOf(hWnd) : nullptr;
  const bool disabledOwner = owner && IsWindowEnabled(owner);
  if (disabledOwner) EnableWindow(owner, FALSE);
  {
    UiGuard lk(lock());
    ++threadState().modalDepth;
  }
  pumpWhileBoxOpen();
  zplat::MessageBoxResponder responder;
  void* context;
  {
    UiGuard lk(lock());
    responder = g_responder;
    context = g_responderContext;
  }
  int answer = responder(box, context);
  recordAnswer("message box", box.text, answer);
  {
    UiGuard lk(lock());
    --threadState().modalDepth;
  }
  if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  return answer;
}

namespace zplat::ui {

void logMessages(HWND window, bool on) {
  UiGuard lk(lock());
  if (Window* w = find(window)) {
    w->logging = on;
    if (on) g_everLogged.store(true, std::memory_order_release);
    if (!on) w->log.clear();
  }
}

std::vector<LoggedMessage> messageLog(HWND window) {
  UiGuard lk(lock());
  std::vector<LoggedMessage> out;
  if (Window* w = find(window))
    for (const MSG& m : w->log) out.push_back({m.message, m.wParam, m.lParam});
  return out;
}

void clearMessageLog(HWND window) {
  UiGuard lk(lock());
  if (Window* w = find(window)) w->log.clear();
}

}  // namespace zplat::ui
