// zeltctl print PRINTER -o FILE [--devmode FILE] [--pages N] [--document
// NAME] [--reset]: prints N blank pages as an application does (CreateDCW,
// StartDocW, StartPage and EndPage per page, EndDoc; with --reset a ResetDCW
// with the same DEVMODE before every page after the first), copies the
// stream the spool-side module kept for the job to FILE and prints the
// job's PJL text, secrets as (set) or (empty).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fake_files.h"
#include "stream_decoder.h"
#include "zeltctl.h"
#include "zplat/zplat.h"

namespace {

const char kHelp[] =
    "usage: zeltctl print PRINTER -o FILE [--devmode FILE] [--pages N] [--document NAME] [--reset]\n"
    "Prints N blank pages (1 by default) through the device-context calls, writes\n"
    "the stream the spool-side module received to FILE and prints its PJL text\n"
    "(user codes, passwords and network keys as (set) or (empty)). --reset resets\n"
    "the device context with the same DEVMODE before every page after the first.\n"
    "example: zeltctl print \"ZELT Sample\" -o job.zelt --pages 2\n";

constexpr int kMaxPages = 9999;
// The module keeps the stream whole; a blank job is a few kilobytes.
constexpr DWORD kMaxStream = DWORD(1) << 30;

std::string errorText(const char* call) { return std::string(call) + " failed (error " + std::to_string(GetLastError()) + ")"; }

// The stream file the module wrote for `job`, read through the platform.
bool readModuleStream(DWORD job, std::vector<BYTE>& out, std::string* why) {
  const std::u16string path = zelt::fakes::streamFile(zelt::fakes::kModule, job);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *why = "the spool-side module kept no stream for job " + std::to_string(job) + " (" + narrow(path) + ")";
    return false;
  }
  const DWORD size = GetFileSize(h, nullptr);
  if (size == INVALID_FILE_SIZE || size > kMaxStream) {
    CloseHandle(h);
    *why = "the stream of job " + std::to_string(job) + " cannot be read";
    return false;
  }
  out.resize(size);
  DWORD got = 0;
  const bool ok = size == 0 || (ReadFile(h, out.data(), size, &got, nullptr) && got == size);
  CloseHandle(h);
  if (!ok) *why = "the stream of job " + std::to_string(job) + " cannot be read";
  return ok;
}

}  // namespace

int printCommand(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
  // -o, --pages and --document are this command's; the rest is PRINTER
  // [--devmode FILE] as every device command reads it.
  std::vector<std::string> rest{args[0]};
  std::string out, document = "zeltctl print", pagesText;
  bool reset = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--reset") {
      reset = true;
      continue;
    }
    std::string* value = a == "-o" ? &out : a == "--pages" ? &pagesText : a == "--document" ? &document : nullptr;
    if (!value) {
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) return fail(2, a + " needs a value");
    *value = args[++i];
  }
  int pages = 1;
  if (!pagesText.empty()) {
    char* end = nullptr;
    const long n = std::strtol(pagesText.c_str(), &end, 10);
    if (*end || n < 1 || n > kMaxPages || pagesText[0] == '+' || pagesText[0] == ' ')
      return fail(2, "--pages takes a number from 1 to " + std::to_string(kMaxPages));
    pages = static_cast<int>(n);
  }
  std::u16string wdocument;
  if (!widen(document, wdocument)) return fail(2, "the document name is not valid UTF-8");
  std::string name;
  std::u16string wname;
  std::vector<BYTE> record;
  if (int r = readPrinterAndDevmode(rest, name, wname, record)) return r;
  if (out.empty()) return fail(2, "print needs -o FILE");
  std::string why;
  if (!acceptOutputPath(out, &why)) return fail(1, why);

  // An application hands over dmSize + dmDriverExtra bytes (the file may
  // hold more); readDevmodeFile checked that they are there.
  const auto* dm = record.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(record.data());
  HDC dc = CreateDCW(u"WINSPOOL", wname.c_str(), nullptr, dm);
  if (!dc) return fail(1, errorText("CreateDCW") + " for " + name);
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = wdocument.c_str();
  const int job = StartDocW(dc, &di);
  if (job <= 0) {
    why = errorText("StartDocW");
    DeleteDC(dc);
    return fail(1, why);
  }
  for (int page = 1; page <= pages; ++page) {
    const char* call = nullptr;
    if (reset && page > 1 && !ResetDCW(dc, dm)) {
      call = "ResetDCW";
    } else if (StartPage(dc) <= 0) {
      call = "StartPage";
    } else if (EndPage(dc) <= 0) {
      call = "EndPage";
    }
    if (call) {
      why = errorText(call) + " on page " + std::to_string(page);
      AbortDoc(dc);
      DeleteDC(dc);
      return fail(1, why);
    }
  }
  if (EndDoc(dc) <= 0) {
    why = errorText("EndDoc");
    DeleteDC(dc);
    return fail(1, why);
  }
  DeleteDC(dc);

  std::vector<BYTE> stream;
  if (!readModuleStream(static_cast<DWORD>(job), stream, &why)) return fail(1, why);
  if (!writeFileWhole(out, stream.data(), stream.size(), &why)) return fail(1, why);
  // With the stream on standard output the report goes to standard error.
  FILE* report = out == "-" ? stderr : stdout;
  std::fprintf(report, "printed %d page%s of \"%s\" on %s as job %d: %zu bytes to %s\n", pages, pages == 1 ? "" : "s",
               document.c_str(), name.c_str(), job, stream.size(), out.c_str());
  const zelt::stream::Decoded d = zelt::stream::decodeStream(stream.data(), stream.size());
  for (const zelt::stream::Item& item : d.items)
    if (item.kind == zelt::stream::Item::kPjl) std::fprintf(report, "%s\n", shownPjlLine(item.text).c_str());
  if (!d.ok) return fail(1, "the stream is malformed at offset " + std::to_string(d.errorOffset) + ": " + d.reason);
  return 0;
}
