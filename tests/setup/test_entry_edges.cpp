// The entry points at their edges: an application's DEVMODE handed to the
// device-capability query is read only within the sizes it declares, and
// the spooler's calls that fail on their first step leave the caller as
// the client they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "features/ui_device_caps.h"
#include "settings/devmode_public.h"
#include "setup_kit.h"
#include "zplat/identity_host.h"

namespace {

using zelt::test::SetupRoot;
namespace sp = zplat::spooler;

class EntryEdges : public zelt::test::InstalledSampleRoot {};

// A public part alone, an older public size or a private part of another
// driver answers as the queue's own settings do, and nothing past the
// block is read.
TEST_F(EntryEdges, CapabilitiesReadTheCallersRecordWithinItsSizes) {
  AddQueue(u"Office");
  std::vector<BYTE> good(1236);
  LONG needed = 1236;
  ASSERT_TRUE(sp::convertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(good.data()), &needed,
                                 CDM_DRIVER_DEFAULT));
  auto sized = [&](WORD size, WORD extra) {
    std::vector<BYTE> dm(good.begin(), good.begin() + size + extra);
    std::memcpy(dm.data() + 68, &size, 2);
    std::memcpy(dm.data() + 70, &extra, 2);
    return dm;
  };
  std::vector<BYTE> foreign = good;
  for (size_t at = 220; at < foreign.size(); ++at) foreign[at] = BYTE(0xA5 ^ at);
  struct Row {
    const char* what;
    std::vector<BYTE> dm;
  } rows[] = {
      {"the driver's own record", good},
      {"a public part alone", sized(220, 0)},
      {"an older public size alone", sized(156, 0)},
      {"a public part and a short private part", sized(220, 8)},
      {"another driver's private part", foreign},
  };
  const int papers = DeviceCapabilitiesW(u"Office", u"USB001", DC_PAPERS, nullptr, nullptr);
  ASSERT_GT(papers, 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A block of exactly the declared sizes: a read past it is a fault.
    std::unique_ptr<BYTE[]> own(new BYTE[r.dm.size()]);
    std::memcpy(own.get(), r.dm.data(), r.dm.size());
    const auto* dm = reinterpret_cast<const DEVMODEW*>(own.get());
    EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"USB001", DC_PAPERS, nullptr, dm), papers);
  }
}

