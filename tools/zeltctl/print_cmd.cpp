// zeltctl print PRINTER -o FILE [--devmode FILE] [--set NAME=VALUE]...
// [--script FILE | --test-page vector] [--pages N] [--document NAME]
// [--reset]: prints N pages (blank, or the page script's drawing) as an
// application does (CreateDCW, StartDocW, StartPage, the drawing, EndPage
// per page, EndDoc; with --reset a ResetDCW with the same DEVMODE before
// every page after the first), copies the stream the spool-side module kept
// for the job to FILE and prints each drawing call's answer and the job's
// PJL text, secrets as (set) or (empty).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fake_files.h"
#include "page_script.h"
#include "pdev/gr_pdev.h"
#include "settings/context.h"
#include "settings/devmode_buffer.h"
#include "settings/devmode_records.h"
#include "settings/item_queries.h"
#include "stream_decoder.h"
#include "zeltctl.h"
#include "zplat/freetype_font.h"
#include "zplat/gdi_host.h"
#include "zplat/zplat.h"

namespace {

const char kHelp[] =
    "usage: zeltctl print PRINTER -o FILE [--devmode FILE] [--set NAME=VALUE]...\n"
    "                     [--script FILE | --test-page vector|text] [--pages N] [--document NAME]\n"
    "                     [--font FILE|synthetic] [--size PT] [--bitmap-text on|off] [--eudc on|off]\n"
    "                     [--reset]\n"
    "Prints through the device-context calls: blank pages, or the drawing of a page\n"
    "script (docs/page-script.md; --test-page vector is the bundled one), N times\n"
    "(1 by default). --set writes a setting into the job's DEVMODE, named as store\n"
    "set takes it (repeatable; --set rdmImagePrint=1 prints in raster mode). --reset\n"
    "resets the device context with the same DEVMODE before every page after the\n"
    "first. Writes the stream the spool-side module received to FILE, then prints\n"
    "each drawing call's answer (line N: CALL -> TRUE) and the stream's PJL text\n"
    "(user codes, passwords and network keys as (set) or (empty)). --test-page\n"
    "text draws every kind of text line in --font (DejaVu Sans by default) at --size\n"
    "points (10 by default), no two overlapping; its private-use line draws U+E000\n"
    "and U+E001, where user-defined characters live, in the synthetic font (a\n"
    "diamond and a check mark). A script's text lines use the synthetic font (upper\n"
    "and lower case) unless they name another. --bitmap-text sends glyph bitmaps,\n"
    "--eudc local-font text as glyphs. Pages carry no watermark yet: a DEVMODE that\n"
    "selects one prints without it and a warning says so. A --set setting the job\n"
    "prints with another value (turned away or repaired by the rules, or moved by\n"
    "their follow-up changes) gets a warning naming it, the value asked and the\n"
    "value printed.\n"
    "example: zeltctl print \"ZELT Sample\" -o job.zelt --test-page text --bitmap-text on\n";

constexpr int kMaxPages = 9999;
// The module keeps the stream whole; a blank job is a few kilobytes.
constexpr DWORD kMaxStream = DWORD(1) << 30;

std::string errorText(const char* call) { return std::string(call) + " failed (error " + std::to_string(GetLastError()) + ")"; }

// The stream file the module wrote for `job`, mapped through the platform
// rather than read into memory: a raster job is tens of megabytes that the
// command only copies to -o and walks once, so the bytes are never copied
// out of the file's pages.
class ModuleStream {
 public:
  ModuleStream() = default;
  ModuleStream(const ModuleStream&) = delete;
  ModuleStream& operator=(const ModuleStream&) = delete;
  ~ModuleStream() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }

