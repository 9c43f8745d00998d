// zeltctl summary PRINTER [--list status|maintenance|lock|version]
// [--devmode FILE] [NAME=VALUE ...]: the settings summary one of the four
// dialogs would show, built by the driver's own builder on a hidden
// multi-line edit bound to the dialog's text control, on a context of the
// queue after the optional DEVMODE and changes. Nothing is stored.
#include <cstdio>
#include <string>
#include <vector>

#include "features/fm_summary.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "zeltctl.h"

namespace {

const char* kUsage =
    "usage: zeltctl summary PRINTER [--list status|maintenance|lock|version] [--devmode FILE] [NAME=VALUE ...]";

struct SummaryDialog {
  const char* name;
  WORD page, control;
};
const SummaryDialog kDialogs[] = {
    {"status", 1020, 2248}, {"maintenance", 1007, 2148}, {"lock", 4032, 3164}, {"version", 4027, 3086}};

// The text with each line of a secret setting's row shown as zeltctl shows
// secrets: the row's label, then "(set)" or "(empty)".
std::u16string maskSecrets(DrvContext* ctx, const ControlDef* control, std::u16string text) {
  size_t count = 0;
  const SummaryRow* rows = FmSummaryRows(control, &count);
  for (size_t i = 0; rows && i < count; ++i) {
    for (WORD symbol : {rows[i].switchSymbol, rows[i].valueSymbol}) {
      ContextItem* item = symbol ? ItemFindByControl(ctx, symbol) : nullptr;
      if (!item || !isSecretItem(item)) continue;
      WCHAR label[512] = {}, value[1025] = {};
      ResLoadString(ctx, rows[i].label, label, 512, 1);
      ItemFormatValueText(ctx, symbol, value, 1025);
      if (!value[0]) continue;
      const std::u16string head(label), line = head + value;
      std::u16string shown;
      for (char c : secretShownFor(ctx, item)) shown += static_cast<char16_t>(c);
      // A line is the row's when it is the label and the value whole.
      for (size_t at = text.find(line); at != std::u16string::npos; at = text.find(line, at + 1)) {
        const size_t end = at + line.size();
        const bool starts = at == 0 || text[at - 1] == u'\n';
        const bool ends = end == text.size() || text[end] == u'\r';
        if (starts && ends) text.replace(at + head.size(), line.size() - head.size(), shown);
      }
    }
  }
  return text;
}

}  // namespace

int summaryCommand(const std::vector<std::string>& args) {
  std::string printer, list = "status", devmode;
  std::vector<std::string> changes;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--list" || a == "--devmode") {
      if (i + 1 >= args.size()) return fail(2, a + " needs " + (a == "--list" ? "a list name" : "a file"));
      (a == "--list" ? list : devmode) = args[++i];
    } else if (a.rfind("-", 0) == 0) {
      return fail(2, "unexpected argument '" + a + "'");
    } else if (printer.empty() && a.find('=') == std::string::npos) {
      printer = a;
    } else if (!printer.empty() && a.find('=') != std::string::npos && a.find('=') > 0) {
      changes.push_back(a);
    } else {
      return fail(2, "unexpected argument '" + a + "'");
    }
  }
  if (printer.empty()) return fail(2, kUsage);
  const SummaryDialog* dialog = nullptr;
  for (const SummaryDialog& d : kDialogs)
    if (list == d.name) dialog = &d;
  if (!dialog) return fail(2, "--list takes status, maintenance, lock or version, not '" + list + "'");

  Session s;
  if (int r = openContext(printer, s)) return r;
  DrvContext* ctx = s.ctx;
  std::string why;
  if (!devmode.empty() && !mergeDevmodeFile(ctx, devmode, &why)) return fail(1, why);
  // Every change is checked before any is applied.
  std::vector<std::pair<ContextItem*, std::string>> writes;
  for (const std::string& c : changes) {
    const size_t eq = c.find('=');
    const std::string name = c.substr(0, eq);
    ContextItem* item = findSettingByName(ctx, name);
    if (!item) return fail(1, noSettingNamed(name));
    writes.emplace_back(item, c);
  }
  for (const auto& [item, c] : writes) {
    const size_t eq = c.find('=');
    why = writeSettingText(ctx, item, c.substr(0, eq), c.substr(eq + 1));
    if (!why.empty()) return fail(1, why);
  }

  PageDef* page = CtxFindPage(ctx, dialog->page);
  ControlDef* control = page ? CtxFindControlByDlgId(ctx, page, dialog->control) : nullptr;
  if (!control || !FmSummaryRows(control, nullptr))
    return fail(1, "the " + list + " dialog has no summary text control in this driver's tables");
  HWND edit = CreateWindowExW(0, u"EDIT", u"", ES_MULTILINE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  if (!edit) return fail(1, "the text control could not be made");
  HWND kept = control->window;
  control->window = edit;
  FmSummaryBuildText(ctx, page, control);
  std::u16string text(kSummaryListCapacity, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  control->window = kept;
  DestroyWindow(edit);

  const std::string shown = narrow(maskSecrets(ctx, control, text));
  std::string out;
  for (size_t i = 0; i < shown.size(); ++i)
    if (!(shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n')) out += shown[i];
  std::fputs(out.c_str(), stdout);
  std::fputs("\n", stdout);
  return 0;
}
