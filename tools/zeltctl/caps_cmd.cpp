// zeltctl caps PRINTER [--devmode FILE]: what the device-capabilities entry
// point answers an application for a queue, with the application's DEVMODE
// when one is given (the lists and the colour answer are drawn from it):
// papers (code, size, name side by side), bins with their names,
// resolutions, the custom-size extents, the landscape angle and colour.
#include <cstdio>
#include <string>
#include <vector>

#include "features/ui_device_caps.h"
#include "zeltctl.h"

namespace {

constexpr int kPaperNameUnits = 64, kBinNameUnits = 24;

std::string cell(const WCHAR* p, int units) {
  int n = 0;
  while (n < units && p[n]) ++n;
  return narrow(std::u16string(p, p + n));
}

// One answer, as an application asks it: DeviceCapabilitiesW, which the
// spooler hands to the queue's printer-interface library.
int ask(const std::u16string& printer, WORD index, void* out, const DEVMODEW* dm) {
  return DeviceCapabilitiesW(printer.c_str(), nullptr, index, static_cast<LPWSTR>(out), dm);
}

// One list: counted, then filled into exactly the count.
template <class T>
int fetch(const std::u16string& printer, WORD index, const DEVMODEW* dm, std::vector<T>& out, size_t perEntry = 1) {
  const int n = ask(printer, index, nullptr, dm);
  out.clear();
  if (n <= 0) return n;
  out.resize(static_cast<size_t>(n) * perEntry);
  return ask(printer, index, out.data(), dm);
}

}  // namespace

int capsCommand(const std::vector<std::string>& args) {
  // caps PRINTER [--devmode FILE]
  std::string name;
  std::u16string wname;
  std::vector<BYTE> record;
  if (int r = readPrinterAndDevmode(args, name, wname, record)) return r;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(wname.data(), &printer, nullptr)) return fail(1, "no printer named " + name);
  ClosePrinter(printer);
  const DEVMODEW* dm = record.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(record.data());

  std::vector<WORD> codes, bins;
  std::vector<POINT> sizes;
  std::vector<WCHAR> paperNames, binNames;
  std::vector<LONG> pairs;
  const std::u16string& p = wname;
  const int papers = fetch(p, DC_PAPERS, dm, codes);
  const int sized = fetch(p, DC_PAPERSIZE, dm, sizes);
  const int named = fetch(p, DC_PAPERNAMES, dm, paperNames, kPaperNameUnits);
  const int binCount = fetch(p, DC_BINS, dm, bins);
  const int binNamed = fetch(p, DC_BINNAMES, dm, binNames, kBinNameUnits);
  const int resolutions = fetch(p, DC_ENUMRESOLUTIONS, dm, pairs, 2);
  POINTS minimum{}, maximum{};
  ask(p, DC_MINEXTENT, &minimum, dm);
  ask(p, DC_MAXEXTENT, &maximum, dm);
  const int angle = ask(p, DC_ORIENTATION, nullptr, dm);
  const int colour = ask(p, DC_COLORDEVICE, nullptr, dm);

  // The lists come from a context of the queue; -1 says none was built (a
  // model that gives no image, a refused DEVMODE), not an empty list.
  if (papers < 0 || sized < 0 || named < 0 || binCount < 0 || binNamed < 0 || resolutions < 0)
    return fail(1, "the capability context for " + name + " could not be built");
  int status = 0;
  std::printf("papers %d (sizes %d, names %d)\n", papers, sized, named);
  if (papers > 0 && (sized != papers || named != papers)) {
    status = 1;
    std::printf("  the paper lists are not parallel\n");
  } else {
    for (int i = 0; i < papers; ++i)
      std::printf("  %5u  %5d x %-5d  %s\n", codes[i], sizes[i].x, sizes[i].y,
                  cell(paperNames.data() + size_t(i) * kPaperNameUnits, kPaperNameUnits).c_str());
  }
  std::printf("bins %d (names %d)\n", binCount, binNamed);
  if (binCount > 0 && binNamed != binCount) {
    status = 1;
    std::printf("  the bin lists are not parallel\n");
  } else {
    for (int i = 0; i < binCount; ++i)
      std::printf("  %5u  %s\n", bins[i], cell(binNames.data() + size_t(i) * kBinNameUnits, kBinNameUnits).c_str());
  }
  std::printf("resolutions %d\n", resolutions);
  for (int i = 0; i < resolutions; ++i) std::printf("  %d x %d dpi\n", pairs[2 * i], pairs[2 * i + 1]);
  std::printf("minimum extent %d x %d (0.1 mm)\n", minimum.x, minimum.y);
  std::printf("maximum extent %d x %d (0.1 mm)\n", maximum.x, maximum.y);
  std::printf("landscape angle %d\n", angle);
  // The colour answer reads a whole DEVMODE of this driver: the given one,
  // else the queue's, which only an installation stores.
  std::printf("colour device %s\n", colour == 1   ? "yes"
                                    : colour == 0 ? "no"
                                    : dm          ? "unknown (the given DEVMODE is not a whole one of this driver, and "
                                                    "the queue has none: zeltctl printer install stores one)"
                                                  : "unknown (the queue has no DEVMODE: printer add stores none, "
                                                    "zeltctl printer install does)");
  if (status) return fail(status, "the capability lists of " + name + " disagree");
  return 0;
}
