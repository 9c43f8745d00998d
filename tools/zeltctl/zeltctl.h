// Shared by zeltctl's commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "settings/context.h"
#include "settings/item.h"
#include "zplat/host.h"

// Prints "zeltctl: why" on standard error; returns `code`.
int fail(int code, const std::string& why);

// A command of subcommands ("jobctl set ..."): --help anywhere prints `help`;
// args[1] picks the subcommand, which gets all of `args`; anything else prints
// `help` on standard error and fails with `needs` (exit 2).
struct Subcommand {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
};
int runSubcommand(const std::vector<std::string>& args, const char* help, std::initializer_list<Subcommand> subcommands,
                  const std::string& needs);
// UTF-8 command-line text to and from UTF-16; widen fails on invalid UTF-8.
bool widen(const std::string& in, std::u16string& out);
std::string narrow(const std::u16string& in);

// Reads a file of this machine into `out`, stopping once it holds more than
// `limit` bytes; "-" reads standard input. Returns false with `why` ("cannot
// read FILE: the system's reason") when it cannot be read.
bool readFile(const std::string& path, std::vector<BYTE>& out, size_t limit, std::string* why);
// Checks, before a command does its work, that `path` may take its output:
// "-" (standard output, which then carries only the data: the command's
// report lines go to standard error), a new file in a folder the user may
// write, or an existing regular file the user may write (through a symbolic
// link too). Returns false with `why` ("cannot write FILE: reason").
bool acceptOutputPath(const std::string& path, std::string* why);
// Writes a file of this machine whole, after the checks of
// acceptOutputPath: a new file of a unique name beside the target, flushed
// and renamed over it (over the file a symbolic link leads to, never the
// link); "-" writes standard output. Returns false with `why` on failure,
// leaving the target as it was.
// With `ownerOnly` a new file, or the one it replaces, is readable and
// writable by its owner alone (0600): for records that may hold identity
// texts.
bool writeFileWhole(const std::string& path, const BYTE* data, size_t size, std::string* why, bool ownerOnly = false);
// Places `data` as the script.ini of the fake named `fake` (its folder under
// the emulation's root, made when missing). Returns false with `why`.
bool writeFakeScript(const std::string& fake, const BYTE* data, size_t size, std::string* why);
// Whether `a` and `b` name the same file (the same text, or one existing
// file reached both ways).
bool sameFile(const std::string& a, const std::string& b);
// Whether `path` names an existing file of this machine (through links).
bool fileExists(const std::string& path);

// The value of any setting as a user reads it (a secret as "(set)" or
// "(empty)"), and the setting's name.
std::string itemValueText(DrvContext* ctx, ContextItem* item);
std::string itemName(DrvContext* ctx, const ContextItem* item);
// Secrets (passwords, network keys, user codes) as zeltctl shows them:
// "(set)" or "(empty)", never their value.
bool isSecretItem(WORD id);
bool isSecretItem(const ContextItem* item);
std::string secretShown(bool empty);
// "(set)" or "(empty)" for the item's current value.
std::string secretShownFor(DrvContext* ctx, ContextItem* item);
// A PJL line of a job header as zeltctl shows it: the value of a variable
// whose name holds USERCODE, PASSWORD, PASSCODE or NETWORKKEY as "(set)" or
// "(empty)" (its quotes kept); any other line as it is.
std::string shownPjlLine(const std::string& line);
// A frame's payload as --hex may dump it: the secret settings of a DEVMODE
// copy (0xF7) zeroed, the values of secret PJL variables as '*'.
void maskSecretBytes(uint8_t frameType, std::vector<uint8_t>& bytes);
// `text` (a value text of `item` before it is masked) as it may be shown.
std::string shownValueText(const ContextItem* item, const std::string& text);
// Every setting's value text, in item-table order, secrets included (what
// printChangedSettings compares with; never printed as it is).
std::vector<std::string> settingTexts(DrvContext* ctx);
// Every setting as it stands, to tell later what moved: what each holds
// (its raw value or text) and its value as a user reads it.
struct SettingsSnapshot {
  std::vector<std::string> held, texts;
  bool empty() const { return held.empty(); }
};
SettingsSnapshot settingsSnapshot(DrvContext* ctx);
// Prints "  changed: NAME BEFORE -> NOW" for each setting whose value moved
// since `before` was taken (a name that changed over the same value is no
// move). Returns how many moved.
int printChangedSettings(DrvContext* ctx, const SettingsSnapshot& before);
// Positional arguments from args[2] on (at most `positional`) and "-o FILE"
// (checked with acceptOutputPath). Returns 0, or the exit status after
// printing the reason (2: -o without a file, an unexpected argument; 1: a
// target that cannot take the output); the caller checks how many it got.
int parseWithOutput(const std::vector<std::string>& args, size_t positional, std::vector<std::string>& plain,
                    std::string& out);
