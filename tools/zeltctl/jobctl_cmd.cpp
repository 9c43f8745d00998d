// zeltctl jobctl set|show|clear: the job-identity texts a queue keeps in the
// job-control library's store. Secrets (user code, passwords, network key)
// never come on the command line, where other users of the machine can read
// them: `set` takes them from standard input, a line each, in the order
// given; every output shows them as (set) or (empty).
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "device/job_control.h"
#include "device/job_settings.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "zeltctl.h"

namespace {

// Ties a command-line name to the three numbers one text goes by. A value passes through the
// context setting on its way to or from the store, so a wrong number in a row would mix up two
// texts.
struct JobItemName {
  const char* name;
  // The number JcClearStoredItem takes when a single item is removed.
  DWORD item;
  // The item's bit in the sets given to JcWriteItemsOnce, JcReadItemsOnce and JcClearJobSettings.
  DWORD mask;
  // Id of the context setting that holds the value between the command and the store.
  WORD setting;
  bool secret;
};

// The mask cannot be worked out from the item number: items 1 to 8 use bits 0 to 7, but item 9
// jumps to bit 11 (0x800).
const JobItemName kItems[] = {
    {"user-code", 1, 0x1, 203, true},         {"owner", 2, 0x2, 204, false},
    {"job-password", 3, 0x4, 207, true},      {"user-id", 4, 0x8, 202, false},
    {"document", 5, 0x10, 206, false},        {"tel-no", 6, 0x20, 231, false},
    {"tel-line", 7, 0x40, 232, false},        {"stored-password", 8, 0x80, 208, true},
    {"auth-user", 9, 0x800, 1141, false},     {"auth-password", 10, 0x1000, 1142, true},
    {"network-key", 11, 0x2000, 1143, true},
};
// All masks of the table joined: 0xFF for the first eight and 0x3800 for the last three. A new row
// must be added here too, or show would not read it and the clean-up calls would not cover it.
constexpr DWORD kAllItems = 0x38FF;

const char kHelp[] =
    "usage: zeltctl jobctl set PRINTER ITEM[=VALUE]...\n"
    "       zeltctl jobctl show PRINTER\n"
    "       zeltctl jobctl clear PRINTER ITEM...\n"
    "The job-identity texts of the job-control store of PRINTER for this user.\n"
    "ITEM: user-code, owner, job-password, user-id, document, tel-no, tel-line,\n"
    "stored-password, auth-user, auth-password, network-key. The secrets\n"
    "(user-code, job-password, stored-password, auth-password, network-key) are\n"
    "never given on the command line: set reads each from standard input, one\n"
    "line each, in the order named; show prints them as (set) or (empty).\n"
    "example: printf 'secret\\n' | zeltctl jobctl set Office owner=Ann job-password\n";

const JobItemName* findItem(const std::string& name) {
  for (const JobItemName& i : kItems)
    if (name == i.name) return &i;
  return nullptr;
}

// The characters are overwritten before clear(), which by itself only sets the length to 0 and
// leaves them in memory.
void wipe(std::string& s) {
  if (!s.empty()) SysWipeMemory(&s[0], s.size());
  s.clear();
}
void wipe(std::u16string& s) {
  // The length is wanted in bytes: six UTF-16 units are 12 bytes.
  if (!s.empty()) SysWipeMemory(&s[0], s.size() * sizeof(char16_t));
  s.clear();
}

// Whether the library file is where the driver looks for it.
bool libraryPresent(DrvContext* ctx) { return driverFilePresent(ctx, u"TORJC64.DLL"); }

// Works in stages so that nothing reaches the store unless every value is good: check all
// arguments, read the secrets, put the values in the context's settings, then write them in one
// call. The printer is args[2] and the items start at args[3].
int setCommand(const std::vector<std::string>& args) {
  // jobctl set PRINTER ITEM[=VALUE]...
  if (args.size() < 4) return fail(2, "jobctl set needs a printer name and at least one item");
  struct Change {
    const JobItemName* item;
    std::string value;
    bool fromInput;
  };
  std::vector<Change> changes;
  // The whole command line is checked before standard input is touched, so a misspelt item costs
  // the user no typed secret.
  for (size_t i = 3; i < args.size(); ++i) {
    // Only the first '=' splits, so "document=a=b" gives the value "a=b". Without one, substr
    // takes the whole argument as the name.
    const size_t eq = args[i].find('=');
    const std::string name = args[i].substr(0, eq);
    const JobItemName* item = findItem(name);
    if (!item) return fail(2, "unknown item '" + name + "'");
    if (item->secret && eq != std::string::npos)
      return fail(2, name + " is a secret: give it on standard input, never on the command line");
    if (!item->secret && eq == std::string::npos) return fail(2, name + " needs a value (" + name + "=VALUE)");
    changes.push_back({item, item->secret ? std::string() : args[i].substr(eq + 1), item->secret});
  }
  // Only secrets use up a line. With "job-password owner=Ann user-code" the first line is the job
  // password and the second the user code.
  for (Change& c : changes) {
    if (!c.fromInput) continue;
    if (!std::getline(std::cin, c.value)) {
      // Secrets read before the input ran out are wiped too.
      for (Change& d : changes) wipe(d.value);
      return fail(2, std::string("standard input ended before the value of ") + c.item->name);
    }
    // getline drops the line feed but not the carriage return of a CR LF line, which would
    // otherwise become part of the secret.
    if (!c.value.empty() && c.value.back() == '\r') c.value.pop_back();
  }

  int rc = 0;
  {
    Session s;
    if ((rc = openContext(args[2], s))) {
      for (Change& c : changes) wipe(c.value);
      return rc;
    }
    DWORD mask = 0;
    for (Change& c : changes) {
      ContextItem* setting = ItemFind(s.ctx, c.item->setting);
      std::u16string wide;
      if (!setting || !widen(c.value, wide)) {
        rc = fail(2, std::string("the value of ") + c.item->name + " is not valid UTF-8");
      } else if (c.item->item == 7) {
        // tel-line is a number, not a text. A non-zero *end catches trailing characters such as
        // "12a", and a number too large for strtoul comes back as its maximum, which the 255 limit
        // refuses.
        char* end = nullptr;
        unsigned long n = std::strtoul(c.value.c_str(), &end, 10);
        if (c.value.empty() || *end || n > 255) rc = fail(2, "tel-line needs a number from 0 to 255");
        else ItemWriteValue(s.ctx, setting, n);
      } else {
        ItemSetText(s.ctx, setting, wide.c_str());
        // Reading the text back shows what the setting really kept. Any difference from what was
        // given, whether a cut or a character that did not survive, is refused.
        WCHAR back[260] = {};
        ItemGetTextN(s.ctx, setting, back, 260);
        // A value the setting cannot hold whole is refused, never cut.
        if (wide != back)
          rc = fail(2, std::string("the value of ") + c.item->name + " does not fit (at most " +
                           std::to_string(ItemSize(setting) - 1) + " bytes in the code page)");
        SysWipeMemory(back, sizeof(back));
      }
      wipe(wide);
      wipe(c.value);
      if (rc) break;
      // An item named twice sets the same bit again, and the later value has by now replaced the
      // earlier one in the setting.
      mask |= c.item->mask;
    }
    // One bad value drops the whole set. The settings already filled are emptied, and the values
    // the loop never reached are wiped here.
    if (rc) {
      JcClearJobSettings(s.ctx, kAllItems);
      for (Change& c : changes) wipe(c.value);
      return rc;
    }
    if (!libraryPresent(s.ctx)) {
      JcClearJobSettings(s.ctx, kAllItems);
      return fail(1, "the job-control library is absent: nothing stored");
    }
    const DWORD status = JcWriteItemsOnce(s.ctx, mask);
    // Comes before the status test so that the texts leave the context whether or not the write
    // succeeded.
    JcClearJobSettings(s.ctx, kAllItems);
    if (status) {
      char why[96];
      std::snprintf(why, sizeof why, "the job-control store could not be opened (status 0x%X)", unsigned(status));
      return fail(1, why);
    }
  }
  std::printf("stored %zu item%s for %s\n", changes.size(), changes.size() == 1 ? "" : "s", args[2].c_str());
  return 0;
}

int showCommand(const std::vector<std::string>& args) {
  // jobctl show PRINTER
  if (args.size() < 3) return fail(2, "jobctl show needs a printer name");
  if (args.size() > 3) return fail(2, "unexpected argument '" + args[3] + "'");
  Session s;
  if (int rc = openContext(args[2], s)) return rc;
  // Only what the store holds is shown, not what the queue's DEVMODE carries.
  JcClearJobSettings(s.ctx, kAllItems);
  // An absent library or a store that does not open is an answer for show, which returns 0; set
  // and clear treat the same states as failures.
  if (!libraryPresent(s.ctx)) {
    std::printf("library: absent (TORJC64.DLL is not in the driver folder)\n");
    return 0;
  }
  const DWORD status = JcReadItemsOnce(s.ctx, kAllItems);
  if (status) {
    std::printf("library: present, not usable (status 0x%X)\n", unsigned(status));
    return 0;
  }
  std::printf("library: present, store opened\n");
  for (const JobItemName& i : kItems) {
    ContextItem* setting = ItemFind(s.ctx, i.setting);
    std::string shown;
    if (i.item == 7) {
      shown = std::to_string(ItemReadValue(s.ctx, setting));
    } else if (i.secret) {
      shown = secretShownFor(s.ctx, setting);
    } else {
      WCHAR text[260] = {};
      ItemGetTextN(s.ctx, setting, text, 260);
      shown = text[0] ? narrow(text) : "(empty)";
    }
    std::printf("%-16s %s\n", i.name, shown.c_str());
  }
  JcClearJobSettings(s.ctx, kAllItems);
  return 0;
}

// Unlike set and show, it opens a session itself and keeps it for all the items. Every name is
// checked first, so an unknown one clears nothing.
int clearCommand(const std::vector<std::string>& args) {
  // jobctl clear PRINTER ITEM...
  if (args.size() < 4) return fail(2, "jobctl clear needs a printer name and at least one item");
  std::vector<const JobItemName*> items;
  for (size_t i = 3; i < args.size(); ++i) {
    const JobItemName* item = findItem(args[i]);
    if (!item) return fail(2, "unknown item '" + args[i] + "'");
    items.push_back(item);
  }
  Session s;
  if (int rc = openContext(args[2], s)) return rc;
  if (!libraryPresent(s.ctx)) return fail(1, "the job-control library is absent: nothing cleared");
  DWORD status = JcOpenSession(s.ctx);
  if (status) {
    // The session is closed after a failed open as well.
    JcCloseSession(s.ctx);
    char why[96];
    std::snprintf(why, sizeof why, "the job-control store could not be opened (status 0x%X)", unsigned(status));
    return fail(1, why);
  }
  int failed = 0;
  // A failure is reported and the loop goes on to the remaining items; the command then returns 1
  // without the closing line.
  for (const JobItemName* item : items) {
    DWORD r = JcClearStoredItem(s.ctx, item->item);
    if (r) {
      std::fprintf(stderr, "zeltctl: %s could not be cleared (status 0x%X)\n", item->name, unsigned(r));
      ++failed;
    }
  }
  JcCloseSession(s.ctx);
  if (failed) return 1;
  std::printf("cleared %zu item%s for %s\n", items.size(), items.size() == 1 ? "" : "s", args[2].c_str());
  return 0;
}

}  // namespace

int jobctlCommand(const std::vector<std::string>& args) {
  return runSubcommand(args, kHelp, {{"set", setCommand}, {"show", showCommand}, {"clear", clearCommand}},
                       "jobctl needs set, show or clear");
}
