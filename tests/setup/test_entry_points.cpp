// The spooler's entry points of the printer-interface library, called as
// the spooler and GDI call them: through the loaded library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <cstring>
#include <iterator>
#include <vector>

#include "features/ui_device_caps.h"
#include "features/ui_spooler.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_records.h"
#include "setup/setup_paths.h"
#include "storage/data_folders.h"
#include "zrc_compile.h"
#include "setup_kit.h"
#include "zplat/identity_host.h"

namespace {

using zelt::test::Narrow;
using zelt::test::SetupRoot;
namespace sp = zplat::spooler;

class EntryPoints : public zelt::test::InstalledSampleRoot {
 protected:
  static std::u16string Who() {
    WCHAR name[300] = {};
    DWORD n = 300;
    GetUserNameW(name, &n);
    return name;
  }
  static DWORD PrinterDword(const std::u16string& printer, const char16_t* value) {
    std::u16string p = printer;
    HANDLE h = nullptr;
    if (!OpenPrinterW(p.data(), &h, nullptr)) return 0xFFFFFFFF;
    DWORD v = 0xFFFFFFFF, type = 0, needed = 0;
    GetPrinterDataW(h, const_cast<LPWSTR>(value), &type, reinterpret_cast<BYTE*>(&v), 4, &needed);
    ClosePrinter(h);
    return v;
  }
};

// The queue's DEVMODE as the spooler keeps it: the driver's default from a
// first CDM_DRIVER_DEFAULT.
std::vector<BYTE> DriverDefault(const char16_t* printer) {
  std::vector<BYTE> dm(1236);
  LONG needed = 1236;
  EXPECT_TRUE(sp::convertDevMode(printer, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), &needed,
                                 CDM_DRIVER_DEFAULT));
  return dm;
}

