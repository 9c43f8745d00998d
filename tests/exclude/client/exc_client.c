/* An application of the exclusion interface, in C11 with the platform
 * library only: it loads the exclusion library by name, binds the twelve
 * exports through its own prototypes, and runs a script on the sample queue,
 * asking each text first with size 0 and then with the size it needs. Its
 * output is compared with a golden file.
 *
 * Usage: exc_client PRINTER DRIVER_FOLDER (the platform root comes from
 * ZELT_PLATFORM_ROOT, as for every program on the platform). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zplat/libloader.h"

/* The exports, as the interface publishes them. */
typedef int32_t (*ExcGetIniFileNameFn)(const char* printer, int32_t size, char* buffer, int32_t* needed);
typedef int32_t (*ExcGetDriverDevmodeFn)(const char* printer, int32_t mode, int32_t size, DEVMODEA* out,
                                         int32_t* needed);
typedef void* (*ExcGetExclusiveFn)(const char* printer);
typedef void (*ExcFreeExclusiveFn)(void* session);
typedef int32_t (*ExcSetCommandBaseFn)(void* session, const char* pjl, int32_t* needed);
typedef int32_t (*ExcGetCommandBaseFn)(void* session, int32_t size, char* buffer, int32_t* needed);
typedef int32_t (*ExcUpdateCommandFn)(void* session, const char* line, int32_t* needed);
typedef int32_t (*ExcGetCommandChangeFn)(void* session, int32_t size, char* buffer, int32_t* needed);
typedef int32_t (*ExcGetCommandValueFn)(void* session, const char* name, int32_t onlyAllowed, int32_t size,
                                        char* buffer, int32_t* needed);
typedef int32_t (*ExcGetPrinterOptionFn)(void* session, const char* name, int32_t size, char* buffer,
                                         int32_t* needed);
typedef int32_t (*ExcGetPrinterValueFn)(void* session, const char* name, int32_t size, char* buffer,
                                        int32_t* needed);
typedef int32_t (*ExcGetWaterMarkListFn)(void* session, int32_t kind, int32_t size, char* buffer, int32_t* needed);

/* bind fills this struct as if it were an array of twelve function pointers, so the fields must
   stay in the order of kNames and nothing else may be added between them. Slot 4, for example, is
   setCommandBase and receives the address of kNames[4], "ExcSetCommandBase". Swapping two fields
   would still compile but would call the wrong export. */
typedef struct {
  ExcGetIniFileNameFn getIniFileName;
  ExcGetDriverDevmodeFn getDriverDevmode;
  ExcGetExclusiveFn getExclusive;
  ExcFreeExclusiveFn freeExclusive;
  ExcSetCommandBaseFn setCommandBase;
  ExcGetCommandBaseFn getCommandBase;
  ExcUpdateCommandFn updateCommand;
  ExcGetCommandChangeFn getCommandChange;
  ExcGetCommandValueFn getCommandValue;
  ExcGetPrinterOptionFn getPrinterOption;
  ExcGetPrinterValueFn getPrinterValue;
  ExcGetWaterMarkListFn getWaterMarkList;
} Exports;

static const char* const kNames[12] = {
    "ExcGetIniFileName",   "ExcGetDriverDevmode", "ExcGetExclusive",     "ExcFreeExclusive",
    "ExcSetCommandBase",   "ExcGetCommandBase",   "ExcUpdateCommand",    "ExcGetCommandChange",
    "ExcGetCommandValue",  "ExcGetPrinterOption", "ExcGetPrinterValue",  "ExcGetWaterMarkList"};

/* Raised by expect and by a missing session in script; main turns it into the exit code. Results
   printed by step are not counted here, so a change in them shows only in the golden comparison. */
static int failures = 0;

/* Bytes shown readably: CR, LF and NUL as escapes, other control bytes in
 * hex, so a golden diff shows every byte. */
