// The batch settings of "ZELT.ini": the user code, the identity and
// authentication keys and the spool folders of the printer's section.
//
// A key acts once: it is deleted from the file once it was applied or
// dropped. The deletions wait until the values they carried are stored (job
// store and printer data), so a process that dies between the two finds the
// key again at the next installation instead of losing it.
#include <cstring>

#include "device/job_control.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "setup/setup_batch.h"
#include "setup/setup_batch_run.h"
#include "setup/setup_files.h"
#include "setup/setup_install.h"
#include "setup/setup_internal.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
#include "storage/settings_file.h"

using namespace setup_detail;

namespace {

// Applies the one-time keys of a printer's section: each value is read, judged, put into the
// context's items, then stored in the job store and printer data. A BatchSection stands for the
// section during one run: Take marks a key as used, later reads of it give the default, and
// DeleteTaken removes the marked keys at the end. The functions ending in "In" work on the
// caller's BatchSection and leave the deletion to the caller. batchUserCode and batchMask in
// ctx->work carry the outcome to the default-set import, so this step has to come before it.
constexpr WORD kItemLogCodeUse = 10002;
constexpr WORD kItemLogCode = 10003;
constexpr WORD kItemUserCode = 203;
constexpr WORD kItemUserId = 202;
constexpr WORD kItemOwnerName = 204;
constexpr WORD kItemNetworkKey = 1143;
constexpr WORD kItemAuthUserName = 1141;
constexpr WORD kItemAuthMode = 10354;
constexpr WORD kItemAuthSecureMode = 10355;
constexpr DWORD kJobUserCodeMask = 1;
constexpr DWORD kJobNetworkKeyMask = 0x2000;
constexpr DWORD kJobAuthUserMask = 0x800;
// An item number, not a mask bit like the three above; JcClearStoredItem takes it.
constexpr DWORD kJobAuthUserItem = 9;

// True for empty text, so a caller that needs a value has to test the length too. Only ASCII
// letters and digits count.
bool AsciiAlnum(const WCHAR* s) {
  for (; *s; ++s)
    if (!((*s >= u'0' && *s <= u'9') || (*s >= u'A' && *s <= u'Z') || (*s >= u'a' && *s <= u'z'))) return false;
  return true;
}

bool IsStar(const WCHAR* s) { return s[0] == u'*' && s[1] == 0; }

// The ANSI bytes a text takes (0 when it cannot be converted).
int AnsiBytes(const WCHAR* s) { return WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr) - 1; }

// A value buffer that is wiped when it goes: identity values are secrets.
template <size_t N>
struct Secret {
  // N includes the terminator. The identity buffers hold one character more than the limit: a
  // nine-character user ID fits Secret<10> whole and is refused, where a smaller buffer would cut
  // it to a valid eight.
  WCHAR text[N] = {};
  ~Secret() { SysWipeMemory(text, sizeof text); }
};

void SetText(DrvContext* ctx, WORD id, const WCHAR* text) {
  // An item the context lacks is skipped without telling the caller.
  if (ContextItem* item = ItemFind(ctx, id)) ItemSetText(ctx, item, text);
}

void WritePrinterItem(DrvContext* ctx, WORD id) {
  if (ContextItem* item = ItemFind(ctx, id)) PdataWriteItem(ctx->printer, ctx, item);
}

// A key whose presence makes the run take another unread, in the order the
// run reads them.
struct BatchTake {
  const WCHAR* by;
  const WCHAR* taken;
};
// Takes are not followed from key to key, so every pair has its own row. The row order also
// decides which key SetupBatchKeyTakenBy names.
constexpr BatchTake kBatchTakes[] = {
    {u"SetAuthenticationNetworkKey", u"SetAuthenticationSecureMode"},
    {u"SetAuthenticationNetworkKey", u"SetAuthenticationMode"},
    {u"SetAuthenticationSecureMode", u"SetAuthenticationMode"},
    {u"SetAuthenticationUserName", u"SetAuthenticationMode"},
};

