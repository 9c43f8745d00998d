// zeltctl pdev PRINTER [--devmode FILE]: enables the queue's graphics
// library, a device and its surface as GDI would (through the simulator)
// and prints one NAME VALUE line per field: the settings snapshot, every
// GDIINFO and DEVINFO field by its documented name, the surface, its hooks
// and the bands of one blank page.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pdev/gr_pdev.h"
#include "zeltctl.h"
#include "zplat/gdi_host.h"

namespace {

// Takes a printer's graphics library through its start-up in a simulator and writes what it
// answers to stdout, one field per line. The command loads the library, enables the device with an
// optional DEVMODE, and dumps the driver's own state, its GDIINFO and its DEVINFO. It then enables
// the surface and, when that surface is banded, runs a page to count the bands. The steps must
// keep this order, as each one needs the state the previous one left in the simulator. Lines are
// printed as they are gathered, so a surface failure comes after the device lines are already out.
const char kHelp[] =
    "usage: zeltctl pdev PRINTER [--devmode FILE]\n"
    "Enables the printer's graphics library, a device and its surface as the\n"
    "GDI engine does, and prints the device's answers one per line.\n"
    "example: zeltctl pdev \"ZELT Sample\" --devmode build/sample-default.devmode\n";

// The 64-bit parameter holds both signed LONG and unsigned ULONG fields without loss: a ULONG of
// 4294967295 prints as that number, a LONG of -1 as -1.
void line(const char* name, int64_t value) { std::printf("%s %" PRId64 "\n", name, value); }
void hexLine(const char* name, uint64_t value) { std::printf("%s 0x%" PRIX64 "\n", name, value); }

// The prefix keeps the same field of the three DEVINFO fonts apart, as in
// DEVINFO.lfAnsiVarFont.lfHeight.
void font(const char* prefix, const LOGFONTW& lf) {
  auto f = [&](const char* field, int64_t v) { std::printf("DEVINFO.%s.%s %" PRId64 "\n", prefix, field, v); };
  f("lfHeight", lf.lfHeight);
  f("lfWidth", lf.lfWidth);
  f("lfEscapement", lf.lfEscapement);
  f("lfOrientation", lf.lfOrientation);
  f("lfWeight", lf.lfWeight);
  f("lfItalic", lf.lfItalic);
  f("lfUnderline", lf.lfUnderline);
  f("lfStrikeOut", lf.lfStrikeOut);
  f("lfCharSet", lf.lfCharSet);
  f("lfOutPrecision", lf.lfOutPrecision);
  f("lfClipPrecision", lf.lfClipPrecision);
  f("lfQuality", lf.lfQuality);
  f("lfPitchAndFamily", lf.lfPitchAndFamily);
  // A face name that fills all LF_FACESIZE units has no terminating null, so the scan stops at the
  // array's end as well, and the string is built from the counted length.
  size_t n = 0;
  while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
  std::printf("DEVINFO.%s.lfFaceName \"%s\"\n", prefix, narrow(std::u16string(lf.lfFaceName, n)).c_str());
}

// c.Y is the luminance, a different member from the coordinate c.y; the two differ only in case.
void chroma(const char* name, const CIECHROMA& c) {
  std::printf("GDIINFO.ciDevice.%s %d %d %d\n", name, c.x, c.y, c.Y);
}

// G builds the label from the field's own spelling, so label and value cannot drift apart. A field
// that needs a signed reading, hexadecimal or a null test is written out by hand instead.
void printGdiInfo(const GDIINFO& g) {
#define G(field) line("GDIINFO." #field, static_cast<int64_t>(g.field))
  G(ulVersion);
  G(ulTechnology);
  // The field is declared unsigned, so the cast to LONG has to come before the widening: a width
  // of -210000 is stored as 4294757296 and would print as that without it.
  line("GDIINFO.ulHorzSize", static_cast<LONG>(g.ulHorzSize));  // negative: micrometres
  line("GDIINFO.ulVertSize", static_cast<LONG>(g.ulVertSize));
  G(ulHorzRes);
  G(ulVertRes);
  G(cBitsPixel);
  G(cPlanes);
  G(ulNumColors);
  G(flRaster);
  G(ulLogPixelsX);
  G(ulLogPixelsY);
  hexLine("GDIINFO.flTextCaps", g.flTextCaps);
  G(ulDACRed);
  G(ulDACGreen);
  G(ulDACBlue);
  G(ulAspectX);
  G(ulAspectY);
  G(ulAspectXY);
  G(xStyleStep);
  G(yStyleStep);
  G(denStyleStep);
  line("GDIINFO.ptlPhysOffset.x", g.ptlPhysOffset.x);
  line("GDIINFO.ptlPhysOffset.y", g.ptlPhysOffset.y);
  line("GDIINFO.szlPhysSize.cx", g.szlPhysSize.cx);
  line("GDIINFO.szlPhysSize.cy", g.szlPhysSize.cy);
  G(ulNumPalReg);
  chroma("Red", g.ciDevice.Red);
  chroma("Green", g.ciDevice.Green);
  chroma("Blue", g.ciDevice.Blue);
  chroma("Cyan", g.ciDevice.Cyan);
  chroma("Magenta", g.ciDevice.Magenta);
  chroma("Yellow", g.ciDevice.Yellow);
  chroma("AlignmentWhite", g.ciDevice.AlignmentWhite);
  G(ciDevice.RedGamma);
  G(ciDevice.GreenGamma);
  G(ciDevice.BlueGamma);
  G(ciDevice.MagentaInCyanDye);
  G(ciDevice.YellowInCyanDye);
  G(ciDevice.CyanInMagentaDye);
  G(ciDevice.YellowInMagentaDye);
  G(ciDevice.CyanInYellowDye);
  G(ciDevice.MagentaInYellowDye);
  G(ulDevicePelsDPI);
  G(ulPrimaryOrder);
  G(ulHTPatternSize);
  G(ulHTOutputFormat);
  hexLine("GDIINFO.flHTFlags", g.flHTFlags);
  G(ulVRefresh);
  G(ulBltAlignment);
  G(ulPanningHorzRes);
  G(ulPanningVertRes);
  G(xPanningAlignment);
  G(yPanningAlignment);
  G(cxHTPat);
  G(cyHTPat);
  // Only the presence of each halftone pattern is printed, as 0 or 1; an address could differ
  // between runs and spoil a comparison of two outputs.
  line("GDIINFO.pHTPatA", g.pHTPatA != nullptr);
  line("GDIINFO.pHTPatB", g.pHTPatB != nullptr);
  line("GDIINFO.pHTPatC", g.pHTPatC != nullptr);
  G(flShadeBlend);
  G(ulPhysicalPixelCharacteristics);
  G(ulPhysicalPixelGamma);
#undef G
}

void printDevInfo(const DEVINFO& d) {
  hexLine("DEVINFO.flGraphicsCaps", d.flGraphicsCaps);
  font("lfDefaultFont", d.lfDefaultFont);
  font("lfAnsiVarFont", d.lfAnsiVarFont);
  font("lfAnsiFixFont", d.lfAnsiFixFont);
  line("DEVINFO.cFonts", d.cFonts);
  line("DEVINFO.iDitherFormat", d.iDitherFormat);
  line("DEVINFO.cxDither", d.cxDither);
  line("DEVINFO.cyDither", d.cyDither);
  // hpalDefault is just a handle, so the simulator is asked for the palette's mode and colours;
  // when it cannot tell, the line still appears, with the word none.
  zplat::gdi::PaletteInfo palette;
  if (zplat::gdi::paletteInfo(d.hpalDefault, &palette))
    std::printf("DEVINFO.hpalDefault %s %zu\n",
                palette.mode == PAL_INDEXED ? "PAL_INDEXED" : palette.mode == PAL_BGR ? "PAL_BGR" : "other",
                palette.colors.size());
  else
    std::printf("DEVINFO.hpalDefault none\n");
  hexLine("DEVINFO.flGraphicsCaps2", d.flGraphicsCaps2);
}

// Reads the driver's private device structure in place, so gr_pdev.h here must describe the same
// layout as the one the loaded library was built with.
void printSnapshot(const GrPdev* p) {
  line("snapshot.rasterMode", p->rasterMode);
  line("snapshot.passthrough", p->passthrough);
  line("snapshot.resolution", p->resolution);
  line("snapshot.colourProcess", p->colourProcess);
  line("snapshot.colour", p->colour);
  line("snapshot.colourMachine", p->colourMachine);
  line("snapshot.orientation", p->orientation);
  line("snapshot.copies", p->copies);
  line("snapshot.language", p->language);
  line("snapshot.paperSize", p->paperSize);
  std::printf("snapshot.selectedPaper %d %d\n", p->selectedPaper.cx, p->selectedPaper.cy);
  std::printf("snapshot.physicalSize %d %d\n", p->physicalSize.cx, p->physicalSize.cy);
  std::printf("snapshot.printableSize %d %d\n", p->printableSize.cx, p->printableSize.cy);
  std::printf("snapshot.printableTenthMm %d %d\n", p->printableTenthMm.cx, p->printableTenthMm.cy);
  std::printf("snapshot.printableOrigin %d %d\n", p->printableOrigin.x, p->printableOrigin.y);
  line("snapshot.emfSpool", p->emfSpool);
  line("snapshot.printArea", p->printArea);
  line("snapshot.hiddenFunc4", p->hiddenFunc4);
  line("snapshot.localFontGlyphs", p->localFontGlyphs);
  line("snapshot.drawingDisabled", p->drawingDisabled);
  line("snapshot.monoVectorSurface", p->monoVectorSurface);
  line("snapshot.noStretchBltRop", p->noStretchBltRop);
  line("snapshot.pathCurveLimit", p->pathCurveLimit);
  line("snapshot.textAsBitmaps", p->textAsBitmaps);
  line("snapshot.colourMatching", p->colourMatching);
  line("snapshot.icmMethod", p->icmMethod);
  line("snapshot.printMethod", p->printMethod);
  line("snapshot.takeOver", p->takeOver);
  line("snapshot.pageFits", p->pageFits);
  line("snapshot.filterMode", p->filterMode);
  line("snapshot.forceRawFilter", p->forceRawFilter);
  std::printf("snapshot.moduleFileName \"%s\"\n",
              p->moduleFileName ? narrow(std::u16string(p->moduleFileName)).c_str() : "");
}

}  // namespace

