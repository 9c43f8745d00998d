// The user code of the driver information item is set only while the
// job-control button of the printer settings page (page 1010, control 2570)
// is usable by the rules: the page has the button, tied to the page's
// symbol, and a model gives that symbol a rule group (job_control_rules.h).
// A page table without the button gets one in a handle's own copy of the
// page.
#pragma once

#include <string>
#include <vector>

#include "job_control_rules.h"
#include "settings/page_lookup.h"

namespace zelt::test {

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
    if (CtxFindControlByDlgId(ctx, found, 2570)) return true;  // the page has it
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
