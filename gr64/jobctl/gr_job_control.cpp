// The graphics library's job-control client (see gr_job_control.h).
#include "jobctl/gr_job_control.h"

#include <cstring>

#include "device/job_settings.h"
#include "page/job_settings.h"
#include "settings/ansi_text.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_queries.h"
#include "storage/data_folders.h"

namespace {

constexpr WCHAR kLibraryName[] = u"TORJC64.DLL";
constexpr WORD kVersions[] = {kJcVersion};
constexpr unsigned kFeatureConvertedPasswords = 14;
constexpr WORD kItemAuthenticationMode = 10354;
constexpr WORD kItemAuthUser = 1141, kItemAuthPassword = 1142, kItemJobPassword = 1145, kItemStoredPassword = 1146;
constexpr WORD kItemTelLine = 232;
constexpr DWORD kItemTelLineCapacity = 18;
constexpr DWORD kAuthTextLimit = 260;  // a reported size from here on is more than 128 characters

// A zero-filled block wiped before it is freed: every buffer here may hold
// an identity text.
struct Secret {
  BYTE* data = nullptr;
  size_t bytes = 0;
  // After a failed allocation `bytes` is 0, so the destructor wipes nothing. Users have to test
  // `data` before touching the block.
  explicit Secret(size_t n) : data(static_cast<BYTE*>(SysAllocZero(n))), bytes(data ? n : 0) {}
  ~Secret() {
    SysWipeMemory(data, bytes);
    SysFreeBlock(data);
  }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  char* text() { return reinterpret_cast<char*>(data); }
  WCHAR* wide() { return reinterpret_cast<WCHAR*>(data); }
};

bool convertedPasswords() { return TblIsFeatureBit(kFeatureConvertedPasswords) != 0; }

// Everything one load bound, undone in reverse on every exit.
struct Binding {
  PRINTER_INFO_2W* info = nullptr;
  HMODULE module = nullptr;
  JcDisposeInterfaceFn dispose = nullptr;
  JobControlInterface* table = nullptr;
  JobCipherInterface* cipher = nullptr;
  // Stays null unless the open succeeded, since the destructor closes whatever is here.
  void* store = nullptr;
  bool bracketOpen = false;
  ~Binding() {
    // The bracket call needs the store still open, so it comes before the close.
    if (bracketOpen && table->bracket) table->bracket(store, 0, 2);
    if (store && table->close) table->close(store);
    // Both tables are handed back while the module is still loaded, because `dispose` is a
    // function inside it.
    if (table && dispose) dispose(table);
    if (cipher && dispose) dispose(cipher);
    if (module) FreeLibrary(module);
    SysFreeBlock(info);
  }
};

// The job's owner, or the thread's user when the job names none; false
// when neither gives a name. The name only decides whether to read.
bool ownerKnown(HANDLE printer, DWORD jobId) {
  bool named = false;
  DWORD needed = 0;
  // This call has no buffer and only asks for the size; a result smaller than the fixed structure
  // counts as no job.
  GetJobW(printer, jobId, 1, nullptr, 0, &needed);
  if (needed >= sizeof(JOB_INFO_1W)) {
    Secret block(needed);
    JOB_INFO_1W job;
    if (block.data && GetJobW(printer, jobId, 1, block.data, needed, &needed)) {
      // Only the fixed part is copied. The name pointer still leads into `block`, so the
      // comparison has to happen before the block is wiped.
      std::memcpy(&job, block.data, sizeof job);
      const std::u16string_view user = job.pUserName ? std::u16string_view(job.pUserName) : std::u16string_view();
      // The literal name UNKNOWN counts as no name and leads to the thread's user below.
      named = !user.empty() && user != u"UNKNOWN";
    }
  }
  if (named) return true;
  WCHAR user[257] = {};
  DWORD units = 257;
  return GetUserNameW(user, &units) && user[0];
}

// The item's read into ANSI; `cut` when the UTF-16 or the ANSI text did not
// fit.
int readText(const JobControlInterface* table, void* store, DWORD item, DWORD capacity, char* ansi,
             DWORD* reported, bool* cut) {
  *cut = false;
  // `capacity` counts the bytes of the UTF-16 text, so the ANSI side gets half of it: 66 bytes are
  // 33 units and 33 ANSI bytes.
  std::memset(ansi, 0, capacity / 2);
  Secret wide(capacity);
  if (!wide.data || capacity < 2) return 0;
  int wideCut = 0;
  if (JcGetItemText(table, store, item, capacity, wide.wide(), reported, &wideCut, 1) != 0) return 0;
  // Converted at full width first, so a cut is seen rather than made.
  Secret full(capacity + 2);
  // This block leaves room for two ANSI bytes per UTF-16 unit plus the end.
  if (!full.data) return 0;
  SysWideToAnsi(full.text(), wide.wide(), static_cast<int>(capacity + 2));
  // The zero byte counts too: with a capacity of 20 the ANSI side holds 10 bytes, so 9 characters
  // fit and 10 set `cut`.
  const size_t length = std::strlen(full.text());
  *cut = wideCut != 0 || length + 1 > capacity / 2;
  // A cut text is still delivered and the result is still 1; the caller decides from `cut` whether
  // to use it.
  SysWideToAnsi(ansi, wide.wide(), static_cast<int>(capacity / 2));
  return 1;
}

// Stores `text` through the raw setter from a zero-filled block of the
// setting's whole size (the setter copies all of it).
void storeText(DrvContext* ctx, WORD id, const char* text) {
  ContextItem* item = ItemFind(ctx, id);
  if (!item) return;
  const size_t size = ItemSize(item);
  Secret block(size + 1);
  if (!block.data) return;
  const size_t length = strnlen(text, size);
  // One byte is kept for the terminator, so a setting of 33 bytes takes at most 32 characters. On
  // refusal the earlier value stays.
  if (length >= size) return;  // never cut: a text that does not fit is not stored
  std::memcpy(block.data, text, length);
  ItemSetRaw(ctx, id, reinterpret_cast<uint64_t>(block.data));
}

// Storing an empty text hands the setter an all-zero block, so the setting is cleared over its
// whole size.
void emptyText(DrvContext* ctx, WORD id) { storeText(ctx, id, ""); }

// A converted text's place: only a result that fits the setting whole.
void storeConverted(DrvContext* ctx, WORD id, int status, const char* output) {
  ContextItem* item = ItemFind(ctx, id);
  const size_t length = strnlen(output, kGrJcOutputBytes);
  // A failed or oversized conversion empties the setting rather than leaving its earlier value, so
  // an unconverted text cannot remain there.
  if (status != 0 || !item || length >= ItemSize(item) || length >= kGrJcOutputBytes) {
    emptyText(ctx, id);
    return;
  }
  storeText(ctx, id, output);
}

}  // namespace

