// Settings whose values zeltctl never prints: passwords, network keys and
// user codes. Files and stores keep them as the driver writes them; only the
// terminal and the tool's reports see "(set)" or "(empty)".
#include <string>

#include "settings/item.h"
#include "zeltctl.h"

namespace {

// clang-format off
constexpr WORD kSecretItems[] = {
    203,    // rdmUserCode
    207,    // rdmJOBPassword
    208,    // rdmStoredPassword
    610,    // rdmSavePrintPassword
    682,    // rdmPrintAndSavePassword
    1010,   // wdmDllLogCode
    1142,   // wdmAuthenticationPassword
    1143,   // wdmAuthenticationNetworkKey
    1144,   // wdmChkAuthenticationPassword
    1145,   // wdmJOBPassword
    1146,   // wdmStoredPassword
    1147,   // wdmChkAuthenticationNetworkKey
    10003,  // rdmLogCode
    10273,  // rdmDllLogCode
};
// clang-format on

}  // namespace

bool isSecretItem(WORD id) {
  for (WORD s : kSecretItems)
    if (s == id) return true;
  return false;
}

bool isSecretItem(const ContextItem* item) { return item && isSecretItem(static_cast<WORD>(item->id)); }

std::string secretShown(bool empty) { return empty ? "(empty)" : "(set)"; }

std::string secretShownFor(DrvContext* ctx, ContextItem* item) {
  if (ItemIsTextType(ItemType(item))) {
    WCHAR first[2] = {};
    ItemGetTextN(ctx, item, first, 2);
    return secretShown(first[0] == 0);
  }
  return secretShown(ItemReadValue(ctx, item) == 0);
}

std::string shownValueText(const ContextItem* item, const std::string& text) {
  if (!isSecretItem(item)) return text;
  return secretShown(text.empty() || text == "\"\"" || text == "0");
}