// Takes every key that `by`'s presence leaves unread.
void TakeFollowers(BatchSection& batch, const WCHAR* by) {
  // A taken key reads as its default "*" afterwards, so its own step treats it as absent, and
  // DeleteTaken still removes it from the file.
  for (const BatchTake& t : kBatchTakes)
    if (SameText(t.by, by)) batch.Take(t.taken);
}

bool Applied(const WCHAR* key, const WCHAR* value) { return SetupJudgeBatchValue(key, value) == kBatchValueApplied; }

// "DrvInstSet" = 1: printer data holds identities for the next context
// build to hand over to the job-control store and delete. Written before
// the first of them, so that a process killed among those writes leaves
// none there unmarked.
void MarkHandOver(BatchSection& batch) {
  batch.BeforeWrite();
  SetupWriteDrvInstSet(batch.File(), batch.Section(), 1);
}

}  // namespace

// ---- The section as one run sees it ------------------------------------------

BatchSection::BatchSection(const WCHAR* file, const WCHAR* section) {
  SfileCopyText(file_, file, kPathUnits);
  SfileCopyText(section_, section, kNameUnits);
}

int BatchSection::Slot(const WCHAR* key) const {
  for (int i = 0; i < kBatchKeyCount; ++i)
    if (SameText(kBatchKeys[i], key)) return i;
  // A key outside the list is read from the file each time and cannot be marked, so DeleteTaken
  // would leave it there.
  return -1;
}

DWORD BatchSection::Get(const WCHAR* key, const WCHAR* def, WCHAR* out, DWORD units) const {
  const int slot = Slot(key);
  if (slot >= 0 && (taken_ & (1u << slot))) {
    SfileCopyText(out, def, units);
    return static_cast<DWORD>(lstrlenW(out));
  }
  return ProfGetString(section_, key, def, out, units, file_);
}

void BatchSection::Take(const WCHAR* key) {
  const int slot = Slot(key);
  // The bit is the key's place in kBatchKeys: "SetAuthenticationMode" has index 6 and sets 0x40.
  if (slot >= 0) taken_ |= 1u << slot;
}

void BatchSection::BeforeWrite() {
  // A read-only control file would refuse every deletion and write: the
  // attribute goes before the run's first write, never after.
  if (!cleared_) SfileClearReadOnly(file_);
  cleared_ = true;
}

int BatchSection::DeleteTaken() {
  if (!taken_) return 1;
  BeforeWrite();
  int ok = 1;
  for (int i = 0; i < kBatchKeyCount; ++i) {
    if (!(taken_ & (1u << i))) continue;
    // A key written twice is deleted once per line: none is left to act
    // again. Each pass removes one line, so the section's size bounds it.
    for (int pass = 0; pass < 100000 && HasKey(section_, kBatchKeys[i], file_); ++pass)
      if (!ProfWriteString(section_, kBatchKeys[i], nullptr, file_)) {
        // A refused deletion ends only this key's loop; the remaining keys are still tried.
        ok = 0;
        break;
      }
  }
  // The marks go even after a refusal, so from here on Get reads the file again.
  taken_ = 0;
  return ok;
}

const WCHAR* const BatchSection::kBatchKeys[kBatchKeyCount] = {
    u"SetUserCode",           u"SetUserID",
    u"SetOwnerID",            u"SetAuthenticationNetworkKey",
    u"SetAuthenticationSecureMode", u"SetAuthenticationUserName",
    u"SetAuthenticationMode", u"DefaultRst",
};

// ---- The values' rules -----------------------------------------------------------