int GrJcReadItemText(const JobControlInterface* table, void* store, DWORD item, DWORD type, DWORD capacity,
                     char* ansi, DWORD* reported) {
  (void)type;  // texts only
  bool cut = false;
  DWORD size = 0;
  // A null `ansi` reads nothing and reports size 0. Whether the text was cut is not passed on to
  // the caller.
  const int read = ansi ? readText(table, store, item, capacity, ansi, &size, &cut) : 0;
  if (reported) *reported = size;
  return read;
}

int GrJcReadStoreItem(const JobControlInterface* table, DWORD item, DWORD capacity, WCHAR* out, void* store) {
  // `capacity` is in bytes although `out` is UTF-16. Any failure status becomes -1.
  return JcGetItemText(table, store, item, capacity, out, nullptr, nullptr, 1) == 0 ? 0 : -1;
}

// Runs the cipher twice, first for the size and then for the data. `output` must hold
// kGrJcWorkBytes bytes and is written only after both passes succeed. The result is the length
// without the added zero byte, or -1; a length of 0 counts as failure.
int GrJcTransform(const BYTE* input, DWORD length, BYTE* output, const JobCipherInterface* cipher, void* handle) {
  if (!cipher || !cipher->transform || !output) return -1;
  DWORD needed = 0;
  // The limit is one below kGrJcWorkBytes so that the zero byte added after the data still fits.
  if (cipher->transform(handle, input, length, nullptr, 0, &needed) != 0 || needed == 0 ||
      needed > kGrJcWorkBytes - 1)
    return -1;
  Secret block(size_t(needed) + 1);
  if (!block.data) return -1;
  DWORD got = 0;
  // The second pass may report a different length than the first, so it is checked again against
  // the block and the output limit before the copy.
  if (cipher->transform(handle, input, length, block.data, needed + 1, &got) != 0 || got == 0 || got > needed + 1 ||
      got > kGrJcWorkBytes - 1)
    return -1;
  std::memcpy(output, block.data, got);
  output[got] = 0;
  return static_cast<int>(got);
}

int GrJcIsSecureMode(HANDLE printer) {
  DWORD value = 0, type = 0, needed = 0;
  WCHAR name[] = u"AuthenticationSecureMode";
  // Only bit 0 decides: 3 is secure, 2 is not. A missing value or a failed query counts as not
  // secure.
  return GetPrinterDataW(printer, name, &type, reinterpret_cast<BYTE*>(&value), sizeof value, &needed) == 0 &&
                 (value & 1)
             ? 1
             : 0;
}