  bool open(DWORD job, std::string* why) {
    const std::u16string path = zelt::fakes::streamFile(zelt::fakes::kModule, job);
    file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
      *why = "the spool-side module kept no stream for job " + std::to_string(job) + " (" + narrow(path) + ")";
      return false;
    }
    const DWORD size = GetFileSize(file_, nullptr);
    if (size == INVALID_FILE_SIZE || size > kMaxStream) {
      *why = "the stream of job " + std::to_string(job) + " cannot be read";
      return false;
    }
    if (size == 0) return true;  // an empty file has no view
    mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    view_ = mapping_ ? MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (!view_) {
      *why = "the stream of job " + std::to_string(job) + " cannot be read";
      return false;
    }
    size_ = size;
    return true;
  }

  const BYTE* data() const { return view_ ? static_cast<const BYTE*>(view_) : reinterpret_cast<const BYTE*>(""); }
  size_t size() const { return size_; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  LPVOID view_ = nullptr;
  size_t size_ = 0;
};

// The text test page's font and size.
struct TextPage {
  std::string font;
  double points = 10;
  // Pixels per em at `dpi`.
  double em(double dpi) const { return points * dpi / 72.0; }
};

// Reads the page script of --script or --test-page into `program`; the text
// page at `dpi`.
int readScript(const std::string& file, const std::string& testPage, const TextPage& textPage, double dpi,
               zelt::script::Program* program) {
  std::string text, folder, why;
  std::vector<BYTE> bytes;
  if (!testPage.empty()) {
    if (testPage != "vector" && testPage != "text")
      return fail(2, "--test-page takes vector or text, not '" + testPage + "'");
    text = testPage == "vector" ? std::string(zelt::script::vectorTestPage())
                                : zelt::script::textTestPage(textPage.font, textPage.em(dpi));
  } else {
    // A script is text; a megabyte is far more than a page of calls needs.
    if (!readFile(file, bytes, size_t(1) << 24, &why)) return fail(1, why);
    if (bytes.size() > (size_t(1) << 24)) return fail(1, file + " is too large for a page script");
    const size_t slash = file.rfind('/');
    folder = slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
  }
  // The program keeps the file's bytes as its text: the words are read
  // where they lie, with no copy of a script of megabytes.
  const bool parsed = testPage.empty() ? zelt::script::parseScript(std::move(bytes), folder, program, &why)
                                       : zelt::script::parseScript(text, folder, program, &why);
  if (!parsed)
    return fail(1, (testPage.empty() ? file : "the " + testPage + " test page") + ": " + why);
  return 0;
}

// The watermark entry the job's DEVMODE selects (the queue's settings with
// `record` merged, as the device takes them), or -1 when none is selected.
int32_t selectedWatermark(const std::string& name, const std::vector<BYTE>& record) {
  Session s;
  if (openContext(name, s)) return -1;
  if (!record.empty() &&
      !DmMergeIncomingN(s.ctx, reinterpret_cast<const DEVMODEW*>(record.data()), record.size(),
                        kMergeInBuffer | kMergeDocument | kMergeNoSheet))
    return -1;
  return ItemGetWatermarkNumber(s.ctx);
}

// The settings of the job as the graphics library holds them once the
// document started (its merge, the rules' repairs and follow-up changes
// done): the PJL of every page is made from them.
bool printedSettings(HDC dc, std::vector<BYTE>* bytes) {
  const zplat::gdi::Simulator* sim = zplat::gdi::contextSimulator(dc);
  const auto* pdev = sim ? reinterpret_cast<const GrPdev*>(sim->pdev()) : nullptr;
  if (!pdev || !pdev->context || !pdev->context->devmode) return false;
  bytes->assign(pdev->context->devmode->bytes, pdev->context->devmode->bytes + kDmBufferSize);
  return true;
}

