/* An application of the application interface, in C11 with the platform
 * library only: it loads the exclusion library by name, binds the
 * ZELTDrv exports through its own prototypes (never the library's header,
 * so a signature slip shows), walks the calling order on the sample queue
 * and then the misuse table, one line per call: results and last errors,
 * never a handle value or a setting. Its output is compared with a golden
 * file.
 *
 * DEVMODE buffers are exactly 1,236 bytes: the exports write that many and
 * read a caller's DEVMODE within its dmSize + dmDriverExtra.
 *
 * Usage: api_client PRINTER DRIVER_FOLDER (the platform root comes from
 * ZELT_PLATFORM_ROOT, as for every program on the platform). */
#if !defined(_WIN32)
#define _DEFAULT_SOURCE /* MAP_ANONYMOUS */
#endif
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "zplat/libloader.h"
#include "zplat/profile.h"
#include "zplat/winbase.h"

/* The exports, as the interface publishes them. */
typedef int32_t (*CheckApiVerFn)(const char* printer);
typedef uint32_t (*EnableFn)(const char* printer);
typedef int32_t (*InitFn)(uint32_t handle, const void* info);
typedef int32_t (*DisableFn)(uint32_t handle);
typedef int32_t (*GetLastErrorFn)(uint32_t handle);
typedef int32_t (*GetDevmodeFn)(uint32_t handle, int32_t mode, void* out);
typedef int32_t (*GetDevmodeExFn)(uint32_t handle, int32_t mode, void* out, const void* devmode);
typedef int32_t (*QualityFn)(uint32_t handle);
typedef int32_t (*GetCapsFn)(uint32_t handle, uint32_t capability, void* buffer);

typedef struct {
  CheckApiVerFn checkApiVer;
  EnableFn enable;
  InitFn init;
  DisableFn disable;
  GetLastErrorFn getLastError;
  GetDevmodeFn getDevmode;
  GetDevmodeExFn getDevmodeEx;
  QualityFn saveQuality;
  QualityFn restoreQuality;
  GetCapsFn getCaps;
} Exports;

enum { kExports = 10 };
static const char* const kNames[kExports] = {
    "ZELTDrvCheckAPIVer",  "ZELTDrvEnable",          "ZELTDrvInit",
    "ZELTDrvDisable",      "ZELTDrvGetLastError",    "ZELTDrvGetDevmode",
    "ZELTDrvGetDevmodeEx", "ZELTDrvSaveQualityData", "ZELTDrvRestoreQualityData",
    "ZELTDrvGetCaps"};

/* The all-capabilities record as this application reads it: the leading
 * fields it uses, at the offsets the interface publishes (the record is
 * 1,240 bytes; a list is a count and a 64-bit pointer at the next multiple
 * of 8). */
typedef struct {
  uint64_t statusBitmap; /* 0 */
  int32_t capability1;   /* 8 */
  uint32_t trayCount;    /* 12: capability 2 */
  uint64_t trays;        /* 16 */
  uint32_t trayNameCount; /* 24: capability 3 */
  uint32_t reserved28;
  uint64_t trayNames;    /* 32: 24-byte cells */
} CapsRecordHead;

/* The record of ZELTDrvInit: a word the library does not read, then the
 * caller's version. */
typedef struct {
  uint32_t reserved;
  int32_t callerVersion;
} InitInfo;

enum { kDevmodeSize = 1236 };

static int failures = 0;
static char iniPath[600];

