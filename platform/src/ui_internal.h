// Internal: the window table, the per-thread queues and what the dialog,
// control, property-sheet and script files share of them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "zplat/host.h"
#include "zplat/winuser.h"

namespace zplat::uisys {

// A private message no application sends: the script's "choose" of a list
// or combo item (wParam = the item index), offered through the control's
// current procedure like any input so that subclasses see it pass.
constexpr UINT kChooseItem = 0x03F0;

struct ListItem {
  std::u16string text;
  ULONG_PTR data = 0;
  bool selected = false;
  UINT height = 0;
};

enum class Kind { Plain, Button, Static, Edit, ListBox, ComboBox, Dialog, ListView };

// Handles in ascending order, held in one array: windows are made in
// handle order, so a new one joins at the end, and a set of a few dozen
// costs no node per member.
class HandleSet {
 public:
  void insert(HWND h) {
    if (items_.empty() || items_.back() < h) {
      items_.push_back(h);
      return;
    }
    auto at = std::lower_bound(items_.begin(), items_.end(), h);
    if (*at != h) items_.insert(at, h);
  }
  void erase(HWND h) {
    auto at = std::lower_bound(items_.begin(), items_.end(), h);
    if (at != items_.end() && *at == h) items_.erase(at);
  }
  std::vector<HWND>::const_iterator begin() const { return items_.begin(); }
  std::vector<HWND>::const_iterator end() const { return items_.end(); }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<HWND> items_;
};

// The windows that wait for WM_PAINT, in creation order (handles grow), so
// that a message loop finds the next one without a walk of every window.
// Guarded by lock().
HandleSet& pendingPaints();

// A window's "needs painting" flag: every change keeps pendingPaints() in
// step, whoever makes it.
class PaintFlag {
 public:
  PaintFlag() = default;
  PaintFlag(const PaintFlag&) = delete;
  PaintFlag& operator=(const PaintFlag&) = delete;
  ~PaintFlag() {
    if (on_) pendingPaints().erase(handle_);
  }
  void bind(HWND h) { handle_ = h; }
  PaintFlag& operator=(bool v) {
    if (v == on_) return *this;
    on_ = v;
    if (v)
      pendingPaints().insert(handle_);
    else
      pendingPaints().erase(handle_);
    return *this;
  }
  operator bool() const { return on_; }

 private:
  HWND handle_ = nullptr;
  bool on_ = false;
};

// What a window record holds apart from its texts, lists and paint flag:
// plain values only, so that a record made afresh for another window (see
// recycle in winuser.cpp) takes its first values in one assignment.
struct WindowValues {
  HWND handle = nullptr;
  // The class's name as registered: names are kept for the life of the
  // process (winuser.cpp), so a window made copies none.
  const std::u16string* className = nullptr;
  Kind kind = Kind::Plain;
  HWND parent = nullptr;  // child windows
  HWND owner = nullptr;   // top-level windows
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  size_t siblingHint = 0;      // where this window last stood among its siblings (checked before use)
  RECT rect{};                 // in the parent's client coordinates (top level: screen)
  RECT update{};               // bounding rectangle of the update region
  bool erase = false;
  std::thread::id thread;
  HFONT font = nullptr;
  HFONT ownedFont = nullptr;   // a dialog's template font, deleted with it
  bool destroying = false;
  const void* destroyedWith = nullptr;  // the DestroyWindow call taking it down (its window list)
  // Dialogs.
  bool isDialog = false;
  bool ended = false;
  INT_PTR endResult = 0;
  // Controls.
  LONG_PTR check = 0;
  UINT buttonState = 0;
  HANDLE image = nullptr;
  int cursel = -1;
  int topIndex = 0;
  UINT itemHeight = 13;
  bool dropped = false;
  DWORD selStart = 0;
  DWORD selEnd = 0;
  UINT limit = 0x7FFF;  // 32,767 units until EM_LIMITTEXT (doc)
  bool modified = false;
  // The message log is kept only while a test asks for it (zplat::ui).
  bool logging = false;
};
static_assert(std::is_trivially_copyable_v<WindowValues>, "a recycled record is set back by one assignment");

struct Window : WindowValues {
  std::u16string title;
  std::vector<HWND> owned;     // the top-level windows it owns, in creation order
  std::vector<HWND> children;  // in z-order, top child first
  PaintFlag invalid;
  std::vector<uint8_t> extra;  // cbWndExtra bytes (dialogs: DLGWINDOWEXTRA)
  std::vector<ListItem> items;
  std::vector<MSG> log;
};

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT elapse;
  uint64_t due;
  TIMERPROC proc;
};