// A message box of the driver as one line on standard error: "zeltctl:
// warning: TEXT" (line ends made blanks). Answers the box's default button.
// `context` may be a WarningFileNames: the bridged file's name in the text
// is then replaced by the user's.
struct WarningFileNames {
  std::u16string bridged;
  std::u16string user;
};
int printWarning(const zplat::MessageBoxRequest& box, void* context);

// A queue opened and a context built on it (mode 0, no named mutex, no
// administrator test), released with the session.
struct Session {
  HANDLE printer = nullptr;
  DrvContext* ctx = nullptr;
  ~Session();
};
// Opens queue `name` into `s` with build flags `flags` (by default without
// the settings mutex, since most commands store nothing); with `administer`
// the handle may write printer data when the user may administer the queue,
// as the printer folder opens it. Returns 0, or the exit status after
// printing the reason (2 for a name that is not UTF-8, 1 for no queue or no
// context).
int openContext(const std::string& name, Session& s, WORD flags = 0x0300, bool administer = false);
// printer add: copies the colour profiles of the folder beside `model`
// named like it with ".profiles" into the driver folder and lists them as
// the shipped profiles of queue `printer`. Returns 0 (also without such a
// folder), or 1 with the reason in `why`.
int installShippedProfiles(const std::string& printer, const std::string& model, std::string* why);

// Whether `file` (a maker's library such as "TORJC64.DLL") is in the driver
// folder of the context's queue, where the driver looks for it.
bool driverFilePresent(DrvContext* ctx, const char16_t* file);

// The help of help.cpp: the overview of every command (`zeltctl --help`);
// one command's usage, purpose, arguments and example for the words that
// name it (a group's commands for a group's word); `zeltctl help [COMMAND]`.
// Return the exit status (2 for words that name no command).
void printOverview();
int helpFor(const std::vector<std::string>& words);
int helpCommand(const std::vector<std::string>& args);
// Every command's words ("settings set"), in the order of the overview.
std::vector<std::string> commandNames();

// zeltctl machine show | machine set KEY=VALUE ...: the emulated machine's
// keys (machine.ini), each change checked as the platform reads the file.
int machineCommand(const std::vector<std::string>& args);

// zeltctl context PRINTER [--reopen]
int contextCommand(const std::vector<std::string>& args);

// zeltctl sizes PRINTER [--unit mm|in]: the custom-size range of each tray
// and orientation (dots and display units, the row that answered and the
// row it overrode), then the ten user custom sizes.
int sizesCommand(const std::vector<std::string>& args);

// zeltctl summary PRINTER [--list status|maintenance|lock|version]
// [--devmode FILE] [NAME=VALUE ...]: the settings summary of one of the four
// dialogs on a context with those values (secrets as "(set)" or "(empty)").
int summaryCommand(const std::vector<std::string>& args);

// zeltctl lock show PRINTER [--files]: the locks as printer data holds
// them; with --files each listed preset and quality file's locked keys.
int lockCommand(const std::vector<std::string>& args);

// zeltctl helptopic ID: the topic path a help id opens, or "none";
// helptopic --check: the pages' and controls' help ids without a topic
// (exit 1 when there is one).
int helptopicCommand(const std::vector<std::string>& args);

// zeltctl items [NAME|ID]: the setting items (id, name, type, section,
// offset), or one item with its symbol, store and value list.
int itemsCommand(const std::vector<std::string>& args);
// zeltctl symbols NAME: what a name means to the tables (symbol and item,
// value or bit-field name, message, or a plain item name).
int symbolsCommand(const std::vector<std::string>& args);

// zeltctl devmode default PRINTER -o FILE | show FILE | merge PRINTER FILE -o OUT:
// the default DEVMODE of a queue, a DEVMODE file decoded, an application's
// DEVMODE merged into a queue's settings (1,236-byte files written whole).
int devmodeCommand(const std::vector<std::string>& args);

