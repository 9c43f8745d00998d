// zeltctl sheet PRINTER [--device] [--no-ui] [--devmode FILE]
// [--set NAME=VALUE]... [-o FILE] ACTION...: opens the document sheet as an application does
// (DocumentPropertiesW with DM_IN_BUFFER | DM_OUT_BUFFER | DM_PROMPT), or
// the device sheet through the driver's PrinterProperties (on a handle with
// full access for a user who may administer the queue), and runs the
// actions in order as user input and host steps of the window system.
#include <cctype>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "settings/item.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"
#include "sheet_dialogs.h"
#include "sheet_render.h"
#include "stream_images.h"
#include "zeltctl.h"
#include "zplat/freetype_font.h"
#include "zplat/paint_host.h"
#include "zplat/winddiui.h"

namespace {

namespace ui = zplat::ui;

// What the host steps share while the sheet runs.
struct SheetRun {
  DrvContext* ctx = nullptr;  // zeltctl's own context of the queue: symbols and settings by control
  std::deque<std::pair<std::string, int>> answers;  // queued answers to the next boxes
  std::vector<std::vector<ui::FileStep>> fileScripts;  // the `file` actions, in order
  std::vector<std::string> renderIds;
  std::vector<std::string> renderFiles;
  std::vector<int> renderOpen;  // the combo box each render draws dropped (0: none)
  std::string failure;  // the first action that could not run, and why
  int stalls = 0;
  HWND pressed = nullptr;  // the driver's dialog the last ok or cancel went to
  int pressedId = 0;
  // Dialogs reported open after their ok or cancel: an OK that runs a
  // nested dialog is still running when its report is printed, so each is
  // looked at again after every later press.
  std::vector<std::pair<HWND, int>> leftOpen;
  size_t helpMark = 0;  // help calls made before the last `help` action
};
SheetRun g_run;

std::string text16(const std::u16string& s) {
  std::string out = narrow(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string windowText(HWND h) {
  WCHAR buffer[512] = {};
  GetWindowTextW(h, buffer, 512);
  return text16(buffer);
}

std::string className(HWND h) {
  WCHAR buffer[64] = {};
  GetClassNameW(h, buffer, 64);
  return narrow(buffer);
}

bool sameClass(const std::string& a, const char* b) {
  if (a.size() != std::char_traits<char>::length(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

HWND sheetWindow() { return GetActiveWindow(); }

// The open sheet's pages: template id and window (NULL until created).
std::vector<std::pair<int, HWND>> sheetPages(HWND sheet) {
  std::vector<std::pair<int, HWND>> pages;
  for (WPARAM i = 0;; ++i) {
    const int id = static_cast<int>(SendMessageW(sheet, PSM_INDEXTOID, i, 0));
    if (id == 0) break;
    pages.emplace_back(id, reinterpret_cast<HWND>(SendMessageW(sheet, PSM_INDEXTOHWND, i, 0)));
  }
  return pages;
}

// The text of item `i` of a list or combo box ("" past 254 units).
std::u16string itemText(HWND h, bool combo, LRESULT i) {
  WCHAR item[256] = {};
  if (SendMessageW(h, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i, 0) < 255)
    SendMessageW(h, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(item));
  return item;
}

// The text of column `column` of a list view's item `i`.
std::u16string listViewText(HWND h, LRESULT i, int column) {
  WCHAR text[256] = {};
  LVITEMW it{};
  it.iSubItem = column;
  it.pszText = text;
  it.cchTextMax = 256;
  SendMessageW(h, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
  return text;
}

// The selection of a list, list view or combo box with its item data, or "".
std::string selectionOf(HWND h, const std::string& cls) {
  if (sameClass(cls, "SysListView32")) {
    const LRESULT sel = SendMessageW(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    if (sel < 0) return "none";
    LVITEMW it{LVIF_PARAM};
    it.iItem = static_cast<int>(sel);
    SendMessageW(h, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return std::to_string(sel) + " \"" + text16(listViewText(h, sel, 0)) + "\" data " + std::to_string(it.lParam);
  }
  const bool combo = sameClass(cls, "ComboBox");
  if (!combo && !sameClass(cls, "ListBox")) return "";
  const LRESULT sel = SendMessageW(h, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  if (sel < 0) return "none";
  const std::u16string item = itemText(h, combo, sel);
  const LRESULT data = SendMessageW(h, combo ? CB_GETITEMDATA : LB_GETITEMDATA, sel, 0);
  return std::to_string(sel) + " \"" + text16(item) + "\" data " + std::to_string(data);
}

std::string symbolName(WORD symbol) {
  const SymbolDef* s = TblFindSymbolById(symbol);
  return s && s->name ? s->name : (symbol ? std::to_string(symbol) : "-");
}

// Each item of an owner-drawn list or list view as its owner last drew it
// (the paint record): the texts in column order and the bitmaps' numbers.
void listDrawnItems(HWND c, LRESULT count) {
  const auto drawn = zplat::paint::drawnItems(c);
  size_t next = 0;
  for (LRESULT i = 0; i < count; ++i) {
    while (next < drawn.size() && drawn[next].item < i) ++next;
    std::printf("           item %ld:", static_cast<long>(i));
    if (next == drawn.size() || drawn[next].item != i) {
      std::printf(" not drawn\n");
      continue;
    }
    for (const std::u16string& t : drawn[next].texts) std::printf(" '%s'", text16(t).c_str());
    if (!drawn[next].bitmaps.empty()) {
      std::printf("  bitmaps");
      for (int b : drawn[next].bitmaps) std::printf(" %d", b);
    }
    std::printf("\n");
  }
}

// `ctx`: whose page table and bindings name each control's symbol and
// setting (zeltctl's own context, or the driver's for its dialogs, whose
// controls a module may bind while the sheet runs).
void listControls(int pageId, HWND page, DrvContext* ctx = g_run.ctx) {
  PageDef* def = ctx ? CtxFindPage(ctx, static_cast<DWORD>(pageId)) : nullptr;
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(c);
    const std::string cls = className(c);
    std::string symbol = "-", setting = "-", kind = "-";
    bool secret = (GetWindowLongPtrW(c, GWL_STYLE) & ES_PASSWORD) != 0 && sameClass(cls, "Edit");
    if (ControlDef* d = def ? CtxFindControlByDlgId(ctx, def, static_cast<WORD>(id)) : nullptr) {
      symbol = symbolName(d->symbol);
      kind = std::to_string(d->kind);
      // zeltctl's own context binds no page: the setting comes from the symbol.
      if (ContextItem* item = d->item ? d->item : ItemFindByControl(ctx, d->symbol)) {
        setting = itemName(ctx, item);
        secret = secret || isSecretItem(static_cast<WORD>(item->id));
      }
    }
    std::printf("    %5d  %-36s %-28s kind %-3s %-16s %s %s", id, symbol.c_str(), setting.c_str(), kind.c_str(),
                cls.c_str(), IsWindowVisible(c) ? "shown" : "hidden", IsWindowEnabled(c) ? "enabled" : "disabled");
    // A password or key edit shows only whether it holds something.
    if (secret)
      std::printf("  %s", GetWindowTextLengthW(c) > 0 ? "(set)" : "(empty)");
    else
      std::printf("  \"%s\"", windowText(c).c_str());
    if (sameClass(cls, "Button")) std::printf("  check %ld", static_cast<long>(SendMessageW(c, BM_GETCHECK, 0, 0)));
    const std::string sel = selectionOf(c, cls);
    if (!sel.empty()) std::printf("  selection %s", sel.c_str());
    std::printf("\n");
    // A list's items on a line of their own, so a reader sees every text
    // the control offers.
    const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
    if (sameClass(cls, "ComboBox") || sameClass(cls, "ListBox")) {
      const bool combo = sameClass(cls, "ComboBox");
      const LRESULT n = SendMessageW(c, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
      if (n > 0) {
        std::printf("           items:");
        for (LRESULT i = 0; i < n; ++i) std::printf("%s '%s'", i ? "," : "", text16(itemText(c, combo, i)).c_str());
        std::printf("\n");
      }
      if (!combo && (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) listDrawnItems(c, n);
    }
    if (sameClass(cls, "SysListView32")) {
      const LRESULT n = SendMessageW(c, LVM_GETITEMCOUNT, 0, 0);
      if (style & LVS_OWNERDRAWFIXED) {
        listDrawnItems(c, n);
      } else {
        for (LRESULT i = 0; i < n; ++i) {
          std::printf("           item %ld:", static_cast<long>(i));
          int columns = 0;
          for (LVCOLUMNW col{LVCF_WIDTH}; SendMessageW(c, LVM_GETCOLUMNW, static_cast<WPARAM>(columns), reinterpret_cast<LPARAM>(&col));)
            ++columns;
          for (int k = 0; k < std::max(columns, 1); ++k) std::printf(" '%s'", text16(listViewText(c, i, k)).c_str());
          std::printf("\n");
        }
      }
    }
  }
}

void listStep(void*) {
  HWND sheet = sheetWindow();
  auto pages = sheetPages(sheet);
  if (pages.empty()) {
    // A dialog of the driver, not a sheet.
    std::printf("dialog \"%s\"\n", windowText(sheet).c_str());
    const int id = SheetDialogId(sheet);
    if (id)
      listControls(id, sheet, reinterpret_cast<DrvContext*>(GetWindowLongPtrW(sheet, DWLP_USER)));
    else
      listControls(GetDlgCtrlID(sheet), sheet);
    return;
  }
  std::printf("pages:");
  for (const auto& p : pages) std::printf(" %d%s", p.first, p.second ? "" : " (not created)");
  std::printf("\n");
  for (const auto& p : pages) {
    if (!p.second) continue;
    std::printf("  page %d \"%s\"\n", p.first, windowText(p.second).c_str());
    listControls(p.first, p.second);
  }
}

// ---- Checks before each action ----------------------------------------------
// Each action is looked at, as the window system will find its target, just
// before it runs: one that cannot do what it says stops the script there,
// and the sheet, left without input, ends cancelled.
struct Planned {
  std::string words;  // the action as the command line gave it
  ui::Action action;
};
std::vector<Planned> g_planned;

// The first descendant of `root` with dialog id `id`: its children first,
// then theirs, as the window system looks a control up.
HWND findDescendant(HWND root, int id) {
  for (HWND c = GetWindow(root, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetDlgCtrlID(c) == id) return c;
  for (HWND c = GetWindow(root, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (HWND h = findDescendant(c, id)) return h;
  return nullptr;
}

// Where input goes: the shown page of the sheet (its id), or the dialog.
struct InputPlace {
  HWND root = nullptr;
  HWND page = nullptr;
  int pageId = 0;
  std::string name;  // "page 1002", "dialog 4017"
};

InputPlace inputPlace() {
  InputPlace p;
  p.root = sheetWindow();
  if (!p.root) return p;
  p.page = reinterpret_cast<HWND>(SendMessageW(p.root, PSM_GETCURRENTPAGEHWND, 0, 0));
  for (const auto& page : sheetPages(p.root))
    if (page.second && page.second == p.page) p.pageId = page.first;
  const int dialogId = p.page ? 0 : SheetDialogId(p.root);
  p.name = p.page ? "page " + std::to_string(p.pageId)
                  : "dialog " + std::to_string(dialogId ? dialogId : GetDlgCtrlID(p.root));
  return p;
}

// The texts of a list or combo box's items, quoted and joined.
std::string itemList(HWND h, bool combo, int* count) {
  const LRESULT n = SendMessageW(h, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  *count = n > 0 ? static_cast<int>(n) : 0;
  std::string out;
  for (LRESULT i = 0; i < n; ++i) {
    if (i == 20) {
      out += ", ... (" + std::to_string(n) + " in all)";
      break;
    }
    out += (i ? ", '" : "'") + text16(itemText(h, combo, i)) + "'";
  }
  return out;
}

// Why action `a` cannot run now, or "".
std::string whyNot(const ui::Action& a) {
  const InputPlace place = inputPlace();
  // Without an active window the window system picks the target itself,
  // and says so when it finds none.
  if (!place.root) return "";
  if (a.kind == ui::Action::Page) {
    const auto pages = sheetPages(place.root);
    if (pages.empty()) return "no property sheet is open";
    std::string ids;
    for (const auto& p : pages) {
      if (p.first == a.id) return "";
      ids += " " + std::to_string(p.first);
    }
    return "the sheet has no page " + std::to_string(a.id) + "; its pages are" + ids;
  }
  HWND h = place.page ? findDescendant(place.page, a.id) : nullptr;
  if (!h) h = findDescendant(place.root, a.id);
  const std::string control = "control " + std::to_string(a.id);
  if (!h) return "no " + control + " on " + place.name;
  if (!IsWindowVisible(h)) return control + " on " + place.name + " is hidden";
  if (!IsWindowEnabled(h)) return control + " on " + place.name + " is disabled";
  const std::string cls = className(h);
  const bool combo = sameClass(cls, "ComboBox"), list = sameClass(cls, "ListBox");
  const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  int count = 0;
  if (a.kind == ui::Action::Choose) {
    const bool listView = sameClass(cls, "SysListView32");
    if (!combo && !list && !listView)
      return control + " on " + place.name + " is no list, list view or combo box (" + cls + ")";
    const LRESULT n = SendMessageW(h, listView ? LVM_GETITEMCOUNT : combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    if (a.index >= 0)
      return a.index < n ? "" : control + " has no item #" + std::to_string(a.index) + "; it has " +
                                    std::to_string(n > 0 ? n : 0) + " item" + (n == 1 ? "" : "s");
    for (LRESULT i = 0; i < n; ++i)
      if ((listView ? listViewText(h, i, 0) : itemText(h, combo, i)) == a.text) return "";
    if (listView) return control + " has no item '" + text16(a.text) + "' in its first column";
    const std::string items = itemList(h, combo, &count);
    return control + " has no item '" + text16(a.text) + "'; " +
           (count ? "its items are " + items : std::string("it has no items"));
  }
  if (a.kind == ui::Action::Type) {
    // Only an edit field takes typed text; a drop-down list or a list box
    // would take the letters as a search and pick something else.
    const bool dropDownList = combo && (style & 3) == CBS_DROPDOWNLIST;
    if (dropDownList || list)
      return control + " on " + place.name + " is a " + (list ? "list box" : "drop-down list") +
             ": choose one of its items (" + itemList(h, combo, &count) + ")";
    if (!combo && !sameClass(cls, "Edit")) return control + " on " + place.name + " takes no typing (" + cls + ")";
  }
  return "";
}

// Stops the script: nothing after the failing action runs.
void stopScript(const std::string& why) {
  if (g_run.failure.empty()) g_run.failure = why;
  ui::setScript({});
}

void checkStep(void* index) {
  const Planned& p = g_planned[reinterpret_cast<uintptr_t>(index)];
  if (!g_run.failure.empty()) return stopScript(g_run.failure);
  const std::string why = whyNot(p.action);
  if (!why.empty()) stopScript("'" + p.words + "' cannot run: " + why);
}

void pressStep(void* button) {
  HWND top = sheetWindow();
  const uintptr_t b = reinterpret_cast<uintptr_t>(button);
  if (top && sheetPages(top).empty() && GetWindowLongPtrW(top, DWLP_USER)) {
    // A dialog of the driver on top, not a sheet: its OK or Cancel, as the
    // dialog manager sends them for the button or the key.
    const std::string id = std::to_string(SheetDialogId(top));
    if (b == PSBTN_APPLYNOW) return stopScript("'apply' cannot run: dialog " + id + " is no property sheet");
    const int command = b == PSBTN_OK ? IDOK : IDCANCEL;
    g_run.pressed = top;
    g_run.pressedId = SheetDialogId(top);
    PostMessageW(top, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(top, command)));
    return;
  }
  PostMessageW(top, PSM_PRESSBUTTON, static_cast<WPARAM>(b), 0);
}

// `dialog ID`: the driver opens its dialog over the shown page, or over its
// dialog on top.
void dialogStep(void* id) {
  const int pageId = static_cast<int>(reinterpret_cast<uintptr_t>(id));
  HWND top = sheetWindow();
  HWND page = top ? reinterpret_cast<HWND>(SendMessageW(top, PSM_GETCURRENTPAGEHWND, 0, 0)) : nullptr;
  const std::string why = SheetAskDialog(g_run.ctx, page ? page : top, pageId);
  if (!why.empty()) stopScript("'dialog " + std::to_string(pageId) + "' cannot run: " + why);
}

// Runs inside the dialog's modal loop once it stands: a request the driver
// turned down leaves the script where it was, and stops it.
void dialogOpenedStep(void* id) {
  const int pageId = static_cast<int>(reinterpret_cast<uintptr_t>(id));
  HWND top = sheetWindow();
  if (top && SheetDialogId(top) == pageId && sheetPages(top).empty()) {
    WCHAR caption[256] = {};
    GetWindowTextW(top, caption, 256);
    std::printf("dialog %d \"%s\" open\n", pageId, text16(caption).c_str());
    return;
  }
  stopScript("'dialog " + std::to_string(pageId) + "' opened no dialog: the driver turned it down");
}

void answerStep(void* answer) {
  const int a = static_cast<int>(reinterpret_cast<intptr_t>(answer));
  static const char* names[] = {"", "ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
  g_run.answers.emplace_back(a >= 0 && a < 8 ? names[a] : "?", a);
}

// Queues the user of the next file dialog (one `file` action).
void fileStep(void* index) {
  ui::queueFileDialog(g_run.fileScripts[reinterpret_cast<uintptr_t>(index)]);
}

// One help call as the help recorder got it.
void printHelpCall(const ui::HelpCall& h) {
  std::printf("help %s command %u", h.api.c_str(), h.command);
  if (!h.topic.empty()) std::printf(" topic %s", text16(h.topic).c_str());
  for (const auto& [control, help] : h.ids) std::printf(" id %lu:%lu", static_cast<unsigned long>(control), static_cast<unsigned long>(help));
  if (h.api == "WinHelpW" && h.ids.empty()) std::printf(" data %llu", static_cast<unsigned long long>(h.data));
  std::printf("\n");
}

// `help ID`: F1 with the focus on control ID of the shown page or dialog,
// as the user presses it: the key reaches the dialog manager, which sends
// WM_HELP to the control, and its default procedure to the page.
void helpStep(void* id) {
  const int control = static_cast<int>(reinterpret_cast<uintptr_t>(id));
  const std::string why = whyNot(ui::key(control, VK_F1));
  if (!why.empty()) return stopScript("'help " + std::to_string(control) + "' cannot run: " + why);
  const InputPlace place = inputPlace();
  HWND h = place.page ? findDescendant(place.page, control) : nullptr;
  if (!h) h = findDescendant(place.root, control);
  if (!h) return stopScript("'help " + std::to_string(control) + "' cannot run: no window has the focus");
  g_run.helpMark = ui::helpCalls().size();
  SetFocus(h);
  PostMessageW(h, WM_KEYDOWN, VK_F1, 1);
  PostMessageW(h, WM_KEYUP, VK_F1, static_cast<LPARAM>(0xC0000001));
}

// What the help recorder got from the last `help` action.
void helpReportStep(void* id) {
  const auto calls = ui::helpCalls();
  std::printf("help %d:", static_cast<int>(reinterpret_cast<uintptr_t>(id)));
  if (calls.size() <= g_run.helpMark) {
    std::printf(" nothing shown\n");
    return;
  }
  std::printf("\n");
  for (size_t k = g_run.helpMark; k < calls.size(); ++k) {
    std::printf("  ");
    printHelpCall(calls[k]);
  }
}

// Each file dialog and help call of the run, after the sheet closed.
void printDialogsAndHelp() {
  for (const ui::FileDialogRecord& d : ui::fileDialogs())
    std::printf("file dialog \"%s\" in %s: %s%s%s\n", text16(d.title).c_str(), text16(d.folder).c_str(),
                d.result ? "chosen " : "cancelled", d.result ? text16(d.file).c_str() : "",
                d.error ? (" (error " + std::to_string(d.error) + ")").c_str() : "");
  for (const ui::HelpCall& h : ui::helpCalls()) printHelpCall(h);
}

// ---- render --------------------------------------------------------------------
void renderStep(void* index) {
  const size_t i = reinterpret_cast<uintptr_t>(index);
  const std::string& spec = g_run.renderIds[i];
  const std::string& file = g_run.renderFiles[i];
  const size_t colon = spec.find(':');
  const int pageId = std::stoi(spec.substr(0, colon));
  const int controlId = colon == std::string::npos ? 0 : std::stoi(spec.substr(colon + 1));
  HWND sheet = sheetWindow();
  HWND root = nullptr;
  for (const auto& p : sheetPages(sheet))
    if (p.first == pageId) root = p.second;
  if (!root && sheet && (GetDlgCtrlID(sheet) == pageId || SheetDialogId(sheet) == pageId)) root = sheet;
  // A dialog of the page table that nothing has opened is made for the
  // render over a created page, and closed after it.
  struct Opened {
    SheetDialog dialog;
    ~Opened() { SheetCloseDialog(&dialog); }
  } opened;
  const PageDef* def = g_run.ctx ? CtxFindPage(g_run.ctx, static_cast<DWORD>(pageId)) : nullptr;
  if (!root && def && (def->flags & kPageDialog) && !(def->flags & kPageFileDialogs))
    for (const auto& p : sheetPages(sheet))
      if (p.second && SheetOpenDialog(p.second, pageId, &opened.dialog)) {
        root = opened.dialog.window;
        break;
      }
  if (!root) {
    // A page of the sheet is made when first shown.
    bool unmade = false;
    for (const auto& p : sheetPages(sheet)) unmade = unmade || (p.first == pageId && !p.second);
    stopScript("render: no open page or dialog " + std::to_string(pageId) +
               (unmade ? " (the sheet makes a page when it is first shown: 'page " + std::to_string(pageId) +
                             "' before the render)"
                       : ""));
    return;
  }
  const bool png = file.size() >= 4 && file.compare(file.size() - 4, 4, ".png") == 0;
  SheetRenderOptions options;
  options.openCombo = g_run.renderOpen[i];
  if (options.openCombo) {
    HWND combo = GetDlgItem(root, options.openCombo);
    if (!combo || !sameClass(className(combo), "ComboBox")) {
      stopScript("render: page " + std::to_string(pageId) + " has no combo box " + std::to_string(options.openCombo));
      return;
    }
  }
  SheetPicture picture;
  std::string why = "render: page " + std::to_string(pageId) + " has no control " + std::to_string(controlId);
  if (!SheetRender(sheet, root, controlId, !png, options, &picture, &why)) {
    stopScript(why);
    return;
  }
  const bool written = png ? writeFileWhole(file, picture.png.data(), picture.png.size(), &why)
                           : writeFileWhole(file, reinterpret_cast<const BYTE*>(picture.svg.data()),
                                            picture.svg.size(), &why);
  if (!written) {
    stopScript(why);
    return;
  }
  std::fprintf(stderr, "rendered %s into %s (%d windows)\n", spec.c_str(), file.c_str(), picture.windows);
}

// The buttons of a box's style, as the user sees them.
const char* buttonsOf(UINT type) {
  static const char* const kButtons[] = {"OK",          "OK Cancel", "Abort Retry Ignore",     "Yes No Cancel",
                                         "Yes No",      "Retry Cancel", "Cancel Try-again Continue"};
  const UINT kind = type & MB_TYPEMASK;
  return kind < 7 ? kButtons[kind] : "OK";
}

std::string answerName(int answer) {
  static const char* const kNames[] = {"",      "ok",     "cancel", "abort", "retry", "ignore",
                                       "yes",   "no",     "",       "",      "try-again", "continue"};
  return answer > 0 && answer < 12 && kNames[answer][0] ? kNames[answer] : std::to_string(answer);
}

// Each prompt is answered by the next `answer` action, in order; past the
// last one the box takes its default button.
int respond(const zplat::MessageBoxRequest& box, void*) {
  int answer = box.defaultButton;
  std::string how = "default";
  if (!g_run.answers.empty()) {
    answer = g_run.answers.front().second;
    how = "answered";
    g_run.answers.pop_front();
  }
  std::printf("message box \"%s\": %s [%s] -> %s (%s)\n", text16(box.caption).c_str(), text16(box.text).c_str(),
              buttonsOf(box.type), answerName(answer).c_str(), how.c_str());
  return answer;
}

// ---- What an action moved ------------------------------------------------------
// The sheet's own context (the driver keeps it in its pages' DWLP_USER
// slot): the settings before the last action, and which page controls
// heard something since.
struct Watch {
  DrvContext* ctx = nullptr;
  SettingsSnapshot settings;
  std::vector<HWND> logged;
};
Watch g_watch;

DrvContext* sheetContext() {
  HWND sheet = sheetWindow();
  HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  auto* ctx = reinterpret_cast<DrvContext*>(GetWindowLongPtrW(page ? page : sheet, DWLP_USER));
  return ctx && ctx->items ? ctx : nullptr;
}

// The messages of user input itself, which say nothing about a refresh.
bool isInputMessage(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_KEYFIRST && m <= WM_KEYLAST) || m == WM_NCHITTEST ||
         m == WM_SETCURSOR || m == WM_SETFOCUS || m == WM_KILLFOCUS || m == WM_CAPTURECHANGED || m == 0x03F0 ||
         m == EM_SETSEL || m == WM_PAINT || m == WM_ERASEBKGND || m == WM_NCPAINT || m == WM_GETTEXT ||
         m == WM_GETTEXTLENGTH || m == WM_GETDLGCODE;
}

// Starts watching the pages created so far: their controls' message logs.
void watchPages() {
  for (HWND h : g_watch.logged) zplat::ui::logMessages(h, false);
  g_watch.logged.clear();
  for (const auto& p : sheetPages(sheetWindow())) {
    if (!p.second) continue;
    for (HWND c = GetWindow(p.second, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      zplat::ui::logMessages(c, true);
      g_watch.logged.push_back(c);
    }
  }
}

void watchStart(void*) {
  g_watch.ctx = sheetContext();
  if (g_watch.ctx) g_watch.settings = settingsSnapshot(g_watch.ctx);
  watchPages();
}

// Prints the settings the last action moved and the controls it refreshed.
void watchReport(void*) {
  DrvContext* ctx = sheetContext();
  if (ctx && ctx == g_watch.ctx && !g_watch.settings.empty()) printChangedSettings(ctx, g_watch.settings);
  std::string refreshed;
  for (HWND h : g_watch.logged) {
    if (!IsWindow(h)) continue;
    for (const auto& m : zplat::ui::messageLog(h)) {
      if (isInputMessage(m.message)) continue;
      refreshed += " " + std::to_string(GetDlgCtrlID(h));
      break;
    }
  }
  if (!refreshed.empty()) std::printf("  refreshed:%s\n", refreshed.c_str());
  watchStart(nullptr);
}

// After an ok or cancel that went to a driver's dialog: whether it closed,
// then what its close moved (kept or rolled back).
void pressReport(void*) {
  if (!g_run.pressed) return;
  HWND dialog = g_run.pressed;
  g_run.pressed = nullptr;
  std::printf("dialog %d %s\n", g_run.pressedId, IsWindow(dialog) ? "stays open" : "closed");
  auto& left = g_run.leftOpen;
  for (size_t k = left.size(); k-- > 0;) {
    if (left[k].first == dialog) {
      left.erase(left.begin() + long(k));
    } else if (!IsWindow(left[k].first)) {
      std::printf("dialog %d closed\n", left[k].second);
      left.erase(left.begin() + long(k));
    }
  }
  if (IsWindow(dialog)) left.emplace_back(dialog, g_run.pressedId);
  watchReport(nullptr);
}

// The window system reports an action it could not run (the checks above
// let none through that they can foresee) and a sheet still open when the
// script has run out; the latter is told apart by the script being empty.
void onStall(const std::string& why, void*) {
  ++g_run.stalls;
  if (g_run.failure.empty() && ui::actionsLeft() > 0) g_run.failure = why;
}

// Every value the queue's printer data holds, name, type and bytes in
// order, so that the device sheet's result can say whether its OK or Apply
// really wrote anything: a read-only sheet still answers TRUE.
bool printerData(HANDLE printer, std::map<std::u16string, std::string>& out) {
  out.clear();
  DWORD needed = 0, count = 0;
  DWORD rc = EnumPrinterDataExW(printer, u"PrinterDriverData", nullptr, 0, &needed, &count);
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return false;
  std::vector<BYTE> block(needed ? needed : 1);
  rc = EnumPrinterDataExW(printer, u"PrinterDriverData", block.data(), needed, &needed, &count);
  if (rc != ERROR_SUCCESS) return false;
  const auto* v = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(block.data());
  for (DWORD k = 0; k < count; ++k, ++v) {
    std::string typed(reinterpret_cast<const char*>(&v->dwType), sizeof v->dwType);
    typed.append(reinterpret_cast<const char*>(v->pData), v->cbData);
    out[v->pValueName] = std::move(typed);
  }
  return true;
}

bool number(const std::string& s, long max, long* out) {
  if (s.empty() || s.size() > 10) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  *out = v;
  return true;
}

bool renderSpec(const std::string& s) {
  const size_t colon = s.find(':');
  long v = 0;
  if (!number(s.substr(0, colon), 65535, &v)) return false;
  return colon == std::string::npos || number(s.substr(colon + 1), 65535, &v);
}

UINT virtualKey(const std::string& name) {
  static const std::pair<const char*, UINT> keys[] = {{"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"tab", VK_TAB},
                                                      {"space", VK_SPACE},  {"up", VK_UP},         {"down", VK_DOWN},
                                                      {"left", VK_LEFT},    {"right", VK_RIGHT},   {"back", VK_BACK}};
  for (const auto& k : keys)
    if (name == k.first) return k.second;
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return static_cast<UINT>(std::toupper(static_cast<unsigned char>(name[0])));
  return 0;
}

// Whether each step of the script is a user's action (the reports between
// them are not).
std::vector<bool> g_userStep;

// How many of the script's last `left` steps are the user's actions.
size_t countUserActions(size_t left) {
  size_t n = 0;
  for (size_t i = g_userStep.size() > left ? g_userStep.size() - left : 0; i < g_userStep.size(); ++i) n += g_userStep[i];
  return n;
}

// Turns the command line's actions into the script, one step each, and
// the words of each. Returns 0, or 2 after the reason.
int parseActions(const std::vector<std::string>& a, std::vector<ui::Action>& script, std::vector<std::string>& words,
                 bool device) {
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t first = i;
    const std::string& w = a[i];
    auto need = [&](size_t n) { return i + n < a.size(); };
    long id = 0;
    if (w == "list") {
      script.push_back(ui::call(listStep, nullptr));
    } else if (w == "ok" || w == "cancel" || w == "apply") {
      const uintptr_t button = w == "ok" ? PSBTN_OK : w == "cancel" ? PSBTN_CANCEL : PSBTN_APPLYNOW;
      script.push_back(ui::call(pressStep, reinterpret_cast<void*>(button)));
    } else if (w == "dialog") {
      if (!need(1) || !number(a[i + 1], 65535, &id) || id == 0) return fail(2, "dialog needs a dialog id");
      script.push_back(ui::call(dialogStep, reinterpret_cast<void*>(uintptr_t(id))));
      ++i;
    } else if (w == "page" || w == "click") {
      if (!need(1) || !number(a[i + 1], 65535, &id)) return fail(2, w + " needs a control or page id");
      script.push_back(w == "page" ? ui::page(static_cast<int>(id)) : ui::click(static_cast<int>(id)));
      ++i;
    } else if (w == "choose" || w == "type") {
      if (!need(2) || !number(a[i + 1], 65535, &id)) return fail(2, w + " needs a control id and a text");
      std::u16string text;
      if (w == "type" && a[i + 2] == "-") {
        // The next line of standard input: a password never sits on the
        // command line.
        std::string line;
        if (!std::getline(std::cin, line)) return fail(2, "standard input ended before the text of type " + a[i + 1]);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool ok = widen(line, text);
        std::fill(line.begin(), line.end(), '\0');
        if (!ok) return fail(2, "the text of type " + a[i + 1] + " on standard input is not valid UTF-8");
        script.push_back(ui::type(static_cast<int>(id), text));
        std::fill(text.begin(), text.end(), u'\0');
        i += 2;
        words.push_back(w + " " + a[first + 1] + " -");
        continue;
      }
      if (!widen(a[i + 2], text)) return fail(2, "the text of " + w + " is not valid UTF-8");
      // "#N" chooses by index (digits only after '#').
      long index = -1;
      const bool byIndex = w == "choose" && a[i + 2].size() > 1 && a[i + 2][0] == '#' &&
                           a[i + 2].find_first_not_of("0123456789", 1) == std::string::npos;
      if (byIndex && !number(a[i + 2].substr(1), 65535, &index)) return fail(2, "choose #N needs an index 0-65535");
      script.push_back(byIndex ? ui::chooseIndex(static_cast<int>(id), static_cast<int>(index))
                       : w == "choose" ? ui::choose(static_cast<int>(id), text)
                                       : ui::type(static_cast<int>(id), text));
      i += 2;
    } else if (w == "key") {
      if (!need(2) || !number(a[i + 1], 65535, &id)) return fail(2, "key needs a control id and a key name");
      const UINT vk = virtualKey(a[i + 2]);
      if (!vk) return fail(2, "unknown key '" + a[i + 2] + "' (enter, escape, tab, space, arrows, back, a letter)");
      script.push_back(ui::key(static_cast<int>(id), vk));
      i += 2;
    } else if (w == "help") {
      if (!need(1) || !number(a[i + 1], 65535, &id) || id == 0) return fail(2, "help needs a control id");
      script.push_back(ui::call(helpStep, reinterpret_cast<void*>(uintptr_t(id))));
      ++i;
    } else if (w == "answer") {
      static const std::pair<const char*, intptr_t> answers[] = {
          {"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES},       {"no", IDNO},
          {"abort", IDABORT}, {"retry", IDRETRY}, {"ignore", IDIGNORE}};
      intptr_t value = 0;
      for (const auto& p : answers)
        if (need(1) && a[i + 1] == p.first) value = p.second;
      if (!value) return fail(2, "answer needs ok, cancel, yes, no, abort, retry or ignore");
      script.push_back(ui::call(answerStep, reinterpret_cast<void*>(value)));
      ++i;
    } else if (w == "file") {
      if (!need(1) || a[i + 1].empty()) return fail(2, "file needs PATH[,new|read|delete] or cancel");
      std::vector<ui::FileStep> steps;
      if (a[i + 1] == "cancel") {
        steps.push_back(ui::filePress(IDCANCEL));
      } else {
        std::string path = a[i + 1];
        int button = IDOK;
        const size_t comma = path.rfind(',');
        if (comma != std::string::npos) {
          const std::string how = path.substr(comma + 1);
          button = how == "new" ? 5001 : how == "read" ? 5002 : how == "delete" ? 5003 : 0;
          if (!button) return fail(2, "file takes new, read or delete after the comma, not '" + how + "'");
          path.resize(comma);
        }
        std::u16string text;
        if (path.empty() || path.size() > 1024 || !widen(path, text))
          return fail(2, "the file action's path must be 1 to 1024 characters of UTF-8");
        steps.push_back(ui::fileName(text));
        steps.push_back(ui::filePress(button));
      }
      g_run.fileScripts.push_back(steps);
      script.push_back(ui::call(fileStep, reinterpret_cast<void*>(uintptr_t(g_run.fileScripts.size() - 1))));
      ++i;
    } else if (w == "files") {
      // The folder is reached through the folder list and the names are
      // picked in the file list, as the user of an old-style dialog does;
      // the dialog then fills its buffer (the folder, a blank, the names
      // with blanks between, the offset of the first name).
      if (!need(2)) return fail(2, "files needs a folder X:\\... and NAME[|NAME...]");
      std::u16string folder, names;
      if (!widen(a[i + 1], folder) || folder.size() < 3 || folder.size() > 259 || folder[1] != u':' ||
          folder[2] != u'\\' || !std::isalpha(static_cast<unsigned char>(a[i + 1][0])))
        return fail(2, "files needs a folder of 3 to 259 characters beginning with a drive, X:\\");
      if (!widen(a[i + 2], names) || names.empty() || names.size() > 1024 || names.front() == u'|' ||
          names.back() == u'|' || names.find(u"||") != std::u16string::npos ||
          names.find_first_of(u"\\/:") != std::u16string::npos)
        return fail(2, "files needs NAME[|NAME...]: names without a folder, '|' between them");
      std::vector<ui::FileStep> steps{ui::fileFolder(folder.substr(0, 3))};
      for (size_t from = 3; from < folder.size();) {
        size_t to = folder.find(u'\\', from);
        if (to == std::u16string::npos) to = folder.size();
        if (to > from) steps.push_back(ui::fileFolder(folder.substr(from, to - from)));
        from = to + 1;
      }
      steps.push_back(ui::filePick(names));
      steps.push_back(ui::filePress(IDOK));
      g_run.fileScripts.push_back(steps);
      script.push_back(ui::call(fileStep, reinterpret_cast<void*>(uintptr_t(g_run.fileScripts.size() - 1))));
      i += 2;
    } else if (w == "wait") {
      if (!need(1) || !number(a[i + 1], 3600000, &id)) return fail(2, "wait needs milliseconds (at most 3600000)");
      script.push_back(ui::wait(static_cast<uint32_t>(id)));
      ++i;
    } else if (w == "render") {
      if (!need(2) || !renderSpec(a[i + 1])) return fail(2, "render needs ID or ID:CONTROL and a file");
      const std::string& file = a[i + 2];
      const bool png = file.size() >= 4 && file.compare(file.size() - 4, 4, ".png") == 0;
      if (!png && (file.size() < 4 || file.compare(file.size() - 4, 4, ".svg") != 0))
        return fail(2, "render needs a file name ending in .png or .svg");
      std::string why;
      if (!acceptOutputPath(file, &why)) return fail(2, why);
      long open = 0;
      if (need(3) && a[i + 3] == "--open") {
        if (!need(4) || !number(a[i + 4], 65535, &open) || open == 0)
          return fail(2, "render's --open needs the id of a combo box");
      }
      g_run.renderIds.push_back(a[i + 1]);
      g_run.renderFiles.push_back(file);
      g_run.renderOpen.push_back(static_cast<int>(open));
      script.push_back(ui::call(renderStep, reinterpret_cast<void*>(uintptr_t(g_run.renderIds.size() - 1))));
      i += open ? 4 : 2;
    } else {
      return fail(2, "unknown action '" + w + "' (zeltctl help sheet)");
    }
    std::string said;
    for (size_t k = first; k <= i; ++k) said += (k > first ? " " : "") + a[k];
    words.push_back(said);
  }
  (void)device;
  return 0;
}

}  // namespace

int sheetCommand(const std::vector<std::string>& args) {
  std::string name, devmodeFile, outFile;
  bool device = false, noUi = false;
  std::vector<std::string> actions, sets;
  size_t i = 1;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--set") {
      if (i + 1 >= args.size()) return fail(2, "--set needs NAME=VALUE");
      sets.push_back(args[++i]);
    } else if (a == "--device") {
      device = true;
    } else if (a == "--no-ui") {
      noUi = true;
    } else if (a == "--devmode" || a == "-o") {
      if (i + 1 >= args.size()) return fail(2, a + " needs a file");
      (a == "-o" ? outFile : devmodeFile) = args[++i];
    } else if (name.empty() && a.rfind("-", 0) != 0) {
      name = a;
    } else if (!name.empty() && a.rfind("-", 0) != 0) {
      break;
    } else {
      return fail(2, "unexpected argument '" + a + "'");
    }
  }
  if (name.empty()) return fail(2, "sheet needs a printer name");
  actions.assign(args.begin() + long(i), args.end());
  if (device && (noUi || !devmodeFile.empty() || !outFile.empty() || !sets.empty()))
    return fail(2, "--device takes no --no-ui, --devmode, --set or -o: the device sheet has no DEVMODE of its own");
  if (noUi && !actions.empty()) return fail(2, "--no-ui opens no sheet, so it takes no actions");
  std::vector<ui::Action> parsed;
  std::vector<std::string> words;
  if (int r = parseActions(actions, parsed, words, device)) return r;
  // Each user action on a control or page is checked just before it runs,
  // and followed by the report of what it moved.
  std::vector<ui::Action> script;
  if (!parsed.empty()) script.push_back(ui::call(watchStart, nullptr)), g_userStep.push_back(false);
  for (size_t k = 0; k < parsed.size(); ++k) g_planned.push_back({words[k], parsed[k]});
  for (size_t k = 0; k < parsed.size(); ++k) {
    const ui::Action& a = parsed[k];
    if (a.kind != ui::Action::Call && a.kind != ui::Action::Wait)
      script.push_back(ui::call(checkStep, reinterpret_cast<void*>(uintptr_t(k)))), g_userStep.push_back(false);
    script.push_back(a);
    g_userStep.push_back(true);
    // OK and Cancel close the sheet; list, render and answer move nothing.
    const bool quiet = a.kind == ui::Action::Call &&
                       ((a.call == pressStep && a.callArg != reinterpret_cast<void*>(uintptr_t(PSBTN_APPLYNOW))) ||
                        a.call == answerStep || a.call == listStep || a.call == renderStep);
    if (a.kind == ui::Action::Call && a.call == dialogStep)
      script.push_back(ui::call(dialogOpenedStep, a.callArg)), g_userStep.push_back(false);
    if (a.kind == ui::Action::Call && a.call == helpStep)
      script.push_back(ui::call(helpReportStep, a.callArg)), g_userStep.push_back(false);
    if (!quiet) script.push_back(ui::call(watchReport, nullptr)), g_userStep.push_back(false);
    // A dialog's ok or cancel is followed by what its close moved; a
    // sheet's closes the sheet before this step could run.
    if (a.kind == ui::Action::Call && a.call == pressStep)
      script.push_back(ui::call(pressReport, nullptr)), g_userStep.push_back(false);
  }
  std::string why;
  if (!outFile.empty() && !acceptOutputPath(outFile, &why)) return fail(1, why);
  std::vector<BYTE> in;
  if (!sets.empty()) {
    // The sheet opens on the application's DEVMODE with each --set written
    // into it, as print hands its job over.
    if (int r = settingsDevmode(name, devmodeFile, sets, &in)) return r;
  } else if (!devmodeFile.empty() && !readDevmodeFile(devmodeFile, in, &why)) {
    return fail(1, why);
  }

  // The sheet's text in real letters: every dialog face in DejaVu Sans,
  // the fixed-pitch faces in DejaVu Sans Mono.
  zplat::paint::mapFont(u"", zplat::font::dejaVuFile("sans"));
  for (const char16_t* fixed : {u"Courier New", u"Courier", u"Lucida Console", u"Consolas"})
    zplat::paint::mapFont(fixed, zplat::font::dejaVuFile("mono"));

  Session s;
  if (int r = openContext(name, s)) return r;
  g_run.ctx = s.ctx;
  zplat::setMessageBoxResponder(respond, nullptr);
  ui::setStallHandler(onStall, nullptr);
  ui::setScript(script);

  std::u16string wname;
  widen(name, wname);
  int status = 0;
  std::vector<BYTE> outcome;
  bool outWritten = false;
  if (device) {
    DWORD needed = 0;
    GetPrinterDriverW(s.printer, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> info(needed ? needed : 1);
    HMODULE library = nullptr;
    if (needed && GetPrinterDriverW(s.printer, nullptr, 3, info.data(), needed, &needed))
      library = LoadLibraryW(reinterpret_cast<DRIVER_INFO_3W*>(info.data())->pConfigFile);
    using Props = BOOL(WINAPI*)(HWND, HANDLE);
    auto props = library ? reinterpret_cast<Props>(GetProcAddress(library, "PrinterProperties")) : nullptr;
    if (!props) {
      if (library) FreeLibrary(library);
      return fail(1, "the driver of " + name + " has no PrinterProperties");
    }
    // The printer folder opens the device settings with full access for a
    // user who may administer the queue, so the driver can store them and
    // record what it notices (a rename); any other user gets a read-only
    // sheet on a default handle.
    HANDLE admin = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(wname.data(), &admin, &all)) {
      const DWORD error = GetLastError();
      if (error != ERROR_ACCESS_DENIED) {
        FreeLibrary(library);
        return fail(1, "cannot open " + name + " for its device settings (last error " + std::to_string(error) + ")");
      }
      admin = nullptr;
    }
    std::map<std::u16string, std::string> before, after;
    const bool read = printerData(s.printer, before);
    const BOOL r = props(nullptr, admin ? admin : s.printer);
    if (admin) ClosePrinter(admin);
    FreeLibrary(library);
    // TRUE says only that the sheet closed with OK: a read-only sheet says
    // it too. Whether anything reached printer data is told apart, since
    // even a cancelled sheet may record a rename or its permission probe.
    if (!r)
      std::printf("result: FALSE (nothing stored)\n");
    else if (admin)
      std::printf("result: TRUE (stored)\n");
    else
      std::printf("result: TRUE (nothing stored: the user may not administer %s)\n", name.c_str());
    if (!read || !printerData(s.printer, after)) {
      std::printf("printer data: unreadable\n");
    } else {
      // Values added, rewritten with other bytes, or removed.
      size_t changed = 0;
      for (const auto& [key, value] : after) {
        auto was = before.find(key);
        if (was == before.end() || was->second != value) ++changed;
      }
      for (const auto& entry : before) changed += after.count(entry.first) ? 0 : 1;
      if (changed)
        std::printf("printer data: %zu value%s changed\n", changed, changed == 1 ? "" : "s");
      else
        std::printf("printer data: unchanged\n");
    }
  } else {
    const LONG size = DocumentPropertiesW(nullptr, s.printer, wname.data(), nullptr, nullptr, 0);
    if (size <= 0) return fail(1, "the driver of " + name + " gives no DEVMODE size");
    std::vector<BYTE> out(static_cast<size_t>(size), 0);
    const std::vector<BYTE> untouched = out;
    DWORD mode = DM_OUT_BUFFER | (noUi ? 0 : DM_PROMPT);
    if (!in.empty()) mode |= DM_IN_BUFFER;
    const LONG r = DocumentPropertiesW(nullptr, s.printer, wname.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                       in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data()), mode);
    std::printf("result: %ld (%s)\n", static_cast<long>(r),
                r == IDOK ? "IDOK" : r == IDCANCEL ? "IDCANCEL" : r < 0 ? "error" : "size");
    const bool written = out != untouched;
    std::printf("output DEVMODE: %s\n", written ? "written" : "unwritten");
    if (r < 0) status = 1;
    outcome = std::move(out);
    outWritten = written;
  }
  printDialogsAndHelp();
  for (HWND h : g_watch.logged) zplat::ui::logMessages(h, false);
  g_watch = Watch{};
  // Reports queued after the last action that ran are not actions of the user.
  size_t unrun = ui::actionsLeft();
  if (unrun) unrun = countUserActions(unrun);
  ui::setScript({});
  ui::setStallHandler(nullptr, nullptr);
  zplat::setMessageBoxResponder(nullptr, nullptr);
  if (unrun && g_run.failure.empty())
    g_run.failure = "the sheet closed before " + std::to_string(unrun) + " of the actions ran";
  if (g_run.failure.empty() && !g_run.answers.empty()) {
    std::string left;
    for (const auto& a : g_run.answers) left += (left.empty() ? "'answer " : ", 'answer ") + a.first + "'";
    g_run.failure = left + (g_run.answers.size() == 1 ? " was" : " were") + " not used: no message box asked";
  }
  if (g_run.failure.empty() && g_run.stalls > 0)
    g_run.failure = "the script ended with the sheet open: it was cancelled";
  // A run that did not go as scripted leaves -o as it was.
  if (!g_run.failure.empty())
    return fail(1, g_run.failure + (outFile.empty() ? "" : " (" + outFile + " left as it was)"));
  if (!outFile.empty()) {
    if (!outWritten) {
      std::fprintf(stderr, "zeltctl: the driver wrote no DEVMODE; %s not written\n", outFile.c_str());
    } else if (!writeFileWhole(outFile, outcome.data(), outcome.size(), &why)) {
      return fail(1, why);
    }
  }
  return status;
}