int GrJcCheckFieldChars(const char* text, DWORD item) {
  const int kind = item == 9 ? 1 : 2;
  // Null or empty text passes. Each byte is sign-extended, so byte 0xE9 is tested as character
  // 0xFFE9, not 0x00E9.
  for (const char* p = text; p && *p; ++p)
    if (!ItemIsAllowedTextChar(static_cast<WCHAR>(static_cast<int16_t>(static_cast<signed char>(*p))), kind))
      return 0;
  return 1;
}

int GrJcSetCipherParameter(DWORD mode, const JobCipherInterface* cipher, const JobControlInterface* table,
                           void* handle, void* store) {
  // The other modes take no parameter, so for them this succeeds without touching the cipher.
  if (mode != 2) return 0;
  if (!cipher->setParameter) return ERROR_INVALID_FUNCTION;
  Secret user(258), key(258);
  if (!user.data || !key.data) return ERROR_NOT_ENOUGH_MEMORY;
  // 258 bytes are 128 characters and a terminator. The results of both reads are ignored, so a
  // missing item does not stop the conversion here.
  GrJcReadStoreItem(table, 9, 258, user.wide(), store);
  GrJcReadStoreItem(table, 11, 258, key.wide(), store);
  const WCHAR* texts[2] = {user.wide(), key.wide()};
  // The size passed is that of the pointer array, not of the texts. The array and both blocks live
  // only until this call returns.
  return static_cast<int>(cipher->setParameter(handle, 256, texts, sizeof texts));
}

namespace {

// The second stage every conversion ends with: mode 1 over `first`, the
// result with its zero byte into `output` (257 bytes) when it fits.
int secondStage(const JobCipherInterface* cipher, const BYTE* first, int firstLength, char* output) {
  void* handle = nullptr;
  // This stage opens its own mode 1 handle; the handle of the first stage is already destroyed by
  // then.
  if (cipher->create(1, &handle) != 0) return -1;
  Secret second(kGrJcWorkBytes);
  const int length = second.data ? GrJcTransform(first, static_cast<DWORD>(firstLength), second.data, cipher, handle) : -1;
  cipher->destroy(handle);
  // The zero byte has to fit as well, so with 257 bytes a length of 256 passes and 257 fails.
  if (length < 0 || length >= static_cast<int>(kGrJcOutputBytes)) return -1;  // a credential is never cut
  std::memcpy(output, second.data, static_cast<size_t>(length) + 1);
  return 0;
}

// `setParameter` is left out because only mode 2 needs it, and GrJcSetCipherParameter checks it
// there.
bool cipherUsable(const JobCipherInterface* c) { return c && c->create && c->destroy && c->transform; }

}  // namespace

// Converts item 10 in two stages, mode 2 or 4 by the printer's secure mode and then mode 1. Errors
// from creating the first handle or setting its parameter are returned as they are, the rest as
// -1, so callers should test for nonzero rather than negative.
int GrJcConvertCredential(HANDLE printer, char* output, const JobCipherInterface* cipher,
                          const JobControlInterface* table, void* store) {
  if (!cipherUsable(cipher) || !output) return -1;
  Secret wide(kGrJcWorkBytes), ansi(kGrJcWorkBytes), first(kGrJcWorkBytes);
  if (!wide.data || !ansi.data || !first.data) return -1;
  const DWORD mode = GrJcIsSecureMode(printer) ? 2 : 4;
  void* handle = nullptr;
  if (DWORD status = cipher->create(mode, &handle)) return static_cast<int>(status);
  // The parameter has to be set before the first transform. From here on each early return
  // destroys the handle itself, as no destructor does it.
  if (int status = GrJcSetCipherParameter(mode, cipher, table, handle, store)) {
    cipher->destroy(handle);
    return status;
  }
  if (GrJcReadStoreItem(table, 10, kGrJcWorkBytes, wide.wide(), store) != 0) {
    cipher->destroy(handle);
    return -1;
  }
  SysWideToAnsi(ansi.text(), wide.wide(), static_cast<int>(kGrJcWorkBytes));
  const DWORD length = static_cast<DWORD>(std::strlen(ansi.text()));
  if (length == 0) {
    cipher->destroy(handle);
    // The caller must therefore pass a zeroed buffer; GrJcLoadJobFields does, and the password
    // setting ends up empty.
    return 0;  // an empty password leaves the output as it was
  }
  const int firstLength = GrJcTransform(ansi.data, length, first.data, cipher, handle);
  cipher->destroy(handle);
  if (firstLength < 0) return -1;
  return secondStage(cipher, first.data, firstLength, output);
}