BatchValueVerdict SetupJudgeBatchValue(const WCHAR* key, const WCHAR* value) {
  if (!key || !value) return kBatchValueUnknownKey;
  const int length = lstrlenW(value);
  auto alnumUpTo = [&](int most) { return length <= most && AsciiAlnum(value); };
  if (SameText(key, u"SetUserCode")) {
    // The run reads eight characters at most: those count.
    for (int i = 0; i < 8 && value[i]; ++i)
      if (value[i] < u'0' || value[i] > u'9') return kBatchValueNotDigits;
    // Empty text passes too, as the order to clear the code. "12345678x" passes on its first eight
    // digits.
    return kBatchValueApplied;
  }
  // The helper accepts empty text, hence the separate lower bound.
  if (SameText(key, u"SetUserID")) return length >= 1 && alnumUpTo(8) ? kBatchValueApplied : kBatchValueNotUserId;
  if (SameText(key, u"SetOwnerID")) {
    // The limit is in ANSI bytes, not characters: nine characters of two bytes each make 18 and
    // are refused. Text that cannot be converted gives a count below 1 and is refused like empty
    // text.
    const int bytes = AnsiBytes(value);
    return bytes > 0 && bytes <= 16 ? kBatchValueApplied : kBatchValueOwnerTooLong;
  }
  if (SameText(key, u"SetAuthenticationMode") || SameText(key, u"SetAuthenticationSecureMode"))
    return !value[0] || ((value[0] == u'0' || value[0] == u'1') && !value[1]) ? kBatchValueApplied : kBatchValueNotMode;
  if (SameText(key, u"SetAuthenticationNetworkKey")) return alnumUpTo(32) ? kBatchValueApplied : kBatchValueNotNetworkKey;
  if (SameText(key, u"SetAuthenticationUserName"))
    return alnumUpTo(128) ? kBatchValueApplied : kBatchValueNotAuthUserName;
  return kBatchValueUnknownKey;
}

const WCHAR* SetupBatchKeyTakenBy(const WCHAR* key, bool (*present)(const WCHAR* key, const void* context),
                                  const void* context) {
  if (!key || !present) return nullptr;
  // The first matching row wins: with both the network key and the user name present,
  // "SetAuthenticationMode" is reported as taken by the network key.
  for (const BatchTake& t : kBatchTakes)
    if (SameText(t.taken, key) && present(t.by, context)) return t.by;
  return nullptr;
}

// ---- User code ---------------------------------------------------------------

int SetupWriteUserCodeKeys(const WCHAR* printer, int type, DrvContext* ctx) {
  WCHAR ini[kPathUnits];
  if (!printer || !ctx || !SetupMakeSharedDataPath(ini, kPathUnits, u"TV00C170.ini", ctx)[0]) return 0;
  // Type 2 only switches the code off and leaves "UserCodeString" as it was. Type 0 resets all
  // three keys, then goes on to write the current code if one is in use. Type 1 skips the reset
  // and also records the code as "MRUUserCode".
  if (type == 0 || type == 2) {
    ProfWriteString(printer, u"UserCode", u"0", ini);
    ProfWriteString(printer, u"UserCodeFIX", u"0", ini);
    if (type == 2) return 1;
    ProfWriteString(printer, u"UserCodeString", u"", ini);
  }
  Secret<16> code;
  ContextItem* item = ItemFind(ctx, kItemLogCode);
  if (item) ItemGetTextN(ctx, item, code.text, 16);
  // 0 means no code is in use, not that the file is untouched: type 0 has already written its
  // reset.
  if (ItemGetRaw(ctx, kItemLogCodeUse, nullptr) == 0 || !code.text[0]) return 0;
  ProfWriteString(printer, u"UserCode", u"1", ini);
  ProfWriteString(printer, u"UserCodeFIX", u"1", ini);
  ProfWriteString(printer, u"UserCodeString", code.text, ini);
  if (type == 1) ProfWriteString(u"TORVA UserCode", u"MRUUserCode", code.text, ini);
  return 1;
}

