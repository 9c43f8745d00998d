// The settings lock module's propagation over files a user may write: a
// fuzzed per-printer ini (the preset and quality lists) and four fuzzed
// files that the lists or the exported set's names may reach, then one of
// events 59, 60, 63 and 64.
// Input: byte 0 the lock bits (tray, media, N-up, duplex, print type,
// resolution, colour, header/footer, low bit first), byte 1 the event
// (59, 60, 63, 64 by its value modulo 4), then the ini's text and the four
// files' texts, each part ended by a line "--".
// Invariants: no crash; the per-printer ini is never changed; a key changes
// only in a file the event may reach (listed with a usable path, or named
// by the exported set's rule; existing; this printer's header in the
// section the event works in), only in that section, and only a key of the
// lock groups' settings (its own name or with "Lock"; the resolution's for
// 60 and 64; for 63 and 64 only Lock keys, which are only deleted); every
// file still reads; one event takes at most a few seconds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "features/fm_codes.h"
#include "features/fm_events.h"
#include "features/fm_lock.h"
#include "fixture_queue.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"
#include "zplat/zplat.h"

namespace {

const WORD kBits[8] = {10419, 10420, 10421, 10423, 10424, 10425, 10426, 10427};

std::u16string Upper(const std::u16string& s) {
  std::u16string out = s;
  for (auto& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

// A file as the profile functions read it: section -> key -> its values in
// order (a line without '=' is a key with no value).
using Keys = std::map<std::u16string, std::vector<std::u16string>>;
using Parsed = std::map<std::u16string, Keys>;

Parsed Read(const std::u16string& file) {
  Parsed out;
  std::vector<WCHAR> names(1 << 16), body(1 << 16);
  const DWORD n = GetPrivateProfileStringW(nullptr, nullptr, u"", names.data(), static_cast<DWORD>(names.size()), file.c_str());
  for (DWORD at = 0; at < n && names[at];) {
    const std::u16string section = names.data() + at;
    at += static_cast<DWORD>(section.size()) + 1;
    Keys& keys = out[Upper(section)];
    const DWORD m = GetPrivateProfileSectionW(section.c_str(), body.data(), static_cast<DWORD>(body.size()), file.c_str());
    for (DWORD k = 0; k < m && body[k];) {
      const std::u16string line = body.data() + k;
      k += static_cast<DWORD>(line.size()) + 1;
      const size_t eq = line.find(u'=');
      keys[Upper(line.substr(0, eq))].push_back(eq == std::u16string::npos ? u"" : line.substr(eq + 1));
    }
  }
  return out;
}

std::string Bytes(const std::u16string& file) {
  HANDLE f = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out(1 << 20, '\0');
  DWORD got = 0;
  ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
  CloseHandle(f);
  out.resize(got);
  return out;
}

// Splits the input after its two leading bytes into parts ended by "--" lines.
std::vector<std::string> Parts(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(1);
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "--" && parts.size() < 5) {
      parts.emplace_back();
    } else {
      parts.back() += text.substr(at, end - at);
      if (end < text.size()) parts.back() += '\n';
    }
    at = end + 1;
  }
  parts.resize(5);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DrvContext* ctx = zelt::test::fixtureContextOnce();
  if (size < 2) return 0;
  static const std::u16string ini = SfileGetPrinterIniPath(ctx);
  static const bool folders = [] {
    for (size_t i = 3; i < ini.size(); ++i)
      if (ini[i] == u'\\') CreateDirectoryW(ini.substr(0, i).c_str(), nullptr);
    CreateDirectoryW(u"C:\\x", nullptr);
    return true;
  }();
  (void)folders;
  const uint8_t bits = data[0];
  const DWORD events[4] = {kFmEventLocksChanged, kFmEventLocksChanging, kFmEventExportPresets, kFmEventExportQuality};
  const DWORD event = events[data[1] % 4];
  const std::vector<std::string> parts = Parts(data + 2, size - 2);

  // The files each event may reach by name.
  std::vector<std::u16string> files;
  for (int k = 0; k < 4; ++k) {
    const char16_t index = static_cast<char16_t>(u'0' + k);
    if (event == kFmEventExportPresets)
      files.push_back(std::u16string(u"C:\\x\\RABCDEF") + index + u".rsd");
    else if (event == kFmEventExportQuality)
      files.push_back(std::u16string(u"C:\\x\\RABCDEG") + index + u".rsq");
    else
      files.push_back(std::u16string(u"C:\\f") + index + u".rst");
  }
  if (!zelt::test::putFile(ini.c_str(), parts[0].data(), parts[0].size())) std::abort();
  for (int k = 0; k < 4; ++k)
    if (!zelt::test::putFile(files[k].c_str(), parts[k + 1].data(), parts[k + 1].size())) std::abort();
  for (int b = 0; b < 8; ++b) ItemSetRaw(ctx, kBits[b], (bits >> b) & 1);

  // What the event may touch.
  const bool exported = event == kFmEventExportPresets || event == kFmEventExportQuality;
  const bool quality = event == kFmEventLocksChanging || event == kFmEventExportQuality;
  WCHAR language[32] = {};
  if (const WCHAR* code = UlistGetLanguageSection(ctx)) lstrcpynW(language, code, 32);
  const std::u16string section = Upper(exported ? std::u16string(language) : std::u16string(UlistGetPrinterSection(ctx)));
  std::set<std::u16string> allowed;
  std::vector<WORD> ids;
  size_t count = 0;
  if (quality) {
    const WORD* r = FmLockResolutionSettings(&count);
    ids.assign(r, r + count);
  } else {
    const FmLockSetting* s = FmLockSettings(&count);
    for (size_t i = 0; i < count; ++i) ids.push_back(s[i].id);
  }
  for (WORD id : ids) {
    const std::u16string name = Upper(ItemGetName(ctx, id));
    if (!exported) allowed.insert(name);
    allowed.insert(name + u"LOCK");
  }
  std::set<std::u16string> reachable;
  if (exported) {
    const int n = event == kFmEventExportPresets ? UlistGetPresetCount(ctx) : UlistGetQualityCount(ctx);
    for (int k = 0; k < 4 && k < n; ++k) reachable.insert(files[k]);
  } else {
    const int n = quality ? UlistGetQualityCount(ctx) : UlistGetPresetCount(ctx);
    for (int i = 0; i < n; ++i) {
      WCHAR key[40], path[kUlistPathUnits];
      (quality ? UlistFormatQualityKey : UlistFormatPresetKey)(key, i, 0);
      if (UlistReadEntryPath(ctx, key, path)) reachable.insert(Upper(path));
    }
  }

  const std::string iniBefore = Bytes(ini);
  std::vector<Parsed> before;
  for (const auto& f : files) before.push_back(Read(f));

  const auto start = std::chrono::steady_clock::now();
  if (exported) {
    const std::u16string p = event == kFmEventExportPresets ? u"C:\\x\\RABCDEF3.rsd" : u"C:\\x\\RABCDEF1.rsb";
    FmPathEvent e{p.c_str()};
    CtxBroadcastEvent(ctx, event, &e);
  } else {
    CtxBroadcastEvent(ctx, event, nullptr);
  }
  if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) std::abort();

