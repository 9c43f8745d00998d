// The host side of the platform: what tests and tools use to set up the
// emulated machine. Driver code never includes this header.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zplat/wintypes.h"

#define ZPLAT_CXX_API __attribute__((visibility("default")))

namespace zplat {

// The folder that holds the emulated machine: its drives, registry, printer
// data and machine settings. Taken from the environment variable
// ZELT_PLATFORM_ROOT on first use; when it is unset, the per-user data folder
// ($XDG_DATA_HOME/zelt or ~/.local/share/zelt).
ZPLAT_CXX_API const std::string& rootDir();

// Points the process at another root (tests use a fresh folder each) and
// drops every cache that depends on the old one.
ZPLAT_CXX_API void setRootDir(const std::string& dir);

// Every file and folder under the root, by path relative to it ('/'
// separators; a folder ends in '/' and has no bytes), with the file's bytes.
// The platform's own book-keeping at the root's top (names starting with
// '.': locks, the attribute table) is left out, since it varies with inode
// numbers and not with what the system wrote. Crash tests compare a root
// against a clean run's with it.
ZPLAT_CXX_API std::map<std::string, std::string> rootSnapshot();

// The emulated machine. One state per root folder, kept in
// <root>/machine.ini (key=value lines, UTF-8; docs/platform-machine.md lists
// the keys) so that every process using the root sees the same machine; tests
// change it through updateMachine(). Adding a field: give it a key in the
// table of platform/src/machine.cpp.
// One installed font family of the machine: its face name (1 to 63 units,
// no control characters and no '|') and its font type (RASTER_FONTTYPE 1,
// DEVICE_FONTTYPE 2, TRUETYPE_FONTTYPE 4, or a combination).
struct InstalledFont {
  std::u16string face;
  DWORD type = 4;
  bool operator==(const InstalledFont&) const = default;
};

struct MachineState {
  // Version record reported by GetVersionExW / VerifyVersionInfoW.
  DWORD osMajor = 10;
  DWORD osMinor = 0;
  DWORD osBuild = 19045;
  DWORD platformId = 2;  // VER_PLATFORM_WIN32_NT
  std::u16string csdVersion;  // at most 127 units
  WORD servicePackMajor = 0;
  WORD servicePackMinor = 0;
  WORD suiteMask = 0x0110;  // VER_SUITE_TERMINAL | VER_SUITE_SINGLEUSERTS: a workstation
  BYTE productType = 1;     // VER_NT_WORKSTATION
  bool isAdmin = false;
  std::u16string userName = u"user";          // at most UNLEN (256) units
  std::u16string computerName = u"ZELTHOST";  // at most 15 units
  UINT ansiCodePage = 1252;
  LCID userLcid = 0x0409;
  LCID systemLcid = 0x0409;
  int country = 1;  // LOCALE_ICOUNTRY of the user locale
  std::u16string windowsDir = u"C:\\Windows";
  std::u16string hostProcess = u"C:\\Windows\\explorer.exe";
  // Clock: real, or a fake whose tick tests set and advance.
  bool fakeClock = false;
  uint32_t fakeTick = 0;       // GetTickCount while fakeClock
  uint32_t fakeTickWraps = 0;  // high half of GetTickCount64 while fakeClock
  // Local time in milliseconds since 1970-01-01 00:00 (local); 0: the host's
  // clock. UTC = local + tzBias minutes (the Windows sign convention).
  int64_t fakeLocalTimeMs = 0;
  int32_t tzBias = 0;
  // The installed font families, in enumeration order: one font per family,
  // at most 4,096, faces unique (case aside). The file's "fonts" key holds
  // them as TYPE:FACE entries separated by '|'.
  std::vector<InstalledFont> fonts = {
      {u"Arial", 4}, {u"Courier New", 4}, {u"Times New Roman", 4}, {u"Courier", 1}, {u"System", 1}};