void SetupWriteUserCodeInstall(DrvContext* ctx, const WCHAR* /*file*/, const WCHAR* section) {
  SetupWriteUserCodeKeys(section, 0, ctx);
}

int SetupApplyBatchUserCodeIn(BatchSection& batch, int* changed, DrvContext* ctx) {
  // Becomes 1 only when the key sets or clears the code; SetupApplyBatchInstall then ignores the
  // set's own code.
  ctx->work->batchUserCode = 0;
  int change = 0;
  Secret<9> value;
  batch.Get(u"SetUserCode", u"*", value.text, 9);
  // A missing key and an explicit "*" look the same here, and this is the only case that reports
  // no change. An empty value is different: it clears the code.
  if (IsStar(value.text)) {
    CtxSetPrintLog(ctx, 0);
  } else if (!value.text[0]) {
    SetupWriteUserCodeKeys(batch.Section(), 2, ctx);
    ItemSetRaw(ctx, kItemLogCodeUse, 0);
    CtxSetUserCodeFIX(ctx, 0);
    SetText(ctx, kItemLogCode, u"");
    SetText(ctx, kItemUserCode, u"");
    JcWriteItemsOnce(ctx, kJobUserCodeMask);
    MarkHandOver(batch);
    JcSaveItemsToPrinter(ctx, kJobUserCodeMask);
    WritePrinterItem(ctx, kItemLogCodeUse);
    WritePrinterItem(ctx, kItemLogCode);
    change = 1;
    ctx->work->batchUserCode = 1;
    CtxSetPrintLog(ctx, 0);
  } else if (Applied(u"SetUserCode", value.text)) {
    ItemSetRaw(ctx, kItemLogCodeUse, 1);
    SetText(ctx, kItemLogCode, value.text);
    SetText(ctx, kItemUserCode, value.text);
    JcWriteItemsOnce(ctx, kJobUserCodeMask);
    MarkHandOver(batch);
    JcSaveItemsToPrinter(ctx, kJobUserCodeMask);
    WritePrinterItem(ctx, kItemLogCodeUse);
    WritePrinterItem(ctx, kItemLogCode);
    change = 1;
    ctx->work->batchUserCode = 1;
    CtxSetPrintLog(ctx, 1);
  } else {
    // A refused code alters no item but still counts as a change, which ends up in
    // batchUserCodeFromFile. batchUserCode stays 0, so the default set's code may still be used.
    change = 1;
    CtxSetPrintLog(ctx, 0);
  }
  // Marked in every case, so a refused value is also dropped and not judged again next time.
  batch.Take(u"SetUserCode");
  if (changed) *changed = change;
  return 1;
}

// ---- Identity and authentication ----------------------------------------------