// zeltctl model lint FILE: compiles a model description and lists every
// refused or dropped statement with its line (exit 1 when there is one, or
// when the description gives no usable image).
// zeltctl model dump FILE: the compiled description as text
// (docs/model-dump.md).
int modelCommand(const std::vector<std::string>& args);
// Builds the image of a compiled description and judges it as lint,
// compile and printer add do: it must pass the image validator and define
// at least one feature.
//   state in: the compile's result (freed), or NULL when the compile failed
//   path  in: the description's name, for the reason
//   size  out: the image's size
// Returns the unrelocated image (SysFreeBlock), or NULL with `why`.
BYTE* buildModelImage(struct CompileState* state, const std::string& path, uint32_t& size, std::string& why);
// Reads, compiles and judges the model description at `path` as above.
// Returns 0, or 1 with `why`.
int checkModelFile(const std::string& path, std::string* why);

// zeltctl settings show PRINTER: the features of the queue's model with
// their current values and what the rules disable now.
// zeltctl settings set PRINTER NAME=VALUE ...: each change in turn, with the
// transacts and alerts it fired and the settings it moved (nothing stored;
// exit 1 when a change was refused).
// zeltctl settings check PRINTER: settings the model refuses now and those a
// merge's fallback walk would change (exit 1 when there is one).
int settingsCommand(const std::vector<std::string>& args);

// zeltctl settings save PRINTER FILE [--language]: exports the queue's
// current settings whole into FILE (under the display language's section
// with --language), with a warning when the export's dump could not be
// written into the shared data folder.
// zeltctl settings load PRINTER FILE [-o DEVMODE]: imports FILE, prints the
// status in words and the settings that changed, and with -o writes the
// resulting DEVMODE; a refused file gives exit 1, no change list and no
// DEVMODE.
int settingsFileCommand(const std::vector<std::string>& args);

// zeltctl paths PRINTER: the queue's data folders, ini paths, driver folder,
// resource libraries and help file, and the names its settings are filed
// under (exit 1 with one line for a missing printer).
int pathsCommand(const std::vector<std::string>& args);

// zeltctl store show PRINTER: what the queue stores: device settings in
// printer data, document settings in the per-printer ini, font tables,
// custom media, the locks that are on, the user code and the ini's lists.
// zeltctl store set PRINTER [--printer-sheet] NAME=VALUE ...: changes
// settings and commits them as OK on a document sheet (or a printer sheet,
// which needs an administrator), printing each value stored and each write
// that failed (exit 1 when one failed).
int storeCommand(const std::vector<std::string>& args);
// zeltctl cmm check FILE; and the colour profiles store show lists, each
// with its header check's result.
int cmmCommand(const std::vector<std::string>& args);
void showProfiles(DrvContext* ctx);

// zeltctl presets list PRINTER: the 16 preset entries (index, name, path).
// zeltctl presets load PRINTER N [-o DEVMODE]: loads entry N and prints the
// settings that changed.
// zeltctl presets save PRINTER N [--name NAME] [--comment TEXT]: saves the
// queue's current settings as entry N (a user preset file given when it
// has none).
int presetsCommand(const std::vector<std::string>& args);
// zeltctl modules: the feature-module rows of the library --lib picks, with
// their state sizes, hooks and the codes each answers there.
// zeltctl modules send PRINTER command CODE | event CODE [--item NAME]:
// dispatches one command or raises one event on a context of the queue and
// shows each row visited, its answer and the event's record afterwards.
int modulesCommand(const std::vector<std::string>& args);
int scenarioCommand(const std::vector<std::string>& args);

// The static item a person names: its item-table name (dmCopies) or its
// ZLD_ symbol (ZLD_dmCopies); NULL when it is neither.
const ItemDef* findItemDef(const std::string& name);
// Why `name` names no setting: "no setting named 'NAME'", with " (did you
// mean 'dmCopies'?)" when a setting's name differs from it only in case.
std::string noSettingNamed(const std::string& name);
// The name the PJL command table gives value `raw` of setting `itemId`
// (A4 for dmPaperSize 9), or "" when it gives none.
std::string tableValueName(WORD itemId, int32_t raw);
// The value of setting `itemId` that the table names `text` (any case).
//   raw  out: the value
// Returns false when the table names no value so.
bool tableValueByName(WORD itemId, const std::string& text, int32_t* raw);
// "NAME (raw)" when the table names the value, else `plain`.
std::string namedValue(WORD itemId, int32_t raw, const std::string& plain);
// A system error code as "ERROR_INVALID_PARAMETER (87)", or "error N" for
// a code without a name here.
std::string errorName(DWORD code);