// The spooler's other calls through the loaded library: each answers as
// the spooler expects, its store calls reach the job-control library, and
// the caller is the client again afterwards on every path.
TEST_F(EntryPoints, SpoolerCallsStoreAndReturnToTheClient) {
  std::filesystem::copy_file(ZELT_FAKE_JOBCTL, zplat::rootDir() + "/fs/C/Windows/System32/spool/drivers/x64/3/TORJC64.DLL",
                             std::filesystem::copy_options::overwrite_existing);
  AddQueue(u"Office");
  AddQueue(u"\\\\srv\\Shared", u"\\\\srv");
  const std::u16string me = Who();
  const std::string log = zplat::rootDir() + "/fakes/jobctl/calls.log";
  auto query = [&](const std::vector<BYTE>* dm) {
    std::u16string n = u"Office";
    HANDLE h = nullptr;
    if (!OpenPrinterW(n.data(), &h, nullptr)) return FALSE;
    // The job's record alone, in a block of exactly its own sizes.
    std::unique_ptr<BYTE[]> own;
    DEVQUERYPRINT_INFO info = {};
    info.cbSize = sizeof info;
    info.hPrinter = h;
    if (dm) {
      own.reset(new BYTE[dm->size()]);
      std::memcpy(own.get(), dm->data(), dm->size());
      info.pDevMode = reinterpret_cast<DEVMODEW*>(own.get());
    }
    const BOOL ok = sp::devQueryPrintEx(u"Office", &info);
    ClosePrinter(h);
    return ok;
  };
  std::vector<BYTE> good, publicOnly;
  // The store sessions a call opened, in order: the items each set or
  // deleted ("-" for none), "|" between sessions.
  auto sessions = [&] {
    std::ifstream in(log);
    std::string line, out, ops;
    int opened = 0, loaded = 0;
    while (std::getline(in, line)) {
      const std::string verb = line.substr(0, line.find(' '));
      if (verb == "interface") ++loaded;
      if (verb == "dispose") --loaded;
      if (verb == "open") ++opened, ops.clear();
      if ((verb == "set" || verb == "delete") && line.find("item=") != std::string::npos) {
        const std::string item = line.substr(line.find("item=") + 5, line.find(' ', line.find("item=")) - line.find("item=") - 5);
        ops += (ops.empty() ? verb : "") + " " + item;
      }
      if (verb == "close") --opened, out += (out.empty() ? "" : " | ") + (ops.empty() ? "-" : ops);
    }
    if (opened || loaded) out += " (left open)";
    return out;
  };
  struct Row {
    const char* what;
    std::function<BOOL()> call;
    const char* sessions;
  } rows[] = {
      {"initialise event", [] { return sp::printerEvent(u"Office", PRINTER_EVENT_INITIALIZE, 0, 0); },
       "set 256 257 258"},
      {"driver default of the installed queue",
       [&] {
         good = DriverDefault(u"Office");
         publicOnly.assign(good.begin(), good.begin() + 220);
         publicOnly[70] = publicOnly[71] = 0;  // dmDriverExtra 0
         return TRUE;
       },
       "set 256 257 258"},
      {"print check with the queue's record", [&] { return query(&good); }, ""},
      {"print check with a public part alone", [&] { return query(&publicOnly); }, ""},
      {"print check without a record", [&] { return query(nullptr); }, ""},
      {"driver upgrade", [] { return sp::upgradePrinter(u"Office", u"C:\\old"); }, ""},
      {"add-connection event", [] { return sp::printerEvent(u"\\\\srv\\Shared", PRINTER_EVENT_ADD_CONNECTION, 0, 0); },
       "set 256 257 258 | set 2 3 4 5 8 | - | set 256 257 258 | set 256 257 258"},
      {"delete-connection event",
       [] { return sp::printerEvent(u"\\\\srv\\Shared", PRINTER_EVENT_DELETE_CONNECTION, 0, 0); },
       "delete 2 3 4 5 8 9 10"},
      {"delete event", [] { return sp::printerEvent(u"Office", PRINTER_EVENT_DELETE, 0, 0); }, "delete 256 257 258"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::remove(log.c_str());
    EXPECT_TRUE(r.call());
    EXPECT_EQ(Who(), me);
    EXPECT_EQ(sessions(), r.sessions);
  }
  // The upgrade stored the library names the spooler loads.
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"SPLUserModePrinterDriver"), &type, nullptr, 0, &needed),
            DWORD(ERROR_MORE_DATA));
  EXPECT_GT(needed, 2u);
  ClosePrinter(h);
}

// Each mode one byte short and exact: the size checks answer through the
// last error and *pcbNeeded, a conversion to the old form writes its
// header; a null pcbNeeded is refused in every mode.
TEST_F(EntryPoints, ConvertDevModeSizeChecks) {
  AddQueue(u"Office");
  const std::vector<BYTE> good = DriverDefault(u"Office");
  for (DWORD mode : {CDM_CONVERT, CDM_CONVERT351, CDM_DRIVER_DEFAULT}) {
    std::vector<BYTE> out(good);
    SetLastError(0);
    EXPECT_FALSE(sp::convertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(out.data()), nullptr, mode));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << mode;
  }
  struct Row {
    DWORD mode;
    LONG size;
    BOOL ok;
    LONG needed;
    DWORD error;
  } rows[] = {
      {CDM_CONVERT, 1235, FALSE, 1235, ERROR_INVALID_PARAMETER},
      {CDM_CONVERT, 1236, TRUE, 1236, 0},
      {CDM_CONVERT351, 1203, FALSE, 1204, ERROR_INSUFFICIENT_BUFFER},
      {CDM_CONVERT351, 1204, TRUE, 1204, 0},
      {CDM_DRIVER_DEFAULT, 1235, FALSE, 1236, ERROR_INSUFFICIENT_BUFFER},
      {CDM_DRIVER_DEFAULT, 1236, TRUE, 1236, 0},
      {8, 1236, FALSE, 1236, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.mode) + " " + std::to_string(r.size));
    // The target's own header (its sizes) and nothing else of a record.
    std::vector<BYTE> in(good), out(2000, 0xEE);
    std::memcpy(out.data(), good.data(), 72);
    LONG needed = r.size;
    SetLastError(0);
    EXPECT_EQ(sp::convertDevMode(u"Office", r.mode == CDM_DRIVER_DEFAULT ? nullptr : reinterpret_cast<DEVMODEW*>(in.data()),
                                 reinterpret_cast<DEVMODEW*>(out.data()), &needed, r.mode),
              r.ok);
    EXPECT_EQ(needed, r.needed);
    if (r.error) {
      EXPECT_EQ(GetLastError(), r.error);
    }
    const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
    if (r.ok && r.mode == CDM_CONVERT351) {
      EXPECT_EQ(dm->dmSpecVersion, 0x320);
      EXPECT_EQ(dm->dmSize, 188);
      EXPECT_EQ(dm->dmDriverVersion, 0x350);
      EXPECT_EQ(dm->dmDriverExtra, 1016);
    }
    if (r.ok) {
      EXPECT_EQ(out[size_t(needed)], 0xEE) << "written past the size";
    }
  }
}

