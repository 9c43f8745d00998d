// Scripted user input, the stall report, the record of answers and the
// draw log.
#include <algorithm>
#include <cstdio>
#include <map>

#include "zplat/paint_host.h"
#include "ui_internal.h"
#include "zplat/host.h"
#include "zplat/winbase.h"

namespace zplat::uisys {
namespace {

using Lock = zplat::uisys::UiGuard;

// One queue of pending actions for each thread, so a script drives only the windows of the thread
// that set it. The callers hold the UI lock while they use the reference.
std::map<std::thread::id, std::deque<ui::Action>>& scripts() {
  static std::map<std::thread::id, std::deque<ui::Action>> s;
  return s;
}
// Handler and context are written and read as a pair under the lock, so a stall can't call a new
// handler with the old context.
ui::StallHandler g_stallHandler = nullptr;
void* g_stallContext = nullptr;
// Counted for the whole process, although scripts belong to threads: setScript() or reset() on one
// thread zeroes the stalls of the others too.
int g_stalls = 0;
std::vector<ui::Answer>& answerLog() {
  static std::vector<ui::Answer> a;
  return a;
}
// The draw log keeps the latest kDrawsKept draws in a ring: every paint of
// every window in the process adds to it, and a host that never reads it
// must not grow for ever nor pay for a copy of the whole log as it grows.
// The call names are the callers' literals, kept as pointers.
constexpr size_t kDrawsKept = 4096;
struct Draw {
  const char* call;
  HWND window;
  int x;
  int y;
  ULONG_PTR object;
  RECT rect;
};
// While there is room, draws are appended and `next` stays 0. Once full, each draw replaces the
// oldest: draw 4097 goes into slot 0 and `next` becomes 1, which is where draw 2, now the oldest,
// lies.
struct DrawRing {
  std::vector<Draw> slots;  // at most kDrawsKept, oldest at `next` once full
  size_t next = 0;
  void add(const Draw& d) {
    if (slots.size() < kDrawsKept) {
      slots.push_back(d);
      return;
    }
    slots[next] = d;
    next = (next + 1) % kDrawsKept;
  }
  // `next` must go back to 0 with the slots: drawLog() starts reading there, so a stale value
  // would rotate the order of a partly filled ring.
  void clear() {
    slots.clear();
    next = 0;
  }
};
DrawRing& draws() {
  static DrawRing d;
  return d;
}

// Checks all direct children before it goes down into any of them, so with a repeated id a direct
// child wins over a deeper one. Uses Window pointers throughout, so the caller holds the lock.
HWND findIn(HWND root, int id) {
  Window* w = find(root);
  if (!w) return nullptr;
  for (HWND c : w->children) {
    Window* cw = find(c);
    if (cw && static_cast<int>(cw->id) == id) return c;
  }
  for (HWND c : w->children)
    if (HWND h = findIn(c, id)) return h;
  return nullptr;
}

// The window user input goes to: the active window of the thread, else its
// newest visible top-level window.
HWND inputRoot() {
  Lock lk(lock());
  HWND active = threadState().active;
  // The remembered active handle counts only while its window still exists; otherwise the search
  // below takes over.
  if (find(active)) return active;
  HWND newest = nullptr;
  auto self = std::this_thread::get_id();
  // The last match is kept, so "newest" rests on allWindows() listing windows in order of
  // creation.
  for (HWND h : allWindows()) {
    Window* w = find(h);
    if (w->thread == self && !w->parent && (w->style & WS_VISIBLE)) newest = h;
  }
  return newest;
}

// On a property sheet the current page is searched before the whole window, so an id used on
// several pages finds the control on the page being shown. `why` is written only when the answer
// is null.
HWND findControl(int id, std::string& why) {
  HWND root = inputRoot();
  if (!root) {
    why = "no window takes input";
    return nullptr;
  }
  HWND page = currentSheetPage(root);
  Lock lk(lock());
  HWND h = page ? findIn(page, id) : nullptr;
  if (!h) h = findIn(root, id);
  if (!h) why = "no control " + std::to_string(id) + " in the active window";
  return h;
}

// Queues one input message of a scripted action, stamped `time`: the
// messages of one action are one moment of the user's, so the clock (which
// may cost a look at the machine file) is read once per action.
void queueInput(HWND h, UINT msg, WPARAM w, LPARAM l, POINT screen, DWORD time) {
  Lock lk(lock());
  // A window that has gone since it was looked up swallows the message without a stall. The
  // message joins the queue of the thread that owns the window, which need not be the calling one.
  Window* win = find(h);
  if (!win) return;
  MSG m{};
  m.hwnd = h;
  m.message = msg;
  m.wParam = w;
  m.lParam = l;
  m.time = time;
  m.pt = screen;
  threadStateOf(win->thread).input.push_back(m);
}

// The centre of `h`; a static control that is not SS_NOTIFY lets the mouse
// through to its parent (HTTRANSPARENT), so the parent gets the message.
HWND mouseTarget(HWND h, LPARAM& at, POINT& screen) {
  RECT r{};
  GetWindowRect(h, &r);
  screen = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  SetCursorPos(screen.x, screen.y);
  HWND target = h;
  // Climbs until a window claims the point or has no parent. The hit test runs window procedures,
  // so the callers come here without the lock.
  while (GetParent(target) && SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == HTTRANSPARENT)
    target = GetParent(target);
  POINT client = screen;
  // Converted only after the climb, because the message's coordinates must be relative to the
  // window that receives it, not to `h`.
  ScreenToClient(target, &client);
  at = MAKELPARAM(client.x, client.y);
  return target;
}

// The character a key press also produces, or 0 for none, in which case run() queues no WM_CHAR.
// Shift is not considered: the code for the A key gives a capital 'A'.
UINT charOfKey(UINT vk) {
  if (vk == VK_RETURN) return u'\r';
  if (vk == VK_ESCAPE) return 0x1B;
  if (vk == VK_BACK) return 8;
  if (vk == VK_TAB) return u'\t';
  if (vk == VK_SPACE) return u' ';
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
  return 0;
}

void fail(const std::string& why) { reportStall(why); }

// Carries out one action. Call, Wait and Page need no control and take effect at once; the others
// find their control, check that it can take input and queue messages instead of sending them. A
// failed action is reported as a stall and not retried, since runNextAction() has already removed
// it.
void run(const ui::Action& a) {
  if (a.kind == ui::Action::Call) {
    if (a.call) a.call(a.callArg);
    return;
  }
  if (a.kind == ui::Action::Wait) {
    zplat::clock::advance(a.ms);
    return;
  }
  if (a.kind == ui::Action::Page) {
    HWND root = inputRoot();
    std::string why;
    // With no root window `why` is still empty, so the general text stands in for it.
    if (!root || !switchSheetPage(root, a.id, why)) fail(why.empty() ? "no property sheet is open" : why);
    return;
  }
  std::string why;
  HWND h = findControl(a.id, why);
  if (!h) return fail(why);
  if (!IsWindowEnabled(h) || !IsWindowVisible(h)) return fail("control " + std::to_string(a.id) + " takes no input");
  POINT screen{};
  LPARAM at = 0;
  switch (a.kind) {
    case ui::Action::Click: {
      HWND t = mouseTarget(h, at, screen);
      const DWORD now = GetTickCount();
      // wParam tells which buttons are down after the event, hence MK_LBUTTON for the press and 0
      // for the release.
      queueInput(t, WM_LBUTTONDOWN, MK_LBUTTON, at, screen, now);
      queueInput(t, WM_LBUTTONUP, 0, at, screen, now);
      return;
    }
    case ui::Action::Choose: {
      Window* w;
      int index = -1;
      bool listView;
      size_t count;
      {
        Lock lk(lock());
        w = find(h);
        listView = w->kind == Kind::ListView;
        if (w->kind != Kind::ListBox && w->kind != Kind::ComboBox && !listView)
          return fail("control " + std::to_string(a.id) + " is not a list, list view or combo box");
        count = listView ? 0 : w->items.size();
        // Looks the text up only when no index is given; the first item with exactly that text
        // wins. List views are left out here and asked through their own functions once the lock
        // is released.
        for (size_t i = 0; i < w->items.size() && index < 0 && !listView && a.index < 0; ++i)
          if (w->items[i].text == a.text) index = static_cast<int>(i);
      }
      if (listView) count = listViewItemCount(h);
      std::u16string text;
      for (size_t i = 0; listView && a.index < 0 && index < 0 && listViewItemText(h, i, text); ++i)
        if (text == a.text) index = static_cast<int>(i);
      // An index of 0 or more takes precedence over the text. It must be below the count: with 3
      // items, 2 is the last one accepted and 3 is a stall.
      if (a.index >= 0) {
        if (static_cast<size_t>(a.index) >= count)
          return fail("control " + std::to_string(a.id) + " has no item #" + std::to_string(a.index));
        index = a.index;
      }
      if (index < 0) return fail("control " + std::to_string(a.id) + " has no item of that text");
      SetFocus(h);
      // The choice travels through the input queue like any other input, so it keeps its place
      // behind messages already waiting. No mouse is involved and `screen` stays 0, 0.
      queueInput(h, kChooseItem, static_cast<WPARAM>(index), 0, screen, GetTickCount());
      return;
    }
    case ui::Action::Type: {
      SetFocus(h);
      const DWORD now = GetTickCount();
      // Selects the whole content first, so the typed characters replace it instead of being added
      // to it. Each UTF-16 unit is one WM_CHAR, so a surrogate pair arrives as two messages.
      queueInput(h, EM_SETSEL, 0, -1, screen, now);
      for (char16_t c : a.text) queueInput(h, WM_CHAR, c, 1, screen, now);
      return;
    }
    case ui::Action::Key: {
      SetFocus(h);
      const DWORD now = GetTickCount();
      queueInput(h, WM_KEYDOWN, a.key, 1, screen, now);
      if (UINT c = charOfKey(a.key)) queueInput(h, WM_CHAR, c, 1, screen, now);
      queueInput(h, WM_KEYUP, a.key, 0xC0000001, screen, now);
      return;
    }
    case ui::Action::RightDoubleClick: {
      HWND t = mouseTarget(h, at, screen);
      // Only Shift and Control pass. With MK_SHIFT (4) the presses carry 2 | 4 = 6 and the
      // releases 4.
      WPARAM mods = a.modifiers & (MK_SHIFT | MK_CONTROL);
      const DWORD now = GetTickCount();
      queueInput(t, WM_RBUTTONDOWN, MK_RBUTTON | mods, at, screen, now);
      queueInput(t, WM_RBUTTONUP, mods, at, screen, now);
      // Windows sends the double-click message in place of the second press, so the sequence is
      // down, up, double-click, up.
      queueInput(t, WM_RBUTTONDBLCLK, MK_RBUTTON | mods, at, screen, now);
      queueInput(t, WM_RBUTTONUP, mods, at, screen, now);
      return;
    }
    case ui::Action::ContextMenu: {
      // Queues just the right click; no WM_CONTEXTMENU is made here.
      HWND t = mouseTarget(h, at, screen);
      const DWORD now = GetTickCount();
      queueInput(t, WM_RBUTTONDOWN, MK_RBUTTON, at, screen, now);
      queueInput(t, WM_RBUTTONUP, 0, at, screen, now);
      return;
    }
    default: return;
  }
}

}  // namespace

bool scriptHasActions() {
  Lock lk(lock());
  auto it = scripts().find(std::this_thread::get_id());
  return it != scripts().end() && !it->second.empty();
}

// The action is copied out and removed before it runs, and the lock is released: run() calls
// callbacks and window procedures, which may change the script or run further actions. True means
// that an action was taken, even if it stalled; false means that the script is empty.
bool runNextAction() {
  ui::Action a;
  {
    Lock lk(lock());
    auto it = scripts().find(std::this_thread::get_id());
    if (it == scripts().end() || it->second.empty()) return false;
    a = it->second.front();
    it->second.pop_front();
  }
  run(a);
  return true;
}

// The new actions keep their own order: x, y put before a, b run as x, y, a, b.
void prependScript(const std::vector<ui::Action>& actions) {
  Lock lk(lock());
  auto& s = scripts()[std::this_thread::get_id()];
  s.insert(s.begin(), actions.begin(), actions.end());
}

void dropScriptFront(size_t count) {
  Lock lk(lock());
  auto it = scripts().find(std::this_thread::get_id());
  if (it == scripts().end()) return;
  // Clamped to the queue's length, so asking for 5 of 3 removes 3.
  it->second.erase(it->second.begin(), it->second.begin() + static_cast<std::ptrdiff_t>(std::min(count, it->second.size())));
}

// The handler is copied under the lock but called after it is released, so it doesn't hold up
// other threads. The stall is counted whether or not a handler is set.
void reportStall(const std::string& why) {
  ui::StallHandler handler;
  void* context;
  {
    Lock lk(lock());
    ++g_stalls;
    handler = g_stallHandler;
    context = g_stallContext;
  }
  if (handler)
    handler(why, context);
  else
    std::fprintf(stderr, "zplat: %s\n", why.c_str());
}

void recordAnswer(const char* kind, const std::u16string& text, long long answer) {
  Lock lk(lock());
  answerLog().push_back({kind, text, answer});
}

// A null rect is stored as all zeros, so the log can't tell it from an empty one.
void recordDraw(const char* call, HDC dc, int x, int y, ULONG_PTR object, const RECT* rect) {
  Lock lk(lock());
  draws().add({call, windowOfDc(dc), x, y, object, rect ? *rect : RECT{}});
}

}  // namespace zplat::uisys

