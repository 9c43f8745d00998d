// Settings whose values zeltctl never prints: passwords, network keys and
// user codes. Files and stores keep them as the driver writes them; only the
// terminal and the tool's reports see "(set)" or "(empty)".
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>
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

std::string shownPjlLine(const std::string& line) {
  // "@PJL SET NAME = VALUE" or "@PJL SET NAME=VALUE", any case.
  std::string upper(line);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const size_t eq = upper.find('=');
  if (upper.rfind("@PJL", 0) != 0 || eq == std::string::npos) return line;
  const std::string name = upper.substr(0, eq);
  bool secret = false;
  for (const char* marker : {"USERCODE", "PASSWORD", "PASSCODE", "NETWORKKEY"})
    secret = secret || name.find(marker) != std::string::npos;
  if (!secret) return line;
  size_t start = eq + 1;
  while (start < line.size() && line[start] == ' ') ++start;
  size_t end = line.size();
  while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
  std::string value = line.substr(start, end - start);
  const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  if (quoted) value = value.substr(1, value.size() - 2);
  const std::string shown = secretShown(value.empty());
  return line.substr(0, start) + (quoted ? "\"" + shown + "\"" : shown) + line.substr(end);
}

void maskSecretBytes(uint8_t frameType, std::vector<uint8_t>& bytes) {
  if (frameType == 0xF7) {
    // The DEVMODE copy: the secret settings of its public and private part.
    WORD count = 0;
    const ItemDef* rows = ItemStaticTable(&count);
    for (WORD i = 0; rows && i < count; ++i) {
      const size_t size = rows[i].descriptor & 0xFFFF;
      if (!isSecretItem(static_cast<WORD>(rows[i].id)) || ((rows[i].descriptor >> 30) & 3) != 1) continue;
      if (rows[i].offset + size <= bytes.size()) std::fill_n(bytes.begin() + rows[i].offset, size, 0);
    }
    return;
  }
  const std::string text(bytes.begin(), bytes.end());
  for (size_t at = text.find("@PJL"); at != std::string::npos; at = text.find("@PJL", at + 4)) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (shownPjlLine(line) == line) continue;
    for (size_t i = at + line.find('=') + 1; i < end; ++i)
      if (bytes[i] != '"' && bytes[i] != ' ' && bytes[i] != '\r') bytes[i] = '*';
  }
}

std::string shownValueText(const ContextItem* item, const std::string& text) {
  if (!isSecretItem(item)) return text;
  return secretShown(text.empty() || text == "\"\"" || text == "0");
}
