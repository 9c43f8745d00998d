// The server's user lists (custom sizes, watermarks, presets, quality sets)
// copied into each user's per-printer ini once, at that user's first
// document sheet after a full synchronisation.
#include <cstring>

#include "device/server_library.h"
#include "device/server_sync.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "setup/setup_user.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"
#include "storage/user_section_swap.h"
#include "zplat/wstr.h"

namespace {

constexpr DWORD kValueUnits = 4096;  // one copied key's text
constexpr int kCustomSizeSlots = 10;
constexpr int kWatermarks = 256;
constexpr int kPresets = 16;
constexpr int kQualitySets = 256;
constexpr DWORD kPresetFileFlags = 0x8004;
constexpr DWORD kQualityFileFlags = 0x10;

// wdmFreeSizeName, wdmFreeSizeWidth, wdmFreeSizeLength, wdmFreeSizeTray,
// wdmFreeSizeOrient.
constexpr WORD kCustomSizeItems[] = {935, 936, 937, 938, 939};
// rdmWmKind, wdmWmOpaque, wdmWmUnit, wdmWmDensity, wdmWmEffect, wdmWmPosi,
// wdmWmPosiTile, wdmWmPage, wdmWmStartPage, wdmWmEndPage, wdmWmAngle,
// rdmWmID, wdmWmFontName, wdmWmFontPoint, wdmWmColor, wdmWmColorR,
// wdmWmColorG, wdmWmColorB, wdmWmFontStyle, wdmWmFontScale, wdmWmChar,
// wdmWmImage, wdmWmCharName, wdmWmImageName, wdmWmFont,
// wdmWMPrinterStamp2PlanePrint, wdmWMFuncSelectOrder.
constexpr WORD kWatermarkItems[] = {117, 955, 956, 957, 958, 959, 960, 961, 962, 963, 964, 118, 965, 966,
                                    967, 968, 969, 970, 971, 972, 949, 950, 951, 952, 953, 1110, 1127};
static_assert(sizeof kWatermarkItems / sizeof kWatermarkItems[0] == 27);

constexpr WCHAR kMissing[] = u"\x01\x02missing";

// One copy between the downloaded ini and the user's.
struct ListCopy {
  DrvContext* ctx;
  const WCHAR* source;  // the downloaded per-printer ini
  const WCHAR* dest;    // the user's per-printer ini
  const WCHAR* serverSection;
  const WCHAR* ownSection;
  const WCHAR* language;
  WCHAR* value;  // kValueUnits