// The spooler's records are read and written only within the sizes they
// declare: an input without a private part carries no version (taken as
// the driver's own), and an output declaring less than the whole record
// keeps what the conversion wrote, nothing past it, whatever the upgrade.
TEST_F(EntryPoints, ConversionsStayWithinTheDeclaredSizes) {
  AddQueue(u"Office");
  const std::vector<BYTE> good = DriverDefault(u"Office");
  const DWORD current = DmGetPrivateVersion(reinterpret_cast<const DEVMODEW*>(good.data()));
  auto withVersion = [&](DWORD version) {
    std::vector<BYTE> dm = good;
    DmWrite32(dm.data() + kDmPrivateVersionAt, version);
    return dm;
  };
  std::vector<BYTE> publicOnly(good.begin(), good.begin() + 220);
  publicOnly[70] = publicOnly[71] = 0;  // dmDriverExtra 0
  struct Row {
    const char* what;
    std::vector<BYTE> in;
    size_t outDeclared;
  } rows[] = {
      {"a public part alone in", publicOnly, 1236},
      {"another major version, a public part alone out", withVersion(current - 100), 220},
      {"an older minor version, a public part alone out", withVersion(current - 1), 220},
      {"another major version, the whole record out", withVersion(current - 100), 1236},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<BYTE[]> in(new BYTE[r.in.size()]);  // exactly its own size
    std::memcpy(in.get(), r.in.data(), r.in.size());
    std::vector<BYTE> out(2000, 0xEE);
    std::memcpy(out.data(), good.data(), 72);
    out[70] = BYTE((r.outDeclared - 220) & 0xFF);
    out[71] = BYTE((r.outDeclared - 220) >> 8);
    LONG needed = LONG(r.outDeclared);
    EXPECT_TRUE(sp::convertDevMode(u"Office", reinterpret_cast<DEVMODEW*>(in.get()),
                                   reinterpret_cast<DEVMODEW*>(out.data()), &needed, CDM_CONVERT));
    EXPECT_EQ(needed, LONG(r.outDeclared));
    const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
    EXPECT_EQ(dm->dmSize, 220);
    EXPECT_EQ(size_t(dm->dmDriverExtra), r.outDeclared - 220);
    for (size_t at = r.outDeclared; at < out.size(); ++at)
      if (out[at] != 0xEE) {
        ADD_FAILURE() << "written past the declared size at " << at;
        break;
      }
  }
}

// A connection's driver default is the model's: it installs nothing.
TEST_F(EntryPoints, AConnectionsDriverDefaultInstallsNothing) {
  AddQueue(u"\\\\srv\\Shared", u"\\\\srv");
  std::vector<BYTE> out(1236);
  LONG needed = 1236;
  EXPECT_TRUE(sp::convertDevMode(u"\\\\srv\\Shared", nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed,
                                 CDM_DRIVER_DEFAULT));
  const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
  EXPECT_EQ(dm->dmSize, 220);
  EXPECT_EQ(dm->dmDriverExtra, 1016);
  EXPECT_EQ(dm->dmPaperSize, 9);  // the model's A4
  EXPECT_EQ(PrinterDword(u"\\\\srv\\Shared", u"BatchInstallDone"), 0xFFFFFFFFu);
  EXPECT_EQ(PrinterDword(u"\\\\srv\\Shared", u"RCapability"), 0xFFFFFFFFu);
}