static void expect(int ok, const char* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

static int bind(HMODULE lib, Exports* x) {
  FARPROC* slots = (FARPROC*)x;
  int i, bound = 0;
  for (i = 0; i < kExports; ++i) {
    slots[i] = GetProcAddress(lib, kNames[i]);
    if (slots[i]) ++bound;
    else printf("missing export %s\n", kNames[i]);
  }
  return bound;
}

/* The model ini's "ZELTAPIVer" (NULL: the key removed). */
static void setIniVersion(const char* value) {
  WritePrivateProfileStringA("ZELTAPI", "ZELTAPIVer", value, iniPath);
  printf("model ini ZELTAPIVer := %s\n", value ? value : "(none)");
}

static void init(const Exports* x, uint32_t h, const char* label, int32_t version) {
  InitInfo info;
  info.reserved = 0xFFFFFFFFu;
  info.callerVersion = version;
  printf("ZELTDrvInit(%s, %d) -> %d\n", label, (int)version, (int)x->init(h, &info));
}

static void lastError(const Exports* x, uint32_t h, const char* label) {
  printf("  ZELTDrvGetLastError(%s) -> %d\n", label, (int)x->getLastError(h));
}

/* Every export that takes a handle, with that handle: the failure values. */
static void everyExport(const Exports* x, uint32_t h, const char* label) {
  unsigned char dm[kDevmodeSize];
  InitInfo info = {0, 20};
  memset(dm, 0, sizeof dm);
  printf("%s: Init %d, GetLastError %d, GetDevmode(1) %d, GetDevmodeEx(8) %d, Save %d, Restore %d\n", label,
         (int)x->init(h, &info), (int)x->getLastError(h), (int)x->getDevmode(h, 1, dm),
         (int)x->getDevmodeEx(h, 8, dm, dm), (int)x->saveQuality(h), (int)x->restoreQuality(h));
  printf("%s: GetCaps(0) %d, GetCaps(1) %d, GetCaps(2, buffer) %d, GetCaps(0x80000001) %d\n", label,
         (int)x->getCaps(h, 0, NULL), (int)x->getCaps(h, 1, NULL), (int)x->getCaps(h, 2, dm),
         (int)x->getCaps(h, 0x80000001u, NULL));
}

/* One capability by the two-call protocol: the count, then a buffer of
 * exactly that many entries. */
static void capsList(const Exports* x, uint32_t h, uint32_t id, size_t entryBytes) {
  int32_t n = x->getCaps(h, id, NULL), got;
  unsigned char* buffer;
  printf("ZELTDrvGetCaps(%u, NULL) -> %d", (unsigned)id, (int)n);
  if (n <= 0) {
    printf(", last error %d\n", (int)x->getLastError(h));
    return;
  }
  buffer = (unsigned char*)calloc((size_t)n, entryBytes);
  if (!buffer) return;
  got = x->getCaps(h, id, buffer);
  printf(", with %d entries -> %d, last error %d\n", (int)n, (int)got, (int)x->getLastError(h));
  expect(got == n, "a list fills as many entries as it counted");
  free(buffer);
}

/* The capabilities: the bitmap, a flag, lists with their names, a pair,
 * ids that are none, and the record read through the 32-bit answer. */
static void capabilities(const Exports* x, uint32_t h) {
  unsigned char bitmap[64];
  int16_t pair[2] = {0, 0};
  int32_t answer;
  int foreign = 0;
  printf("ZELTDrvGetCaps(0, NULL) -> %d\n", (int)x->getCaps(h, 0, NULL));
  memset(bitmap, 0, sizeof bitmap);
  answer = x->getCaps(h, 0, bitmap);
  printf("ZELTDrvGetCaps(0, buffer) -> %d, status 1 marked: %d\n", (int)answer, (bitmap[0] & 0x80) != 0);
  printf("ZELTDrvGetCaps(1) -> %d\n", (int)x->getCaps(h, 1, NULL));
  capsList(x, h, 2, 4);
  capsList(x, h, 3, 24);
  capsList(x, h, 10, 4);
  capsList(x, h, 11, 64);
  capsList(x, h, 12, 8);
  capsList(x, h, 16, 64);
  answer = x->getCaps(h, 13, pair);
  printf("ZELTDrvGetCaps(13, pair) -> %s, pair %d x %d\n", answer == ((uint16_t)pair[0] | (int32_t)pair[1] << 16) ? "packed pair" : "other",
         (int)pair[0], (int)pair[1]);
  printf("ZELTDrvGetCaps(58) -> %d, (600) -> %d, (0x80000003) -> %d, (0xFFFFFFFF) -> %d\n",
         (int)x->getCaps(h, 58, NULL), (int)x->getCaps(h, 600, NULL), (int)x->getCaps(h, 0x80000003u, NULL),
         (int)x->getCaps(h, 0xFFFFFFFFu, NULL));
  answer = x->getCaps(h, 0x80000001u, NULL);
  if (answer > 0) {
    /* The answer is the record's address, below 2 GB. */
    const CapsRecordHead* r = (const CapsRecordHead*)(uintptr_t)(uint32_t)answer;
    printf("ZELTDrvGetCaps(0x80000001) -> a record below 2 GB: capability 1 %d, %u trays, %u tray names, first %s\n",
           (int)r->capability1, (unsigned)r->trayCount, (unsigned)r->trayNameCount,
           r->trayNameCount ? (const char*)(uintptr_t)r->trayNames : "(none)");
    printf("ZELTDrvGetCaps(0x80000002, record) -> %d\n", (int)x->getCaps(h, 0x80000002u, (void*)(uintptr_t)(uint32_t)answer));
    printf("ZELTDrvGetCaps(0x80000002, record) again -> %d\n",
           (int)x->getCaps(h, 0x80000002u, (void*)(uintptr_t)(uint32_t)answer));
  } else {
    printf("ZELTDrvGetCaps(0x80000001) -> %d, last error %d\n", (int)answer, (int)x->getLastError(h));
  }
  printf("ZELTDrvGetCaps(0x80000002, NULL) -> %d, (foreign) -> %d\n", (int)x->getCaps(h, 0x80000002u, NULL),
         (int)x->getCaps(h, 0x80000002u, &foreign));
}

static void devmode(const Exports* x, uint32_t h, int32_t mode, void* out) {
  printf("ZELTDrvGetDevmode(mode %d, %s) -> %d", (int)mode, out ? "buffer" : "NULL", (int)x->getDevmode(h, mode, out));
  printf(", last error %d\n", (int)x->getLastError(h));
}

static void devmodeEx(const Exports* x, uint32_t h, int32_t mode, void* out, const void* in) {
  printf("ZELTDrvGetDevmodeEx(mode %d, %s) -> %d", (int)mode, in ? "DEVMODE" : "NULL",
         (int)x->getDevmodeEx(h, mode, out, in));
  printf(", last error %d\n", (int)x->getLastError(h));
}

/* The private part follows the 220-byte public DEVMODEW; its signature
 * says the driver's part travelled. */
static void showDevmode(const unsigned char* dm) {
  unsigned size = (unsigned)dm[68] | (unsigned)dm[69] << 8;
  unsigned extra = (unsigned)dm[70] | (unsigned)dm[71] << 8;
  printf("  dmSize %u, dmDriverExtra %u, private signature %s\n", size, extra,
         memcmp(dm + 220, "ZELT", 4) == 0 ? "ZELT" : "missing");
}

static void script(const Exports* x, const char* printer) {
  unsigned char* dm = (unsigned char*)calloc(kDevmodeSize, 1);
  unsigned char* merged = (unsigned char*)calloc(kDevmodeSize, 1);
  uint32_t h, dead, other;
  if (!dm || !merged) return;

  /* Before any handle. */
  everyExport(x, 0, "handle 0");
  everyExport(x, 0x5A5A5A5Au, "made-up handle");
  printf("ZELTDrvDisable(0) -> %d\n", (int)x->disable(0));

  /* Versions. */
  printf("ZELTDrvCheckAPIVer(NULL) -> %d\n", (int)x->checkApiVer(NULL));
  printf("ZELTDrvCheckAPIVer(\"\") -> %d\n", (int)x->checkApiVer(""));
  printf("ZELTDrvCheckAPIVer(unknown printer) -> %d\n", (int)x->checkApiVer("No Such Printer"));
  printf("ZELTDrvCheckAPIVer(printer, no ZELTAPI section) -> %d\n", (int)x->checkApiVer(printer));
  setIniVersion("25");
  printf("ZELTDrvCheckAPIVer(printer) -> %d\n", (int)x->checkApiVer(printer));
  setIniVersion("2");
  printf("ZELTDrvCheckAPIVer(printer) -> %d\n", (int)x->checkApiVer(printer));
  setIniVersion("20");

  /* The calling order. */
  printf("ZELTDrvCheckAPIVer(printer) -> %d\n", (int)x->checkApiVer(printer));
  printf("ZELTDrvEnable(NULL) -> %s\n", x->enable(NULL) ? "a handle" : "0");
  printf("ZELTDrvEnable(unknown printer) -> %s\n", x->enable("No Such Printer") ? "a handle" : "0");
  h = x->enable(printer);
  printf("ZELTDrvEnable(printer) -> %s\n", h ? "a handle" : "0");
  if (!h) {
    ++failures;
    return;
  }
  init(x, h, "handle", 30);
  lastError(x, h, "handle");
  devmode(x, h, 1, NULL);
  devmode(x, h, 1, dm);
  showDevmode(dm);
  devmodeEx(x, h, 8, merged, dm);
  showDevmode(merged);
  capabilities(x, h);
  printf("ZELTDrvSaveQualityData -> %d\n", (int)x->saveQuality(h));
  printf("ZELTDrvRestoreQualityData -> %d\n", (int)x->restoreQuality(h));
  lastError(x, h, "handle");

  /* Modes without a known bit, mode 8 without a DEVMODE, success after
   * failure. */
  devmode(x, h, 0, dm);
  devmode(x, h, 9, dm);
  devmode(x, h, 24, dm);
  devmode(x, h, -1, dm);
  devmodeEx(x, h, 9, dm, dm);
  devmodeEx(x, h, 24, dm, dm);
  devmodeEx(x, h, 0, dm, dm);
  devmodeEx(x, h, 8, dm, NULL);
  devmode(x, h, 4, dm);
  devmode(x, h, 2, dm);
  devmode(x, h, 3, dm);
  devmode(x, h, 6, dm);

  /* Init: NULL, then versions 5, 8, 9. */
  printf("ZELTDrvInit(handle, NULL) -> %d\n", (int)x->init(h, NULL));
  lastError(x, h, "handle");
  init(x, h, "handle", 5);
  devmode(x, h, 0, NULL);
  init(x, h, "handle", 8);
  devmode(x, h, 0, NULL);
  init(x, h, "handle", 9);
  devmode(x, h, 0, NULL);
  devmode(x, h, 4, NULL);

  /* A second handle, then the first one closed. */
  other = x->enable(printer);
  printf("ZELTDrvEnable(printer) again -> %s\n", other ? "a handle" : "0");
  expect(other != h, "a second handle differs from the first");
  dead = h;
  printf("ZELTDrvDisable(handle) -> %d\n", (int)x->disable(h));
  everyExport(x, dead, "disabled handle");
  printf("ZELTDrvDisable(disabled handle) -> %d\n", (int)x->disable(dead));
  init(x, other, "second handle", 20);
  devmode(x, other, 1, NULL);
  printf("ZELTDrvDisable(second handle) -> %d\n", (int)x->disable(other));
  free(dm);
  free(merged);
}

/* ---- Status items ------------------------------------------------------ */

typedef int32_t (*SetStatusFn)(uint32_t handle, uint32_t id, void* record, uint8_t* changed, int32_t mode);
typedef int32_t (*GetStatusFn)(uint32_t handle, uint32_t id, void* record, uint32_t version);

/* The common 32-byte record: its structure version, then the item's
 * fields. */
typedef struct {
  uint32_t version;
  uint32_t fields[7];
} StatusRecord;

static int bitmapUntouched(const uint8_t* bitmap) {
  int i;
  for (i = 0; i < 64; ++i)
    if (bitmap[i] != 0xA5) return 0;
  return 1;
}

static void setStatus(SetStatusFn set, GetLastErrorFn lastErr, uint32_t h, const char* label, uint32_t id,
                      int withRecord, int32_t mode) {
  StatusRecord rec;
  uint8_t bitmap[64];
  int32_t r;
  memset(&rec, 0, sizeof rec);
  rec.version = 1;
  memset(bitmap, 0xA5, sizeof bitmap);
  r = set(h, id, withRecord ? &rec : NULL, bitmap, mode);
  printf("ZELTDrvSetStatus(%s, %u, %s, mode %d) -> %d, last error %d, bitmap %s\n", label, (unsigned)id,
         withRecord ? "record" : "NULL", (int)mode, (int)r, (int)lastErr(h),
         bitmapUntouched(bitmap) ? "untouched" : "written");
}

static void getStatus(GetStatusFn get, GetLastErrorFn lastErr, uint32_t h, const char* label, uint32_t id,
                      int withRecord, uint32_t version) {
  StatusRecord rec;
  int32_t r;
  memset(&rec, 0xEE, sizeof rec);
  r = get(h, id, withRecord ? &rec : NULL, version);
  printf("ZELTDrvGetStatus(%s, %u, %s, version %u) -> %d, last error %d, record %s\n", label, (unsigned)id,
         withRecord ? "record" : "NULL", (unsigned)version, (int)r, (int)lastErr(h),
         rec.version == 0xEEEEEEEEu ? "untouched" : "written");
}

/* ---- Status records ---------------------------------------------------- */

/* The records as this application lays them out, from the interface's
 * published offsets (packed, little-endian): a slip in the library's own
 * layout shows as a wrong size or a field read at the wrong place. */
#pragma pack(push, 1)
typedef struct {
  uint32_t version;
  uint32_t value;
  uint32_t second, third, fourth, fifth, sixth;
  uint32_t switchValue;
} ClientCommonRecord;
typedef struct {
  uint32_t version;
  uint32_t value;
  int16_t objectValues[12];
} ClientObjectRecord;
/* Item 7's paper record (versions 1 and 2 are 32 bytes). */
typedef struct {
  uint32_t version;
  uint32_t paperSize;
  uint32_t width, length; /* display units */
  uint32_t orientation;   /* version 2 */
  uint32_t unused[3];
} ClientPaperRecord;
/* Item 63's tray record (56 bytes, read only). */
typedef struct {
  uint32_t version;
  uint32_t tray, paper, orientation, media, lock;
  int32_t ranges[8];
} ClientTrayRecord;
/* The preset record of items 1 and 56 (824 bytes). */
typedef struct {
  uint32_t version;
  char path[260];
  char name[37];
  char comment[513];
  uint8_t alignment[2];
  uint32_t presetNumber;
  uint32_t unused;
} ClientPresetRecord;
/* Item 16's watermark record (372, 412 or 420 bytes). */
typedef struct {
  uint32_t version;
  uint32_t kind, position, opaque, firstPage, fontStyle, effect, colour, density, fontPoint, angle;
  char text[33];
  char fontName[32];
  char image[260];
  uint8_t alignment[3];
  uint32_t linePitch, textPattern, tilePattern, tileColour, tileDensity, tileMask, tileRotate, hiddenPattern; /* 2 */
  uint8_t reserved[8];
  uint32_t twoPlaneStamp, stampOrder; /* version 3 */
} ClientWatermarkRecord;
/* Item 67's chapter record (36 or 40 bytes). */
typedef struct {
  uint32_t version;
  uint32_t function, operation, count, number, firstPage, kind, tray, printSide;
  uint32_t lastPage; /* version 2 */
} ClientChapterRecord;
/* Item 10's job-type record (392, 408 or 484 bytes); item 26 takes its
 * first 392. Passwords are secrets. */
typedef struct {
  uint32_t version;
  uint32_t method;
  uint32_t flags;
  char userId[9];
  char jobPassword[5];
  char storedPassword[5];
  char owner[17];
  char document[17];
  char mergeFile[65];
  char overlayPath[260];
  char jobPassword8[9];    /* version 2 */
  char storedPassword8[9]; /* version 2 */
  char heldDocument[17];   /* version 3 */
  char savedDocument[17];
  char savedPassword[9];
  char printSavedDocument[17];
  char printSavedPassword[9];
  uint8_t padding[3];
  uint32_t sharedPrinterData;
} ClientJobTypeRecord;
/* Item 59's authentication record (524 bytes) and item 60's network key
 * (44 bytes): the password and the key are secrets. */
typedef struct {
  uint32_t version;
  uint32_t mode;
  char user[257];
  char password[259];
} ClientAuthUserRecord;
typedef struct {
  uint32_t version;
  uint32_t mode;
  char key[36];
} ClientNetworkKeyRecord;
/* Item 47's header and footer record (104 or 108 bytes). */
typedef struct {
  uint32_t version;
  uint32_t flags;
  char fontName[32];
  uint32_t fontPoint, datePosition, dateForm, pagePosition, pageForm, textPosition, textForm;
  char text[36];
  uint32_t order; /* version 2 */
} ClientHeaderFooterRecord;
/* Item 55's copy-protect record (172 bytes). */
typedef struct {
  uint32_t version;
  uint32_t mode, colour, density, tileMask, switchPattern;
  char text[65];
  char fontName[35];
  uint32_t fontPoint, fontStyle, angle, position, linePitch, reverse, background;
  uint8_t unused[20];
} ClientCopyProtectRecord;
/* Item 50's driver-information record (300 bytes): the text at 40 may
 * hold a user code, a secret. */
typedef struct {
  uint32_t version;
  uint32_t subCode;
  uint8_t versionText[16]; /* 8-39 with the two values below, sub-code 0 */
  uint32_t value;          /* 24 */
  uint32_t second;         /* 28 */
  uint8_t versionTextEnd[8];
  char text[260];
} ClientDriverInfoRecord;
/* Item 80's perfect-binding record (56 bytes). */
typedef struct {
  uint32_t version;
  uint32_t function, bodyPrint, position, option, finishedSize, coverTray;
  int32_t lengths[7];
} ClientPerfectBindRecord;
#pragma pack(pop)
_Static_assert(sizeof(ClientPaperRecord) == 32 && offsetof(ClientPaperRecord, orientation) == 16, "paper record");
_Static_assert(sizeof(ClientTrayRecord) == 56 && offsetof(ClientTrayRecord, ranges) == 24, "tray record");
_Static_assert(sizeof(ClientPresetRecord) == 824 && offsetof(ClientPresetRecord, name) == 264 &&
                   offsetof(ClientPresetRecord, comment) == 301 && offsetof(ClientPresetRecord, presetNumber) == 816,
               "preset record");
_Static_assert(sizeof(ClientWatermarkRecord) == 420 && offsetof(ClientWatermarkRecord, text) == 44 &&
                   offsetof(ClientWatermarkRecord, fontName) == 77 && offsetof(ClientWatermarkRecord, image) == 109 &&
                   offsetof(ClientWatermarkRecord, linePitch) == 372 &&
                   offsetof(ClientWatermarkRecord, twoPlaneStamp) == 412,
               "watermark record");
_Static_assert(sizeof(ClientChapterRecord) == 40 && offsetof(ClientChapterRecord, lastPage) == 36, "chapter record");
_Static_assert(sizeof(ClientJobTypeRecord) == 484 && offsetof(ClientJobTypeRecord, userId) == 12 &&
                   offsetof(ClientJobTypeRecord, overlayPath) == 130 && offsetof(ClientJobTypeRecord, jobPassword8) == 390 &&
                   offsetof(ClientJobTypeRecord, heldDocument) == 408 &&
                   offsetof(ClientJobTypeRecord, sharedPrinterData) == 480,
               "job-type record");
_Static_assert(sizeof(ClientAuthUserRecord) == 524 && offsetof(ClientAuthUserRecord, password) == 265, "auth record");
_Static_assert(sizeof(ClientNetworkKeyRecord) == 44 && offsetof(ClientNetworkKeyRecord, key) == 8, "key record");
_Static_assert(sizeof(ClientHeaderFooterRecord) == 108 && offsetof(ClientHeaderFooterRecord, fontPoint) == 40 &&
                   offsetof(ClientHeaderFooterRecord, text) == 68 && offsetof(ClientHeaderFooterRecord, order) == 104,
               "header and footer record");
_Static_assert(sizeof(ClientCopyProtectRecord) == 172 && offsetof(ClientCopyProtectRecord, text) == 24 &&
                   offsetof(ClientCopyProtectRecord, fontName) == 89 && offsetof(ClientCopyProtectRecord, fontPoint) == 124 &&
                   offsetof(ClientCopyProtectRecord, background) == 148,
               "copy-protect record");
_Static_assert(sizeof(ClientDriverInfoRecord) == 300 && offsetof(ClientDriverInfoRecord, value) == 24 &&
                   offsetof(ClientDriverInfoRecord, second) == 28 && offsetof(ClientDriverInfoRecord, text) == 40,
               "driver-information record");
_Static_assert(sizeof(ClientPerfectBindRecord) == 56 && offsetof(ClientPerfectBindRecord, lengths) == 28, "binding record");
_Static_assert(sizeof(ClientCommonRecord) == 32, "common record size");
_Static_assert(offsetof(ClientCommonRecord, value) == 4, "common value");
_Static_assert(offsetof(ClientCommonRecord, second) == 8, "common second");
_Static_assert(offsetof(ClientCommonRecord, sixth) == 24, "common sixth");
_Static_assert(offsetof(ClientCommonRecord, switchValue) == 28, "common switch");
_Static_assert(sizeof(ClientObjectRecord) == 32, "object record size");
_Static_assert(offsetof(ClientObjectRecord, objectValues) == 8, "object values");

/* A byte range of a record that holds a secret: never printed. */
typedef struct {
  uint32_t offset, size;
} SecretSpan;

/* One record kind: the item the walk sets and reads with it, its number of
 * structure versions and their sizes (0: a version that has no record),
 * the struct that lays it out, and its secret fields. */
typedef struct {
  const char* name;
  uint32_t id;
  uint32_t versions;
  uint32_t sizes[3];
  size_t structSize;
  SecretSpan secrets[4];
} RecordKind;

static const RecordKind kRecordKinds[] = {
    {"common", 9, 1, {32, 0, 0}, sizeof(ClientCommonRecord), {{0, 0}}},
    {"per-object i16", 40, 1, {32, 0, 0}, sizeof(ClientObjectRecord), {{0, 0}}},
    {"settings file", 1, 1, {824, 0, 0}, sizeof(ClientPresetRecord), {{0, 0}}},
    {"paper", 7, 2, {32, 32, 0}, sizeof(ClientPaperRecord), {{0, 0}}},
    {"output paper", 8, 3, {32, 32, 32}, sizeof(ClientPaperRecord), {{0, 0}}},
    {"job type", 10, 3, {392, 408, 484}, sizeof(ClientJobTypeRecord), {{21, 10}, {390, 18}, {442, 9}, {468, 9}}},
    {"scale", 11, 2, {32, 32, 0}, sizeof(ClientCommonRecord), {{0, 0}}},
    {"n-up", 14, 2, {32, 32, 0}, sizeof(ClientCommonRecord), {{0, 0}}},
    {"watermark", 16, 3, {372, 412, 420}, sizeof(ClientWatermarkRecord), {{0, 0}}},
    {"sort", 19, 2, {32, 32, 0}, sizeof(ClientCommonRecord), {{0, 0}}},
    {"user ID", 26, 1, {392, 0, 0}, 392, {{21, 10}}},
    {"rotation", 28, 3, {32, 32, 32}, sizeof(ClientCommonRecord), {{0, 0}}},
    {"header and footer", 47, 2, {104, 108, 0}, sizeof(ClientHeaderFooterRecord), {{0, 0}}},
    {"driver information", 50, 1, {300, 0, 0}, sizeof(ClientDriverInfoRecord), {{40, 260}}},
    {"copy protect", 55, 1, {172, 0, 0}, sizeof(ClientCopyProtectRecord), {{0, 0}}},
    /* The preset item has no record of version 1. */
    {"preset", 56, 2, {0, 824, 0}, sizeof(ClientPresetRecord), {{0, 0}}},
    {"authentication user", 59, 1, {524, 0, 0}, sizeof(ClientAuthUserRecord), {{265, 259}}},
    {"network key", 60, 1, {44, 0, 0}, sizeof(ClientNetworkKeyRecord), {{8, 36}}},
    {"tray information", 63, 1, {56, 0, 0}, sizeof(ClientTrayRecord), {{0, 0}}},
    {"chapter", 67, 2, {36, 40, 0}, sizeof(ClientChapterRecord), {{0, 0}}},
    {"perfect binding", 80, 1, {56, 0, 0}, sizeof(ClientPerfectBindRecord), {{0, 0}}},
};

/* `size` bytes that end where an inaccessible page begins: a read or write
 * past the record faults at once. */
typedef struct {
  unsigned char* base;
  size_t total;
} GuardedBlock;

static unsigned char* guardedRecord(size_t size, GuardedBlock* g) {
#if defined(_WIN32)
  SYSTEM_INFO info;
  DWORD old;
  size_t page;
  GetSystemInfo(&info);
  page = info.dwPageSize;
#else
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
#endif
  size_t pages = (size + page - 1) / page + 1;
  g->total = pages * page;
#if defined(_WIN32)
  g->base = (unsigned char*)VirtualAlloc(NULL, g->total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!g->base || !VirtualProtect(g->base + g->total - page, page, PAGE_NOACCESS, &old)) return NULL;
#else
  g->base = (unsigned char*)mmap(NULL, g->total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (g->base == (unsigned char*)MAP_FAILED) {
    g->base = NULL;
    return NULL;
  }
  if (mprotect(g->base + g->total - page, page, PROT_NONE) != 0) return NULL;
#endif
  return g->base + g->total - page - size;
}

static void guardedFree(GuardedBlock* g) {
  if (!g->base) return;
#if defined(_WIN32)
  VirtualFree(g->base, 0, MEM_RELEASE);
#else
  munmap(g->base, g->total);
#endif
  g->base = NULL;
}

static int inSecret(const RecordKind* k, uint32_t at) {
  int i;
  for (i = 0; i < 4 && k->secrets[i].size; ++i)
    if (at >= k->secrets[i].offset && at < k->secrets[i].offset + k->secrets[i].size) return 1;
  return 0;
}

/* The record's bytes, 16 a line; a line whose bytes outside secrets are
 * all 0 is left out, and a secret's bytes show as "**" whatever they hold. */
static void showRecord(const RecordKind* k, const unsigned char* r, uint32_t size) {
  uint32_t line, i;
  for (line = 0; line < size; line += 16) {
    const uint32_t end = line + 16 < size ? line + 16 : size;
    int shown = 0;
    for (i = line; i < end && !shown; ++i) shown = r[i] != 0 && !inSecret(k, i);
    if (!shown) continue;
    printf("    %4u:", (unsigned)line);
    for (i = line; i < end; ++i) {
      if (inSecret(k, i)) printf(" **");
      else printf(" %02X", r[i]);
    }
    printf("\n");
  }
}

static int bitmapZero(const uint8_t* bitmap, uint32_t bytes) {
  uint32_t i;
  for (i = 0; i < bytes; ++i)
    if (bitmap[i]) return 0;
  return 1;
}

/* Each record kind at each of its structure versions, in a record of
 * exactly that version's size ending at a guard page: the get with NULL,
 * the get into the record, then the record set back as it was read. */
static void recordWalk(SetStatusFn set, GetStatusFn get, GetLastErrorFn lastErr, uint32_t h) {
  size_t k;
  for (k = 0; k < sizeof kRecordKinds / sizeof kRecordKinds[0]; ++k) {
    const RecordKind* kind = &kRecordKinds[k];
    uint32_t v;
    int32_t size0;
    printf("record kind %s (status %u):\n", kind->name, (unsigned)kind->id);
    /* The call first: the order in which a call's arguments are worked out
     * is the compiler's. */
    size0 = get(h, kind->id, NULL, 0);
    printf("  ZELTDrvGetStatus(NULL, version 0) -> %d, last error %d\n", (int)size0, (int)lastErr(h));
    expect(kind->structSize == kind->sizes[kind->versions - 1], "a record kind's struct is its newest version");
    for (v = 1; v <= kind->versions; ++v) {
      const uint32_t size = kind->sizes[v - 1];
      GuardedBlock block = {NULL, 0};
      unsigned char* r;
      uint8_t bitmap[64];
      uint32_t used = 0;
      int32_t got;
      if (size < 4) continue; /* this version has no record */
      r = guardedRecord(size, &block);
      if (!r) {
        expect(0, "a guarded record");
        guardedFree(&block);
        continue;
      }
      memset(r, 0, size);
      printf("  version %u, %u bytes:\n", (unsigned)v, (unsigned)size);
      printf("    ZELTDrvGetStatus(NULL, version %u) -> %d\n", (unsigned)v, (int)get(h, kind->id, NULL, v));
      got = get(h, kind->id, r, v);
      memcpy(&used, r, 4);
      printf("    ZELTDrvGetStatus(record, version %u) -> %d, last error %d, record version %u\n", (unsigned)v, (int)got,
             (int)lastErr(h), (unsigned)used);
      if (got >= 0) showRecord(kind, r, size);
      /* The record goes back as it was read (with its version when the get
       * failed and wrote none). */
      if (got < 0) memcpy(r, &v, 4);
      memset(bitmap, 0, sizeof bitmap);
      got = set(h, kind->id, r, bitmap, 0);
      printf("    ZELTDrvSetStatus(record, mode 0) -> %d, last error %d\n", (int)got, (int)lastErr(h));
      /* Which items a change marks is the consequence pass's to say; a set
       * that failed marks none. */
      if (got == -1) expect(bitmapZero(bitmap, 64), "a failed set leaves the changed bitmap zero");
      guardedFree(&block);
    }
  }
}

/* Driver information, sub-code 248: the size of the punch-hole texts
 * (mode 0), then the texts (mode 1) into a buffer this process reserves
 * below 4 GB, whose address the record carries in 32 bits. */
static void punchTexts(GetStatusFn get, GetLastErrorFn lastErr, uint32_t h) {
  ClientDriverInfoRecord r;
  uint32_t needed;
  uintptr_t at;
  unsigned char* buffer = NULL;
  int32_t got;
  memset(&r, 0, sizeof r);
  r.version = 1;
  r.subCode = 248;
  got = get(h, 50, &r, 0);
  needed = r.second;
  printf("punch texts, mode 0 -> %d, last error %d, size %u\n", (int)got, (int)lastErr(h), (unsigned)needed);
  if (got < 0 || needed == 0) return;
  for (at = 0x10000000u; at < 0xF0000000u && !buffer; at += 0x01000000u)
    buffer = (unsigned char*)VirtualAlloc((void*)at, needed, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  expect(buffer != NULL && (uintptr_t)buffer + needed <= 0x100000000u, "a buffer below 4 GB");
  if (!buffer) return;
  memset(buffer, 0xEE, needed);
  r.value = 1;
  r.second = (uint32_t)(uintptr_t)buffer;
  got = get(h, 50, &r, 0);
  printf("punch texts, mode 1 -> %d, last error %d\n", (int)got, (int)lastErr(h));
  if (got >= 0) {
    uint32_t i = 0;
    while (i < needed && buffer[i]) {
      printf("  %s\n", (const char*)buffer + i);
      i += (uint32_t)strlen((const char*)buffer + i) + 1;
    }
  }
  VirtualFree(buffer, 0, MEM_RELEASE);
}

/* A custom paper size, a staple position and a stored watermark set on the
 * sample queue, each read back through the get: the fields as set, the
 * result and last error of both calls. The records are the application's
 * own layouts, so a field at a wrong offset reads back wrong. */
static void readBack(GetStatusFn get, GetLastErrorFn lastErr, uint32_t h, uint32_t id, void* record) {
  const int32_t got = get(h, id, record, 0);
  printf("  ZELTDrvGetStatus(%u) -> %d, last error %d\n", (unsigned)id, (int)got, (int)lastErr(h));
}

static void setAndReadBack(SetStatusFn set, GetStatusFn get, GetLastErrorFn lastErr, uint32_t h) {
  ClientPaperRecord paper;
  ClientCommonRecord common;
  uint8_t bitmap[64];
  int32_t r;

  memset(&paper, 0, sizeof paper);
  paper.version = 2;
  paper.paperSize = 256;
  paper.width = 1500;
  paper.length = 2500;
  paper.orientation = 1;
  r = set(h, 7, &paper, bitmap, 0);
  printf("custom paper 1500 x 2500, orientation 1: ZELTDrvSetStatus(7) -> %d, last error %d\n", (int)r, (int)lastErr(h));
  memset(&paper, 0xEE, sizeof paper);
  readBack(get, lastErr, h, 7, &paper);
  printf("  paper %u, width %u, length %u, orientation %u\n", (unsigned)paper.paperSize, (unsigned)paper.width,
         (unsigned)paper.length, (unsigned)paper.orientation);

  memset(&common, 0, sizeof common);
  common.version = 1;
  r = set(h, 20, &common, bitmap, 0);
  printf("staple off: ZELTDrvSetStatus(20) -> %d, last error %d\n", (int)r, (int)lastErr(h));
  common.value = 49;
  common.switchValue = 1;
  r = set(h, 20, &common, bitmap, 0);
  printf("staple 49 on: ZELTDrvSetStatus(20) -> %d, last error %d\n", (int)r, (int)lastErr(h));
  memset(&common, 0xEE, sizeof common);
  readBack(get, lastErr, h, 20, &common);
  printf("  position %u, switch %u\n", (unsigned)common.value, (unsigned)common.switchValue);

  memset(&common, 0, sizeof common);
  common.version = 1;
  common.value = 1;
  common.switchValue = 1;
  r = set(h, 17, &common, bitmap, 0);
  printf("stored watermark 1 on: ZELTDrvSetStatus(17) -> %d, last error %d\n", (int)r, (int)lastErr(h));
  memset(&common, 0xEE, sizeof common);
  readBack(get, lastErr, h, 17, &common);
  printf("  watermark %u, switch %u\n", (unsigned)common.value, (unsigned)common.switchValue);
}

/* The two status exports on the sample queue: the misuse table, then the
 * walk of the record kinds. */
static void statusWalk(HMODULE lib, const Exports* x, const char* printer) {
  SetStatusFn set = (SetStatusFn)GetProcAddress(lib, "ZELTDrvSetStatus");
  GetStatusFn get = (GetStatusFn)GetProcAddress(lib, "ZELTDrvGetStatus");
  uint32_t h, dead;
  printf("status exports: %d of 2 bound\n", (set != NULL) + (get != NULL));
  if (!set || !get) {
    ++failures;
    return;
  }
  setStatus(set, x->getLastError, 0, "handle 0", 9, 1, 0);
  setStatus(set, x->getLastError, 0x5A5A5A5Au, "made-up handle", 9, 1, 0);
  getStatus(get, x->getLastError, 0, "handle 0", 9, 1, 0);
  h = x->enable(printer);
  printf("ZELTDrvEnable(printer) -> %s\n", h ? "a handle" : "0");
  if (!h) {
    ++failures;
    return;
  }
  init(x, h, "handle", 20);
  setStatus(set, x->getLastError, h, "handle", 9, 1, 0);
  setStatus(set, x->getLastError, h, "handle", 9, 0, 0);
  setStatus(set, x->getLastError, h, "handle", 9, 1, 2);
  setStatus(set, x->getLastError, h, "handle", 0, 1, 0);
  setStatus(set, x->getLastError, h, "handle", 37, 1, 0);
  setStatus(set, x->getLastError, h, "handle", 263, 1, 0);
  setStatus(set, x->getLastError, h, "handle", 600, 1, 0);
  setStatus(set, x->getLastError, h, "handle", 0xFFFFFFFFu, 1, -1);
  getStatus(get, x->getLastError, h, "handle", 9, 1, 0);
  getStatus(get, x->getLastError, h, "handle", 9, 0, 3);
  getStatus(get, x->getLastError, h, "handle", 600, 1, 0);
  recordWalk(set, get, x->getLastError, h);
  punchTexts(get, x->getLastError, h);
  setAndReadBack(set, get, x->getLastError, h);
  init(x, h, "handle", 5);
  setStatus(set, x->getLastError, h, "handle", 262, 1, 0);
  init(x, h, "handle", 8);
  setStatus(set, x->getLastError, h, "handle", 9, 1, 0);
  dead = h;
  printf("ZELTDrvDisable(handle) -> %d\n", (int)x->disable(h));
  setStatus(set, x->getLastError, dead, "disabled handle", 9, 1, 0);
  getStatus(get, x->getLastError, dead, "disabled handle", 9, 1, 0);
}

int main(int argc, char** argv) {
  Exports x;
  HMODULE lib;
  WCHAR folder[300];
  size_t i, n;
  if (argc != 3) {
    fprintf(stderr, "usage: api_client PRINTER DRIVER_FOLDER\n");
    return 2;
  }
  /* The library is found by name along PATH, as an application finds it. */
  n = strlen(argv[2]);
  if (n >= 299 || n + 20 >= sizeof iniPath) return 2;
  for (i = 0; i <= n; ++i) folder[i] = (WCHAR)(unsigned char)argv[2][i];
  SetEnvironmentVariableW(u"PATH", folder);
  /* The model's ini beside the driver names the interface version. */
  snprintf(iniPath, sizeof iniPath, "%s\\TV76D172.ini", argv[2]);

  memset(&x, 0, sizeof x);
  lib = LoadLibraryA("zeltexc.dll");
  if (!lib) {
    printf("zeltexc.dll does not load\n");
    return 1;
  }
  printf("zeltexc.dll loaded, %d of %d exports bound\n", bind(lib, &x), kExports);
  script(&x, argv[1]);
  statusWalk(lib, &x, argv[1]);
  printf("FreeLibrary -> %d\n", (int)FreeLibrary(lib));
  printf("%d failures\n", failures);
  return failures ? 1 : 0;
}