struct ThreadState {
  std::deque<MSG> posted;
  std::deque<MSG> input;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  MSG last{};
  int modalDepth = 0;
  // Key and button state as retrieved input left it (GetKeyState): bit 7
  // down, bit 0 toggled.
  uint8_t keys[256] = {};
  // Clock jumps to the next timer since the last message that was not a
  // timer's: a loop fed by timers alone ends instead of running forever.
  int idleJumps = 0;
};

// Handles go up by 4 from one start, so their bits above the lowest two
// spread over a power-of-two table by themselves: open addressing with
// linear probing, at most half full, and deletion by shifting the run back
// (no tombstones), answers each lookup without a division or a node.
class WindowIndex {
 public:
  Window* find(HWND h) const {
    // Never without a slot (an empty table reads one empty slot), so the
    // probe needs no test of the table itself.
    for (size_t i = (reinterpret_cast<uintptr_t>(h) >> 2) & mask_;; i = (i + 1) & mask_) {
      if (data_[i].key == h) return data_[i].value;
      if (!data_[i].key) return nullptr;
    }
  }
  void set(HWND h, Window* w);
  void erase(HWND h);

 private:
  struct Slot {
    HWND key = nullptr;
    Window* value = nullptr;
  };
  static constinit Slot none_[1];
  size_t home(HWND h) const { return (reinterpret_cast<uintptr_t>(h) >> 2) & mask_; }
  void grow();
  std::vector<Slot> slots_;
  Slot* data_ = none_;  // slots_.data() once there are slots
  size_t mask_ = 0;     // slots_.size() - 1 likewise
  size_t used_ = 0;
};

// A thread's mark as the lock's owner: an address no other live thread
// has. The platform is a library any process may open late, so its
// thread-locals are reached through the dynamic model (a call per access);
// the lock, taken some two thousand times a sheet, marks its owner with the
// thread pointer instead, one load on x86-64, and with the address of a
// thread-local byte (winuser.cpp) elsewhere.
[[gnu::visibility("hidden")]] extern constinit thread_local char t_lockMark;
inline const void* threadMark() {
#if defined(__x86_64__)
  const void* self;
  asm("mov %%fs:0, %0" : "=r"(self));
  return self;
#else
  return &t_lockMark;
#endif
}

// The lock of the window system: recursive, as a call made with it held
// may call another that takes it. Nearly every window call takes it once or
// twice with nobody else waiting, so that path is one compare-and-swap,
// inline (the window calls take it some two thousand times a sheet, and a
// call of its own cost as much as the taking); the owner's test comes only
// when it is found held. A thread that finds it held by another sleeps on a
// futex.
class UiLock {
 public:
  constexpr UiLock() = default;
  UiLock(const UiLock&) = delete;
  UiLock& operator=(const UiLock&) = delete;
  void lock() {
    int free = 0;
    if (!state_.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) [[unlikely]] {
      lockHeld();
      return;
    }
    owner_.store(threadMark(), std::memory_order_relaxed);
    depth_ = 1;
  }
  void unlock() {
    if (--depth_ != 0) return;
    owner_.store(nullptr, std::memory_order_relaxed);
    if (state_.exchange(0, std::memory_order_release) == 2) wake();
  }
  bool try_lock();

 private:
  // The lock found held: taken again by its holder, else waited for.
  [[gnu::noinline]] void lockHeld();
  [[gnu::cold, gnu::noinline]] void wait();
  [[gnu::cold, gnu::noinline]] void wake();
  std::atomic<int> state_{0};  // 0 free, 1 held, 2 held and a thread may sleep on it
  std::atomic<const void*> owner_{nullptr};  // the holding thread's mark
  unsigned depth_ = 0;                       // the holder's count of takes (read by the holder only)
};
using UiGuard = std::lock_guard<UiLock>;

// Everything here is guarded by this one lock; it is never held while a
// window procedure runs. Both are reached directly (every window call takes
// the lock and looks its handle up), never through the symbol table.
[[gnu::visibility("hidden")]] extern UiLock g_uiLock;
[[gnu::visibility("hidden")]] extern WindowIndex g_windowIndex;
inline UiLock& lock() { return g_uiLock; }
// Told (lock held) of every change to what GetWindowLongPtrW, GetParent,
// GetWindow, GetWindowRect and IsWindow answer, other than the styles, by
// what it can reach: the longs (procedure, id, user data, extra bytes), with
// which a window's parent and its standing are kept; the links among windows
// (a window made, its order among its siblings); the places (GetWindowRect).
// A window gone or given another parent changes them all. Each thread keeps
// the answers it last read until the next change of their kind (winuser.cpp).
enum WindowChange : unsigned {
  kLongsChange = 1,
  kLinksChange = 2,
  kPlacesChange = 4,
  kEveryChange = kLongsChange | kLinksChange | kPlacesChange,
};
void windowsChanged(unsigned what);
// This thread's kept answer for `index` of window `h` when it still
// stands; and the keeping of one, read with the lock held. Besides the
// GWL/GWLP/DWLP indices, kDialogProcOf: the dialog procedure as
// DefDlgProcW reads it (null for a window without the dialog words).
constexpr int kDialogProcOf = -1000;
bool keptLong(HWND h, int index, LONG_PTR& value);
void keepLong(HWND h, int index, LONG_PTR value);
inline Window* find(HWND h) { return h ? g_windowIndex.find(h) : nullptr; }
ThreadState& threadState();                   // the caller's
ThreadState& threadStateOf(std::thread::id);  // made on first use
// The windows in creation order (deterministic walks).
std::vector<HWND> allWindows();