TEST_F(EntryPoints, TheFirstDriverDefaultInstallsOnceAndMarksItLast) {
  AddQueue(u"Office");
  std::vector<BYTE> out(1236);
  LONG needed = 1236;
  EXPECT_TRUE(sp::convertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed,
                                 CDM_DRIVER_DEFAULT));
  const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
  EXPECT_EQ(dm->dmSize, 220);
  EXPECT_EQ(dm->dmDriverExtra, 1016);
  EXPECT_EQ(PrinterDword(u"Office", u"BatchInstallDone"), 1u);
  // The spooler keeps the default as the queue's DEVMODE.
  {
    std::u16string n = u"Office";
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(n.data(), &h, &all));
    DWORD size = 0;
    GetPrinterW(h, 2, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetPrinterW(h, 2, info.data(), size, &size));
    reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode = reinterpret_cast<DEVMODEW*>(out.data());
    ASSERT_TRUE(SetPrinterW(h, 2, info.data(), 0));
    ClosePrinter(h);
  }
  // Installed: the next default is the model's, with no installation.
  const int writes = DurableWrites([&] {
    EXPECT_TRUE(sp::convertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed,
                                   CDM_DRIVER_DEFAULT));
  });
  EXPECT_EQ(writes, 0);
}

TEST_F(EntryPoints, PrinterEventsReturnToTheClient) {
  AddQueue(u"Office");
  AddQueue(u"\\\\srv\\Shared", u"\\\\srv");
  const std::u16string me = Who();
  struct Row {
    const char16_t* printer;
    INT event;
  } rows[] = {{u"Office", PRINTER_EVENT_INITIALIZE},   {u"\\\\srv\\Shared", PRINTER_EVENT_ADD_CONNECTION},
              {u"\\\\srv\\Shared", PRINTER_EVENT_DELETE_CONNECTION}, {u"Office", PRINTER_EVENT_DELETE},
              {u"Missing", PRINTER_EVENT_INITIALIZE},  {u"Office", 99}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.event));
    sp::printerEvent(r.printer, r.event, 0, 0);
    EXPECT_EQ(Who(), me);
  }
  EXPECT_EQ(PrinterDword(u"Office", u"BatchInstallDone"), 1u);
}