int pdevCommand(const std::vector<std::string>& args) {
  // -h wins wherever it stands, before the other arguments are checked or a library is loaded.
  for (const std::string& a : args)
    if (a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
  std::string name;
  std::u16string wname;
  std::vector<BYTE> record;
  // A nonzero result is passed on as the exit code. A record left empty means the device is
  // enabled without a DEVMODE.
  if (int r = readPrinterAndDevmode(args, name, wname, record)) return r;
  std::string why;

  // Must outlive every read below: the device structure, GDIINFO, DEVINFO and surface are all
  // reached through it.
  zplat::gdi::Simulator sim;
  if (!sim.loadDriver(wname, &why)) return fail(1, "cannot load the graphics library of " + name + ": " + why);
  zplat::gdi::Simulator::PdevRequest request;
  if (!record.empty()) {
    // An application holds exactly dmSize + dmDriverExtra bytes.
    DEVMODEW head{};
    // The header starts zeroed and takes no more bytes than the record has, so a short record
    // leaves its missing fields at 0 and is not read past its end.
    std::memcpy(&head, record.data(), std::min(record.size(), sizeof head));
    // Bytes after the DEVMODE's own length are dropped, and a truncated record is passed at the
    // size it has. With dmSize 220 and dmDriverExtra 1000, a record of 1500 bytes gives 1220 and
    // one of 900 gives 900.
    const size_t held = std::min<size_t>(record.size(), size_t{head.dmSize} + head.dmDriverExtra);
    request.withDevmode = true;
    request.devmode.assign(reinterpret_cast<const char*>(record.data()), held);
  }
  if (!sim.enablePdev(request, &why)) return fail(1, why);
  const auto* pdev = reinterpret_cast<const GrPdev*>(sim.pdev());
  // These three need only the enabled device, so they are printed before the surface is attempted
  // and remain useful when that step fails.
  printSnapshot(pdev);
  printGdiInfo(sim.gdiInfo());
  printDevInfo(sim.devInfo());
  if (!sim.enableSurface(&why)) return fail(1, why);
  zplat::gdi::SurfaceInfo surface;
  zplat::gdi::surfaceInfo(sim.surface(), &surface);
  std::printf("surface.type %s\n", surface.so.iType == STYPE_DEVICE ? "STYPE_DEVICE" : "STYPE_BITMAP");
  line("surface.iBitmapFormat", surface.so.iBitmapFormat);
  line("surface.width", surface.so.sizlBitmap.cx);
  line("surface.height", surface.so.sizlBitmap.cy);
  line("surface.lDelta", surface.so.lDelta);
  line("surface.banding", surface.banding);
  hexLine("hooks", surface.hooks);
  // The number of bands is known only after a page has been run. The height printed beside it is
  // that of the surface, which for a banding device covers one band and not the page.
  if (surface.banding) {
    zplat::gdi::Simulator::PageLog log;
    if (!sim.runPage(nullptr, &log, &why)) return fail(1, why);
    std::printf("bands %d x %d\n", log.bands, surface.so.sizlBitmap.cy);
  } else {
    // Keeps the bands line in the output for an unbanded surface too, so a reader can count on
    // finding it.
    std::printf("bands 0 x 0\n");
  }
  return 0;
}
