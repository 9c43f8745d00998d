// A graphics driver that only records: every hook the engine calls appends
// one line to a log the test reads through the export RecorderTake. Devices
// are numbered from 1 after each DrvEnableDriver in the order DrvEnablePDEV
// makes them, so a log reads
// the same in every run. RecorderSet chooses a banding or a device surface
// and names one hook that answers FALSE (or NULL) with ERROR_GEN_FAILURE.
#include <cstdio>
#include <cstring>
#include <string>

#include "zplat/zplat.h"

namespace {

struct Device {
  int number = 0;
  HDEV hdev = nullptr;
  HSURF surface = nullptr;
  int bandsLeft = 0;
};

std::string g_log;
std::string g_failHook;
int g_banding = 0;
int g_devices = 0;

void record(const std::string& line) { g_log += line + "\n"; }

bool refuses(const char* hook) {
  if (g_failHook != hook) return false;
  SetLastError(ERROR_GEN_FAILURE);
  return true;
}

Device* deviceOf(DHPDEV p) { return reinterpret_cast<Device*>(p); }
Device* deviceOf(SURFOBJ* so) { return so ? deviceOf(so->dhpdev) : nullptr; }
std::string num(Device* d) { return d ? std::to_string(d->number) : "?"; }

std::string utf8(const WCHAR* w) {
  if (!w) return "(null)";
  std::string s;
  for (; *w; ++w) s.push_back(*w < 0x80 ? static_cast<char>(*w) : '?');
  return s;
}

DHPDEV WINAPI EnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV, LPWSTR name,
                         HANDLE printer) {
  std::string dm = pdm ? "dmSize=" + std::to_string(pdm->dmSize) + " extra=" + std::to_string(pdm->dmDriverExtra) +
                             " copies=" + std::to_string(pdm->dmCopies)
                       : "no devmode";
  record("DrvEnablePDEV " + std::to_string(g_devices + 1) + " " + dm + " device=" + utf8(name) +
         (printer ? " printer" : " no printer"));
  if (refuses("DrvEnablePDEV")) return nullptr;
  auto* d = new Device;
  d->number = ++g_devices;
  return reinterpret_cast<DHPDEV>(d);
}

void WINAPI CompletePDEV(DHPDEV p, HDEV hdev) {
  deviceOf(p)->hdev = hdev;
  record("DrvCompletePDEV " + num(deviceOf(p)));
}

void WINAPI DisablePDEV(DHPDEV p) {
  record("DrvDisablePDEV " + num(deviceOf(p)));
  delete deviceOf(p);
}

BOOL WINAPI ResetPDEV(DHPDEV oldP, DHPDEV newP) {
  record("DrvResetPDEV " + num(deviceOf(oldP)) + " " + num(deviceOf(newP)));
  return !refuses("DrvResetPDEV");
}

HSURF WINAPI EnableSurface(DHPDEV p) {
  Device* d = deviceOf(p);
  record("DrvEnableSurface " + num(d));
  if (refuses("DrvEnableSurface")) return nullptr;
  HSURF s = nullptr;
  if (g_banding) {
    s = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{64, 32}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
    if (s) EngMarkBandingSurface(s);
  } else {
    s = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(d), SIZEL{64, 64}, BMF_24BPP);
  }
  if (!s || !EngAssociateSurface(s, d->hdev, 0)) return nullptr;
  d->surface = s;
  return s;
}

void WINAPI DisableSurface(DHPDEV p) {
  Device* d = deviceOf(p);
  record("DrvDisableSurface " + num(d));
  if (d->surface) EngDeleteSurface(d->surface);
  d->surface = nullptr;
}

BOOL WINAPI StartDoc(SURFOBJ* so, LPWSTR doc, DWORD job) {
  record("DrvStartDoc " + num(deviceOf(so)) + " doc=" + utf8(doc) + " job=" + std::to_string(job));
  return !refuses("DrvStartDoc");
}

BOOL WINAPI EndDoc(SURFOBJ* so, FLONG fl) {
  record("DrvEndDoc " + num(deviceOf(so)) + " fl=" + std::to_string(fl));
  return !refuses("DrvEndDoc");
}

BOOL WINAPI StartPage(SURFOBJ* so) {
  record("DrvStartPage " + num(deviceOf(so)));
  return !refuses("DrvStartPage");
}

BOOL WINAPI SendPage(SURFOBJ* so) {
  record("DrvSendPage " + num(deviceOf(so)));
  return !refuses("DrvSendPage");
}

BOOL WINAPI StartBanding(SURFOBJ* so, POINTL* origin) {
  record("DrvStartBanding " + num(deviceOf(so)));
  *origin = POINTL{0, 0};
  deviceOf(so)->bandsLeft = 2;
  return !refuses("DrvStartBanding");
}

// Two bands a page; the last one sends the page, as a banding driver does.
BOOL WINAPI NextBand(SURFOBJ* so, POINTL* origin) {
  Device* d = deviceOf(so);
  record("DrvNextBand " + num(d));
  if (refuses("DrvNextBand")) return FALSE;
  if (--d->bandsLeft > 0) {
    *origin = POINTL{0, 32};
    return TRUE;
  }
  *origin = POINTL{-1, -1};
  return SendPage(so);
}

// Echoes the input into the output (as much as both hold) and answers
// 1000 + the input size, so a test sees sizes and buffers arrive unchanged.
ULONG WINAPI Escape(SURFOBJ* so, ULONG esc, ULONG cjIn, PVOID in, ULONG cjOut, PVOID out) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "DrvEscape %s esc=%lu in=%lu@%p out=%lu@%p", num(deviceOf(so)).c_str(),
                static_cast<unsigned long>(esc), static_cast<unsigned long>(cjIn), in,
                static_cast<unsigned long>(cjOut), out);
  record(buf);
  if (in && out) std::memcpy(out, in, cjIn < cjOut ? cjIn : cjOut);
  return 1000 + cjIn;
}

DRVFN g_hooks[] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(&EnablePDEV)},
    {INDEX_DrvCompletePDEV, reinterpret_cast<PFN>(&CompletePDEV)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(&DisablePDEV)},
    {INDEX_DrvResetPDEV, reinterpret_cast<PFN>(&ResetPDEV)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(&EnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(&DisableSurface)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&StartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&EndDoc)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&StartPage)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&SendPage)},
    {INDEX_DrvStartBanding, reinterpret_cast<PFN>(&StartBanding)},
    {INDEX_DrvNextBand, reinterpret_cast<PFN>(&NextBand)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(&Escape)},
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL WINAPI DrvEnableDriver(ULONG, ULONG cj, DRVENABLEDATA* ded) {
  record("DrvEnableDriver");
  g_devices = 0;
  if (cj < sizeof(DRVENABLEDATA)) return FALSE;
  ded->iDriverVersion = DDI_DRIVER_VERSION_NT5_01_SP1;
  ded->c = sizeof g_hooks / sizeof g_hooks[0];
  ded->pdrvfn = g_hooks;
  return TRUE;
}

__attribute__((visibility("default"))) void WINAPI DrvDisableDriver() { record("DrvDisableDriver"); }

// The log since the last take, as text; the log starts again.
__attribute__((visibility("default"))) void RecorderTake(std::string* out) {
  *out = g_log;
  g_log.clear();
}

// banding: 1 for a banding bitmap, 0 for a device surface; failHook: the
// hook that refuses ("" for none).
__attribute__((visibility("default"))) void RecorderSet(int banding, const char* failHook) {
  g_banding = banding;
  g_failHook = failHook ? failHook : "";
}

}  // extern "C"