// What an application's DeviceCapabilitiesW learns through the loaded
// library for every index 0-34, on the full sample as the spooler keeps
// it (the driver default as the queue's DEVMODE, a print rate in the
// defaults file). Checked once by hand against the sample model:
// - papers: dmPaperSize's values in model order; sizes their PageMMValue,
//   the custom sizes 256 and 384-393 their empty slots; names the language
//   library's strings of the value ids (the user sizes unnamed);
// - bins: dmDefaultSource's values in model order with their strings;
//   resolutions: rdmDstResolutionW's three values;
// - fields: the model record's public default dmFields (0x7F03);
// - collate and staple 0: every sort and staple value but off needs memory
//   or a hard disk, which the sample does not describe; media ready 0: no
//   tray has a paper set; TrueType 1: rdmFrontFunc bit 0 is clear;
// - duplex 0: "Duplex" stored as 0 and no lock; colour 0: the sample sets
//   no colour machine type; N-up: no lock, all five page counts;
// - 0, 23, 24, 28 and 34 (media type names) are not answered.
// Template answers ask nothing of the queue and queue answers build no
// context: a context build allocates dozens of blocks (its tables, records
// and buffers), they a handful at most.
TEST_F(EntryPoints, DeviceCapabilitiesAnswerEveryIndexExactly) {
  AddQueue(u"Office");
  const std::vector<BYTE> kept = DriverDefault(u"Office");
  sp::PrinterSpec p;
  p.name = u"Office";
  p.driverName = zelt::test::kSetupDriver;
  p.devmode = std::string(kept.begin(), kept.end());
  ASSERT_TRUE(sp::addPrinter(p));
  PutIni(zelt::test::kDriverFolder + u"TV76D172.ini", zelt::test::kSetupDriver, u"PPM", u"45");
  enum Source { kTemplate, kQueue, kContext };
  enum Shape { kNone, kWords, kPoints, kExtent, kPairs, kNames24, kNames32, kNames64, kLongs };
  struct Row {
    WORD index;
    int answer;
    Source source;
    Shape shape;
    const char* list;
  };
  const std::string tenEmpty = "|||||||||";
  const std::string tenZero = " 0x0 0x0 0x0 0x0 0x0 0x0 0x0 0x0 0x0 0x0";
  const std::string papers = "8 9 11 12 13 1 5 512 256 384 385 386 387 388 389 390 391 392 393";
  // The custom paper size starts as the model's defaults for its width and
  // length (an A4 sheet); the ten user sizes are unset.
  const std::string sizes = "2970x4200 2100x2970 1480x2100 2570x3640 1820x2570 2159x2794 2159x3556 3048x4572 2100x2970" +
                            tenZero;
  const std::string paperNames = "A3|A4|A5|B4 (JIS)|B5 (JIS)|Letter|Legal|12 x 18 in|Custom Paper Size|" + tenEmpty;
  const Row rows[] = {
      {0, -1, kTemplate, kNone, ""},
      {DC_FIELDS, 0x7F03, kContext, kNone, ""},
      {DC_PAPERS, 19, kContext, kWords, papers.c_str()},
      {DC_PAPERSIZE, 19, kContext, kPoints, sizes.c_str()},
      {DC_MINEXTENT, 900 | (1480 << 16), kTemplate, kExtent, "900x1480"},
      {DC_MAXEXTENT, 3050 | (6000 << 16), kTemplate, kExtent, "3050x6000"},
      {DC_BINS, 7, kContext, kWords, "7 1 3 2 256 11 4"},
      {DC_DUPLEX, 0, kQueue, kNone, ""},
      {DC_SIZE, 220, kTemplate, kNone, ""},
      {DC_EXTRA, 1016, kTemplate, kNone, ""},
      {DC_VERSION, 0x401, kTemplate, kNone, ""},
      {DC_DRIVER, 0x400, kTemplate, kNone, ""},
      {DC_BINNAMES, 7, kContext, kNames24, "Auto Tray Select|Tray 1|Tray 3|Tray 2|Tray 4|Large Capacity Tray|Bypass Tray"},
      {DC_ENUMRESOLUTIONS, 3, kContext, kPairs, "300x300 600x600 1200x1200"},
      {DC_FILEDEPENDENCIES, 0, kTemplate, kNone, ""},
      {DC_TRUETYPE, DCTT_BITMAP, kContext, kNone, ""},
      {DC_PAPERNAMES, 19, kContext, kNames64, paperNames.c_str()},
      {DC_ORIENTATION, 90, kTemplate, kNone, ""},
      {DC_COPIES, 999, kTemplate, kNone, ""},
      {DC_BINADJUST, -1, kContext, kNone, ""},
      {DC_EMF_COMPLIANT, -1, kContext, kNone, ""},
      {DC_DATATYPE_PRODUCED, -1, kContext, kNone, ""},
      {DC_COLLATE, 0, kContext, kNone, ""},
      {DC_MANUFACTURER, -1, kTemplate, kNone, ""},
      {DC_MODEL, -1, kTemplate, kNone, ""},
      {DC_PERSONALITY, 1, kTemplate, kNames32, "ZELT"},
      {DC_PRINTRATE, 45, kQueue, kNone, ""},
      {DC_PRINTRATEUNIT, PRINTRATEUNIT_PPM, kTemplate, kNone, ""},
      {DC_PRINTERMEM, -1, kTemplate, kNone, ""},
      {DC_MEDIAREADY, 0, kContext, kNames64, ""},
      {DC_STAPLE, 0, kContext, kNone, ""},
      {DC_PRINTRATEPPM, 45, kQueue, kNone, ""},
      {DC_COLORDEVICE, 0, kQueue, kNone, ""},
      {DC_NUP, 5, kQueue, kLongs, "1 2 4 9 16"},
      {34, -1, kTemplate, kNone, ""},
  };
  ASSERT_EQ(std::size(rows), 35u);
  for (const Row& r : rows) {
    SCOPED_TRACE("index " + std::to_string(r.index));
    zplat::faults::arm("alloc", 1 << 30);  // counts, never fails
    EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"USB001", r.index, nullptr, nullptr), r.answer);
    const int allocations = zplat::faults::calls("alloc");
    zplat::faults::disarm("alloc");
    if (r.source == kTemplate) {
      EXPECT_EQ(allocations, 0);
    }
    if (r.source == kQueue) {
      EXPECT_LT(allocations, 10);
    }
    if (r.source == kContext) {
      EXPECT_GT(allocations, 40);
    }
    if (r.shape == kNone) continue;
    // The fill writes exactly what the count-only call answered.
    std::vector<BYTE> out(64 * 128 + 64, 0xEE);
    const int got = DeviceCapabilitiesW(u"Office", u"USB001", r.index, reinterpret_cast<LPWSTR>(out.data()), nullptr);
    EXPECT_EQ(got, r.answer);
    const int entries = r.shape == kExtent || r.shape == kNames32 ? 1 : got;
    const size_t cell[] = {0, 2, 8, 4, 8, 48, 64, 128, 4};
    ASSERT_LT(size_t(entries) * cell[r.shape], out.size());
    EXPECT_EQ(out[size_t(entries) * cell[r.shape]], 0xEE) << "written past the count";
    auto i16 = [&](size_t at) { int16_t v; std::memcpy(&v, out.data() + at, 2); return int(v); };
    auto i32 = [&](size_t at) { int32_t v; std::memcpy(&v, out.data() + at, 4); return int(v); };
    std::string shown;
    for (int e = 0; e < entries; ++e) {
      const size_t at = size_t(e) * cell[r.shape];
      std::string one;
      switch (r.shape) {
        case kWords: one = std::to_string(uint16_t(i16(at))); break;
        case kExtent: one = std::to_string(i16(at)) + "x" + std::to_string(i16(at + 2)); break;
        case kPoints:
        case kPairs: one = std::to_string(i32(at)) + "x" + std::to_string(i32(at + 4)); break;
        case kLongs: one = std::to_string(i32(at)); break;
        default:  // a name, zero-filled to the end of its cell
          for (size_t u = 0; u < cell[r.shape] / 2; ++u) {
            const uint16_t c = uint16_t(i16(at + 2 * u));
            if (!c) {
              for (size_t rest = u; rest < cell[r.shape] / 2; ++rest) EXPECT_EQ(i16(at + 2 * rest), 0);
              break;
            }
            one += char(c);
          }
      }
      const bool names = r.shape == kNames24 || r.shape == kNames32 || r.shape == kNames64;
      shown += (e ? (names ? "|" : " ") : "") + one;
    }
    EXPECT_EQ(shown, r.list);
  }
}

