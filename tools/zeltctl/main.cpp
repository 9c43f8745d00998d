// zeltctl: the host tool that drives the driver's libraries from a shell.
// The commands, their usage and examples are the table of help.cpp
// (`zeltctl --help`); docs/zeltctl.md is their reference.
//
// Exit status: 0 on success, 1 when the work failed, 2 on a bad command
// line; a failure prints one line on standard error. A file argument of "-"
// is standard input, an output of "-" standard output; every output file is
// written whole by one writer (host_files.cpp), which refuses a target that
// is not a regular file the user may write.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver_install.h"
#include "library_choice.h"
#include "storage/data_folders.h"
#include "zeltctl.h"
#include "zplat/freetype_font.h"
#include "zplat/host.h"
#include "zplat/identity_host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

struct Library {
  const char* name;
  const char* folder;
};
constexpr Library kLibraries[] = {
    {"zeltgr", "gr64"},
    {"zeltui", "ui64"},
    {"zeltexc", "exclude"},
};

}  // namespace

int fail(int code, const std::string& why) {
  std::fprintf(stderr, "zeltctl: %s\n", why.c_str());
  return code;
}

int runSubcommand(const std::vector<std::string>& args, const char* help, std::initializer_list<Subcommand> subcommands,
                  const std::string& needs) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      std::fputs(help, stdout);
      return 0;
    }
  if (args.size() >= 2)
    for (const Subcommand& sub : subcommands)
      if (args[1] == sub.name) return sub.run(args);
  // A bad command line gets one line of reason, which names the help.
  return fail(2, needs);
}

namespace {

// Where a library is found: the build tree first, then the system's search.
std::string libraryPath(const Library& lib) {
  std::string built = std::string(ZELT_BUILD_LIBDIR) + "/" + lib.folder + "/" + lib.name + ".so";
  if (FILE* f = std::fopen(built.c_str(), "rb")) {
    std::fclose(f);
    return built;
  }
  return std::string(lib.name) + ".so";
}

}  // namespace

// Command-line text is UTF-8; the platform speaks UTF-16.
bool widen(const std::string& in, std::u16string& out) {
  out.clear();
  if (in.empty()) return true;
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), out.data(), n) ==
         n;
}

std::string narrow(const std::u16string& in) {
  std::string out;
  if (in.empty()) return out;
  int n = WideCharToMultiByte(CP_UTF8, 0, in.data(), static_cast<int>(in.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, in.data(), static_cast<int>(in.size()), out.data(), n, nullptr, nullptr);
  return out;
}

namespace {

int status() {
  std::printf("zeltctl %s\n", ZELT_VERSION);
  std::printf("platform root: %s\n", zplat::rootDir().c_str());
  int failed = 0;
  for (const Library& lib : kLibraries) {
    std::string path = libraryPath(lib);
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      std::printf("%-8s not loaded: %s\n", lib.name, dlerror());
      ++failed;
      continue;
    }
    bool entry = dlsym(h, "DllMain") != nullptr;
    std::printf("%-8s %s (entry point %s)\n", lib.name, path.c_str(), entry ? "present" : "missing");
    if (!entry) ++failed;
    dlclose(h);
  }
  auto printers = zplat::spooler::listPrinters();
  std::printf("printers: %zu\n", printers.size());
  return failed == 0 ? 0 : 1;
}

}  // namespace

bool printerExists(std::u16string wname) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(wname.data(), &h, nullptr)) return false;
  ClosePrinter(h);
  return true;
}