// One warning per --set setting the job prints with another value than the
// one asked for: a value the rules turn away, a combination they repair, a
// follow-up change. Read in a context of the queue holding the job's bytes,
// so that values are named as everywhere else.
void reportReplacedSettings(const std::string& name, const std::vector<BYTE>& printed,
                            const std::vector<AskedSetting>& asked) {
  Session s;
  if (asked.empty() || printed.size() != kDmBufferSize || openContext(name, s)) return;
  std::memcpy(s.ctx->devmode->bytes, printed.data(), kDmBufferSize);
  for (const AskedSetting& a : asked) {
    ContextItem* item = ItemFind(s.ctx, a.id);
    const std::string now = item ? itemValueText(s.ctx, item) : a.value;
    if (now != a.value)
      std::fprintf(stderr, "zeltctl: warning: %s %s was asked but %s is printed: the driver replaced it\n",
                   a.name.c_str(), a.value.c_str(), now.c_str());
  }
}

}  // namespace

int settingsDevmode(const std::string& name, const std::string& devmodeFile, const std::vector<std::string>& sets,
                    std::vector<BYTE>* record, std::vector<AskedSetting>* asked) {
  Session s;
  if (int r = openContext(name, s)) return r;
  std::string why;
  if (!devmodeFile.empty() && !mergeDevmodeFile(s.ctx, devmodeFile, &why)) return fail(1, why);
  for (const std::string& set : sets) {
    const size_t eq = set.find('=');
    if (eq == std::string::npos || eq == 0) return fail(2, "--set takes NAME=VALUE, not '" + set + "'");
    const std::string item = set.substr(0, eq);
    ContextItem* it = findSettingByName(s.ctx, item);
    if (!it) return fail(1, noSettingNamed(item));
    why = writeSettingText(s.ctx, it, item, set.substr(eq + 1));
    if (!why.empty()) return fail(1, why);
    if (asked) {
      bool named = false;
      for (const AskedSetting& a : *asked) named = named || a.id == it->id;
      if (!named) asked->push_back({static_cast<WORD>(it->id), item, ""});
    }
  }
  // A later --set may move an earlier one (bits sharing a cell): each value
  // is read once all are written.
  if (asked)
    for (AskedSetting& a : *asked) a.value = itemValueText(s.ctx, ItemFind(s.ctx, a.id));
  record->assign(s.ctx->devmode->bytes, s.ctx->devmode->bytes + kDmDevmodeSize);
  return 0;
}

