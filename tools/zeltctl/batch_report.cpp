// What `printer install --batch` says about a batch-install control file:
// warnings before the installation (no section for the queue, keys the
// installation does not know, a queue installed before), and afterwards
// each key of the queue's section as applied, dropped with the reason, or
// left in the file. Values are secrets: they are read to judge them, wiped
// when the report goes, and never printed.
#include <cstdio>
#include <string>
#include <vector>

#include "settings/sys_env.h"
#include "setup/setup_batch_run.h"
#include "storage/data_folders.h"
#include "zeltctl.h"

namespace {

// How a key's value is judged. The rules are those the installation applies
// (docs/setup-batch.md, "ZELT.ini").
enum class Rule {
  kDefaultSet,   // the installation's own judgement of the set it imports
  kValue,        // the installation's own judgement of the value and of the keys that take it unread
  kFolder,       // the installation's own judgement of a data or spool folder
};

struct KeyRule {
  const char16_t* key;
  const char16_t* absent;  // the value read as absent ("*"), or null: absent only when missing
  Rule rule;
  bool store;  // the value reaches its jobs only through the job-control library
};

const KeyRule kKeys[] = {
    {u"DefaultRst", u"", Rule::kDefaultSet, false},
    {u"SetUserCode", u"*", Rule::kValue, true},
    {u"SetUserID", u"", Rule::kValue, true},
    {u"SetOwnerID", u"", Rule::kValue, true},
    {u"SetAuthenticationMode", u"*", Rule::kValue, false},
    {u"SetAuthenticationSecureMode", u"*", Rule::kValue, false},
    {u"SetAuthenticationNetworkKey", u"*", Rule::kValue, true},
    {u"SetAuthenticationUserName", u"*", Rule::kValue, true},
    {u"ZELTDirectory", u"*", Rule::kFolder, false},
    {u"ZELTDirectoryClient", u"*", Rule::kFolder, false},
    {u"SpoolDirectory", u"*", Rule::kFolder, false},
    {u"SpoolDirectoryAll", nullptr, Rule::kFolder, false},
};

// Keys the installation writes into the section itself.
const char16_t* const kMarkers[] = {u"BatchInstallDone", u"DrvInstSet", u"DefaultRstName"};

void wipe(std::u16string& s) {
  if (!s.empty()) SysWipeMemory(&s[0], s.size() * sizeof(char16_t));
  s.clear();
}

// The names of a list read with a null section or key: one after another,
// each ended by a zero.
std::vector<std::u16string> nameList(const WCHAR* section, const std::u16string& file) {
  std::vector<WCHAR> buffer(1 << 16);
  const DWORD n = GetPrivateProfileStringW(section, nullptr, u"", buffer.data(), DWORD(buffer.size()), file.c_str());
  std::vector<std::u16string> names;
  for (DWORD i = 0; i < n;) {
    std::u16string name(buffer.data() + i);
    i += DWORD(name.size()) + 1;
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

bool sameName(const std::u16string& a, const std::u16string& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// The report's words for the installation's verdict on a value.
const char* verdictText(BatchValueVerdict verdict) {
  switch (verdict) {
    case kBatchValueApplied: return "";
    case kBatchValueNotDigits: return "not digits";
    case kBatchValueNotUserId: return "not 1 to 8 letters and digits";
    case kBatchValueOwnerTooLong: return "longer than 16 bytes";
    case kBatchValueNotMode: return "not 0 or 1";
    case kBatchValueNotNetworkKey: return "not 1 to 32 letters and digits";
    case kBatchValueNotAuthUserName: return "not 1 to 128 letters and digits";
    case kBatchValueNoFolder: return "the folder does not exist";
    case kBatchValuePathTooLong: return "the folder's path is too long for the driver's files in it";
    case kBatchValueConnectionOnly: return "used by a connection only";
    case kBatchValueSpoolNotAll: return "empty: it clears the machine's spool folder only with SpoolDirectoryAll=ON";
    case kBatchValueWithoutSpool: return "without SpoolDirectory";
    case kBatchValueSpoolDropped: return "SpoolDirectory was dropped";
    case kBatchValueEmptySet: return "an empty set name";
    case kBatchValueSetOutside: return "not a file of the driver folder";
    case kBatchValueNotSetName: return "not a set file name (an extension of 1 to 3 characters)";
    case kBatchValueNoSet: return "the set does not exist";
    case kBatchValueUnknownKey: break;
  }
  return "not a key the installation judges";
}

bool present(const WCHAR* key, const void* keys) { return static_cast<const BatchKeys*>(keys)->has(key); }

}  // namespace

BatchKeys::~BatchKeys() {
  for (Key& k : keys) wipe(k.value);
}

void BatchKeys::read(const std::u16string& zeltIni, const std::u16string& section) {
  file = zeltIni;
  name = section;
  for (const KeyRule& rule : kKeys) {
    // A value longer than any key takes is read far enough to be judged.
    std::vector<WCHAR> value(MAX_PATH + 2);
    const DWORD n = GetPrivateProfileStringW(section.c_str(), rule.key, u"\x01", value.data(), DWORD(value.size()),
                                             zeltIni.c_str());
    const bool missing = n == 1 && value[0] == 1;
    std::u16string text(value.data(), n);
    SysWipeMemory(value.data(), value.size() * sizeof(WCHAR));
    if (missing || (rule.absent && text == rule.absent)) {
      wipe(text);
      continue;
    }
    keys.push_back({rule.key, text});
  }
}

bool BatchKeys::has(const char16_t* key) const { return value(key) != nullptr; }

const std::u16string* BatchKeys::value(const char16_t* key) const {
  for (const Key& k : keys)
    if (sameName(k.key, key)) return &k.value;
  return nullptr;
}

int BatchKeys::warn(const std::string& path) const {
  int warnings = 0;
  const std::vector<std::u16string> sections = nameList(nullptr, file);
  bool found = false;
  for (const std::u16string& s : sections) found = found || sameName(s, name);
  if (!found) {
    std::string list;
    for (const std::u16string& s : sections) list += (list.empty() ? "" : ", ") + narrow(s);
    std::fprintf(stderr, "zeltctl: warning: %s has no section [%s]: nothing in it is for this queue (%s)\n",
                 path.c_str(), narrow(name).c_str(), list.empty() ? "it has no section" : ("its sections: " + list).c_str());
    return 1;
  }
  for (const std::u16string& key : nameList(name.c_str(), file)) {
    bool known = false;
    for (const KeyRule& rule : kKeys) known = known || sameName(key, rule.key);
    for (const char16_t* marker : kMarkers) known = known || sameName(key, marker);
    if (known) continue;
    std::fprintf(stderr, "zeltctl: warning: [%s] key %s is not a batch key; the installation ignores it\n",
                 narrow(name).c_str(), narrow(key).c_str());
    ++warnings;
  }
  return warnings;
}

std::string BatchKeys::judge(const Key& k, const std::u16string& driverDir, bool jobControl, bool connection) const {
  const KeyRule* rule = nullptr;
  for (const KeyRule& r : kKeys)
    if (sameName(k.key, r.key)) rule = &r;
  if (!rule) return "";
  const std::u16string& v = k.value;
  switch (rule->rule) {
    case Rule::kDefaultSet: {
      // The installation's own judgement, on the set as it qualifies it.
      WCHAR set[MAX_PATH] = {};
      const BatchValueVerdict verdict = SetupJudgeBatchDefaultSet(v.c_str(), driverDir.c_str(), set);
      if (verdict == kBatchValueNoSet) return narrow(set) + " does not exist";
      const std::string why = verdictText(verdict);
      if (!why.empty()) return why;
      break;
    }
    case Rule::kValue: {
      // Asked of the installation's own rules: a key another key takes
      // unread (a network key turns both modes on, a secure mode or an
      // authentication user name the mode), else the value's verdict.
      if (const WCHAR* by = SetupBatchKeyTakenBy(k.key, present, this)) return narrow(by) + " turns the mode on";
      const std::string why = verdictText(SetupJudgeBatchValue(k.key, v.c_str()));
      if (!why.empty()) return why;
      break;
    }
    case Rule::kFolder: {
      // Asked of the installation's own rules, with the keys beside it
      // that they read: "SpoolDirectoryAll" is judged by the spool folder.
      const bool all = sameName(k.key, u"SpoolDirectoryAll");
      const std::u16string* spool = all ? value(u"SpoolDirectory") : &v;
      const std::u16string* every = value(u"SpoolDirectoryAll");
      const std::string why = verdictText(SetupJudgeBatchFolder(
          k.key, spool ? spool->c_str() : nullptr, every ? every->c_str() : nullptr, connection, nullptr));
      if (!why.empty()) return why;
      break;
    }
  }
  if (rule->store && !jobControl) return "the job-control library TORJC64.DLL is not in the driver folder: no job carries it";
  return "";
}

void BatchKeys::report(HANDLE printer, bool installedBefore) const {
  WCHAR dir[MAX_PATH] = {};
  const std::u16string driverDir = printer && SfileQueryDriverDir(printer, dir, MAX_PATH) ? dir : u"";
  const DWORD lib = GetFileAttributesW((driverDir + u"TORJC64.DLL").c_str());
  const bool jobControl = !driverDir.empty() && lib != INVALID_FILE_ATTRIBUTES;
  const bool connection = printer && SysIsPrinterConnectionH(printer) != 0;
  std::vector<std::string> applied, dropped, left;
  for (const Key& k : keys) {
    WCHAR probe[4] = {};
    const bool still = GetPrivateProfileStringW(name.c_str(), k.key, u"\x01", probe, 4, file.c_str()) != 1 || probe[0] != 1;
    const std::string key = narrow(k.key);
    if (still) {
      left.push_back(key + (installedBefore ? " (the queue was installed before)" : " (the installation did not take it)"));
      continue;
    }
    const std::string why = judge(k, driverDir, jobControl, connection);
    (why.empty() ? applied : dropped).push_back(why.empty() ? key : key + " (" + why + ")");
  }
  for (const std::string& k : applied) std::printf("applied  %s\n", k.c_str());
  for (const std::string& k : dropped) std::printf("dropped  %s\n", k.c_str());
  for (const std::string& k : left) std::printf("left     %s\n", k.c_str());
  for (const char16_t* key : kMarkers) {
    WCHAR value[MAX_PATH] = {};
    GetPrivateProfileStringW(name.c_str(), key, u"-", value, MAX_PATH, file.c_str());
    std::printf("%-28s %s\n", narrow(key).c_str(), narrow(value).c_str());
  }
}