  // Copies key `key` of `section` (the same in both); a key the server's
  // copy lacks goes from the user's too.
  void key(const WCHAR* section, const WCHAR* key, const WCHAR* toSection = nullptr) const {
    ProfGetString(section, key, kMissing, value, kValueUnits, source);
    const bool missing = std::memcmp(value, kMissing, sizeof kMissing) == 0;
    ProfWriteString(toSection ? toSection : section, key, missing ? nullptr : value, dest);
  }
  int count(const WCHAR* section, const WCHAR* key, int bound) const {
    int n = int(ProfGetInt(section, key, 0, source));
    return n < 0 ? 0 : n > bound ? bound : n;
  }
  // "RstVersion" when non-empty and the keys of `items` in `section`.
  void entry(const WCHAR* section, const WORD* items, size_t n) const {
    ProfGetString(section, u"RstVersion", u"", value, kValueUnits, source);
    if (value[0]) ProfWriteString(section, u"RstVersion", value, dest);
    for (size_t i = 0; i < n; ++i) {
      const ContextItem* item = ItemFind(ctx, items[i]);
      const WCHAR* k = item && item->key && item->key[0] ? item->key : ItemGetName(ctx, items[i]);
      if (k && k[0]) key(section, k);
    }
  }
};

// One list: its count key (bounded to `slots`), then each entry's section
// as `format` names it, with the entry's items.
template <size_t N>
void CopyList(const ListCopy& c, const WCHAR* countKey, int slots,
              WCHAR* (*format)(WCHAR*, int, void*, DrvContext*), const WORD (&items)[N]) {
  c.key(c.language, countKey);
  const int n = c.count(c.language, countKey, slots);
  for (int i = 0; i < n; ++i) {
    WCHAR section[261];
    format(section, i, nullptr, c.ctx);
    c.entry(section, items, N);
  }
}

// The file part of a list entry's path; NULL without a backslash.
const WCHAR* FilePart(const WCHAR* path) {
  const WCHAR* name = nullptr;
  for (const WCHAR* p = path; *p; ++p)
    if (*p == u'\\') name = p + 1;
  return name;
}

// One list ("Count"/"PresetList%d" or "QualityCount"/"QualityList%d"):
// its entries pointed at the shared data folder, their name (and comment)
// keys copied, each file's settings taken from the download under the
// server's section into that file under the printer's.
bool CopyList(const ListCopy& c, const WCHAR* shared, const WCHAR* download, const WCHAR* countKey, bool presets) {
  const int n = c.count(c.serverSection, countKey, presets ? kPresets : kQualitySets);
  bool ok = true;
  int taken = 0;
  for (; taken < n; ++taken) {
    WCHAR key[64], path[kSrvPathUnits] = {};
    if (presets) UlistFormatPresetKey(key, taken, 0);
    else UlistFormatQualityKey(key, taken, 0);
    ProfGetString(c.serverSection, key, u"", path, kSrvPathUnits, c.source);
    const WCHAR* name = FilePart(path);
    if (!name) break;
    WCHAR local[kSrvPathUnits], fetched[kSrvPathUnits];
    // A name that climbs out of the folder is no file of this printer's.
    if (!SrvIsPlainName(name) || !SrvJoinPath(local, shared, name) || !SrvJoinPath(fetched, download, name)) {
      ok = false;
      break;
    }
    ProfWriteString(c.ownSection, key, local, c.dest);
    WCHAR sub[64];
    ulist::KeyWith(sub, key, u"Name");
    c.key(c.serverSection, sub, c.ownSection);
    if (presets) {
      ulist::KeyWith(sub, key, u"Comment");
      c.key(c.serverSection, sub, c.ownSection);
    }
    const DWORD flags = presets ? kPresetFileFlags : kQualityFileFlags;
    // A file that does not fit this driver moves nothing: the preset's file
    // is then left as it was rather than filled with the user's settings.
    ulist::TransferSection(c.ctx, fetched, c.serverSection, flags, false);
    if (CtxGetLoadStatus(c.ctx) == kSfileAccepted && !SfileSave(c.ctx->printer, local, flags, c.ctx)) ok = false;
  }
  WCHAR text[16];
  wsprintfW(text, u"%d", taken);
  ProfWriteString(c.ownSection, countKey, text, c.dest);
  return ok;
}

int SrvCopyServerLists(ServerSyncState* s, DrvContext* ctx) {
  WCHAR dest[kSrvPathUnits], shared[kSrvPathUnits] = {};
  SfileCopyText(dest, SfileGetPrinterIniPath(ctx), kSrvPathUnits);
  // Only a user's own ini takes the lists: the shared one is the server's
  // copy's business.
  if (!dest[0] || !SfileBuildPrinterIniPath(shared, nullptr, 0, ctx->printer) || lstrcmpiW(dest, shared) == 0) return 1;
  WCHAR download[kSrvPathUnits], name[kSrvPathUnits], source[kSrvPathUnits], folder[kSrvPathUnits] = {};
  WCHAR language[32], own[261];
  if (!SrvDownloadFolder(ctx, download, true, false) || !SrvPrinterIniName(ctx, name) ||
      !SrvJoinPath(source, download, name) || !SfileGetSharedDataDir(folder, kSrvPathUnits, ctx) ||
      !ulist::LanguageSection(ctx, language) || !s->queueName[0])
    return 0;
  SfileCopyText(own, UlistGetSection(ctx), 261);
  auto* value = static_cast<WCHAR*>(SysAllocZero(kValueUnits * sizeof(WCHAR)));
  if (!value) return 0;
  const ListCopy c{ctx, source, dest, s->queueName, own, language, value};
  CopyList(c, u"FreeSizeCount", kCustomSizeSlots, UlistFormatCustomSizeSection, kCustomSizeItems);
  CopyList(c, u"StampCount", kWatermarks, UlistFormatWatermarkSection, kWatermarkItems);
  // The list files are loaded into the working settings one after another;
  // the user's own settings come back afterwards.
  const int depth = CtxSnapshotDepth(ctx);
  CtxPushSnapshot(ctx);
  const bool pushed = CtxSnapshotDepth(ctx) > depth;
  const bool presets = CopyList(c, folder, download, u"Count", true);
  const bool quality = CopyList(c, folder, download, u"QualityCount", false);
  if (pushed) CtxPopSnapshot(ctx, 1);
  SysFreeBlock(value);
  return presets && quality ? 1 : 0;
}

}  // namespace

