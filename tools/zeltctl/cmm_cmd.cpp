// zeltctl cmm check FILE: whether a colour profile passes the driver's
// header check, and the profile list store show prints.
#include <cstdio>
#include <string>
#include <vector>

#include "features/fm_cmm.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "zeltctl.h"

namespace {

// A path of the emulated machine: a drive letter and colon, or a UNC name.
bool machinePath(const std::string& s) {
  // The length test comes first so that s[0] and s[1] exist, and the cast keeps isalpha from being
  // given a negative char. A UNC name is known by its two leading backslashes.
  return (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) ||
         s.rfind("\\\\", 0) == 0;
}

// A negative offset is how the check reports a file that did not open; found holds no bytes of it
// then and is not read.
std::string fieldText(int offset, const BYTE* found) {
  if (offset < 0) return "the file does not open through the ANSI code page";
  char text[96];
  std::snprintf(text, sizeof text, "offset %d: found %02X %02X %02X %02X", offset, found[0], found[1], found[2],
                found[3]);
  return text;
}

int cmmCheck(const std::vector<std::string>& args) {
  if (args.size() != 3) return fail(2, args.size() < 3 ? "usage: zeltctl cmm check FILE" : "unexpected argument '" + args[3] + "'");
  const std::string& file = args[2];
  int offset = 0;
  BYTE found[4] = {};
  int failed = 0;
  // A machine path goes to the driver's own routine, which opens the file itself. Any other path
  // is a host file, read here and judged by the compare alone.
  if (machinePath(file)) {
    std::u16string wide;
    if (!widen(file, wide)) return fail(2, "FILE is not UTF-8");
    failed = ProfileHeaderFirstFailure(wide.c_str(), &offset, found);
  } else {
    std::vector<BYTE> bytes;
    std::string why;
    if (!readFile(file, bytes, kProfileHeaderBytes, &why)) return fail(1, why);
    // The compare takes a bare pointer with no length, so the buffer must hold exactly one header.
    // A shorter file is filled up with zeros and judged on those.
    bytes.resize(kProfileHeaderBytes, 0);
    failed = ProfileHeaderCompare(bytes.data(), &offset, found);
  }
  if (!failed) {
    std::printf("ok\n");
    return 0;
  }
  return fail(1, "not a profile the driver takes: " + fieldText(offset, found));
}

const char kHelp[] =
    "usage: zeltctl cmm check FILE\n"
    "  check    whether FILE passes the colour-profile header check\n";

}  // namespace

void showProfiles(DrvContext* ctx) {
  const int count = FmCmmGetProfileCount(ctx);
  std::printf("colour profiles: %d of %d (%d shipped)\n", count, FmCmmGetMaxProfiles(ctx), FmCmmGetDefaultCount(ctx));
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  // Without an ini path the loop body is skipped and only the count line is printed.
  for (int i = 0; i < count && ini; ++i) {
    WCHAR section[261], name[260] = {}, path[260] = {};
    FmCmmFormatSection(ctx, section, i);
    ProfGetString(section, u"rdmColorMatchingMode", u"", name, 260, ini);
    ProfGetString(section, u"wdmColorProfilePath", u"", path, 260, ini);
    int offset = 0;
    BYTE found[4] = {};
    // The check returns nonzero on failure, and only then are offset and found used for the text.
    const bool bad = ProfileHeaderFirstFailure(path, &offset, found) != 0;
    std::printf("  %d: \"%s\" %s: %s\n", i, narrow(name).c_str(), path[0] ? narrow(path).c_str() : "(no file)",
                bad ? fieldText(offset, found).c_str() : "ok");
  }
}

int cmmCommand(const std::vector<std::string>& args) {
  return runSubcommand(args, kHelp, {{"check", cmmCheck}}, "cmm needs check (zeltctl help cmm)");
}