int SetupApplyBatchIdentityIn(BatchSection& batch, DrvContext* ctx) {
  // `items` collects the job-store bits to write, while `mask` becomes batchMask: 1 mode, 2 secure
  // mode, 4 network key, 8 network key cleared, 0x10 user name, 0x20 user name cleared.
  BYTE mask = 0;
  DWORD items = 0;
  bool present = false;
  bool modeTaken = false;
  {
    Secret<10> id;
    batch.Get(u"SetUserID", u"", id.text, 10);
    // For the user ID and the owner, empty means the same as missing; these two keys cannot clear
    // a stored value, unlike the network key and user name below.
    if (id.text[0]) {
      present = true;
      if (Applied(u"SetUserID", id.text)) {
        SetText(ctx, kItemUserId, id.text);
        items |= 8;
      }
    }
    batch.Take(u"SetUserID");
  }
  {
    Secret<18> owner;
    batch.Get(u"SetOwnerID", u"", owner.text, 18);
    if (owner.text[0]) {
      present = true;
      if (Applied(u"SetOwnerID", owner.text)) {
        SetText(ctx, kItemOwnerName, owner.text);
        items |= 2;
      }
    }
    batch.Take(u"SetOwnerID");
  }
  {
    Secret<34> key;
    batch.Get(u"SetAuthenticationNetworkKey", u"*", key.text, 34);
    if (!IsStar(key.text)) {
      present = true;
      if (!key.text[0]) {
        SetText(ctx, kItemNetworkKey, u"");
        items |= 0x2000;
        // 15 is the 7 of an applied key plus 8, which sends the clearing down its own path at the
        // end.
        mask |= 15;
      } else if (Applied(u"SetAuthenticationNetworkKey", key.text)) {
        SetText(ctx, kItemNetworkKey, key.text);
        items |= 0x2000;
        mask |= 7;
      }
      // A network key needs both modes on; the mode keys of the section
      // no longer count.
      ItemSet(ctx, kItemAuthSecureMode, 1);
      ItemSet(ctx, kItemAuthMode, 1);
      TakeFollowers(batch, u"SetAuthenticationNetworkKey");
    }
    batch.Take(u"SetAuthenticationNetworkKey");
  }
  {
    // Two characters and the terminator are enough to tell "10" from "1"; longer text is cut to
    // two characters and still refused.
    WCHAR secure[3];
    batch.Get(u"SetAuthenticationSecureMode", u"*", secure, 3);
    if (!IsStar(secure)) {
      present = true;
      if (Applied(u"SetAuthenticationSecureMode", secure)) {
        // "0" and an empty value both mean off. The authentication mode is switched on below all
        // the same, so mask 3 claims both modes.
        ItemSet(ctx, kItemAuthSecureMode, secure[0] == u'1' ? 1 : 0);
        mask |= 3;
      }
      ItemSet(ctx, kItemAuthMode, 1);
      TakeFollowers(batch, u"SetAuthenticationSecureMode");
    }
    batch.Take(u"SetAuthenticationSecureMode");
  }
  {
    Secret<130> name;
    batch.Get(u"SetAuthenticationUserName", u"*", name.text, 130);
    if (!IsStar(name.text)) {
      present = true;
      if (!name.text[0]) {
        SetText(ctx, kItemAuthUserName, u"");
        items |= 0x800;
        mask |= 0x31;
      } else if (Applied(u"SetAuthenticationUserName", name.text)) {
        SetText(ctx, kItemAuthUserName, name.text);
        items |= 0x800;
        mask |= 0x11;
      }
      ItemSet(ctx, kItemAuthMode, 1);
      TakeFollowers(batch, u"SetAuthenticationUserName");
    }
    batch.Take(u"SetAuthenticationUserName");
  }
  {
    WCHAR mode[3];
    // Read last: if the network key, secure mode or user name was present, this key is already
    // taken and reads as "*", so the 1 set by that step stands.
    batch.Get(u"SetAuthenticationMode", u"*", mode, 3);
    if (!IsStar(mode)) {
      present = true;
      if (Applied(u"SetAuthenticationMode", mode)) {
        ItemSet(ctx, kItemAuthMode, mode[0] == u'1' ? 1 : 0);
        mask |= 1;
        modeTaken = true;
      }
    }
    batch.Take(u"SetAuthenticationMode");
  }
  // Replaces the bits of an earlier run, with 0 when no key applied. SetupApplyBatchInstall uses
  // them to keep these values over the set's.
  ctx->work->batchMask = mask;
  if (items || modeTaken) {
    // A cleared network key is written to the job store alone and its bit dropped, so it is not
    // saved to printer data. With a user ID as well, items goes from 0x2008 to 8; without one it
    // becomes 0 and only the mark is written.
    if (mask & 8) {
      JcWriteItemsOnce(ctx, kJobNetworkKeyMask);
      items &= ~kJobNetworkKeyMask;
    }
    if (mask & 0x20) {
      // A cleared user name is removed from the store by item number, and its bit is dropped so
      // that the writes below pass it by.
      JcClearStoredItem(ctx, kJobAuthUserItem);
      items &= ~kJobAuthUserMask;
    }
    MarkHandOver(batch);
    if (items) {
      JcWriteItemsOnce(ctx, items);
      JcSaveItemsToPrinter(ctx, items);
    }
  }
  // Tells whether a key was there, not whether its value was accepted.
  return present ? 1 : 0;
}

