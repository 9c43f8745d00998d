// Plug-ins as an administrator installs them: keys under HKLM
// "Software\TORVA\ZeltPlugins\<category>\<id>", lines of the driver folder's
// "ZELTPLUG.ini", and the printer's list of enabled ids in printer data.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "zplat/host.h"
#include "zplat/zplat.h"

namespace zelt::test {

inline std::u16string wideOf(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline void setAdmin(bool admin) {
  zplat::updateMachine([admin](zplat::MachineState& m) { m.isAdmin = admin; });
}

struct RegisteredPlugin {
  std::string category, id;
  const char* name = nullptr;         // NULL: no value
  const char* installPath = nullptr;  // NULL: no value
  DWORD forceRaw = 0;
  DWORD forceRawBytes = 0;            // 0: no value; else its size (an odd size tests the bound)
};

// Writes the plug-in's key and values (as an administrator, then back).
inline bool registerPlugin(const RegisteredPlugin& p) {
  const bool wasAdmin = zplat::machine().isAdmin;
  setAdmin(true);
  std::u16string path = u"Software\\TORVA\\ZeltPlugins\\" + wideOf(p.category) + u"\\" + wideOf(p.id);
  HKEY key = nullptr;
  bool ok = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) == ERROR_SUCCESS;
  if (ok && p.name)
    ok = RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(p.name),
                        static_cast<DWORD>(std::char_traits<char>::length(p.name) + 1)) == ERROR_SUCCESS;
  if (ok && p.installPath)
    ok = RegSetValueExA(key, "InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(p.installPath),
                        static_cast<DWORD>(std::char_traits<char>::length(p.installPath) + 1)) == ERROR_SUCCESS;
  if (ok && p.forceRawBytes) {
    BYTE bytes[8] = {};
    std::memcpy(bytes, &p.forceRaw, 4);
    ok = RegSetValueExA(key, "ForceRAW", 0, REG_DWORD, bytes, p.forceRawBytes) == ERROR_SUCCESS;
  }
  if (key) RegCloseKey(key);
  setAdmin(wasAdmin);
  return ok;
}

// A context's driver folder in ANSI without its trailing backslash.
inline std::string driverFolderOf(const WCHAR* folder) {
  std::string out;
  for (const WCHAR* p = folder; p && *p; ++p) out.push_back(static_cast<char>(*p));
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// The driver folder's plug-in ini, replaced by `text` (lines of "ZELTPLUG.ini").
inline std::string pluginIniPath(const std::string& driverFolder) { return driverFolder + "\\ZELTPLUG.ini"; }

inline bool writePluginIni(const std::string& driverFolder, const std::string& text) {
  // The folder and every folder above it, as the driver's installation made them.
  const std::u16string folder = wideOf(driverFolder);
  for (size_t at = folder.find(u'\\', 3); ; at = folder.find(u'\\', at + 1)) {
    CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    if (at == std::u16string::npos) break;
  }
  std::u16string path = wideOf(pluginIniPath(driverFolder));
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  const bool ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) && wrote == text.size();
  CloseHandle(f);
  return ok;
}

// The printer's enabled ids: "PluginIDCount" and "PluginID<n>"; an empty
// list deletes them. Written through a handle of its own with administer
// rights, as an administrator would. Returns the first failing status, 0
// when all held.
inline DWORD setEnabledPlugins(const std::u16string& queue, const std::vector<std::u16string>& ids) {
  const bool wasAdmin = zplat::machine().isAdmin;
  setAdmin(true);
  HANDLE printer = nullptr;
  std::u16string n = queue;
  PRINTER_DEFAULTSW rights{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(n.data(), &printer, &rights)) {
    setAdmin(wasAdmin);
    return ERROR_ACCESS_DENIED;
  }
  struct Closer {
    HANDLE h;
    bool admin;
    ~Closer() {
      ClosePrinter(h);
      setAdmin(admin);
    }
  } closer{printer, wasAdmin};
  WCHAR countName[] = u"PluginIDCount";
  if (ids.empty()) {
    DeletePrinterDataW(printer, countName);
    return 0;
  }
  DWORD count = static_cast<DWORD>(ids.size());
  DWORD status = SetPrinterDataW(printer, countName, REG_DWORD, reinterpret_cast<BYTE*>(&count), sizeof count);
  for (size_t i = 0; i < ids.size() && status == 0; ++i) {
    std::u16string name = u"PluginID" + wideOf(std::to_string(i));
    status = SetPrinterDataW(printer, name.data(), REG_SZ,
                             reinterpret_cast<BYTE*>(const_cast<char16_t*>(ids[i].c_str())),
                             static_cast<DWORD>((ids[i].size() + 1) * sizeof(WCHAR)));
  }
  return status;
}

}  // namespace zelt::test
