// The full sample whose job header carries the identity texts, and the
// job-control fake's cipher, for the tests that follow a secret from where it
// is typed or stored to the printed job.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "zeltctl_run.h"

namespace zelt::test {

// The full sample with the job header carrying the owner, the converted job
// password, the authentication user and password and the network key (the
// sample itself sends only the user code). Written under the root.
inline std::string identityModel() {
  std::string model = fileText(std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
  const std::string options =
      "*OpenUI *ZLD_rdmOwnerName: String\n*StringValue: 16 ASCII\n"
      "*OptionCommand: { \"@PJL SET OWNER=%\"\" \"%\"<0D0A>\" }\n*CloseUI: *ZLD_rdmOwnerName\n\n"
      "*OpenUI *ZLD_wdmJOBPassword: String\n*StringValue: 228 ASCII|Password\n"
      "*OptionCommand: { \"@PJL SET JOBPASSWORD=%\"\" \"%\"<0D0A>\" }\n*CloseUI: *ZLD_wdmJOBPassword\n\n"
      "*OpenUI *ZLD_wdmAuthenticationUserName: String\n*StringValue: 128 ASCII\n"
      "*OptionCommand: { \"@PJL SET AUTHUSER=%\"\" \"%\"<0D0A>\" }\n*CloseUI: *ZLD_wdmAuthenticationUserName\n\n"
      "*OpenUI *ZLD_wdmAuthenticationPassword: String\n*StringValue: 192 ASCII|Password\n"
      "*OptionCommand: { \"@PJL SET AUTHPASSWORD=%\"\" \"%\"<0D0A>\" }\n*CloseUI: *ZLD_wdmAuthenticationPassword\n\n"
      "*OpenUI *ZLD_wdmAuthenticationNetworkKey: String\n*StringValue: 32 ASCII|Password\n"
      "*OptionCommand: { \"@PJL SET NETWORKKEY=%\"\" \"%\"<0D0A>\" }\n*CloseUI: *ZLD_wdmAuthenticationNetworkKey\n\n";
  const size_t at = model.find("*% Command strings");
  model.insert(model.rfind('\n', at - 2) + 1, options);
  const std::string group = "Type: GroupType ZLD_rdmUserCode\n";
  model.insert(model.find(group) + group.size(),
               "Type: GroupType ZLD_rdmOwnerName\nType: GroupType ZLD_wdmJOBPassword\n"
               "Type: GroupType ZLD_wdmAuthenticationUserName\nType: GroupType ZLD_wdmAuthenticationPassword\n"
               "Type: GroupType ZLD_wdmAuthenticationNetworkKey\n");
  const std::string path = zplat::rootDir() + "/identity.zmd";
  std::ofstream(path, std::ios::binary) << model;
  return path;
}

// The fake's cipher: a text reversed, then written as upper-case hex.
inline std::string fakeCipher(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    out += kHex[static_cast<unsigned char>(*it) >> 4];
    out += kHex[static_cast<unsigned char>(*it) & 15];
  }
  return out;
}

}  // namespace zelt::test