int printerAddCommand(const std::vector<std::string>& args) {
  // printer add NAME --model FILE [--connection SERVER] [--replace]
  std::string name, model, server;
  bool replace = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--model") {
      if (i + 1 >= args.size()) return fail(2, "--model needs a file");
      model = args[++i];
    } else if (args[i] == "--connection") {
      if (i + 1 >= args.size()) return fail(2, "--connection needs a server name");
      server = args[++i];
      while (!server.empty() && server[0] == '\\') server.erase(0, 1);
      if (server.empty() || server.find('\\') != std::string::npos) return fail(2, "--connection needs a server name");
    } else if (args[i] == "--replace") {
      replace = true;
    } else if (name.empty() && args[i].rfind("--", 0) != 0) {
      name = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (name.empty()) return fail(2, "printer add needs a printer name");
  if (model.empty()) return fail(2, "printer add needs --model FILE");
  if (model == "-") return fail(2, "--model needs a file, not standard input: the driver keeps a copy of it");
  // A connection is the server's queue: "\\SERVER\NAME".
  if (!server.empty()) name = "\\\\" + server + "\\" + name;
  std::u16string wname, wserver;
  if (!widen(name, wname)) return fail(2, "the printer name is not valid UTF-8");
  if (!server.empty() && !widen("\\\\" + server, wserver)) return fail(2, "the server name is not valid UTF-8");
  std::string base = model.substr(model.find_last_of('/') + 1);
  std::u16string dataFile;
  if (!widen(base, dataFile) || dataFile.empty()) return fail(2, "the model file name is not valid UTF-8");
  // A queue on a model that gives no image could build no context: every
  // later command would fail on it.
  std::string why;
  if (checkModelFile(model, &why)) return fail(1, why);
  const bool exists = printerExists(wname);
  if (exists && !replace) return fail(1, "a printer named " + name + " exists (--replace replaces it)");

  std::vector<std::pair<std::string, std::u16string>> files;
  for (const Library& lib : kLibraries) {
    std::u16string winName;
    widen(std::string(lib.name) + ".dll", winName);
    files.emplace_back(libraryPath(lib), winName);
  }
  // The spool-side writer module the graphics library hands the stream to,
  // under the name the model record gives it (our stand-in for the maker's).
  files.emplace_back(std::string(ZELT_BUILD_LIBDIR) + "/fakes/tv76c124/TV76C124.so", u"TV76C124.DLL");
  // The resource libraries of the model's "UIResDLLName" ("TV76C124.DLL"):
  // the language libraries "us" and "cz" and the neutral library.
  for (const char* lib : {"TV76C1us.DLL", "TV76C1cz.DLL", "TV76C1XX.DLL"}) {
    const std::string name = lib;
    files.emplace_back(std::string(ZELT_BUILD_LIBDIR) + "/resources/" + name, std::u16string(name.begin(), name.end()));
  }
  // The defaults ini the model ships (the file beside it named like it with
  // ".defaults.ini"), under the name the model record gives it: installation
  // seeds and repairs the queue's user lists from it.
  const size_t dot = model.find_last_of('.');
  const std::string stem = dot != std::string::npos && dot > model.find_last_of('/') + 1 ? model.substr(0, dot) : model;
  if (FILE* f = std::fopen((stem + ".defaults.ini").c_str(), "rb")) {
    std::fclose(f);
    files.emplace_back(stem + ".defaults.ini", u"TV76D172.ini");
  }
  std::u16string driverName = u"ZELT " + dataFile;
  if (!zelt::install::installDriver(driverName, files, model, dataFile, &why)) return fail(1, why);
  // A replaced queue starts again without the old one's printer data.
  if (exists && !zplat::spooler::removePrinter(wname)) return fail(1, "the printer " + name + " could not be removed");
  zplat::spooler::PrinterSpec p;
  p.name = wname;
  p.serverName = wserver;
  p.driverName = driverName;
  if (!zplat::spooler::addPrinter(p, &why)) return fail(1, why);
  // The folders installation makes for a queue: the shared data folder,
  // hidden and secured, which holds the per-printer ini, the user lists and
  // the dump of a whole export.
  HANDLE printer = nullptr;
  const bool folders = OpenPrinterW(wname.data(), &printer, nullptr) && SfileCreateSharedDataDir(printer);
  if (folders) SfileSecurePrinterDataDir(printer);
  if (printer) ClosePrinter(printer);
  if (!folders) {
    zplat::spooler::removePrinter(wname);
    return fail(1, "the data folder of " + name + " could not be made; the printer was not added");
  }
  // The colour profiles the model ships (a folder beside it) join the queue.
  if (installShippedProfiles(name, model, &why)) {
    zplat::spooler::removePrinter(wname);
    return fail(1, why + "; the printer was not added");
  }
  std::printf("%s printer %s (driver %s)\n", exists ? "replaced" : "added", name.c_str(), narrow(driverName).c_str());
  return 0;
}