// Like GrJcConvertCredential, but for any item, with the first stage fixed at mode 4 and no
// parameter. It refuses to run while the converted-password feature is off.
int GrJcConvertStoredPassword(char* output, const JobCipherInterface* cipher, const JobControlInterface* table,
                              void* store, DWORD item) {
  if (!convertedPasswords() || !cipherUsable(cipher) || !output) return -1;
  Secret wide(kGrJcWorkBytes), ansi(kGrJcWorkBytes), first(kGrJcWorkBytes);
  if (!wide.data || !ansi.data || !first.data) return -1;
  void* handle = nullptr;
  if (DWORD status = cipher->create(4, &handle)) return static_cast<int>(status);
  if (GrJcReadStoreItem(table, item, kGrJcWorkBytes, wide.wide(), store) != 0) {
    cipher->destroy(handle);
    return -1;
  }
  SysWideToAnsi(ansi.text(), wide.wide(), static_cast<int>(kGrJcWorkBytes));
  const DWORD length = static_cast<DWORD>(std::strlen(ansi.text()));
  if (length == 0) {
    cipher->destroy(handle);
    // Unlike in GrJcConvertCredential, an empty password clears the whole output, so `output` must
    // be kGrJcOutputBytes long.
    std::memset(output, 0, kGrJcOutputBytes);
    return 0;
  }
  const int firstLength = GrJcTransform(ansi.data, length, first.data, cipher, handle);
  cipher->destroy(handle);
  if (firstLength <= 0) return -1;
  return secondStage(cipher, first.data, firstLength, output);
}