TEST_F(EntryPoints, OnlyTheLowSixteenBitsOfADocumentEscapeCount) {
  AddQueue(u"Office");
  const std::u16string path = zelt::test::kDriverFolder + u"zeltui.dll";
  HMODULE ui = LoadLibraryW(path.c_str());
  ASSERT_NE(ui, nullptr);
  auto event = reinterpret_cast<PFN_DrvDocumentEvent>(GetProcAddress(ui, "DrvDocumentEvent"));
  ASSERT_NE(event, nullptr);
  std::u16string name = u"Office";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  struct Row {
    INT escape;
    INT answer;
  } rows[] = {{1, 1}, {2, 1}, {5, 1}, {0x10005, 1}, {6, 1}, {13, 1}, {0, 0}, {-1, 0}, {7, 0}, {0x10000, 0}};
  for (const Row& r : rows) EXPECT_EQ(event(h, nullptr, r.escape, 0, nullptr, 0, nullptr), r.answer) << r.escape;
  ClosePrinter(h);
  FreeLibrary(ui);
}


// Under the N-up lock DC_NUP answers the count its fill writes: the value
// of code 0, and the queue's own when its code is another row; a queue
// DEVMODE that is missing, short or fails the private check answers 0 with
// and without an output.
TEST_F(EntryPoints, NupUnderTheLockCountsWhatItWrites) {
  AddQueue(u"Office");
  const std::vector<BYTE> good = DriverDefault(u"Office");
  auto withCode = [&](BYTE code) {
    std::string dm(good.begin(), good.end());
    dm[446] = char(code);  // rdmNUPPOSTKind
    return dm;
  };
  const std::string noPrivate = std::string(good.begin(), good.begin() + 220) + std::string(1016, '\0');
  std::string shortOne(good.begin(), good.begin() + 220);
  shortOne[70] = 0;  // dmDriverExtra 0: the public part alone
  shortOne[71] = 0;
  struct Row {
    const char* what;
    std::string devmode;
    int count;
    int32_t second;
  } rows[] = {
      {"code 0", withCode(0), 1, 0},          {"code 2", withCode(2), 2, 4},
      {"code 4", withCode(4), 2, 16},         {"code 5, outside the table", withCode(5), 1, 0},
      {"code 255", withCode(255), 1, 0},      {"no queue DEVMODE", "", 0, 0},
      {"only the public part", shortOne, 0, 0}, {"a private part failing the check", noPrivate, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    zplat::spooler::PrinterSpec p;
    p.name = u"Office";
    p.driverName = zelt::test::kSetupDriver;
    p.devmode = r.devmode;
    ASSERT_TRUE(sp::addPrinter(p));
    ASSERT_TRUE(sp::setData(u"Office", u"PrinterDriverData", u"rdmLock000InfoBit", REG_BINARY, std::string(1, '\x08')));
    EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"USB001", DC_NUP, nullptr, nullptr), r.count);
    int32_t pages[7];
    std::fill(std::begin(pages), std::end(pages), -7);
    EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"USB001", DC_NUP, reinterpret_cast<LPWSTR>(pages), nullptr), r.count);
    if (r.count >= 1) {
      EXPECT_EQ(pages[0], 1);
    }
    if (r.count == 2) {
      EXPECT_EQ(pages[1], r.second);
    }
    EXPECT_EQ(pages[r.count], -7);  // nothing past the count
  }
}