namespace {

int printerList() {
  for (const auto& p : zplat::spooler::listPrinters()) std::printf("%s\n", narrow(p).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Fonts from system files for the text calls of page scripts.
  zplat::font::registerFreeType();
  if (args.empty()) return status();
  if (args[0] == "--version" && args.size() == 1) {
    std::printf("zeltctl %s\n", ZELT_VERSION);
    return 0;
  }
  if ((args[0] == "--help" || args[0] == "-h") && args.size() == 1) {
    printOverview();
    return 0;
  }
  // --lib L, anywhere: whose answers the shared code gives, set before any
  // command builds its first context.
  for (size_t i = 0; i < args.size();) {
    if (args[i] != "--lib") {
      ++i;
      continue;
    }
    if (i + 1 >= args.size()) return fail(2, "--lib needs ui, exc or gr");
    if (!ZeltctlSetLibrary(args[i + 1])) return fail(2, "unknown --lib '" + args[i + 1] + "' (ui, exc or gr)");
    args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
  }
  if (args.empty()) return fail(2, "--lib needs a command (zeltctl --help lists the commands)");
  // --as USER[:admin] before the command: the whole command runs as that
  // user (user check and state also take it after their printer).
  while (!args.empty() && args[0] == "--as") {
    zplat::identity::User u;
    if (args.size() < 2 || !zplat::identity::parseUser(args[1], u)) return fail(2, "--as needs USER or USER:admin");
    zplat::identity::setProcessUser(u);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return fail(2, "--as needs a command (zeltctl --help lists the commands)");
  // COMMAND ... --help: the help of the command the words before it name.
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--help") return helpFor(std::vector<std::string>(args.begin(), args.begin() + long(i)));
  if (args[0] == "help") return helpCommand(args);
  if (args[0] == "printer" && args.size() >= 2) {
    if (args[1] == "add") return printerAddCommand(args);
    if (args[1] == "install") return printerInstallCommand(args);
    if (args[1] == "rename") return printerRenameCommand(args);
    if (args[1] == "delete") return printerDeleteCommand(args);
    if (args[1] == "list") return args.size() == 2 ? printerList() : fail(2, "unexpected argument '" + args[2] + "'");
  }
  if (args[0] == "printer") return fail(2, "printer needs add, install, rename, delete or list (zeltctl help printer)");
  if (args[0] == "spooler") return spoolerCommand(args);
  if (args[0] == "user") return userCommand(args);
  if (args[0] == "state") return stateCommand(args);
  if (args[0] == "machine") return machineCommand(args);
  if (args[0] == "context") return contextCommand(args);
  if (args[0] == "modules") return modulesCommand(args);
  if (args[0] == "model") return modelCommand(args);
  if (args[0] == "devmode") return devmodeCommand(args);
  if (args[0] == "items") return itemsCommand(args);
  if (args[0] == "symbols") return symbolsCommand(args);
  if (args[0] == "settings") return settingsCommand(args);
  if (args[0] == "paths") return pathsCommand(args);
  if (args[0] == "store") return storeCommand(args);
  if (args[0] == "cmm") return cmmCommand(args);
  if (args[0] == "presets") return presetsCommand(args);
  if (args[0] == "lock") return lockCommand(args);
  if (args[0] == "scenario") return scenarioCommand(args);
  if (args[0] == "whatif") return whatifCommand(args);
  if (args[0] == "summary") return summaryCommand(args);
  if (args[0] == "helptopic") return helptopicCommand(args);
  if (args[0] == "exclusion") return exclusionCommand(args);
  if (args[0] == "caps") return capsCommand(args);
  if (args[0] == "sheet") return sheetCommand(args);
  if (args[0] == "stream") return streamCommand(args);
  if (args[0] == "jobctl") return jobctlCommand(args);
  if (args[0] == "api") return apiCommand(args);
  if (args[0] == "fakes") return fakesCommand(args);
  if (args[0] == "bidi") return bidiCommand(args);
  if (args[0] == "query") return modelQueryCommand(args);
  if (args[0] == "server") return serverCommand(args);
  if (args[0] == "plugins") return pluginsCommand(args);
  if (args[0] == "pdev") return pdevCommand(args);
  if (args[0] == "print") return printCommand(args);
  if (args[0] == "sizes") return sizesCommand(args);
  return fail(2, "unknown command '" + args[0] + "' (zeltctl --help lists the commands)");
}