namespace {

// One call's answer as the hook gave it.
std::string answer(BOOL v) { return v == TRUE ? "TRUE" : v == FALSE ? "FALSE" : std::to_string(v); }

// Plays script page `page` on the open page of `dc`: at once on a device
// surface, or into each band of the coming EndPage on a banding surface
// (the answers of all bands merged: a line's first answer other than TRUE).
bool drawPage(HDC dc, const zelt::script::Program& program, size_t page,
              std::shared_ptr<std::vector<zelt::script::CallResult>> results, std::shared_ptr<std::string> why) {
  zplat::gdi::Simulator* sim = zplat::gdi::contextSimulator(dc);
  if (!sim || !sim->surfaceObject()) {
    *why = "the device context has no surface";
    return false;
  }
  zplat::gdi::SurfaceInfo info;
  const auto hooks = std::make_shared<zplat::gdi::DrawHooks>(sim->drawHooks());
  if (!zplat::gdi::surfaceInfo(sim->surface(), &info) || !info.banding) {
    zelt::script::Target t{sim->surfaceObject(), hooks.get(), POINTL{0, 0}};
    return zelt::script::playPage(program, page, t, results.get(), why.get());
  }
  return zplat::gdi::setContextBandFill(dc, [&program, page, results, why, hooks](SURFOBJ* band, POINTL origin) {
    if (!why->empty()) return;
    std::vector<zelt::script::CallResult> got;
    zelt::script::Target t{band, hooks.get(), origin};
    if (!zelt::script::playPage(program, page, t, &got, why.get())) return;
    if (results->empty()) {
      *results = got;
      return;
    }
    for (size_t i = 0; i < got.size() && i < results->size(); ++i)
      if ((*results)[i].value == TRUE) (*results)[i].value = got[i].value;
  });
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
  std::string out, document = "zeltctl print", pagesText, scriptFile, testPage, devmodeFile, set;
  std::string fontText, sizeText, bitmapText, eudcText;
  std::vector<std::string> sets;
  bool reset = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--reset") {
      reset = true;
      continue;
    }
    std::string* value = a == "-o"           ? &out
                         : a == "--pages"    ? &pagesText
                         : a == "--document" ? &document
                         : a == "--script"   ? &scriptFile
                         : a == "--test-page" ? &testPage
                         : a == "--set"      ? &set
                         : a == "--font"     ? &fontText
                         : a == "--size"     ? &sizeText
                         : a == "--bitmap-text" ? &bitmapText
                         : a == "--eudc"     ? &eudcText
                                             : nullptr;
    if (a == "--devmode" && i + 1 < args.size()) devmodeFile = args[i + 1];
    if (!value) {
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) return fail(2, a + " needs a value");
    *value = args[++i];
    if (value == &set) sets.push_back(set);
  }
  if (!scriptFile.empty() && !testPage.empty()) return fail(2, "--script and --test-page exclude each other");
  TextPage textPage;
  if (testPage != "text" && !(fontText + sizeText + bitmapText + eudcText).empty())
    return fail(2, "--font, --size, --bitmap-text and --eudc go with --test-page text");
  textPage.font = fontText.empty() ? zplat::font::dejaVuFile("sans") : fontText;
  if (!sizeText.empty()) {
    char* end = nullptr;
    const double pt = std::strtod(sizeText.c_str(), &end);
    if (*end || !(pt >= 1 && pt <= 1000) || sizeText[0] == ' ') return fail(2, "--size takes points from 1 to 1000");
    textPage.points = pt;
  }
  // The text settings travel in the job's DEVMODE, as --set writes them.
  for (auto [text, items] : {std::pair{&bitmapText, "rdmHiddenFunc26 rdmQualityFuncTextBitmap"},
                             std::pair{&eudcText, "rdmHiddenFunc15"}}) {
    if (text->empty()) continue;
    if (*text != "on" && *text != "off") return fail(2, "--bitmap-text and --eudc take on or off");
    std::string names = items;
    for (size_t at = 0; at < names.size();) {
      const size_t end = names.find(' ', at);
      sets.push_back(names.substr(at, end - at) + "=" + (*text == "on" ? "1" : "0"));
      at = end == std::string::npos ? names.size() : end + 1;
    }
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
  std::vector<AskedSetting> asked;
  if (out.empty() && rest.size() > 1) return fail(2, "print needs -o FILE");
  if (int r = readPrinterAndDevmode(rest, name, wname, record)) return r;
  zelt::script::Program program;
  const bool scripted = !scriptFile.empty() || !testPage.empty();
  if (scripted) {
    if (int r = readScript(scriptFile, testPage, textPage, 600, &program)) return r;
  }
  if (!sets.empty()) {
    if (int r = settingsDevmode(name, devmodeFile, sets, &record, &asked)) return r;
  }
  std::string why;
  if (!acceptOutputPath(out, &why)) return fail(1, why);
  // With the stream on standard output the report goes to standard error.
  FILE* report = out == "-" ? stderr : stdout;
  const size_t scriptPages = scripted ? program.pages.size() : 1;
  if (uint64_t(pages) * scriptPages > kMaxPages) return fail(2, "the job would have more than " + std::to_string(kMaxPages) + " pages");
  const int total = pages * static_cast<int>(scriptPages);

  // The graphics library draws no watermark yet: say so once rather than
  // let the job look as if it carried one.
  if (const int32_t mark = selectedWatermark(name, record); mark >= 0)
    std::fprintf(stderr, "zeltctl: warning: watermark %d is selected but not printed: the graphics library does not "
                 "draw watermarks yet\n", mark);

  // An application hands over dmSize + dmDriverExtra bytes (the file may
  // hold more); readDevmodeFile checked that they are there.
  const auto* dm = record.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(record.data());
  HDC dc = CreateDCW(u"WINSPOOL", wname.c_str(), nullptr, dm);
  if (!dc) return fail(1, errorText("CreateDCW") + " for " + name);
  if (testPage == "text") {
    // The text page's size in pixels follows the device's resolution.
    const zplat::gdi::Simulator* sim = zplat::gdi::contextSimulator(dc);
    const ULONG dpi = sim ? sim->gdiInfo().ulLogPixelsY : 0;
    if (int r = readScript(scriptFile, testPage, textPage, dpi ? double(dpi) : 600.0, &program)) {
      DeleteDC(dc);
      return r;
    }
  }
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = wdocument.c_str();
  const int job = StartDocW(dc, &di);
  if (job <= 0) {
    why = errorText("StartDocW");
    DeleteDC(dc);
    return fail(1, why);
  }
  if (std::vector<BYTE> printed; !asked.empty() && printedSettings(dc, &printed))
    reportReplacedSettings(name, printed, asked);
  std::string reportLines;
  for (int page = 1; page <= total; ++page) {
    const char* call = nullptr;
    auto results = std::make_shared<std::vector<zelt::script::CallResult>>();
    auto drawWhy = std::make_shared<std::string>();
    if (reset && page > 1 && !ResetDCW(dc, dm)) {
      call = "ResetDCW";
    } else if (StartPage(dc) <= 0) {
      call = "StartPage";
    } else if (scripted && !drawPage(dc, program, size_t(page - 1) % scriptPages, results, drawWhy)) {
      why = "page " + std::to_string(page) + ": " + *drawWhy;
    } else if (EndPage(dc) <= 0) {
      call = "EndPage";
    } else if (!drawWhy->empty()) {
      why = "page " + std::to_string(page) + ": " + *drawWhy;
    }
    if (call) why = errorText(call) + " on page " + std::to_string(page);
    if (!why.empty()) {
      AbortDoc(dc);
      DeleteDC(dc);
      return fail(1, why);
    }
    // A page's answer lines go out in one write: a page has a line for each
    // call, and formatting each through printf was a tenth of the page.
    reportLines.clear();
    const std::string pageText = std::to_string(page);
    for (const auto& r : *results) {
      reportLines.append("page ").append(pageText).append(" line ").append(std::to_string(r.line)).append(": ");
      reportLines.append(r.command).append(" -> ").append(answer(r.value)).push_back('\n');
    }
    std::fwrite(reportLines.data(), 1, reportLines.size(), report);
  }
  if (EndDoc(dc) <= 0) {
    why = errorText("EndDoc");
    DeleteDC(dc);
    return fail(1, why);
  }
  DeleteDC(dc);

  ModuleStream stream;
  if (!stream.open(static_cast<DWORD>(job), &why)) return fail(1, why);
  if (!writeFileWhole(out, stream.data(), stream.size(), &why)) return fail(1, why);
  std::fprintf(report, "printed %d page%s of \"%s\" on %s as job %d: %zu bytes to %s\n", total, total == 1 ? "" : "s",
               document.c_str(), name.c_str(), job, stream.size(), out.c_str());
  // Only the PJL lines and the stream's soundness are shown: no image rows
  // need their checksums, and the records are checked, not listed.
  zelt::stream::DecodeOptions options;
  options.imageChecksums = false;
  options.listRecords = false;
  const zelt::stream::Decoded d = zelt::stream::decodeStream(stream.data(), stream.size(), options);
  for (const zelt::stream::Item& item : d.items)
    if (item.kind == zelt::stream::Item::kPjl) std::fprintf(report, "%s\n", shownPjlLine(item.text).c_str());
  if (!d.ok) return fail(1, "the stream is malformed at offset " + std::to_string(d.errorOffset) + ": " + d.reason);
  return 0;
}