// The setting item a person names (item name or ZLD_ symbol), or NULL.
ContextItem* findSettingByName(DrvContext* ctx, const std::string& name);
// Writes `text` into `item` (named `name` in messages) as a number, a value
// name of its list or a text. Returns "" when written, else why not
// (nothing written then).
std::string writeSettingText(DrvContext* ctx, ContextItem* item, const std::string& name, const std::string& text);
// Reads DEVMODE file `path` (at most 1 MiB) into `record` and checks its
// sizes against its bytes. False with `why` when it cannot be read or its
// dmSize is below 72 or its dmSize + dmDriverExtra exceed the file.
bool readDevmodeFile(const std::string& path, std::vector<BYTE>& record, std::string* why);
// Opens queue `wname`: whether it exists (printer names are compared
// without regard to case, as the spooler compares them).
bool printerExists(std::u16string wname);
// Reads the arguments "PRINTER [--devmode FILE]" of `command` (args[0]):
// the queue's name, as given and as UTF-16, and the DEVMODE file's record
// (empty without --devmode). Returns 0, or the exit code after its reason
// (1 with "no printer named NAME" for a queue that does not exist).
int readPrinterAndDevmode(const std::vector<std::string>& args, std::string& name, std::u16string& wname,
                          std::vector<BYTE>& record);
// Reads DEVMODE file `path`, checks its sizes against its bytes and merges
// it into `ctx` as an application's record without sheets. False with
// `why` when it cannot be read, is no DEVMODE or the merge fails.
bool mergeDevmodeFile(DrvContext* ctx, const std::string& path, std::string* why);
// A setting a --set asked for: its item, its name as the user wrote it,
// and its value as a report shows it (secrets as (set) or (empty)).
struct AskedSetting {
  WORD id;
  std::string name;
  std::string value;
};

// The queue's settings with DEVMODE file `devmodeFile` (none when empty)
// merged and each "NAME=VALUE" of `sets` written (named as store set takes
// them), as the 1,236-byte DEVMODE an application would hand over.
//   record  out: the DEVMODE
//   asked   out, optional: each setting of `sets` once, in the order first
//           named, with the value it holds after every write
// Returns 0, or the exit code after its reason (2 for a --set that is not
// NAME=VALUE, 1 for a name that names no setting or a value it cannot take).
int settingsDevmode(const std::string& name, const std::string& devmodeFile, const std::vector<std::string>& sets,
                    std::vector<BYTE>* record, std::vector<AskedSetting>* asked = nullptr);

// zeltctl whatif PRINTER COMMAND [--devmode FILE] [NAME=VALUE ...]: the
// values of PJL command COMMAND (such as TRAY) that can be chosen now, and
// those that cannot, after the optional DEVMODE and changes (nothing
// stored).
int whatifCommand(const std::vector<std::string>& args);
int exclusionCommand(const std::vector<std::string>& args);

// zeltctl caps PRINTER [--devmode FILE]: what the device-capabilities entry
// point answers for the queue (with the DEVMODE merged): papers with codes,
// sizes and names side by side, bins with names, resolutions, extents,
// landscape angle and colour (exit 1 when the lists disagree).
int capsCommand(const std::vector<std::string>& args);

// zeltctl sheet PRINTER [--device] [--no-ui] [--devmode FILE] [-o FILE]
// ACTION...: the document sheet (or the device sheet) opened as an
// application opens it, the actions run as user input; list prints the
// pages and the created pages' controls, render draws a page as SVG
// (exit 1 when an action cannot run or the script ends with the sheet
// open, 2 for a bad action).
int sheetCommand(const std::vector<std::string>& args);

// zeltctl stream show FILE [--hex]: a ZELT stream file as one line per
// frame, PJL line and drawing record (exit 1 at the first malformed byte,
// after the lines before it). zeltctl stream sample -o FILE: the sample job
// through the stream's encoders, written whole.
int streamCommand(const std::vector<std::string>& args);