// Copies the job's stored items picked by `mask` into the context's settings. It gives 0 when the
// library, a table, an owner or the store is not available, and 1 once the items have been walked,
// even if some were skipped.
int GrJcLoadJobFields(DrvContext* ctx, HANDLE printer, DWORD jobId, DWORD mask) {
  if (!ctx) return 0;
  Binding b;
  // 1. The printer and the library beside the driver.
  b.info = static_cast<PRINTER_INFO_2W*>(JcGetPrinterInfo(printer, 2));
  if (!b.info) return 0;
  WCHAR path[MAX_PATH] = {};
  SfileBuildDriverFilePath(printer, path, kLibraryName);
  if (!path[0] || !(b.module = LoadLibraryW(path))) return 0;
  auto get = reinterpret_cast<JcGetInterfaceFn>(GetProcAddress(b.module, "JCGetInterface"));
  // Fetched before any table is requested, so the binding can release each table it receives.
  b.dispose = reinterpret_cast<JcDisposeInterfaceFn>(GetProcAddress(b.module, "JCDisposeInterface"));
  if (!get || !b.dispose) return 0;
  // 2. The store table.
  WORD version = 0;
  if (JcNegotiate(get, kVersions, 1, &version, &b.table) != 0 || !b.table || version < kJcVersion) return 0;
  // 3. The cipher table: without it nothing is read.
  void* cipher = nullptr;
  if (get(kJcCipherVersion, &cipher) != 0 || !cipher) return 0;
  b.cipher = static_cast<JobCipherInterface*>(cipher);
  // 4. The owner.
  if (!ownerKnown(printer, jobId)) return 0;
  // 5. The store, under the client-side-rendering name.
  WCHAR name[261] = {};
  PdataGetCsrPrinterNameEx(printer, name, 261, b.info);
  if (!b.table->open || b.table->open(name, &b.store) != 0 || !b.store) {
    // A failed open may have written to the pointer; clearing it keeps the destructor from closing
    // a store that never opened.
    b.store = nullptr;
    return 0;
  }
  // 6. The authentication attribute of item 9.
  const bool authItems = TblIsSwitchOn(ctx, 0, nullptr) != 0;
  DWORD attr = 0;
  // The store is asked only when the authentication switch is on and the mode setting is nonzero;
  // otherwise `attr` stays 0 and the device checks below do not apply.
  if (authItems && ItemGetRaw(ctx, kItemAuthenticationMode, nullptr)) attr = JcGetAuthUserAttr(b.table, b.store);
  const bool byDevice = (attr & kJcAttrAuthUser) != 0;
  if (byDevice && b.table->bracket) {
    // Recorded as open so that the destructor makes the matching call with 0 and 2 on each way
    // out.
    b.table->bracket(b.store, 2, 0);
    b.bracketOpen = true;
  }
  // 7. The items.
  const bool converted = convertedPasswords();
  // Set when row 9 reaches its store below and tested for row 10, so row 9 has to come before row
  // 10 in the table.
  bool userStored = false;
  const JobItemRow* rows = JobItemTable();
  for (int i = 0; i < kJobItemRows; ++i) {
    const JobItemRow& row = rows[i];
    // Items from 9 up belong to authentication and are skipped while its switch is off, whatever
    // the mask says.
    if (!(mask & row.mask) || row.item >= 256 || (row.item >= 9 && !authItems)) continue;
    ContextItem* setting = row.setting ? ItemFind(ctx, row.setting) : nullptr;
    if (!setting) continue;
    // a. Preparation.
    if (converted && (row.item == 3 || row.item == 8)) JcClearJobSetting(ctx, row.item);
    // Cleared before the read, so a read or check that fails leaves an empty user and not one from
    // earlier.
    if (byDevice && row.item == 9) emptyText(ctx, kItemAuthUser);
    if (byDevice && row.item == 10) {
      emptyText(ctx, kItemAuthPassword);
      // With the device's own authentication a password is not taken without a user from the same
      // pass.
      if (!userStored) continue;
    }
    // b. The text.
    const DWORD capacity = row.item == 7 ? kItemTelLineCapacity : static_cast<DWORD>(ItemSize(setting)) * 2;
    // The UTF-16 capacity is twice the setting's size, two bytes per unit, so the ANSI text can
    // fill the setting. Item 7 goes into a number, so its capacity is a constant: 18 bytes, or 9
    // units.
    Secret ansi(capacity / 2 + kGrJcOutputBytes);
    if (!ansi.data) continue;
    DWORD reported = 0;
    bool cut = false;
    if (!readText(b.table, b.store, row.item, capacity, ansi.text(), &reported, &cut)) continue;
    // c. The device's own authentication checks its texts.
    if (byDevice && (row.item == 9 || row.item == 10) &&
        (!GrJcCheckFieldChars(ansi.text(), row.item) || reported >= kAuthTextLimit)) {
      // A refused password takes the user stored just before with it, so neither half of the pair
      // remains.
      if (row.item == 10) emptyText(ctx, kItemAuthUser);
      continue;
    }
    // d. Into the setting.
    if (row.item == 7) {
      DWORD value = 0;
      // Stops at the first character that is not a digit: "12a4" gives 12, and a text without
      // leading digits gives 0. At most nine characters are read, so the value fits a DWORD.
      for (const char* p = ansi.text(); *p >= '0' && *p <= '9'; ++p) value = value * 10 + DWORD(*p - '0');
      ItemSetRaw(ctx, kItemTelLine, value);
    } else if (converted && (row.item == 3 || row.item == 8)) {
      Secret out(kGrJcOutputBytes + 1);
      if (!out.data) continue;
      // The conversion reads the item from the store again; the text read above only proved that
      // the item is readable.
      const int status = GrJcConvertStoredPassword(out.text(), b.cipher, b.table, b.store, row.item);
      storeConverted(ctx, row.item == 3 ? kItemJobPassword : kItemStoredPassword, status, out.text());
    } else if (row.item == 10) {
      Secret out(kGrJcOutputBytes + 1);
      if (!out.data) continue;
      // Reads item 10 again as well; under the device's own authentication, the text above has
      // already passed the character and size checks.
      const int status = GrJcConvertCredential(printer, out.text(), b.cipher, b.table, b.store);
      storeConverted(ctx, kItemAuthPassword, status, out.text());
    } else {
      // A credential or user code that does not fit whole is not stored.
      const bool credential = row.item == 1 || row.item == 3 || row.item == 8 || row.item == 11;
      // Only items 1, 3, 8 and 11 are dropped here when cut; other texts go on to storeText as
      // they were read.
      if (cut && credential) continue;
      storeText(ctx, row.setting, ansi.text());
      // Marks that row 9 got this far; storeText reports no result, so this does not prove the
      // text was stored.
      if (row.item == 9) userStored = true;
    }
  }
  // 8. Everything bound is undone by the binding, in reverse.
  return 1;
}

int GrJcReadJobFields(DrvContext* ctx, HANDLE printer, DWORD jobId) {
  // The result is dropped on purpose of the interface: this call gives 1 whether the feature is
  // off, the load failed or fields were stored.
  if (TblCommonFeaturesOn()) GrJcLoadJobFields(ctx, printer, jobId, kGrJcStartDocMask);
  return 1;
}