int SetupApplyBatchUserCode(const WCHAR* file, const WCHAR* section, int* changed, DrvContext* ctx) {
  // On a null argument `changed` is not written, so the caller has to initialise it.
  if (!file || !section || !ctx || !ctx->work) return 1;
  BatchSection batch(file, section);
  SetupApplyBatchUserCodeIn(batch, changed, ctx);
  batch.DeleteTaken();
  return 1;
}

int SetupApplyBatchIdentity(const WCHAR* file, const WCHAR* section, DrvContext* ctx) {
  if (!file || !section || !ctx || !ctx->work) return 0;
  BatchSection batch(file, section);
  const int present = SetupApplyBatchIdentityIn(batch, ctx);
  batch.DeleteTaken();
  return present;
}

// ---- The batch settings step of the installation ----------------------------------

int SetupApplyBatchSettings(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  WCHAR ini[kPathUnits];
  SetupMakeSystemPathSafe(ini, u"ZELT.ini");
  if (!ini[0] || !FileExists(ini)) return 0;
  WCHAR section[kNameUnits];
  SfileCopyText(section, PdataGetPrinterName(ctx), kNameUnits);
  if (!section[0]) return 0;
  BatchSection batch(ini, section);
  int result = 1;
  if (!SetupBatchSectionEmpty(ini, section)) {
    WCHAR set[kPathUnits + 1] = {};
    ReadText(section, u"DefaultRst", set, kPathUnits + 1, ini);
    if (set[0]) {
      SetupQualifyDriverPath(set, kPathUnits, ctx);
      const WCHAR* lang = SfileGetLanguageCode(ctx);
      if (set[0] && lang && lang[0]) {
        WCHAR language[8];
        SfileCopyText(language, lang, 8);
        // "DefaultRst" is not marked as taken here: it stays in the file for
        // SetupApplyBatchInstall, which imports the whole set and then deletes it. The results of
        // these two imports do not affect the return value.
        SetupImportDefaultPresets(set, language, 0x102, ctx, 0, nullptr);
        SetupImportDefaultQuality(set, language, 0x102, ctx);
      }
    } else {
      // The marker goes into "ZELT.ini" itself, so the read-only attribute has to go first. Result
      // 0 does not end the step; the keys and spool folders below are still handled.
      batch.BeforeWrite();
      SetupMarkBatchInstallDone(ini, section, 1);
      SetupMarkBatchInstallDoneEx(SfileGetPrinterIniPath(ctx), section, 1, SetupBatchWritesPrinterMarker(), ctx);
      result = 0;
    }
  }
  int changed = 0;
  // Also runs for a section without batch keys: the reads then give their defaults, which resets
  // batchUserCode, batchMask and the print log to 0.
  SetupApplyBatchUserCodeIn(batch, &changed, ctx);
  SetupApplyBatchIdentityIn(batch, ctx);
  batch.DeleteTaken();
  // An applied code sets both the print log and `changed`; a cleared or refused one sets only
  // `changed`. Either way the file has decided about the user code.
  ctx->work->batchUserCodeFromFile = (CtxGetPrintLog(ctx) != 0 || changed) ? 1 : 0;
  WCHAR defaults[kPathUnits];
  SfileCopyText(defaults, SfileGetDefaultsIniPath(ctx), kPathUnits);
  // The defaults ini goes first and "ZELT.ini" second, so the batch file's folders are applied
  // last.
  if (defaults[0]) SetupApplySpoolDirectory(defaults, section, ctx, 1);
  SetupApplySpoolDirectory(ini, section, ctx, 0);
  return result;
}