  if (Bytes(ini) != iniBefore) std::abort();
  for (size_t k = 0; k < files.size(); ++k) {
    const Parsed after = Read(files[k]);
    if (after == before[k]) continue;
    if (std::getenv("ZELT_FUZZ_VERBOSE")) std::fprintf(stderr, "changed: file %zu\n", k);
    const bool reached = exported ? reachable.count(files[k]) != 0 : reachable.count(Upper(files[k])) != 0;
    if (!reached || !FmLockHeaderPasses(ctx, files[k].c_str(), exported ? language : UlistGetPrinterSection(ctx)))
      std::abort();
    std::set<std::u16string> sections;
    for (const auto& [name, keys] : before[k]) sections.insert(name);
    for (const auto& [name, keys] : after) sections.insert(name);
    for (const auto& name : sections) {
      const auto b = before[k].find(name);
      const auto a = after.find(name);
      const Keys none;
      const Keys& kb = b == before[k].end() ? none : b->second;
      const Keys& ka = a == after.end() ? none : a->second;
      if (kb == ka) continue;
      if (name != section) std::abort();
      std::set<std::u16string> keys;
      for (const auto& [key, values] : kb) keys.insert(key);
      for (const auto& [key, values] : ka) keys.insert(key);
      for (const auto& key : keys) {
        const auto vb = kb.find(key);
        const auto va = ka.find(key);
        if ((vb == kb.end()) == (va == ka.end()) && (vb == kb.end() || vb->second == va->second)) continue;
        if (!allowed.count(key)) std::abort();
        // The exported set's cleaning only deletes.
        if (exported && va != ka.end()) std::abort();
      }
    }
  }
  return 0;
}