// Class procedures of the system classes.
LRESULT CALLBACK buttonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK staticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK editProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK comboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK scrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK trackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK tabControlProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK treeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listViewProc(HWND, UINT, WPARAM, LPARAM);
// The text of a list view's item (column 0), for the script's "choose";
// false past the end.
bool listViewItemText(HWND h, size_t index, std::u16string& text);
size_t listViewItemCount(HWND h);

// Sends WM_COMMAND (id, code) from a control to its parent.
void notifyParent(HWND control, UINT code);

// Sends a message when `h` is still a window, as IsWindow and then
// SendMessageW would, with one look at the window table; false, and nothing
// sent and no last error set, when the window is gone.
bool sendIfWindow(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr);

// The next message for a loop of the caller's thread, by the order of
// zplat/winuser.h; runs script actions when idle if `allowScript`. Returns
// false when nothing matches now (and, with `allowScript`, nothing ever will).
bool nextMessage(MSG& msg, HWND filter, UINT min, UINT max, bool remove, bool allowScript);
// Runs a modal loop until `done` answers true. Returns false when the loop
// stalled (the script ran out): the stall handler was told.
bool runModalLoop(HWND dialog, bool (*done)(void*), void* arg);
// When the caller's queue is empty: moves the clock on to the next timer of
// the thread (the fake clock jumps; the real one is slept on). False when no
// timer is left or the loop has been fed by timers alone for too long: the
// caller then stalls rather than waits forever.
bool waitForTimer();

// Script side (ui_script.cpp).
bool runNextAction();      // false when no action is left
bool scriptHasActions();
void reportStall(const std::string& why);
void recordAnswer(const char* kind, const std::u16string& text, long long answer);
void recordDraw(const char* call, HDC dc, int x, int y, ULONG_PTR object, const RECT* rect);
HWND windowOfDc(HDC dc);

// Puts `actions` ahead of the rest of the calling thread's script, and
// drops the first `count` actions (file dialogs, commdlg.cpp).
void prependScript(const std::vector<ui::Action>& actions);
void dropScriptFront(size_t count);
// Clears the file-dialog scripts and records and the help calls (ui::reset).
void resetCommonDialogs();
// Records a WinHelpW or HtmlHelpW call (htmlhelp.cpp).
void recordHelpCall(const char* api, HWND window, LPCWSTR file, UINT command, ULONG_PTR data);
void resetHelpCalls();

// Dialog templates (dialogs.cpp): the dialog's own procedure word.
DLGPROC dialogProcOf(HWND dialog);
// Whether `hwnd` is dialog `hDlg` or lies inside it, the dialog standing
// (lock held); and what IsDialogMessageW does with a message found so.
bool isDialogWindow(HWND hDlg, HWND hwnd);
void dialogMessage(HWND hDlg, LPMSG msg);
// The property sheet of a window, for the script's page switch and the
// search for a control (propsheet.cpp): the page shown, or null.
HWND currentSheetPage(HWND sheet);
bool switchSheetPage(HWND sheet, int templateId, std::string& why);

// Icons and cursors (ui_resources.cpp).
HICON loadIconResource(HINSTANCE instance, LPCWSTR name, bool cursor);

}  // namespace zplat::uisys

namespace zplat::uisys {
// Dialog templates (dialogs.cpp). The bytes of a template resource of
// `instance` (RT_DIALOG), checked to lie inside the module; false when the
// module lacks it.
bool findTemplate(HINSTANCE instance, LPCWSTR name, const uint8_t*& bytes, size_t& size);
// Creates a dialog from a template of `size` bytes (see CreateDialogParamW).
HWND createDialog(HINSTANCE instance, const uint8_t* bytes, size_t size, HWND parent, DLGPROC proc, LPARAM init);
// Whether a template of `size` bytes is a well-formed extended template.
bool templateIsValid(const uint8_t* bytes, size_t size);
}  // namespace zplat::uisys