static void show(const char* label, const char* bytes, int32_t n) {
  int32_t i;
  /* The count covers every byte passed in, including the closing NUL: the text "A" with CR, LF and
     NUL prints as [4] "A\r\n\0". */
  printf("%s [%d] \"", label, (int)n);
  for (i = 0; i < n; ++i) {
    /* Without the cast, a byte such as 0x80 would be negative where char is signed, pass the test
       for values below 0x20 and print sign-extended instead of as \x80. */
    unsigned char c = (unsigned char)bytes[i];
    if (c == '\r') printf("\\r");
    else if (c == '\n') printf("\\n");
    else if (c == 0) printf("\\0");
    else if (c < 0x20 || c >= 0x7f) printf("\\x%02x", c);
    else putchar(c);
  }
  printf("\"\n");
}

/* Prints only on failure and lets the run go on, so one broken check does not hide the output of
   later steps. */
static void expect(int ok, const char* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

/* A session text fetched by the protocol: size 0 first, then the needed
 * size; shown with both answers. */
typedef int32_t (*SessionText)(const Exports* x, void* s, const char* arg, int32_t size, char* buffer, int32_t* needed);

/* This and the following adapters give exports with different parameters the one SessionText
   shape, so that fetch can run the two-call protocol on any of them. Exports without a text
   argument ignore arg. */
static int32_t viaBase(const Exports* x, void* s, const char* arg, int32_t size, char* b, int32_t* n) {
  (void)arg;
  return x->getCommandBase(s, size, b, n);
}
static int32_t viaChange(const Exports* x, void* s, const char* arg, int32_t size, char* b, int32_t* n) {
  (void)arg;
  return x->getCommandChange(s, size, b, n);
}
static int32_t viaValues(const Exports* x, void* s, const char* arg, int32_t size, char* b, int32_t* n) {
  return x->getCommandValue(s, arg, 0, size, b, n);
}
/* Differs from viaValues only in passing 1 for onlyAllowed. */
static int32_t viaAllowed(const Exports* x, void* s, const char* arg, int32_t size, char* b, int32_t* n) {
  return x->getCommandValue(s, arg, 1, size, b, n);
}
static int32_t viaOption(const Exports* x, void* s, const char* arg, int32_t size, char* b, int32_t* n) {
  return x->getPrinterOption(s, arg, size, b, n);
}
static int32_t viaPrinterValue(const Exports* x, void* s, const char* arg, int32_t size, char* b, int32_t* n) {
  return x->getPrinterValue(s, arg, size, b, n);
}
/* The list kind travels as text because fetch passes only a string: "1" becomes kind 1. */
static int32_t viaWatermarks(const Exports* x, void* s, const char* arg, int32_t size, char* b, int32_t* n) {
  return x->getWaterMarkList(s, atoi(arg), size, b, n);
}

static void fetch(const char* label, SessionText call, const Exports* x, void* s, const char* arg) {
  /* Both sizes start at -1, so a call that leaves its out parameter unwritten shows up in the
     output. */
  int32_t needed = -1, again = -1, r1, r2 = 0;
  char* buffer;
  r1 = call(x, s, arg, 0, NULL, &needed);
  printf("%s(%s): size 0 -> %d, needed %d\n", label, arg ? arg : "", (int)r1, (int)needed);
  /* An answer of 1 to size 0 means there is a text to collect. With any other answer the first
     line is the whole record of the ask, and no failure is counted. */
  if (r1 != 1) return;
  /* For needed 24 this takes 25 zeroed bytes, while the second call is told 24; it must then
     return 0, report 24 again and leave a NUL at index 23. */
  buffer = (char*)calloc((size_t)needed + 1, 1);
  if (!buffer) return;
  r2 = call(x, s, arg, needed, buffer, &again);
  printf("%s(%s): size %d -> %d, needed %d\n", label, arg ? arg : "", (int)needed, (int)r2, (int)again);
  expect(r2 == 0 && again == needed, "the second ask copies what the first asked for");
  /* The size is tested first so that a needed of 0 does not read the byte before the buffer. */
  expect(needed > 0 && buffer[needed - 1] == 0, "the answer ends with its NUL");
  show("  text", buffer, needed);
  free(buffer);
}

/* Returns how many names were found. A name that is not found leaves NULL in its slot, and script
   calls the pointers without testing them, so it relies on all twelve being bound. */
static int bind(HMODULE lib, Exports* x) {
  FARPROC* slots = (FARPROC*)x;
  int i, bound = 0;
  for (i = 0; i < 12; ++i) {
    slots[i] = GetProcAddress(lib, kNames[i]);
    if (slots[i]) ++bound;
    else printf("missing export %s\n", kNames[i]);
  }
  return bound;
}

static HMODULE load(Exports* x) {
  HMODULE lib = LoadLibraryW(u"zeltexc.dll");
  if (!lib) {
    printf("zeltexc.dll does not load\n");
    return NULL;
  }
  /* bind runs while the arguments are evaluated, so its lines about missing exports come out
     before this one. */
  printf("zeltexc.dll loaded, %d of 12 exports bound\n", bind(lib, x));
  return lib;
}

static void step(const char* label, int32_t result, int32_t needed) {
  printf("%s -> %d, needed %d\n", label, (int)result, (int)needed);
}

/* The steps share one session and each builds on the state left by those before it, so moving,
   adding or removing one can change later output and the golden file with it. */
static void script(const Exports* x, const char* printer) {
  /* Reused by nearly all direct calls: if a call does not write it, the step prints the value left
     by an earlier one. */
  int32_t needed = -1, r;
  char small[8];
  DEVMODEA dm;
  char* ini;
  void* s;
  void* dead;
  const char* base =
      "@PJL SET TRAY = TRAY1\r\n"
      "@PJL SET APLPAGESIZE = A4\r\n"
      "@PJL SET APLPAGELAYOUT = PORTRAIT\r\n"
      "@PJL SET PAPER = SAME\r\n"
      "@PJL SET COPIES = 2\r\n"
      "@PJL SET MEDIATYPE = PLAIN\r\n"
      "@PJL SET DUPLEX = OFF\r\n";

  /* The ini name and the DEVMODE need no session. */
  r = x->getIniFileName(printer, 0, NULL, &needed);
  /* Only a comparison is printed here, and below only the last 12 characters, so the output does
     not vary with the length of what precedes them. A 20-character name prints from index 8; one
     of 12 or fewer prints as empty. */
  printf("ExcGetIniFileName: size 0 -> %d, needed %s\n", (int)r, needed > 1 ? "> 1" : "<= 1");
  ini = (char*)calloc((size_t)needed + 1, 1);
  r = x->getIniFileName(printer, needed, ini, &needed);
  printf("ExcGetIniFileName: -> %d, ends with \"%s\"\n", (int)r, ini && strlen(ini) > 12 ? ini + strlen(ini) - 12 : "");
  free(ini);
  r = x->getDriverDevmode(printer, 2, 0, NULL, &needed);
  step("ExcGetDriverDevmode mode 2, size 0", r, needed);
  r = x->getDriverDevmode(printer, 2, (int32_t)sizeof dm + 1016, &dm, &needed);
  step("ExcGetDriverDevmode mode 2, large", r, needed);
  {
    /* 1172 is the 156 bytes of DEVMODEA plus 1016 bytes of driver data, the same total as the mode
       2 call above passes. */
    char* block = (char*)calloc(1172, 1);
    r = x->getDriverDevmode(printer, 1, 1172, (DEVMODEA*)block, &needed);
    step("ExcGetDriverDevmode mode 1", r, needed);
    if (block && r == 0) {
      /* Copies just the public part; the private data stays in block and is read from offset 156,
         where DEVMODEA ends. */
      memcpy(&dm, block, sizeof dm);
      printf("  dmDeviceName \"%.31s\", dmSize %u, dmDriverExtra %u, dmFormName \"%.31s\"\n", (const char*)dm.dmDeviceName,
             (unsigned)dm.dmSize, (unsigned)dm.dmDriverExtra, (const char*)dm.dmFormName);
      printf("  private signature \"%.4s\"\n", block + 156);
    }
    free(block);
  }

  /* NULL and unknown handles, and frees of NULL. */
  x->freeExclusive(NULL);
  r = x->getCommandBase(NULL, 0, NULL, &needed);
  printf("ExcGetCommandBase(NULL) -> %d\n", (int)r);
  s = x->getExclusive("No Such Printer");
  printf("ExcGetExclusive(unknown printer) -> %s\n", s ? "a session" : "NULL");

  s = x->getExclusive(printer);
  printf("ExcGetExclusive -> %s\n", s ? "a session" : "NULL");
  if (!s) {
    /* Nothing below can run without a session, so this counts as a failure and the exit code shows
       it. */
    ++failures;
    return;
  }
  /* Has to stay ahead of every setCommandBase call, since it tries an update on a session that has
     been given no base yet. */
  r = x->updateCommand(s, "@PJL SET DUPLEX = ON\r\n", &needed);
  step("ExcUpdateCommand before a base", r, needed);
  r = x->setCommandBase(s, "@PJL SET TRAY = TRAY1\r\n", &needed);
  step("ExcSetCommandBase without the mandatory lines", r, needed);
  fetch("ExcGetCommandBase", viaBase, x, s, NULL);
  r = x->setCommandBase(s, "@PJL SET TRAY = TRAY1\n", &needed);
  step("ExcSetCommandBase with a lone LF", r, needed);

  /* The seven lines of base replace the short attempts above; the updates and queries that follow
     work on this state. */
  r = x->setCommandBase(s, base, &needed);
  step("ExcSetCommandBase", r, needed);
  fetch("ExcGetCommandChange", viaChange, x, s, NULL);
  /* The same fetch twice in a row records whether reading the change uses it up. */
  fetch("ExcGetCommandChange", viaChange, x, s, NULL);
  fetch("ExcGetCommandBase", viaBase, x, s, NULL);

  r = x->updateCommand(s, "@PJL SET DUPLEX = ON\r\n", &needed);
  step("ExcUpdateCommand DUPLEX = ON", r, needed);
  fetch("ExcGetCommandChange", viaChange, x, s, NULL);
  r = x->updateCommand(s, "@PJL SET MEDIATYPE = ENVELOPE\r\n", &needed);
  step("ExcUpdateCommand MEDIATYPE = ENVELOPE", r, needed);
  /* Fetched three times: size 0, the needed size, then nothing is left. */
  r = x->getCommandChange(s, 0, NULL, &needed);
  step("ExcGetCommandChange size 0", r, needed);
  fetch("ExcGetCommandChange", viaChange, x, s, NULL);
  /* Passes the real capacity of small, 8 bytes, so this ask differs from a size 0 query. */
  r = x->getCommandChange(s, (int32_t)sizeof small, small, &needed);
  step("ExcGetCommandChange a third time", r, needed);
  r = x->updateCommand(s, "@PJL SET APLPAGESIZE = A3\r\n", &needed);
  step("ExcUpdateCommand APLPAGESIZE = A3", r, needed);
  fetch("ExcGetCommandChange", viaChange, x, s, NULL);
  r = x->updateCommand(s, "@PJL SET NOSUCHNAME = 1\r\n", &needed);
  step("ExcUpdateCommand of an unknown command", r, needed);
  /* The other lines have a blank on each side of the equals sign; this one has none. */
  r = x->updateCommand(s, "@PJL SET COPIES=3\r\n", &needed);
  step("ExcUpdateCommand of a line that does not parse", r, needed);
  /* Read again after the updates, so the output shows what they did to the base text. */
  fetch("ExcGetCommandBase", viaBase, x, s, NULL);

  fetch("ExcGetCommandValue", viaValues, x, s, "MEDIATYPE");
  /* Same name as the line before but with onlyAllowed set, so the two lists can be compared in the
     output. */
  fetch("ExcGetCommandValue only allowed", viaAllowed, x, s, "MEDIATYPE");
  fetch("ExcGetCommandValue", viaValues, x, s, "TRAY");
  fetch("ExcGetCommandValue only allowed", viaAllowed, x, s, "DUPLEX");
  fetch("ExcGetCommandValue", viaValues, x, s, "COPIES");
  r = x->getCommandValue(s, NULL, 0, 0, NULL, &needed);
  step("ExcGetCommandValue(NULL name)", r, needed);
  fetch("ExcGetPrinterOption", viaOption, x, s, "OUTBIN");
  fetch("ExcGetPrinterOption", viaOption, x, s, "TRAY");
  fetch("ExcGetPrinterValue", viaPrinterValue, x, s, "TRAYPAPER1");
  fetch("ExcGetPrinterValue", viaPrinterValue, x, s, "USERCODE");
  fetch("ExcGetWaterMarkList", viaWatermarks, x, s, "0");
  fetch("ExcGetWaterMarkList", viaWatermarks, x, s, "1");
  r = x->getCommandChange(s, -5, small, &needed);
  step("ExcGetCommandChange negative size", r, needed);
  /* The size, 1073741824, is ample, which leaves the NULL buffer as the odd argument. */
  r = x->getCommandBase(s, 1 << 30, NULL, &needed);
  step("ExcGetCommandBase NULL buffer, large size", r, needed);
  r = x->getCommandBase(s, 0, NULL, NULL);
  printf("ExcGetCommandBase without needed -> %d\n", (int)r);

  /* A live and a freed handle. */
  dead = s;
  /* Every query that needs a live session must come before this. Afterwards dead is used only as a
     handle value to pass back, never read through here. */
  x->freeExclusive(s);
  r = x->getCommandBase(dead, 0, NULL, &needed);
  printf("ExcGetCommandBase(freed handle) -> %d\n", (int)r);
  x->freeExclusive(dead);
  printf("ExcFreeExclusive(freed handle): nothing\n");
}

int main(int argc, char** argv) {
  Exports x;
  HMODULE lib;
  void* s;
  WCHAR folder[300];
  size_t i, n;
  if (argc != 3) {
    fprintf(stderr, "usage: exc_client PRINTER DRIVER_FOLDER\n");
    return 2;
  }
  /* The library is found by name along PATH, as an application finds it. */
  n = strlen(argv[2]);
  /* At most 298 characters pass, and the loop below also copies the terminator at index n, so
     folder's 300 elements are enough. */
  if (n >= 299) return 2;
  /* Going through unsigned char keeps a byte such as 0xE9 at 0x00E9 instead of sign-extending it
     to 0xFFE9. */
  for (i = 0; i <= n; ++i) folder[i] = (WCHAR)(unsigned char)argv[2][i];
  /* Replaces the whole PATH of this process and must come before load, which names the library
     without a folder. */
  SetEnvironmentVariableW(u"PATH", folder);

  memset(&x, 0, sizeof x);
  lib = load(&x);
  if (!lib) return 1;
  script(&x, argv[1]);
  /* From here the addresses in x are stale, which is why it is cleared and bound again before the
     next call. */
  printf("FreeLibrary -> %d\n", (int)FreeLibrary(lib));

  /* A second load starts afresh. */
  memset(&x, 0, sizeof x);
  lib = load(&x);
  if (!lib) return 1;
  s = x.getExclusive(argv[1]);
  printf("second load: ExcGetExclusive -> %s\n", s ? "a session" : "NULL");
  /* Runs even when s is NULL, a case script has already exercised. A NULL session here appears in
     the output but does not raise failures. */
  x.freeExclusive(s);
  printf("FreeLibrary -> %d\n", (int)FreeLibrary(lib));
  printf("%d failures\n", failures);
  /* Exit codes: 0 for no counted failures, 1 for failures or a library that does not load, 2 for
     bad arguments. */
  return failures ? 1 : 0;
}