// zeltctl pdev PRINTER [--devmode FILE]: the graphics library's device for
// the queue, enabled through the GDI simulator: one NAME VALUE line per
// snapshot, GDIINFO and DEVINFO field, the surface, its hooks and the bands
// of a blank page.
int pdevCommand(const std::vector<std::string>& args);
// zeltctl print PRINTER -o FILE [--devmode FILE] [--pages N] [--document
// NAME]: N blank pages through the device-context calls; the stream the
// spool-side module received written whole to FILE, and its PJL text
// printed (exit 1 naming the call that failed).
int printCommand(const std::vector<std::string>& args);
// zeltctl jobctl set PRINTER ITEM[=VALUE]... | show PRINTER | clear PRINTER
// ITEM...: the job-identity texts of the queue's job-control store (secrets
// from standard input, shown as (set) or (empty)).
int jobctlCommand(const std::vector<std::string>& args);
int apiCommand(const std::vector<std::string>& args);
// zeltctl fakes add PRINTER NAME... [--script FILE] | remove PRINTER NAME... |
// log NAME: the built fakes of the maker's libraries where the driver looks.
int fakesCommand(const std::vector<std::string>& args);
// zeltctl bidi query PRINTER [--quiet|--options] [--script FILE] | show
// PRINTER: the device query against the bidi fake, and its stored state.
int bidiCommand(const std::vector<std::string>& args);
// zeltctl bidi restore PRINTER [--now] [--api] [--lib L]: a library's
// session-start rule for the stored device state: the flag's source,
// rdmBiDirect, whether the printer was asked, with --api the error an
// application handle would read.
int bidiRestoreCommand(const std::vector<std::string>& args);
// zeltctl query PRINTER extent|copies|rules|state|paper ... [--lib L]: the
// exclusion library's model and rule queries (their twins under ui and gr).
int modelQueryCommand(const std::vector<std::string>& args);
// zeltctl presets rebuild PRINTER [--lib L]: the preset list rebuilt from
// the default set (asking only under ui), entries kept, removed and added.
int presetsRebuildCommand(const std::vector<std::string>& args);
// presets add|move|delete|rename PRINTER ... (presets_cmd.cpp).
int presetsListCommand(const std::vector<std::string>& args);
// What the bidi fake needs of a queue: the model its script names (else the
// fake's own) as the driver's "Models" entry of the defaults ini when it has
// none, and bidirectional support switched on. Returns 1, or 0 with `why`.
int prepareBidiPrinter(DrvContext* ctx, const std::vector<BYTE>& script, std::string* why);
// zeltctl server sync PRINTER [--script FILE]: the full print-server
// synchronisation against the server fake, and its markers.
int serverCommand(const std::vector<std::string>& args);
// Prints the print-server client's markers of a queue ("NexcomConnection",
// "NexcomIni", the downloaded ini's "NexcomFlg"), one `state` line each.
void printServerMarkers(HANDLE printer);
// zeltctl plugins list|add|remove: the plug-ins of a queue's driver
// (registry and ZELTPLUG.ini), installed and removed as an administrator would.
int pluginsCommand(const std::vector<std::string>& args);

// zeltctl printer add NAME --model FILE [--connection SERVER] [--replace]:
// the raw add (no printer event).
int printerAddCommand(const std::vector<std::string>& args);
// zeltctl printer install | rename | delete: the queue's life as the
// spooler runs it, each step through the installed printer-interface
// library (spooler_cmd.cpp).
int printerInstallCommand(const std::vector<std::string>& args);
int printerRenameCommand(const std::vector<std::string>& args);
int printerDeleteCommand(const std::vector<std::string>& args);
// zeltctl spooler convert | event | upgrade | query PRINTER ...
int spoolerCommand(const std::vector<std::string>& args);
// zeltctl user check PRINTER [--as USER[:admin]]
int userCommand(const std::vector<std::string>& args);
// zeltctl state PRINTER [--as USER[:admin]]
int stateCommand(const std::vector<std::string>& args);

// The batch keys of a queue's section in a batch-install control file,
// read before the installation; their values are wiped when it goes and
// never printed.
struct BatchKeys {
  struct Key {
    const char16_t* key;
    std::u16string value;
  };
  std::u16string file, name;  // the control file and the queue's section
  std::vector<Key> keys;      // the keys present (a "*" value counts as absent)
  BatchKeys() = default;
  BatchKeys(const BatchKeys&) = delete;
  BatchKeys& operator=(const BatchKeys&) = delete;
  ~BatchKeys();
  void read(const std::u16string& zeltIni, const std::u16string& section);
  bool has(const char16_t* key) const;
  // A present key's value, or NULL.
  const std::u16string* value(const char16_t* key) const;
  // Warns on standard error when the file has no section for the queue
  // (`path` names it as the user gave it) or the section holds keys the
  // installation does not know; returns the number of warnings.
  int warn(const std::string& path) const;
  // After the installation: each key as applied, dropped (with the reason)
  // or left in the file, then the markers the installation wrote.
  void report(HANDLE printer, bool installedBefore) const;
  // Why the installation dropped a key it took; "" when it applied it.
  //   connection  in: the queue is a connection
  std::string judge(const Key& k, const std::u16string& driverDir, bool jobControl, bool connection) const;
};
