// The full sample's text with a rule group for the printer settings page's
// symbol: the job-control button of that page (control 2570) is usable by
// the rules only with one, and the user code of the driver information item
// is set only while it is. The sample itself has none.
#pragma once

#include <string>

namespace zelt::test {

// Empty when the sample no longer has the line the group goes after.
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

}  // namespace zelt::test
