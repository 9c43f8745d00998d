// zeltctl paths PRINTER: where the driver keeps the queue's files and the
// names it files the queue's settings under, as a context of this process
// sees them.
#include <cstdio>
#include <string>
#include <vector>

#include "storage/data_folders.h"
#include "zeltctl.h"

namespace {

void row(const char* label, const WCHAR* value) {
  std::printf("%-28s %s\n", label, value && value[0] ? narrow(value).c_str() : "(none)");
}

}  // namespace

int pathsCommand(const std::vector<std::string>& args) {
  // paths PRINTER
  if (args.size() < 2) return fail(2, "paths needs a printer name");
  if (args.size() > 2) return fail(2, "unexpected argument '" + args[2] + "'");
  Session s;
  if (int rc = openContext(args[1], s)) return rc;
  DrvContext* c = s.ctx;
  WCHAR buf[kSfilePathUnits];

  row("printer section name", PdataGetPrinterName(c));
  row("printer name", PdataGetRawPrinterName(c));
  row("client-side-rendering name", PdataGetCsrPrinterName(c));
  row("driver name", PdataGetDriverName(c));
  row("language code", SfileGetLanguageCode(c));
  row("install language code", SfileGetInstallLanguageCode(c));
  // Each folder is copied out at once where the operation shares a buffer.
  row("shared data folder", SfileGetSharedDataDir(buf, kSfilePathUnits, c) ? buf : nullptr);
  row("default data folder", SfileGetDefaultDataDir(buf, kSfilePathUnits) ? buf : nullptr);
  row("per-user data folder", SfileGetPrinterUserDataDir(buf, kSfilePathUnits, s.printer) ? buf : nullptr);
  row("LocalLow folder", SfileGetLocalLowDir(buf, kSfilePathUnits) ? buf : nullptr);
  row("per-printer ini", SfileGetPrinterIniPath(c));
  row("defaults ini", SfileGetDefaultsIniPath(c));
  row("install ini", SfileGetInstallIniPath(c));
  row("driver folder", SfileGetDriverDir(c));
  row("language resource library", SfileGetLanguageDllPath(c));
  row("neutral resource library", SfileGetNeutralDllPath(c));
  row("help file", SfileGetHelpFilePath(c));
  return 0;
}
