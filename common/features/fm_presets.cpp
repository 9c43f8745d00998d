// The presets module's list operations, shared by the three libraries: the
// dialogs of the printer-interface library, the installation and rebuild
// code and zeltctl reach the list only through here.
#include "features/fm_presets.h"

#include <cstring>

#include "features/fm_codes.h"
#include "features/fm_hooks.h"
#include "settings/item.h"
#include "settings/page_def.h"
#include "storage/storage_classes.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
#include "storage/user_lists.h"

namespace {

constexpr WORD kItemPresetNo = 37;  // rdmPresetNo, an i8: -1 none, 0-15 an entry
// Name and comment texts are read up to 1,024 units, list paths up to 259.
constexpr DWORD kTextUnits = 1025;
constexpr DWORD kNameCompareUnits = 260;

// The settings mutex for one list operation: taken before "Count" is read,
// given back after the last write, whatever path the operation leaves by.
class ListLock {
 public:
  explicit ListLock(DrvContext* ctx) : ctx_(ctx) { SysAcquireSettingsMutex(ctx_); }
  ~ListLock() { SysReleaseSettingsMutex(ctx_); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

 private:
  DrvContext* ctx_;
};

const WCHAR* IniOf(DrvContext* ctx) {
  const WCHAR* ini = ctx && ctx->work ? SfileGetPrinterIniPath(ctx) : nullptr;
  return ini && ini[0] ? ini : nullptr;
}

// One key of entry n (part 0 path, 1 name, 2 comment) into out[units].
DWORD ReadKey(DrvContext* ctx, const WCHAR* ini, int n, int part, WCHAR* out, DWORD units) {
  WCHAR key[40];
  return ProfGetString(UlistGetSection(ctx), UlistFormatPresetKey(key, n, part), u"", out, units, ini);
}

// The three keys of one entry, as read (paths are kept as the ini holds
// them: a move keeps even a path the loader refuses, so nothing is lost).
struct EntryText {
  WCHAR part[3][kTextUnits];
};

void ReadEntry(DrvContext* ctx, const WCHAR* ini, int n, EntryText* e) {
  for (int p = 0; p < 3; ++p) ReadKey(ctx, ini, n, p, e->part[p], kTextUnits);
}

int WriteEntry(DrvContext* ctx, const WCHAR* ini, int n, const EntryText* e) {
  WCHAR key[40];
  int ok = 1;
  for (int p = 0; p < 3; ++p)
    ok = ProfWriteString(UlistGetSection(ctx), UlistFormatPresetKey(key, n, p), e->part[p], ini) && ok;
  return ok;
}

int WriteCount(DrvContext* ctx, const WCHAR* ini, int count) {
  WCHAR text[12];
  wsprintfW(text, u"%d", count);
  return ProfWriteString(UlistGetSection(ctx), u"Count", text, ini) ? 1 : 0;
}

void ForgetSnapshots(DrvContext* ctx) { UlistPresetSnapshot(ctx, nullptr, kUlistSnapshotFree); }

bool SameText(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// The list's heap scratch: two entries of 3 x 1,025 units do not belong on
// a dialog thread's stack.
struct TwoEntries {
  EntryText a, b;
};

}  // namespace

// ---- The applied preset --------------------------------------------------------------

void FmPresetSetNumber(DrvContext* ctx, int n) {
  const int stored = n >= 0 && n < kFmPresetEntries ? n : -1;
  ItemSetRaw(ctx, kItemPresetNo, static_cast<uint64_t>(static_cast<uint8_t>(static_cast<int8_t>(stored))));
}

int FmPresetGetNumber(DrvContext* ctx) {
  if (!ctx || !ItemFind(ctx, kItemPresetNo)) return -1;
  const int stored = static_cast<int8_t>(ItemGetRaw(ctx, kItemPresetNo, nullptr) & 0xFF);
  return stored >= 0 && stored < kFmPresetEntries ? stored : -1;
}

// ---- Reading ---------------------------------------------------------------------------

int FmPresetCount(DrvContext* ctx) { return ctx && ctx->work ? UlistGetPresetCount(ctx) : 0; }

int FmPresetReadEntryText(DrvContext* ctx, int n, int part, WCHAR* out, DWORD capacity) {
  if (!out || capacity == 0) return 0;
  out[0] = 0;
  const WCHAR* ini = IniOf(ctx);
  if (!ini || n < 0 || n >= FmPresetCount(ctx) || (part != kFmPresetNamePart && part != kFmPresetCommentPart))
    return 0;
  const DWORD units = capacity < kTextUnits ? capacity : kTextUnits;
  return static_cast<int>(ReadKey(ctx, ini, n, part, out, units));
}

int32_t FmPresetFindByName(DrvContext* ctx, const WCHAR* name, int32_t preferred) {
  const WCHAR* ini = IniOf(ctx);
  if (!ini || !name) return -1;
  WCHAR wanted[kNameCompareUnits];
  SfileCopyText(wanted, name, kNameCompareUnits);
  const int count = FmPresetCount(ctx);
  int32_t first = -1;
  for (int n = 0; n < count; ++n) {
    WCHAR stored[kNameCompareUnits];
    ReadKey(ctx, ini, n, kFmPresetNamePart, stored, kNameCompareUnits);
    if (!SameText(stored, wanted)) continue;
    if (n == preferred) return n;
    if (first < 0) first = n;
  }
  return first;
}

int32_t FmPresetFindDuplicateName(DrvContext* ctx, HWND, int32_t) {
  const WCHAR* ini = IniOf(ctx);
  if (!ini) return -1;
  const int count = FmPresetCount(ctx);
  auto* names = static_cast<WCHAR(*)[kNameCompareUnits]>(SysAllocZero(sizeof(WCHAR[kFmPresetEntries][kNameCompareUnits])));
  if (!names) return -1;
  for (int n = 0; n < count; ++n) ReadKey(ctx, ini, n, kFmPresetNamePart, names[n], kNameCompareUnits);
  int32_t found = -1;
  for (int i = 0; i < count && found < 0; ++i)
    for (int j = i + 1; j < count && found < 0; ++j)
      if (SameText(names[i], names[j])) found = j;
  SysFreeBlock(names);
  return found;
}

int32_t FmPresetSelectDuplicateName(DrvContext* ctx, HWND dialog, int32_t ignored) {
  const int32_t found = FmPresetFindDuplicateName(ctx, dialog, ignored);
  if (found >= 0 && dialog) PostMessageW(dialog, WM_APP + 4, static_cast<WPARAM>(found), 0);
  return found;
}

int FmPresetIsEntryWritable(DrvContext* ctx, int n) {
  if (n < 1 || n >= FmPresetCount(ctx)) return 0;
  return UlistIsPresetWritable(ctx, n);
}

// ---- Writing ---------------------------------------------------------------------------

int FmPresetAppend(DrvContext* ctx, const WCHAR* file, const WCHAR* name, const WCHAR* comment) {
  const WCHAR* ini = IniOf(ctx);
  if (!ini || !file) return 0;
  ListLock lock(ctx);
  const int n = UlistGetPresetCount(ctx);
  if (n >= kFmPresetEntries) return 0;
  // The entry's keys and the count in one write of the ini: a reader never
  // counts an entry whose keys are not written yet, and a process killed on
  // the way leaves the list as it was.
  WCHAR key[40];
  const WCHAR* section = UlistGetSection(ctx);
  ProfHeldWrites held(ini);
  int ok = ProfWriteString(section, UlistFormatPresetKey(key, n, 0), file, ini) &&
           ProfWriteString(section, UlistFormatPresetKey(key, n, 1), name ? name : u"", ini) &&
           ProfWriteString(section, UlistFormatPresetKey(key, n, 2), comment ? comment : u"", ini) &&
           WriteCount(ctx, ini, n + 1);
  ok = held.Finish() && ok;
  ForgetSnapshots(ctx);
  return ok ? 1 : 0;
}

int FmPresetSwapEntries(DrvContext* ctx, int a, int b) {
  const WCHAR* ini = IniOf(ctx);
  if (!ini || a == b || a < 1 || b < 1) return 0;
  auto* two = static_cast<TwoEntries*>(SysAllocZero(sizeof(TwoEntries)));
  if (!two) return 0;
  int ok = 0;
  {
    ListLock lock(ctx);
    const int count = UlistGetPresetCount(ctx);
    if (a < count && b < count) {
      ReadEntry(ctx, ini, a, &two->a);
      ReadEntry(ctx, ini, b, &two->b);
      // Both entries in one write: a swap killed half-way would list one
      // file twice and lose the other.
      ProfHeldWrites held(ini);
      ok = WriteEntry(ctx, ini, a, &two->b) && WriteEntry(ctx, ini, b, &two->a);
      ok = held.Finish() && ok;
    }
  }
  SysFreeBlock(two);
  ForgetSnapshots(ctx);
  return ok ? 1 : 0;
}

int FmPresetMoveEntry(DrvContext* ctx, int from, int to) {
  if (from < 1 || to < 1 || from == to) return 0;
  ListLock lock(ctx);
  const int count = UlistGetPresetCount(ctx);
  if (from >= count || to >= count) return 0;
  const int step = from < to ? 1 : -1;
  for (int at = from; at != to; at += step)
    if (!FmPresetSwapEntries(ctx, at, at + step)) return 0;
  return 1;
}

int FmPresetDeleteEntry(DrvContext* ctx, int n) {
  const WCHAR* ini = IniOf(ctx);
  if (!ini || n < 1) return 0;
  auto* e = static_cast<EntryText*>(SysAllocZero(sizeof(EntryText)));
  if (!e) return 0;
  int ok = 0;
  {
    ListLock lock(ctx);
    const int count = UlistGetPresetCount(ctx);
    if (n < count) {
      ok = 1;
      // Each later entry one key down, one write each: killed after any of
      // them, the list holds every kept file (the next one twice).
      for (int i = n; i + 1 < count && ok; ++i) {
        ReadEntry(ctx, ini, i + 1, e);
        ProfHeldWrites held(ini);
        ok = WriteEntry(ctx, ini, i, e);
        ok = held.Finish() && ok;
      }
      // The count before the old last key goes, so no counted entry is
      // ever empty.
      ok = ok && WriteCount(ctx, ini, count - 1);
      if (ok) {
        WCHAR key[40];
        ProfHeldWrites held(ini);
        for (int p = 0; p < 3; ++p)
          ProfWriteString(UlistGetSection(ctx), UlistFormatPresetKey(key, count - 1, p), nullptr, ini);
        held.Finish();
      }
    }
  }
  SysFreeBlock(e);
  ForgetSnapshots(ctx);
  return ok;
}

int FmPresetWriteEntryText(DrvContext* ctx, int n, const WCHAR* name, const WCHAR* comment) {
  const WCHAR* ini = IniOf(ctx);
  if (!ini) return 0;
  int ok = 0;
  {
    ListLock lock(ctx);
    if (FmPresetIsEntryWritable(ctx, n)) {
      WCHAR key[40];
      ProfHeldWrites held(ini);
      ok = 1;
      if (name) ok = ProfWriteString(UlistGetSection(ctx), UlistFormatPresetKey(key, n, 1), name, ini) && ok;
      if (comment) ok = ProfWriteString(UlistGetSection(ctx), UlistFormatPresetKey(key, n, 2), comment, ini) && ok;
      ok = held.Finish() && ok;
    }
  }
  ForgetSnapshots(ctx);
  return ok ? 1 : 0;
}

// ---- The file dialog's last result ----------------------------------------------------

WCHAR* FmPresetLastFileName(DrvContext* ctx) { return ctx && ctx->work ? ctx->work->lastFile : nullptr; }

void FmPresetSetLastFileOffset(DrvContext* ctx, DWORD offset) {
  if (ctx && ctx->work) ctx->work->lastFileOffset = offset;
}

DWORD FmPresetGetLastFileOffset(DrvContext* ctx) { return ctx && ctx->work ? ctx->work->lastFileOffset : 0; }

int FmPresetSplitFileText(const WCHAR* text, DWORD offset, int (*each)(const WCHAR* path, void* data), void* data) {
  if (!text || !each) return 0;
  constexpr DWORD kBufferUnits = 1025;
  DWORD length = 0;
  while (length < kBufferUnits && text[length]) ++length;
  // The offset must name a unit inside the text with a separator before it.
  if (offset == 0 || offset >= length) return 0;
  if (text[offset - 1] == u'\\') {
    if (length >= kUlistPathUnits) return 0;
    each(text, data);
    return 1;
  }
  if (text[offset - 1] != u' ') return 0;
  const DWORD folderUnits = offset - 1;
  const bool slash = folderUnits > 0 && text[folderUnits - 1] == u'\\';
  int passed = 0;
  for (DWORD at = offset; at < length;) {
    DWORD end = at;
    while (end < length && text[end] != u' ') ++end;
    const DWORD nameUnits = end - at;
    const DWORD total = folderUnits + (slash ? 0 : 1) + nameUnits;
    if (nameUnits > 0 && total < kUlistPathUnits) {
      WCHAR path[kUlistPathUnits];
      std::memcpy(path, text, folderUnits * sizeof(WCHAR));
      DWORD w = folderUnits;
      if (!slash) path[w++] = u'\\';
      std::memcpy(path + w, text + at, nameUnits * sizeof(WCHAR));
      path[w + nameUnits] = 0;
      ++passed;
      if (!each(path, data)) break;
    }
    at = end + 1;
  }
  return passed;
}

int FmPresetAddFile(DrvContext* ctx, const WCHAR* path) {
  if (!ctx || !ctx->work || !path || !path[0]) return 0;
  auto* e = static_cast<EntryText*>(SysAllocZero(sizeof(EntryText)));
  if (!e) return 0;
  const WCHAR* section = UlistGetSection(ctx);
  ProfGetString(section, u"wdmPresetName", u"", e->part[1], kTextUnits, path);
  ProfGetString(section, u"wdmPresetComment", u"", e->part[2], kTextUnits, path);
  if (!e->part[1][0]) {
    // The file's own name stands for a missing one: no folder, nothing
    // from its last '.'.
    SfileCopyText(e->part[1], SfileFindFileName(path), kTextUnits);
    WCHAR* dot = nullptr;
    for (WCHAR* c = e->part[1]; *c; ++c)
      if (*c == u'.') dot = c;
    if (dot) *dot = 0;
  }
  const int ok = FmPresetAppend(ctx, path, e->part[1], e->part[2]);
  SysFreeBlock(e);
  return ok;
}

namespace {
struct AddRun {
  DrvContext* ctx;
  int added;
};
int AddOne(const WCHAR* path, void* data) {
  auto* run = static_cast<AddRun*>(data);
  if (FmPresetCount(run->ctx) >= kFmPresetEntries) return 0;
  run->added += FmPresetAddFile(run->ctx, path);
  return FmPresetCount(run->ctx) < kFmPresetEntries ? 1 : 0;
}
}  // namespace

int FmPresetAddFiles(DrvContext* ctx, const WCHAR* text, DWORD offset) {
  AddRun run{ctx, 0};
  FmPresetSplitFileText(text, offset, AddOne, &run);
  return run.added;
}

// ---- Event 3: the maintenance dialog's buttons -------------------------------------------

ZELT_FM_EVENT(FmPresetEvent) {
  (void)state;
  if (code == kPdataEventByNameQuery) return PdataReplyByNameSilent(code, param);
  if (code != kFmEventControlState || !param) return 0;
  auto* q = static_cast<ControlStateQuery*>(param);
  if (!q->control || !q->page || q->page->pageId != 1007) return 0;
  ControlDef* list = nullptr;
  for (int i = 0; i < q->page->controlCount && !list; ++i)
    if (q->page->controls[i].controlId == 2139) list = &q->page->controls[i];
  // The list's setting holds the selected entry: -1 when none is.
  // Before the dialog binds its controls the list's setting is found by
  // its symbol.
  const ContextItem* setting = list ? (list->item ? list->item : ItemFindByControl(ctx, list->symbol)) : nullptr;
  const int v = setting ? static_cast<int8_t>(ItemReadValue(ctx, setting) & 0xFF) : -1;
  const int count = FmPresetCount(ctx);
  bool disabled;
  switch (q->control->controlId) {
    case 2143:  // move up
      disabled = !(v >= 2 && v < count);
      break;
    case 2144:  // move down
      disabled = !(v >= 1 && v < count - 1);
      break;
    case 2140:  // delete
      disabled = !(v >= 1 && v < count);
      break;
    case 2142:  // add from file
      disabled = count > 15;
      break;
    case 2705:  // save
      disabled = v < 0;
      break;
    default:
      return 0;
  }
  q->control->state = static_cast<WORD>((q->control->state & ~0xC) | (disabled ? 0x4 : 0));
  q->handled = 1;
  return 1;
}