// A block a print server hands over is the driver default only when it is
// this driver's DEVMODE: public 220 bytes, private 1,016, a private part
// passing the check.
TEST_F(EntryPoints, AServerDevmodeIsCheckedBeforeUse) {
  AddQueue(u"Office");
  const std::vector<BYTE> good = DriverDefault(u"Office");
  auto changed = [&](size_t at, BYTE value) {
    std::vector<BYTE> dm = good;
    dm[at] = value;
    return dm;
  };
  std::vector<BYTE> noPrivate(good.begin(), good.begin() + 220);
  noPrivate.resize(1236, 0);
  struct Row {
    const char* what;
    std::vector<BYTE> dm;
    int ok;
  } rows[] = {
      {"the driver's own", good, 1},
      {"dmSize 219", changed(68, 219), 0},
      {"dmDriverExtra 1015", changed(70, 0xF7), 0},
      {"a private part failing the check", noPrivate, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(UiIsDriverDevmode(reinterpret_cast<const DEVMODEW*>(r.dm.data())), r.ok) << r.what;
  EXPECT_EQ(UiIsDriverDevmode(nullptr), 0);
}

// The spooler's conversion of an older DEVMODE upgrades the queue once per
// driver version: each comparison of its private version, and batch keys,
// stamp their install type (terminal services stamp the shared ini).
TEST_F(EntryPoints, UpgradeStampsTheInstallTypeOfEachComparison) {
  TerminalServer(true);
  HANDLE h = AddQueue(u"Office");
  const std::vector<BYTE> good = DriverDefault(u"Office");
  WCHAR shared[260] = {};
  ASSERT_TRUE(SfileBuildPrinterIniPath(shared, nullptr, 0, h));
  WCHAR batchIni[260] = {};
  SetupMakeSystemPath(batchIni, 260, u"ZELT.ini");
  const DWORD current = DmGetPrivateVersion(reinterpret_cast<const DEVMODEW*>(good.data()));
  struct Row {
    const char* what;
    DWORD version;
    bool batch;
    const char16_t* type;
  } rows[] = {
      {"the same version (0)", current, false, u"2"},
      {"an older minor version (1)", current - 1, false, u"2"},
      {"another major version (2)", current - 100, false, u"1"},
      {"batch keys for the printer", current, true, u"3"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The spooler hands the target in the driver's current form.
    std::vector<BYTE> in = good, out = good;
    DmWrite32(in.data() + kDmPrivateVersionAt, r.version);
    DeleteFileW(batchIni);
    if (r.batch) PutIni(batchIni, u"Office", u"SetUserID", u"alice");
    PutIni(shared, u"Office", u"DrvInstType", u"none");
    LONG needed = 1236;
    EXPECT_TRUE(sp::convertDevMode(u"Office", reinterpret_cast<DEVMODEW*>(in.data()),
                                   reinterpret_cast<DEVMODEW*>(out.data()), &needed, CDM_CONVERT));
    EXPECT_EQ(Narrow(Ini(shared, u"Office", u"DrvInstType")), Narrow(r.type));
  }
}

}  // namespace

// The start-of-document texts come from the help-named resource library,
// cut to 260 characters; without the library they are empty.
class StartDocTexts : public SetupRoot {};

TEST_F(StartDocTexts, RowsCarryTheLibrarysStringsCut) {
  HANDLE h = AddQueue(u"Office");
  const std::string text300(300, 'x');
  std::string library, error;
  ASSERT_TRUE(zrc::compile("STRINGTABLE\nBEGIN\n15000, \"" + text300 + "\"\n15001, \"Second\"\nEND\n", library, error))
      << error;
  auto rows = [&] {
    std::vector<StartDocTextRow> r(kStartDocTextRows + 1);
    ResBuildStartDocTexts(h, r.data());
    return r;
  };
  const std::u16string help = u"ZELTus.chm";
  auto setHelp = [&](const std::u16string& name) {
    ASSERT_TRUE(sp::setData(u"Office", u"PrinterDriverData", u"HelpFileName", REG_SZ,
                            std::string(reinterpret_cast<const char*>(name.c_str()), (name.size() + 1) * 2)));
  };
  setHelp(help);
  // No library yet: every text empty, keys and ids in place, a zero row.
  auto r = rows();
  EXPECT_EQ(r[0].key, 731);
  EXPECT_EQ(r[2].key, 735);
  EXPECT_EQ(r[2].stringId, 15002);
  EXPECT_EQ(r[3].key, 0);
  EXPECT_EQ(r[0].text[0], 0);
  const std::u16string dll = zelt::test::kDriverFolder + u"ZELTus.dll";
  HANDLE f = CreateFileW(dll.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(f, library.data(), DWORD(library.size()), &done, nullptr));
  CloseHandle(f);
  r = rows();
  EXPECT_EQ(std::u16string(r[0].text), std::u16string(260, u'x'));
  EXPECT_EQ(std::u16string(r[1].text), u"Second");
  EXPECT_EQ(r[2].text[0], 0);
  // A help file name with a folder names no library of the driver folder.
  for (const char16_t* name : {u"..\\ZELTus.chm", u"C:\\Windows\\ZELTus.chm", u"sub\\ZELTus.chm"}) {
    setHelp(name);
    EXPECT_EQ(rows()[1].text[0], 0) << Narrow(name);
  }
}