namespace zplat::ui {

using zplat::uisys::lock;

// The initializers go by position: kind, id, text, key, modifiers, milliseconds. A change to the
// order of Action's fields must be followed in all these makers.
Action click(int id) { return Action{Action::Click, id, {}, 0, 0, 0}; }
Action choose(int id, std::u16string text) { return Action{Action::Choose, id, std::move(text), 0, 0, 0}; }
Action chooseIndex(int id, int index) {
  Action a{Action::Choose, id, {}, 0, 0, 0};
  a.index = index;
  return a;
}
Action type(int id, std::u16string text) { return Action{Action::Type, id, std::move(text), 0, 0, 0}; }
Action key(int id, UINT virtualKey) { return Action{Action::Key, id, {}, virtualKey, 0, 0}; }
Action rightDoubleClick(int id, UINT modifiers) { return Action{Action::RightDoubleClick, id, {}, 0, modifiers, 0}; }
Action contextMenu(int id) { return Action{Action::ContextMenu, id, {}, 0, 0, 0}; }
Action page(int templateId) { return Action{Action::Page, templateId, {}, 0, 0, 0}; }
Action wait(uint32_t ms) { return Action{Action::Wait, 0, {}, 0, 0, ms}; }
Action call(void (*fn)(void*), void* arg) {
  Action a{Action::Call, 0, {}, 0, 0, 0};
  a.call = fn;
  a.callArg = arg;
  return a;
}

// Replaces what is left of this thread's script and restarts the stall count; recorded answers and
// draws stay until reset().
void setScript(std::vector<Action> actions) {
  zplat::uisys::UiGuard lk(lock());
  auto& s = uisys::scripts()[std::this_thread::get_id()];
  s.assign(actions.begin(), actions.end());
  uisys::g_stalls = 0;
}

// The action being run is no longer counted, as it leaves the queue first.
size_t actionsLeft() {
  zplat::uisys::UiGuard lk(lock());
  auto it = uisys::scripts().find(std::this_thread::get_id());
  return it == uisys::scripts().end() ? 0 : it->second.size();
}

void setStallHandler(StallHandler handler, void* context) {
  zplat::uisys::UiGuard lk(lock());
  uisys::g_stallHandler = handler;
  uisys::g_stallContext = handler ? context : nullptr;
}

int stallCount() {
  zplat::uisys::UiGuard lk(lock());
  return uisys::g_stalls;
}

std::vector<Answer> answers() {
  zplat::uisys::UiGuard lk(lock());
  return uisys::answerLog();
}

std::vector<DrawRecord> drawLog() {
  zplat::uisys::UiGuard lk(lock());
  const auto& ring = uisys::draws();
  std::vector<DrawRecord> out;
  out.reserve(ring.slots.size());
  for (size_t i = 0; i < ring.slots.size(); ++i) {
    // Reads oldest first. A partly filled ring has `next` 0 and is read from slot 0; a full one
    // with `next` 1 is read from slot 1 round to slot 0. An empty ring never reaches the modulo.
    const uisys::Draw& d = ring.slots[(ring.next + i) % ring.slots.size()];
    out.push_back({d.call, d.window, d.x, d.y, d.object, d.rect});
  }
  return out;
}

void resetResponders();  // ui_menus.cpp

// Closes this thread's windows and drops its state and script, but clears the stall count, answers
// and draw log for the whole process.
void reset() {
  auto self = std::this_thread::get_id();
  std::vector<HWND> tops;
  {
    zplat::uisys::UiGuard lk(lock());
    for (HWND h : uisys::allWindows()) {
      uisys::Window* w = uisys::find(h);
      if (w->thread == self && !w->parent) tops.push_back(h);
    }
  }
  // The handles were gathered beforehand because destroying windows changes the list. Destroying
  // one may take others with it, hence the check on each.
  for (HWND h : tops)
    if (IsWindow(h)) DestroyWindow(h);
  zplat::uisys::UiGuard lk(lock());
  // Comes after the windows are destroyed, so that whatever their procedures left in the thread's
  // state goes too.
  uisys::threadState() = uisys::ThreadState{};
  uisys::scripts().erase(self);
  uisys::g_stalls = 0;
  uisys::answerLog().clear();
  uisys::draws().clear();
  zplat::paint::clearPaintRecords();
  resetResponders();
  uisys::resetCommonDialogs();
}

}  // namespace zplat::ui
