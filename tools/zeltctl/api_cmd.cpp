// zeltctl api: the application interface as an application meets it, run
// through zeltctl's linked copy of the exclusion library's code (never the
// library loaded by name as well), with that library's answers to the
// per-library questions.
//   version PRINTER...      the version check per name, in order
//   devmode PRINTER --mode M [--api V] [--devmode FILE] [-o FILE]
//   quality PRINTER --devmode FILE
//   check KIND ARG           KIND rpo, type or probe (a path), font (a face)
//   chapters PRINTER OP...   sub-commands on one handle's chapter table
//   profiles PRINTER         the colour-matching profiles by index
//   jobitem PRINTER ITEM     held or not; a text never shown
// A handle's DEVMODE may hold identity texts: a file written from one is
// readable by its owner only.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/api_exports.h"
#include "api/api_services.h"
#include "api/api_state.h"
#include "api/api_subcommands.h"
#include "features/fm_chapters.h"
#include "library_choice.h"
#include "settings/devmode_buffer.h"
#include "settings/item.h"
#include "zeltctl.h"

namespace {

const char kHelp[] =
    "usage: zeltctl api version PRINTER...\n"
    "       zeltctl api devmode PRINTER --mode M [--api V] [--devmode FILE] [-o FILE]\n"
    "       zeltctl api quality PRINTER --devmode FILE\n"
    "       zeltctl api check KIND ARG\n"
    "       zeltctl api chapters PRINTER OP...\n"
    "       zeltctl api profiles PRINTER\n"
    "       zeltctl api jobitem PRINTER ITEM\n"
    "       zeltctl api caps PRINTER ID... [--api V]\n"
    "       zeltctl api record PRINTER [--api V]\n"
    "       zeltctl api status PRINTER get ID [--version V] [--api V]\n"
    "       zeltctl api status PRINTER set ID [--mode M] [--api V] HEX|@FILE|FIELD=VALUE...\n"
    "       zeltctl api status PRINTER run FILE [--api V]\n"
    "       zeltctl api info PRINTER SUB [VALUE] [--api V]\n"
    "The application interface (ZELTDrv) of the exclusion library on a queue.\n"
    "example: zeltctl api devmode \"ZELT Sample\" --mode 1 -o app.dm\n";

// Pairs the name typed on the command line with the item number that ApiJcReadItem takes.
struct JobItem {
  const char* name;
  uint32_t item;
};
// jobctl's item names.
const JobItem kJobItems[] = {
    {"user-code", 1}, {"owner", 2},     {"job-password", 3}, {"user-id", 4},        {"document", 5},
    {"tel-no", 6},    {"tel-line", 7},  {"stored-password", 8}, {"auth-user", 9}, {"auth-password", 10},
    {"network-key", 11},
};

// Unlike parseCount this takes a sign and, through base 0, hexadecimal and octal: 0x10 is 16.
// Empty text is refused first because strtoll would read it as 0.
bool parseInt(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  // strtoll clamps a number that is too large to the limits of long long, which the 32-bit range
  // test then refuses.
  if (*end || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// The name as the exports take it: ANSI of the machine's code page.
bool ansiName(const std::string& utf8, std::string& ansi) {
  std::u16string wide;
  if (!widen(utf8, wide)) return false;
  char buffer[600] = {};
  // The length -1 converts the NUL too, so the buffer is terminated. A name that does not fit in
  // 600 bytes gives 0 and fails, while a character the code page lacks is substituted without an
  // error.
  const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const WCHAR*>(wide.c_str()), -1, buffer,
                                    sizeof buffer, nullptr, nullptr);
  if (n <= 0) return false;
  ansi.assign(buffer);
  return true;
}

// Enables a handle and sets its version; prints why it cannot.
ApiHandle openHandle(const std::string& printer, int32_t version) {
  // A return of 0 means the reason is already printed, so callers just return 1. Any other handle
  // must go back through ApiDisable on every path.
  std::string ansi;
  if (!ansiName(printer, ansi)) {
    fail(2, "the printer name is not valid UTF-8");
    return 0;
  }
  const ApiHandle h = ApiEnable(ansi.c_str());
  if (!h) {
    fail(1, "no handle on " + printer + " (no such printer, or its settings cannot be built)");
    return 0;
  }
  // The version is set on the handle before any request is made, because callers print and use the
  // version in effect afterwards.
  const ApiInitInfo info{0, version};
  ApiInit(h, &info);
  return h;
}

int apiVersionCommand(const std::vector<std::string>& args) {
  if (args.size() < 3) return fail(2, "api version needs at least one printer name");
  // Names are checked one after the other, and the versions are printed after the last check. A
  // name that cannot be converted ends the command with the earlier answers already shown.
  for (size_t i = 2; i < args.size(); ++i) {
    std::string ansi;
    if (!ansiName(args[i], ansi)) return fail(2, "the printer name is not valid UTF-8");
    std::printf("%s: %d\n", args[i].c_str(), ApiCheckVersion(ansi.c_str()));
  }
  std::printf("highest version %d, version in effect %d\n", ApiHighestVersion(), ApiVersionInEffect());
  return 0;
}

int apiDevmodeCommand(const std::vector<std::string>& args) {
  if (args.size() < 3 || args[2].rfind("--", 0) == 0) return fail(2, "api devmode needs a printer name");
  int32_t mode = 0, version = 20;
  bool haveMode = false;
  std::string in, out;
  for (size_t i = 3; i < args.size(); ++i) {
    // An option that is the last word has no value, matches none of the branches and is reported
    // as an unexpected argument.
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--mode" && hasValue) {
      if (!parseInt(args[++i], &mode)) return fail(2, "--mode needs a number");
      haveMode = true;
    } else if (args[i] == "--api" && hasValue) {
      if (!parseInt(args[++i], &version)) return fail(2, "--api needs a number");
    } else if (args[i] == "--devmode" && hasValue) {
      in = args[++i];
    } else if (args[i] == "-o" && hasValue) {
      out = args[++i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (!haveMode) return fail(2, "api devmode needs --mode");
  std::string why;
  // The output path and the input file are both checked before a handle is opened, so a bad file
  // name ends the command without touching the printer.
  if (!out.empty() && !acceptOutputPath(out, &why)) return fail(1, why);
  std::vector<BYTE> record;
  if (!in.empty() && !readDevmodeFile(in, record, &why)) return fail(1, why);
  const ApiHandle h = openHandle(args[2], version);
  if (!h) return 1;
  std::vector<BYTE> dm(kDmDevmodeSize, 0);
  // Bit 8 of the mode selects the call that takes an input DEVMODE: mode 9 goes there, mode 1 to
  // the plain call. A --devmode file given without that bit is read and checked, but not passed
  // on.
  const int32_t result = (mode & 8) ? ApiGetDevmodeEx(h, mode, dm.data(), record.empty() ? nullptr : record.data())
                                    : ApiGetDevmode(h, mode, dm.data());
  // Printed before ApiDisable because the last error is asked for by handle.
  std::printf("mode %d at version %d: result %d, last error %d\n", mode, ApiVersionInEffect(), result,
              ApiGetLastError(h));
  ApiDisable(h);
  // Only a negative result is a failure. The file is written after this test, so a failed request
  // leaves no output.
  if (result < 0) return fail(1, "the DEVMODE request failed");
  if (!out.empty()) {
    if (!writeFileWhole(out, dm.data(), dm.size(), &why, true)) return fail(1, why);
    std::printf("wrote %zu bytes to %s\n", dm.size(), out.c_str());
  }
  return 0;
}

int apiQualityCommand(const std::vector<std::string>& args) {
  if (args.size() < 3 || args[2].rfind("--", 0) == 0) return fail(2, "api quality needs a printer name");
  std::string in;
  for (size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--devmode" && i + 1 < args.size()) in = args[++i];
    else return fail(2, "unexpected argument '" + args[i] + "'");
  }
  if (in.empty()) return fail(2, "api quality needs --devmode FILE");
  std::string why;
  std::vector<BYTE> record;
  if (!readDevmodeFile(in, record, &why)) return fail(1, why);
  const ApiHandle h = openHandle(args[2], 20);
  if (!h) return 1;
  DrvContext* ctx = ApiHandleFind(h);
  // The order is the point of this command: save the quality settings, merge the file's DEVMODE
  // over them with mode 8, then restore. The table shows the settings on both sides of the
  // restore.
  ApiSaveQuality(h);
  std::vector<BYTE> merged(kDmDevmodeSize), restored(kDmDevmodeSize);
  const int32_t m = ApiGetDevmodeEx(h, 8, merged.data(), record.data());
  // The quality settings as the merge left them, then after the restore.
  std::vector<std::string> before;
  // Reads the handle's own item rows, which the merge has just changed. The values are kept as
  // text because the restore works on the same rows.
  auto* rows = TableRows<ContextItem>(ctx->items);
  for (WORD i = 0; i < ctx->items->count; ++i)
    if (rows[i].state & kItemStateQuality) before.push_back(itemValueText(ctx, &rows[i]));
  const int32_t r = ApiRestoreQuality(h);
  // Mode 4 is asked for after the restore, so its result belongs to the restored settings.
  const int32_t four = ApiGetDevmode(h, 4, restored.data());
  std::printf("merge %d, restore %d, mode 4 %d\n", m, r, four);
  std::printf("%-36s %-20s %s\n", "setting", "after the merge", "after the restore");
  // k pairs the saved texts with the rows by position. Both walks must therefore use the same test
  // and the same order, or values would appear beside the wrong setting.
  size_t k = 0;
  for (WORD i = 0; i < ctx->items->count; ++i) {
    if (!(rows[i].state & kItemStateQuality)) continue;
    std::printf("%-36s %-20s %s\n", itemName(ctx, &rows[i]).c_str(), before[k++].c_str(),
                itemValueText(ctx, &rows[i]).c_str());
  }
  ApiDisable(h);
  // The restore's result is printed but does not decide the exit code; only the two DEVMODE
  // requests do.
  return m < 0 || four < 0 ? fail(1, "a DEVMODE request failed") : 0;
}

// These checks need no printer, so no handle is opened. The last argument is a face name for font
// and a path for the others, converted to ANSI in each case.
int apiCheckCommand(const std::vector<std::string>& args) {
  if (args.size() != 4) return fail(2, "api check needs rpo, type, probe or font and an argument");
  std::string path;
  if (!ansiName(args[3], path)) return fail(2, "the argument is not valid UTF-8");
  if (args[2] == "font") {
    std::printf("TrueType family installed: %d\n", ApiIsFontInstalled(nullptr, path.c_str()));
  } else if (args[2] == "rpo") {
    std::printf("overlay name: %d\n", ApiIsRpoFileName(path.c_str()));
  } else if (args[2] == "type") {
    // The kind is not taken from the command line: the path is tested as both kinds and each
    // answer gets its own line.
    std::printf("bitmap (kind 2): %d\noverlay (kind 3): %d\n", ApiCheckFileType(nullptr, 2, path.c_str()),
                ApiCheckFileType(nullptr, 3, path.c_str()));
  } else if (args[2] == "probe") {
    char full[260] = {};
    const int ok = ApiProbeWritablePath(path.c_str(), full);
    // The full path is printed only when the probe succeeded; otherwise both inserts are empty
    // strings.
    std::printf("writable: %d%s%s\n", ok, ok ? ", full path " : "", ok ? full : "");
  } else {
    return fail(2, "unknown check '" + args[2] + "' (rpo, type, probe or font)");
  }
  return 0;
}

// One chapter operation as typed: add:F[-L], del:K, clear, read:K.
struct ChapterOp {
  // The number ApiSubcommand takes: 2 adds, 3 deletes, 4 clears and 5 reads. The operands are the
  // page or index in a and the last page in b, which stays 0 when none is typed.
  int32_t sub;
  uint32_t a, b;
};

// Digits only, so signs, spaces and 0x are refused, and base 10 keeps 010 at ten. Ten digits are
// enough for 4294967295 and cannot overflow strtoull, which leaves only the 32-bit limit to test.
bool parseCount(const std::string& text, uint32_t* out) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool parseChapterOp(const std::string& text, ChapterOp* op) {
  *op = {0, 0, 0};
  if (text == "clear") {
    op->sub = 4;
    return true;
  }
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string verb = text.substr(0, colon), arg = text.substr(colon + 1);
  if (verb == "add") {
    op->sub = 2;
    // add:3-7 gives a = 3 and b = 7, and add:3 leaves b at 0. add:3- fails, because parseCount
    // refuses the empty text after the dash.
    const size_t dash = arg.find('-');
    if (dash == std::string::npos) return parseCount(arg, &op->a);
    return parseCount(arg.substr(0, dash), &op->a) && parseCount(arg.substr(dash + 1), &op->b);
  }
  if (verb == "del" || verb == "read") {
    op->sub = verb == "del" ? 3 : 5;
    return parseCount(arg, &op->a);
  }
  return false;
}

void printChapterTable(DrvContext* ctx) {
  // The stored count and maximum are printed beside the entries, so a count that differs from the
  // rows below can be seen. Only the low 16 bits of the maximum are shown.
  std::printf("  table: wdmChapterNum %d, wdmChapterMax %d\n", FmChapGetCount(ctx),
              static_cast<int>(ItemGetRaw(ctx, kChapItemMax, nullptr) & 0xFFFF));
  for (int32_t i = 0;; ++i) {
    const ChapterEntry* e = FmChapGetEntry(ctx, i);
    // The walk does not use the count: it ends at the first missing entry or at the first one
    // whose page is 0.
    if (!e || e->page == 0) break;
    // Zeroed first, so a range text that fills its field without a NUL is still terminated in the
    // copy.
    WCHAR range[17] = {};
    std::memcpy(range, e->range, sizeof e->range);
    std::printf("  %d: page %d, kind %d, tray %d, print side %d%s%s\n", i, e->page, e->kind, e->tray, e->side,
                range[0] ? ", range " : "", range[0] ? narrow(range).c_str() : "");
  }
}

int apiChaptersCommand(const std::vector<std::string>& args) {
  if (args.size() < 4 || args[2].rfind("--", 0) == 0) return fail(2, "api chapters needs a printer name and operations");
  // All operations are parsed before the printer is opened, so a mistyped one at the end of the
  // line stops the command before the earlier ones change the table.
  std::vector<ChapterOp> ops;
  for (size_t i = 3; i < args.size(); ++i) {
    ChapterOp op;
    if (!parseChapterOp(args[i], &op))
      return fail(2, "unknown operation '" + args[i] + "' (add:F[-L], del:K, clear, read:K)");
    ops.push_back(op);
  }
  const ApiHandle h = openHandle(args[2], 20);
  if (!h) return 1;
  DrvContext* ctx = ApiHandleFind(h);
  ApiPrinterOpen open;
  // The sub-commands run on the handle's context with its printer open. If the open fails, the
  // handle is still disabled before returning.
  if (!ApiOpenPrinter(ctx, &open, nullptr)) {
    ApiDisable(h);
    return fail(1, "the printer " + args[2] + " does not open");
  }
  for (size_t k = 0; k < ops.size(); ++k) {
    const ChapterOp& op = ops[k];
    // Each operation gets a fresh zeroed record, so nothing is carried over from the one before.
    // What does carry over is the chapter table in the context.
    ApiSubcommandRecord r{};
    r.io[0] = op.a;
    r.io[2] = op.b;
    // An io field the sub-command does not write shows as it was.
    if (op.sub == 2) r.io[3] = 0xFFFFFFFFu;
    const int result = ApiSubcommand(ctx, op.sub, &r);
    const char* what = args[3 + k].c_str();
    switch (op.sub) {
      case 2:
        // io[3] was preset to 0xFFFFFFFF, so a sub-command that leaves it alone prints -1 and
        // reads as no chapter dialog, apart from 0 for added and 1 for refused.
        std::printf("%s: result %d, io[3] %d (%s)\n", what, result, static_cast<int32_t>(r.io[3]),
                    r.io[3] == 0 ? "added" : r.io[3] == 1 ? "refused" : "no chapter dialog");
        break;
      case 3:
        // Here 0 is the good answer: a non-zero io[1] means that nothing was deleted.
        std::printf("%s: result %d, io[1] %u (%s)\n", what, result, r.io[1], r.io[1] ? "not deleted" : "deleted");
        break;
      case 4:
        std::printf("%s: result %d, io[0] %u\n", what, result, r.io[0]);
        break;
      default:
        std::printf("%s: result %d, ini entry: page %u, kind %u, tray %u, print side %u", what, result, r.io[1],
                    r.io[2], r.io[3], r.io[4]);
        // The last page is printed for kind 3 only; for other kinds io[5] is left out.
        if (r.io[2] == 3) std::printf(", last page %u", r.io[5]);
        std::printf("\n");
        break;
    }
    printChapterTable(ctx);
  }
  // Closed in the reverse order of opening, since the context used for the close belongs to the
  // handle. Refused operations show in the printed lines only, and the exit code stays 0.
  ApiClosePrinter(ctx, &open);
  ApiDisable(h);
  return 0;
}

int apiProfilesCommand(const std::vector<std::string>& args) {
  if (args.size() != 3) return fail(2, "api profiles needs a printer name");
  const ApiHandle h = openHandle(args[2], 20);
  if (!h) return 1;
  DrvContext* ctx = ApiHandleFind(h);
  ApiPrinterOpen open;
  if (!ApiOpenPrinter(ctx, &open, nullptr)) {
    ApiDisable(h);
    return fail(1, "the printer " + args[2] + " does not open");
  }
  // The count and the names are asked for with the printer open, and profiles are numbered from 0.
  // A profile without a name still gets its line, so the indexes stay complete.
  const int32_t count = ApiGetProfileCount(ctx);
  std::printf("colour-matching profiles: %d\n", count);
  for (int32_t i = 0; i < count; ++i) {
    // The room a capability name cell gives a profile name.
    WCHAR name[64] = {};
    const int got = ApiGetProfileName(ctx, i, name, 64);
    std::printf("  %d: %s\n", i, got ? narrow(name).c_str() : "(no name: the model lacks the profile-name control)");
  }
  ApiClosePrinter(ctx, &open);
  ApiDisable(h);
  return 0;
}

int apiJobitemCommand(const std::vector<std::string>& args) {
  if (args.size() != 4) return fail(2, "api jobitem needs a printer name and an item");
  const JobItem* item = nullptr;
  for (const JobItem& j : kJobItems)
    if (args[3] == j.name) item = &j;
  if (!item) return fail(2, "unknown item '" + args[3] + "'");
  std::u16string wide;
  if (!widen(args[2], wide)) return fail(2, "the printer name is not valid UTF-8");
  HANDLE h = nullptr;
  // Opens the printer directly by its UTF-16 name instead of through openHandle, so there is no
  // ANSI conversion and no API handle to disable.
  if (!OpenPrinterW(reinterpret_cast<WCHAR*>(wide.data()), &h, nullptr)) return fail(1, "no printer named " + args[2]);
  WCHAR text[80] = {};
  // The item's text has to be read to learn whether it is held. From here on it lies in this
  // buffer and must not reach the output.
  const int held = ApiJcReadItem(h, item->item, 1, text);
  ClosePrinter(h);
  if (!held) {
    std::printf("%s: not held\n", item->name);
  } else {
    // Held: (set) or (empty), never the text or its length.
    std::printf("%s: held %s\n", item->name, secretShown(text[0] == 0).c_str());
  }
  // Wiped on both paths, held or not, so the item's text does not stay behind on the stack.
  SysWipeMemory(text, sizeof text);
  return 0;
}

}  // namespace

// The capability commands (api_caps_cmd.cpp) open their handle here.
int apiOpenHandleForCaps(const std::string& printer, int32_t version) {
  return static_cast<int>(openHandle(printer, version));
}
int apiCapsCommand(const std::vector<std::string>& args);
int apiRecordCommand(const std::vector<std::string>& args);
// api status (api_status_cmd.cpp).
int apiStatusCommand(const std::vector<std::string>& args);
// api info (api_info_cmd.cpp).
int apiInfoCommand(const std::vector<std::string>& args);

// Picks the sub-command by args[1] and passes the whole list on, which is why the commands look
// for the printer or first operand at args[2]. Their return value is the exit code.
int apiCommand(const std::vector<std::string>& args) {
  // The exclusion library's answers: its rows, builds and storage writers.
  ZeltctlSetLibrary("exc");
  // Held until this function returns, so the whole sub-command runs under one lock, from opening
  // its handle to disabling it.
  ApiBoundaryLock hold;
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      // Help is looked for in every word before any dispatch, so --help at the end of a complete
      // command prints the usage and runs nothing.
      std::fputs(kHelp, stdout);
      return 0;
    }
  if (args.size() < 2) return fail(2, "api needs version, devmode, quality, check, jobitem, chapters, profiles, caps, record or status");
  const std::string& sub = args[1];
  if (sub == "version") return apiVersionCommand(args);
  if (sub == "devmode") return apiDevmodeCommand(args);
  if (sub == "quality") return apiQualityCommand(args);
  if (sub == "check") return apiCheckCommand(args);
  if (sub == "jobitem") return apiJobitemCommand(args);
  if (sub == "chapters") return apiChaptersCommand(args);
  if (sub == "profiles") return apiProfilesCommand(args);
  if (sub == "caps") return apiCapsCommand(args);
  if (sub == "record") return apiRecordCommand(args);
  if (sub == "status") return apiStatusCommand(args);
  if (sub == "info") return apiInfoCommand(args);
  return fail(2, "unknown api command '" + sub + "' (version, devmode, quality, check, jobitem, chapters, profiles, caps, record or status)");
}