  bool operator==(const MachineState&) const = default;
};

// The current machine: read again only when <root>/machine.ini changed (one
// stat per call). A missing file gives the defaults; so does a malformed one,
// and machineError() then says why.
ZPLAT_CXX_API MachineState machine();

// Whether the machine file in use is malformed (then machine() answers the
// defaults). `why` receives the file, line and reason.
ZPLAT_CXX_API bool machineError(std::string* why = nullptr);

// Changes the machine and persists the change for every process of the root
// (read-modify-write under a cross-process lock). Returns false with a reason,
// changing nothing, when the file is malformed, a value cannot be stored (a
// string with control characters or over its length limit) or the file could
// not be written.
ZPLAT_CXX_API bool updateMachine(void (*change)(MachineState&, void*), void* arg, std::string* error = nullptr);
template <class F>
bool updateMachine(F f, std::string* error = nullptr) {
  return updateMachine([](MachineState& m, void* a) { (*static_cast<F*>(a))(m); }, &f, error);
}

// The keys of the machine file in file order, each with the value the file
// would hold for `m` (tools show them as the file reads).
ZPLAT_CXX_API std::vector<std::pair<std::string, std::string>> machineKeys(const MachineState& m);

// Sets key `key` of `m` from the text `value`, checked exactly as the file's
// reader checks that line. Returns false with `why` (and `m` unchanged) for
// a key the file does not have or a value its reader refuses.
ZPLAT_CXX_API bool setMachineKey(MachineState& m, const std::string& key, const std::string& value,
                                 std::string* why = nullptr);

// Message boxes. The responder answers every MessageBoxW of the process
// (tests script answers and fail on unexpected boxes; zeltctl asks on the
// terminal). `defaultButton` is the answer of the box's default button.
// Passing nullptr restores the built-in responder, which takes the default.
struct MessageBoxRequest {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT type;
  int defaultButton;
};
using MessageBoxResponder = int (*)(const MessageBoxRequest& box, void* context);
ZPLAT_CXX_API void setMessageBoxResponder(MessageBoxResponder responder, void* context);

// The window system's host side: scripted user input, the responders of
// menus and help, the record of every answer and the draw log
// (docs/platform-windows.md).
namespace ui {

// One step of user input. Controls are named by their dialog id and looked
// up in the active window: the shown page of a property sheet first, then
// the sheet or dialog itself and its other descendants.
struct Action {
  enum Kind {
    Click,             // left button down and up on the control
    Choose,            // picks the item of a list, list view or combo box whose text (a list view's: column 0)
                       // is `text`, or with `index` >= 0 the item of that index
    Type,              // focuses an edit, selects all and types `text` (one WM_CHAR per unit)
    Key,               // WM_KEYDOWN / WM_CHAR / WM_KEYUP of virtual key `key` to the control
    RightDoubleClick,  // right button down, up, double click, up, with `modifiers` (MK_SHIFT, MK_CONTROL)
    ContextMenu,       // right button down and up: DefWindowProcW asks for WM_CONTEXTMENU
    Page,              // the property sheet shows the page of template id `id`
    Wait,              // the fake clock moves on by `ms` (timers fall due)
    Call,              // the host's own step: `call(callArg)` runs when the queue is idle
  };
  Kind kind = Click;
  int id = 0;
  std::u16string text;
  UINT key = 0;
  UINT modifiers = 0;
  uint32_t ms = 0;
  void (*call)(void*) = nullptr;
  void* callArg = nullptr;
  int index = -1;
};
ZPLAT_CXX_API Action click(int id);
ZPLAT_CXX_API Action choose(int id, std::u16string text);
ZPLAT_CXX_API Action chooseIndex(int id, int index);
ZPLAT_CXX_API Action type(int id, std::u16string text);
ZPLAT_CXX_API Action key(int id, UINT virtualKey);
ZPLAT_CXX_API Action rightDoubleClick(int id, UINT modifiers);
ZPLAT_CXX_API Action contextMenu(int id);
ZPLAT_CXX_API Action page(int templateId);
ZPLAT_CXX_API Action wait(uint32_t ms);
// A step of the host between user actions (look at the windows, answer
// the next box, press a button by message), run like any action: only when
// the queue is idle.
ZPLAT_CXX_API Action call(void (*fn)(void*), void* arg);

// The script of the calling thread's message loops, replacing any left. An
// action runs only when its thread's queue is idle (nothing posted, no input
// queued, nothing to paint, no timer due), so runs are deterministic.
ZPLAT_CXX_API void setScript(std::vector<Action> actions);
ZPLAT_CXX_API size_t actionsLeft();

// Told when a message loop waits and the script has no action left (the loop
// then fails: GetMessageW -1, a modal dialog -1, a sheet cancelled), and when
// an action cannot run (`why` says which and why; the action is skipped).
// Without a handler the reason goes to stderr. Tests fail there.
using StallHandler = void (*)(const std::string& why, void* context);
ZPLAT_CXX_API void setStallHandler(StallHandler handler, void* context);
// How many stalls and failed actions there were since setScript.
ZPLAT_CXX_API int stallCount();

// Popup menus: the responder picks the command id of an item (0: none).
// The built-in responder picks none.
struct MenuRequest {
  HWND owner;
  std::vector<std::pair<UINT, std::u16string>> items;  // command id, text
  int x;
  int y;
  UINT flags;
};
using MenuResponder = UINT (*)(const MenuRequest& menu, void* context);
ZPLAT_CXX_API void setMenuResponder(MenuResponder responder, void* context);

// WinHelpW: the responder's answer is WinHelpW's (the built-in one: TRUE).
struct HelpRequest {
  HWND owner;
  std::u16string file;
  UINT command;
  ULONG_PTR data;
};
using HelpResponder = BOOL (*)(const HelpRequest& help, void* context);
ZPLAT_CXX_API void setHelpResponder(HelpResponder responder, void* context);

// Every answer given by a responder, in order: kind "message box", "menu"
// or "help", the text shown (the box's text, the menu's items joined by
// '|', the help file) and the answer.
struct Answer {
  std::string kind;
  std::u16string text;
  long long answer;
};
ZPLAT_CXX_API std::vector<Answer> answers();

// What was drawn: "DrawIcon" (x, y, the icon), "FillRect" (rect, the brush).
struct DrawRecord {
  std::string call;
  HWND window;
  int x;
  int y;
  ULONG_PTR object;
  RECT rect;
};
ZPLAT_CXX_API std::vector<DrawRecord> drawLog();

// The message log of one window: every message sent or dispatched to it,
// in order, while logging is on (off by default; turning it off empties
// the log). Tests read what a refresh sent to each control.
struct LoggedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
ZPLAT_CXX_API void logMessages(HWND window, bool on);
ZPLAT_CXX_API std::vector<LoggedMessage> messageLog(HWND window);
ZPLAT_CXX_API void clearMessageLog(HWND window);
// File dialogs (zplat/commdlg.h): each GetOpenFileNameW / GetSaveFileNameW
// takes the next queued script of the calling thread and its steps run as
// the user, ahead of the rest of the thread's script, once the dialog is
// idle. A dialog with no script queued, or still open when its steps are
// done, is a stall and ends as cancelled. Boxes the dialog or its hook
// shows go to the message-box responder.
struct FileStep {
  enum Kind {
    Name,    // types `text` into the name field (edt1)
    Pick,    // selects the file-list entries named in `text` ('|' between names)
    Folder,  // picks the folder-list entry `text` (the dialog moves there)
    Type,    // picks the type combo box entry `text`
    Press,   // clicks button `id` (IDOK, IDCANCEL or one of the template's)
  };
  Kind kind = Name;
  std::u16string text;
  int id = 0;
};
ZPLAT_CXX_API FileStep fileName(std::u16string text);
ZPLAT_CXX_API FileStep filePick(std::u16string names);
ZPLAT_CXX_API FileStep fileFolder(std::u16string entry);
ZPLAT_CXX_API FileStep fileType(std::u16string filterName);
ZPLAT_CXX_API FileStep filePress(int id);
ZPLAT_CXX_API void queueFileDialog(std::vector<FileStep> steps);
// Scripts still queued for dialogs that have not opened.
ZPLAT_CXX_API size_t fileDialogsLeft();
// What each file dialog of the process showed and how it ended, in order.
struct FileDialogRecord {
  bool save;
  std::u16string title;
  std::u16string folder;  // the folder it opened in
  BOOL result;
  DWORD error;            // CommDlgExtendedError
  std::u16string file;    // lpstrFile after a TRUE result
};
ZPLAT_CXX_API std::vector<FileDialogRecord> fileDialogs();

// Every WinHelpW and HtmlHelpW call, in order. `topic` is HtmlHelpW's
// HH_DISPLAY_TOPIC text ("(null)" for a NULL one); `ids` the {control id,
// help id} pairs of HELP_WM_HELP and HELP_CONTEXTMENU lists; `data` the
// raw word (HELP_CONTEXT's id).
struct HelpCall {
  std::string api;  // "WinHelpW" or "HtmlHelpW"
  HWND window;
  std::u16string file;
  UINT command;
  ULONG_PTR data;
  std::u16string topic;
  std::vector<std::pair<DWORD, DWORD>> ids;
};
ZPLAT_CXX_API std::vector<HelpCall> helpCalls();

// Destroys every window of the calling thread and empties its queue and
// timers; clears the script, the stall count, the answers and the draw log,
// the queued file-dialog scripts and records and the help calls,
// and restores the built-in menu and help responders (the message-box
// responder stays). Tests start from here.
ZPLAT_CXX_API void reset();

}  // namespace ui

// Writes the given machine whatever the file holds now (a malformed file
// included).
ZPLAT_CXX_API bool resetMachine(const MachineState& m = MachineState(), std::string* error = nullptr);

// The machine's clock. Each call persists through updateMachine, so a child
// process sees the same tick.
namespace clock {
// Turns the fake clock on at `tick` (GetTickCount), high half 0.
ZPLAT_CXX_API bool setTick(uint32_t tick);
// Moves the fake tick on by `ms` (wrapping at 2^32, counted in the high half)
// and a fake local time by as much. Turns the fake clock on.
ZPLAT_CXX_API bool advance(uint32_t ms);
// Fixes the local time (GetLocalTime); UTC follows through tzBias.
ZPLAT_CXX_API bool setLocalTime(const SYSTEMTIME& local);
// Back to the host's clocks.
ZPLAT_CXX_API bool useRealClock();
}  // namespace clock

// Named fault points. A test arms a point; the code under test asks hit()
// at the place where the real call could fail.
//   skip:  how many calls pass before the first failure
//   count: how many calls then fail (-1: every call from then on)
// Points in use: "alloc", "critsec", "mutex", "file.write", "spooler",
// "spooler.setdata" (SetPrinterDataW only), "compstui" (LoadLibrary of the
// built-in "compstui.dll" fails as for a missing module), "hhctrl" (the same
// for the built-in "hhctrl.ocx"), "library.read" (a resource library's
// bytes are about to be read: a failure refuses the load; calls() counts
// the reads),
// "security.<step>" (one per security call), and the crash points that end
// the process with exit code 86: "file.rename.kill" (a file replacement's
// new bytes are written but not yet renamed over the old file) and
// "profile.written.kill" (right after a profile write has landed; with
// `skip` a test names which write of a sequence is the last) and
// "spooler.setdata.kill" (the same for a SetPrinterDataW value), and
// "durable.write.kill", asked right before every durable write lands (ini;
// file replace, copy, move, delete; folder; printer data; registry): armed
// with skip k-1 it ends the process at write k, and calls() counts writes.
namespace memory {
// Makes GlobalFree / LocalFree of a handle that is not allocated (a double
// free, a stray pointer) abort the process instead of failing with
// ERROR_INVALID_HANDLE. Test programs turn it on, so that such a bug fails
// its test loudly.
ZPLAT_CXX_API void abortOnBadFree(bool on);
}  // namespace memory

namespace faults {
ZPLAT_CXX_API void arm(const char* point, int skip = 0, int count = 1);
ZPLAT_CXX_API void disarm(const char* point);
ZPLAT_CXX_API void clear();
ZPLAT_CXX_API bool hit(const char* point);
// How many times hit() was asked for the point since it was last armed.
ZPLAT_CXX_API int calls(const char* point);
}  // namespace faults

}  // namespace zplat
