// The user code of the driver information item is set only while the
// job-control button of the printer settings page (page 1010, control 2570)
// is usable by the rules. The sample's page lacks that button: a handle's
// own copy of the page gets one, tied to the page's symbol, and the model
// gives that symbol a rule group.
#pragma once

#include <string>
#include <vector>

#include "settings/page_lookup.h"

namespace zelt::test {

// The full sample's text with the page symbol and the rule group the button
// needs; empty when the sample no longer has the line the group goes after.
inline std::string withJobControlRules(std::string model) {
  const std::string preset = " { ZLD_IDD_PRESET NULL NULL NULL DuplexMediaAtOk NULL NULL NULL }\n";
  const size_t at = model.find(preset);
  if (at == std::string::npos) return {};
  model.insert(at + preset.size(), " { ZLD_IDD_DIALOG_INIT NULL NULL NULL NULL NULL NULL NULL }\n");
  model +=
      "\n*OpenUI *ZLD_IDD_DIALOG_INIT: Boolean\n"
      "*DefaultZLD_IDD_DIALOG_INIT: True\n"
      "*CloseUI: *ZLD_IDD_DIALOG_INIT\n";
  return model;
}

// Adds the button to a context's copy of page 1010 and takes it out again
// (at the latest when destroyed): take it out before the context is freed.
class JobControlButton {
 public:
  JobControlButton() = default;
  JobControlButton(const JobControlButton&) = delete;
  JobControlButton& operator=(const JobControlButton&) = delete;
  ~JobControlButton() { remove(); }

  // False when the context has no page 1010.
  bool add(DrvContext* ctx) {
    remove();
    PageDef* found = CtxFindPage(ctx, 1010);
    if (!found) return false;
    page = found;
    savedControls = page->controls;
    savedCount = page->controlCount;
    controls.assign(page->controls, page->controls + page->controlCount);
    ControlDef button{};
    button.controlId = 2570;
    button.symbol = page->symbol;
    controls.push_back(button);
    page->controls = controls.data();
    page->controlCount = static_cast<SHORT>(controls.size());
    return true;
  }
  void remove() {
    if (!page) return;
    page->controls = savedControls;
    page->controlCount = savedCount;
    page = nullptr;
  }

 private:
  PageDef* page = nullptr;
  ControlDef* savedControls = nullptr;
  SHORT savedCount = 0;
  std::vector<ControlDef> controls;
};

}  // namespace zelt::test
