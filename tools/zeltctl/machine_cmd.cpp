// zeltctl machine show | machine set KEY=VALUE ...: the emulated machine of
// the platform root (its machine.ini, docs/platform-machine.md). Values are
// checked by the platform's own reader of the file, so what is set here is
// what every process of the root reads.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "zeltctl.h"
#include "zplat/host.h"

namespace {

std::string machineFile() { return zplat::rootDir() + "/machine.ini"; }

int show(const std::vector<std::string>& args) {
  if (args.size() > 2) return fail(2, "unexpected argument '" + args[2] + "'");
  std::string why;
  const bool malformed = zplat::machineError(&why);
  // The platform has said on standard error why a malformed file is not
  // read; the heading says what that means for the values.
  std::printf("machine file: %s%s\n", machineFile().c_str(),
              malformed ? " (malformed: every process of the root uses the defaults below)" : "");
  for (const auto& [key, value] : zplat::machineKeys(zplat::machine())) std::printf("%s=%s\n", key.c_str(), value.c_str());
  return malformed ? 1 : 0;
}

int set(const std::vector<std::string>& args) {
  std::vector<std::pair<std::string, std::string>> changes;
  for (size_t i = 2; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    if (eq == std::string::npos || eq == 0) return fail(2, "'" + args[i] + "' is not KEY=VALUE");
    changes.emplace_back(args[i].substr(0, eq), args[i].substr(eq + 1));
  }
  if (changes.empty()) return fail(2, "machine set needs at least one KEY=VALUE");
  // Every change is checked before the file is touched: one refused changes
  // nothing.
  zplat::MachineState checked = zplat::machine();
  std::string why;
  for (const auto& [key, value] : changes)
    if (!zplat::setMachineKey(checked, key, value, &why)) return fail(1, why + "; nothing changed");
  // The file is read again under its lock, so a key another process changed
  // meanwhile keeps its new value.
  const bool stored = zplat::updateMachine(
      [&changes](zplat::MachineState& m) {
        for (const auto& [key, value] : changes) zplat::setMachineKey(m, key, value);
      },
      &why);
  if (!stored) return fail(1, why);
  const auto keys = zplat::machineKeys(zplat::machine());
  for (const auto& [key, value] : changes)
    for (const auto& [k, v] : keys)
      if (k == key) std::printf("%s=%s\n", k.c_str(), v.c_str());
  return 0;
}

}  // namespace

int machineCommand(const std::vector<std::string>& args) {
  if (args.size() >= 2 && args[1] == "show") return show(args);
  if (args.size() >= 2 && args[1] == "set") return set(args);
  return fail(2, "machine needs show or set (zeltctl help machine)");
}