int SrvSyncUserLists(DrvContext* ctx, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  if (!ctx || !ctx->work) return 0;
  HANDLE printer = ctx->printer;
  // Without the server's client nothing is copied whatever the stamps say,
  // and neither the stamps nor the per-user check touch the switch, the
  // library file or the terminal-server probe the gate reads. A caller that
  // hands in the queue's records is an entry point, which runs the per-user
  // check itself (with flags 1, a superset of the 0 below) in the same
  // operation: the stamps and the check here only prepare a copy, so such a
  // caller on a machine without the client skips them (the locked stamp
  // comparison ends the read pass's reuse, and the check after it reads
  // everything again). Without the records the check below is the caller's
  // only one and keeps its place.
  if (info && !SrvIsAvailable(ctx)) return 0;
  DWORD state = 0;
  if (!SetupCompareInstallTimes(printer, &state, info)) return 0;
  if (state == 1 && SetupCheckUserInstall(printer, 0, info, driver) != 1) return 0;
  if (state == 2 || state == 3) return 0;
  if (!SrvIsAvailable(ctx)) return 0;
  WCHAR download[kSrvPathUnits], name[kSrvPathUnits], copy[kSrvPathUnits], mine[kSrvPathUnits];
  if (!SrvDownloadFolder(ctx, download, true, false) || !SrvPrinterIniName(ctx, name) ||
      !SrvJoinPath(copy, download, name))
    return 0;
  SfileCopyText(mine, SfileGetPrinterIniPath(ctx), kSrvPathUnits);
  const int flag = int(ProfGetInt(u"nexcom", u"NexcomFlg", 0, copy));
  DWORD connected = 0, iniMark = 0;
  if (!SrvReadMarker(printer, u"NexcomConnection", &connected) || connected != 1) {
    if (flag) {
      SrvWriteMarker(printer, u"NexcomIni", DWORD(flag));
      SrvWriteMarker(printer, u"NexcomConnection", 1);
    }
    if (flag != 1) return 0;
  }
  if ((!SrvReadMarker(printer, u"NexcomIni", &iniMark) || iniMark == 0) && flag) SrvWriteMarker(printer, u"NexcomIni", DWORD(flag));
  // The server's copy keeps 1 for every user; each user's own ini says
  // whether that user already has the lists.
  if (flag != 1 || !mine[0] || ProfGetInt(u"nexcom", u"NexcomFlg", 0, mine) == 2) return 0;
  auto* s = static_cast<ServerSyncState*>(SysAllocZero(sizeof(ServerSyncState)));
  if (!s) return 0;
  int copied = 0;
  const WCHAR* printerName = SrvPrinterName(ctx);
  if (printerName && SrvBindLibraryFull(s, ctx)) {
    SrvAskServerType(s, printerName, false, nullptr);
    if (s->queueName[0] && SrvConvertQueueName(s) && SrvCopyServerLists(s, ctx)) {
      SrvApplyFilesIn(s, ctx, true);
      SrvWriteMarker(printer, u"NexcomIni", 2);
      copied = ProfWriteString(u"nexcom", u"NexcomFlg", u"2", mine) ? 1 : 0;
    }
  }
  SrvUnloadLibrary(s);
  SysFreeBlock(s);
  return copied;
}
