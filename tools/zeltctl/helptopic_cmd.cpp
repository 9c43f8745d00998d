// zeltctl helptopic ID | helptopic --check: the help topic a help id opens
// under HTML Help, and the help ids of the pages and controls that open
// none.
#include <cstdio>
#include <string>
#include <vector>

#include "settings/lookup_tables.h"
#include "settings/page_def.h"
#include "zeltctl.h"

namespace {

const char* kUsage = "usage: zeltctl helptopic ID | helptopic --check";

// Every page and control of this build's page table whose help id names
// no topic, one line each. Returns how many.
int checkHelpIds() {
  WORD count = 0;
  const PageDef* pages = PageStaticTable(&count);
  int missing = 0;
  for (WORD p = 0; pages && p < count; ++p) {
    const PageDef& page = pages[p];
    if (page.helpId && !ResFindHelpTopic(page.helpId)) {
      std::printf("page %u: help id %u has no topic\n", page.pageId, page.helpId);
      ++missing;
    }
    for (SHORT c = 0; page.controls && c < page.controlCount; ++c) {
      const ControlDef& control = page.controls[c];
      if (control.helpId && !ResFindHelpTopic(control.helpId)) {
        std::printf("page %u control %u: help id %u has no topic\n", page.pageId, control.controlId, control.helpId);
        ++missing;
      }
    }
  }
  return missing;
}

}  // namespace

int helptopicCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) return fail(2, kUsage);
  if (args[1] == "--check") return checkHelpIds() ? 1 : 0;
  const std::string& id = args[1];
  unsigned long value = 0;
  if (id.empty() || id.size() > 5 || id.find_first_not_of("0123456789") != std::string::npos ||
      (value = std::stoul(id)) > 0xFFFF)
    return fail(2, "a help id is a number from 0 to 65535, not '" + id + "'");
  const WCHAR* topic = ResFindHelpTopic(static_cast<WORD>(value));
  std::printf("%s\n", topic ? narrow(topic).c_str() : "none");
  return 0;
}