// The calls that stop at their first step (no such printer, a wrong level,
// no record) answer as the spooler expects and leave the caller as the
// client, a user who administers nothing.
TEST_F(EntryEdges, CallsThatStopAtTheirFirstStepReturnToTheClient) {
  AddQueue(u"Office");
  zplat::identity::User clerk;
  clerk.name = u"clerk";
  zplat::identity::setProcessUser(clerk);
  const std::u16string path = zelt::test::kDriverFolder + u"zeltui.dll";
  HMODULE ui = LoadLibraryW(path.c_str());
  ASSERT_NE(ui, nullptr);
  auto upgrade = reinterpret_cast<BOOL(WINAPI*)(DWORD, LPBYTE)>(GetProcAddress(ui, "DrvUpgradePrinter"));
  auto query = reinterpret_cast<BOOL(WINAPI*)(PDEVQUERYPRINT_INFO)>(GetProcAddress(ui, "DevQueryPrintEx"));
  auto printerEvent = reinterpret_cast<BOOL(WINAPI*)(LPWSTR, INT, DWORD, LPARAM)>(GetProcAddress(ui, "DrvPrinterEvent"));
  ASSERT_TRUE(upgrade && query && printerEvent);
  // The exports themselves, as the spooler calls them: a printer gone
  // between the spooler's look-up and the call is no printer to them.
  auto event = [&](WCHAR* name, INT e) { return printerEvent(name, e, 0, 0); };
  std::u16string office = u"Office", missing = u"Missing", old = u"C:\\old";
  DRIVER_UPGRADE_INFO_1 info{office.data(), old.data()};
  DRIVER_UPGRADE_INFO_1 gone{missing.data(), old.data()};
  struct Row {
    const char* what;
    std::function<BOOL()> call;
    BOOL answer;
    DWORD error;  // 0: not asked
  } rows[] = {
      {"add-connection, no printer", [&] { return event(missing.data(), PRINTER_EVENT_ADD_CONNECTION); }, FALSE, 0},
      {"delete-connection, no printer", [&] { return event(missing.data(), PRINTER_EVENT_DELETE_CONNECTION); }, TRUE, 0},
      {"initialise, no printer", [&] { return event(missing.data(), PRINTER_EVENT_INITIALIZE); }, FALSE, 0},
      {"delete, no printer", [&] { return event(missing.data(), PRINTER_EVENT_DELETE); }, TRUE, 0},
      {"an unknown event", [&] { return event(office.data(), 99); }, TRUE, 0},
      {"upgrade, no printer", [&] { return upgrade(1, reinterpret_cast<LPBYTE>(&gone)); }, FALSE, ERROR_INVALID_PARAMETER},
      {"upgrade, level 2", [&] { return upgrade(2, reinterpret_cast<LPBYTE>(&info)); }, FALSE, ERROR_INVALID_PARAMETER},
      {"upgrade, no record", [&] { return upgrade(1, nullptr); }, FALSE, ERROR_INVALID_PARAMETER},
      {"print check, no record", [&] { return query(nullptr); }, FALSE, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SetLastError(0);
    EXPECT_EQ(r.call(), r.answer);
    if (r.error) {
      EXPECT_EQ(GetLastError(), r.error);
    }
    EXPECT_EQ(zelt::test::Narrow(zplat::identity::current().name), "clerk");
  }
  FreeLibrary(ui);
  zplat::identity::setProcessUser(std::nullopt);
}

// The print check never rejects a job, so it writes no error text: a job
// whose paper no form matches (an unknown index, a name, a custom size)
// prints, with no characters needed and the caller's buffer as it was.
TEST_F(EntryEdges, ThePrintCheckWritesNoErrorText) {
  AddQueue(u"Office");
  std::vector<BYTE> good(1236);
  LONG needed = 1236;
  ASSERT_TRUE(sp::convertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(good.data()), &needed,
                                 CDM_DRIVER_DEFAULT));
  auto with = [&](auto change) {
    std::vector<BYTE> dm = good;
    change(reinterpret_cast<DEVMODEW*>(dm.data()));
    return dm;
  };
  struct Row {
    const char* what;
    std::vector<BYTE> dm;
  } rows[] = {
      {"the queue's own paper", good},
      {"a form index past the forms", with([](DEVMODEW* d) { d->dmFields |= DM_PAPERSIZE; d->dmPaperSize = 30000; })},
      {"a form name no form has", with([](DEVMODEW* d) {
         d->dmFields |= DM_FORMNAME;
         const std::u16string name = u"No such form";
         std::memcpy(d->dmFormName, name.c_str(), (name.size() + 1) * 2);
       })},
      {"a custom size", with([](DEVMODEW* d) {
         d->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
         d->dmPaperLength = 12345;
         d->dmPaperWidth = 321;
       })},
  };
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<BYTE> dm = r.dm;
    WCHAR error[64];
    std::fill(std::begin(error), std::end(error), u'#');
    DEVQUERYPRINT_INFO info = {};
    info.cbSize = sizeof info;
    info.Level = 1;
    info.hPrinter = h;
    info.pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
    info.pszErrorStr = error;
    info.cchErrorStr = 64;
    info.cchNeeded = 77;
    EXPECT_TRUE(sp::devQueryPrintEx(u"Office", &info));
    EXPECT_EQ(info.cchNeeded, 0u);
    EXPECT_EQ(std::u16string(error, 64), std::u16string(64, u'#'));
  }
  ClosePrinter(h);
}

}  // namespace
