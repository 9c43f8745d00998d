// zeltctl's help: one table of every command with its usage, purpose,
// arguments and one example, read by `zeltctl --help`, `zeltctl help
// [COMMAND]` and `zeltctl COMMAND --help`. A new command adds one row here.
#include <cstdio>
#include <string>
#include <vector>

#include "zeltctl.h"

namespace {

// Prints zeltctl's help out of one constant table, choosing the rows that answer the words given.
// helpFor does the choosing: matchedWords scores each row, the row with the most matched words
// goes to printOne, a group's first word lists its rows through printLine, and an empty word list
// brings the overview. Nothing is stored between calls, and the table is only read. Rows are
// filled by position and all six fields are the same pointer type, so two swapped texts still
// compile and simply print in the wrong place. No field may be null; an absent text is "".
struct CommandHelp {
  // matchedWords splits this at each single space and compares the pieces with the user's words,
  // so two spaces in a row would make an empty piece that only an empty argument could match. The
  // first word doubles as the group name: "settings set" is listed under settings. Names have to
  // be unique, because helpFor keeps the first of two rows that match equally well and the second
  // could not be reached through it.
  const char* name;       // the command's words, "settings set"
  // Shown only by printLine, that is in the overview and in a group's listing; the help of a
  // single command leaves it out, so anything a user must know belongs in the purpose or the
  // details as well. It starts after 47 characters of the line and is not wrapped, which is why it
  // should stay short.
  const char* brief;      // a few words for the overview's line
  // A command without arguments has "" here, as printer list does. Both printing functions read
  // the first character to decide whether a space goes between name and arguments, so a null
  // pointer would be dereferenced. The text also counts towards the width printLine measures, so a
  // longer list of options can move the brief to a line of its own.
  const char* arguments;  // what follows them on the command line
  // printOne adds the line end itself, so a newline at the end of this text would leave an extra
  // blank line. Line breaks inside it are printed where they stand, as in the store show row, and
  // a text without them goes out as one long line, since nothing here wraps.
  const char* purpose;    // one sentence
  // Goes out exactly as written: the two leading spaces, the column of the meanings and the
  // newline after every line are part of the text. A last line without its newline would swallow
  // the blank line before the example. ZELTCTL_CHANGE_RULE can stand between other lines because
  // adjacent string literals are joined and the macro keeps the same indent and final newline; the
  // settings set row has lines on both sides of it. "" leaves the whole block out.
  const char* details;    // one line per argument or option, "NAME  meaning"
  // Holds the full command line with the leading zeltctl, since printOne puts only two spaces in
  // front. Quotes a shell needs around a queue name such as "ZELT Sample" are escaped in the
  // source and appear plainly in the output. Nothing here runs or checks the example, so a renamed
  // command or option has to be changed in this text by hand.
  const char* example;    // one command line
};

// The rule every command that takes NAME=VALUE follows, written once.
#define ZELTCTL_CHANGE_RULE                                                                                   \
  "  NAME=VALUE     a setting by its item name (dmCopies) or its ZLD_ symbol (ZLD_dmCopies), and a value:\n" \
  "                 a number, a value name (DMCOLOR_2) or the name the tables give it (A4); a text as is.\n"   \
  "                 Every NAME=VALUE is checked before any is applied: one that fails applies none\n"         \
  "                 (exit 1 with its reason).\n"

// clang-format off
const CommandHelp kCommands[] = {
    {"help", "the commands, or one command's help", "[COMMAND]",
     "Shows the commands with a line each, or one command's usage, arguments and example.",
     "  COMMAND        one or two words of a command (settings, settings set)\n",
     "zeltctl help settings set"},
    {"printer add", "install the driver and add a queue", "NAME --model FILE [--connection SERVER] [--replace]",
     "Installs the driver with FILE as its model description and adds the queue NAME, with the data folders it needs; no printer event reaches the driver, so the queue is not installed: it stores no DEVMODE and none of the installation's defaults (caps answers its colour as unknown, devmode default gives the model's defaults). zeltctl printer install NAME installs it.",
     "  NAME           the new queue's name (refused when a queue has it, unless --replace)\n"
     "  --model FILE   the model description (a .zmd file of this machine); refused when it gives no image\n"
     "  --connection SERVER  add the connection \\\\SERVER\\NAME to a print server's queue\n"
     "  --replace      remove a queue of that name and its printer data first\n",
     "zeltctl printer add \"ZELT Sample\" --model models/zelt-full.zmd"},
    {"printer install", "add a queue and install it as the spooler does",
     "NAME [--model FILE] [--connection SERVER] [--batch FILE]",
     "Adds the queue when given a model, then acts as the spooler: the initialise event and the driver default stored as the queue's DEVMODE, or for a connection the add-connection event. A local queue needs an administrator (zeltctl machine set isAdmin=1): anyone else is refused before anything is added; a queue it added is removed again when a later step fails. With --batch, warns of a file without the queue's section and of keys it does not know, then prints each batch key of the section by name (never its value) as applied, dropped (with the reason) or left, and the markers.",
     "  NAME           the queue's name\n"
     "  --model FILE   add the queue first (as printer add)\n"
     "  --connection SERVER  the queue is the connection \\\\SERVER\\NAME\n"
     "  --batch FILE   put FILE as ZELT.ini into the system folder first (a commented sample:\n"
     "                 docs/zelt-batch-sample.ini)\n",
     "zeltctl printer install \"ZELT Sample\" --model models/zelt-full.zmd"},
    {"printer rename", "rename a queue as the spooler does", "OLD NEW",
     "Renames the queue keeping its printer data, DEVMODE and driver; the driver notices at its next open.",
     "  OLD            the queue's name\n"
     "  NEW            its new name (refused when a queue has it)\n",
     "zeltctl printer rename \"ZELT Sample\" \"ZELT Office\""},
    {"printer delete", "tell the driver, then remove a queue", "NAME",
     "Sends the delete (or delete-connection) event to the driver, then removes the queue NAME and its printer data.",
     "  NAME           the queue's name\n",
     "zeltctl printer delete \"ZELT Sample\""},
    {"printer list", "the queues, one a line", "",
     "Lists the queues of the platform root, one a line.",
     "",
     "zeltctl printer list"},
    {"machine show", "the emulated machine's keys and values", "",
     "Shows every key of the emulated machine (machine.ini of the platform root) with its value.",
     "",
     "zeltctl machine show"},
    {"machine set", "change keys of the emulated machine", "KEY=VALUE ...",
     "Changes keys of the emulated machine, checked as the platform reads the file.",
     "  KEY=VALUE      a key of machine.ini (isAdmin, userName, ansiCodePage, userLcid, ...: machine show\n"
     "                 lists them) and its value; one that is refused changes nothing (exit 1)\n",
     "zeltctl machine set isAdmin=1 userName=alice"},
    {"context", "build a context twice; was the second cached?", "PRINTER [--reopen] [--mode N]",
     "Builds a context for a queue twice, as an entry point would, and shows whether the second came from the cache.",
     "  PRINTER        the queue's name (zeltctl printer list)\n"
     "  --reopen       build the second context on another handle of the queue\n"
     "  --mode N       the DEVMODE build mode 0 to 9 (3 by default; 4 and above build no DEVMODE)\n",
     "zeltctl context \"ZELT Sample\" --reopen"},
    {"modules", "the feature-module rows of a library", "[--lib ui|exc|gr]",
     "Shows the ten feature-module rows of the library --lib picks (zeltui's by default): each row's state size, its command, dialog and event hooks, and the command and event codes the row answers in that library.",
     "  --lib L        the library whose rows are shown (the global option)\n",
     "zeltctl modules --lib exc"},
    {"modules send", "dispatch one command or event to the modules", "PRINTER command CODE | event CODE [--item NAME]",
     "Builds a context of the queue with the rows of the library --lib picks, dispatches command CODE or raises event CODE, and shows each row the dispatch visited with its answer, then the event's record (64-bit slots) afterwards. Events whose record holds a window, control, page or buffer are refused.",
     "  PRINTER        the queue's name (zeltctl printer list)\n"
     "  command CODE   a command code of the modules' code space (305, 10000); an unknown code exits 2\n"
     "  event CODE     an event code (6, 54); an unknown code exits 2\n"
     "  --item NAME    the setting an item event asks about (events 4, 5, 6 and 32); an unknown name exits 2\n",
     "zeltctl modules send \"ZELT Sample\" --lib exc event 6 --item rdmMediaType"},
    {"items", "the setting items, or one of them", "[NAME|ID]",
     "Lists the setting items (id, name, type, section, offset), or one item with its symbol, store and value list.",
     "  NAME|ID        an item name (dmCopies), its ZLD_ symbol (ZLD_dmCopies) or its decimal id (12)\n",
     "zeltctl items dmCopies"},
    {"symbols", "what a name means to the name tables", "NAME",
     "Says what a name means to the name tables: a symbol and its item, a value or bit-field name, a message.",
     "  NAME           a ZLD_ symbol, an item name, a value name (DMCOLOR_2) or a bit-field name (BF_...)\n",
     "zeltctl symbols dmCopies"},
    {"model lint", "refused and dropped statements of a model", "FILE",
     "Compiles a model description and lists every refused or dropped statement with its line.",
     "  FILE           the model description; exit 1 when it has findings\n",
     "zeltctl model lint models/zelt-full.zmd"},
    {"model dump", "a compiled model description as text", "FILE",
     "Prints the compiled model description as stable text (docs/model-dump.md).",
     "  FILE           the model description\n",
     "zeltctl model dump models/zelt-small.zmd"},
    {"model compile", "write a model's BCS image beside it", "FILE [-o OUT]",
     "Compiles a model description and writes its BCS image beside it, whole; fails when it gives no image.",
     "  FILE           the model description; the image is its file name with the extension BCS\n"
     "  -o OUT         write the image to OUT instead (- for standard output); never over FILE\n",
     "zeltctl model compile /tmp/zelt-small.zmd"},
    {"model check", "validate a BCS image file", "FILE.BCS [--dump]",
     "Validates a BCS image file as the driver would before using it.",
     "  FILE.BCS       the image file\n"
     "  --dump         also print the relocated image as text\n",
     "zeltctl model check /tmp/zelt-small.BCS"},
    {"devmode default", "write a queue's default DEVMODE", "PRINTER -o FILE",
     "Writes a queue's default DEVMODE (1,236 bytes) to a file: the one its installation stored; for a queue printer add made and nobody installed, the model's defaults, with a note.",
     "  PRINTER        the queue's name\n"
     "  -o FILE        the file to write (written whole: a temporary file renamed over it)\n",
     "zeltctl devmode default \"ZELT Sample\" -o /tmp/default.devmode"},
    {"devmode show", "decode a DEVMODE file", "FILE [NAME ...]",
     "Decodes a DEVMODE file: public fields, the private header and the private settings.",
     "  FILE           the DEVMODE file\n"
     "  NAME ...       show only these fields and settings (item names or ZLD_ symbols)\n",
     "zeltctl devmode show /tmp/default.devmode dmPaperSize dmOrientation"},
    {"devmode merge", "merge an application's DEVMODE into a queue's", "PRINTER FILE -o OUT",
     "Merges an application's DEVMODE into a queue's settings as document properties would, and writes the result.",
     "  PRINTER        the queue's name\n"
     "  FILE           the application's DEVMODE file\n"
     "  -o OUT         the file to write\n",
     "zeltctl devmode merge \"ZELT Sample\" app.devmode -o /tmp/merged.devmode"},
    {"settings show", "features, values, what the rules disable", "PRINTER",
     "Lists the features of a queue's model with their current values and what the rules disable now.",
     "  PRINTER        the queue's name\n",
     "zeltctl settings show \"ZELT Sample\""},
    {"settings set", "apply changes as clicks would (not stored)", "PRINTER NAME=VALUE ...",
     "Applies changes to a queue's settings in turn, as clicks would, for this run only (nothing is stored).",
     "  PRINTER        the queue's name\n"
     ZELTCTL_CHANGE_RULE
     "                 Each change prints the value as stored, what fired and the settings it moved;\n"
     "                 a change the rules refuse stops the run (exit 1).\n",
     "zeltctl settings set \"ZELT Sample\" dmCopies=2 dmPaperSize=A4"},
    {"settings check", "settings the model refuses now", "PRINTER",
     "Lists the settings the model refuses now and those a merge's fallback would change.",
     "  PRINTER        the queue's name; exit 1 when there is a finding\n",
     "zeltctl settings check \"ZELT Sample\""},
    {"settings save", "export a queue's settings to a file", "PRINTER FILE [--language]",
     "Exports a queue's current settings whole into a settings file.",
     "  PRINTER        the queue's name\n"
     "  FILE           the settings file (an existing one keeps its other sections)\n"
     "  --language     file the settings under the display language's section\n",
     "zeltctl settings save \"ZELT Sample\" /tmp/sample.rst"},
    {"settings load", "import a settings file", "PRINTER FILE [-o DEVMODE]",
     "Imports a settings file into a queue's settings and prints its status and what changed.",
     "  PRINTER        the queue's name\n"
     "  FILE           the settings file; exit 1 unless it is accepted\n"
     "  -o DEVMODE     write the resulting DEVMODE to this file\n",
     "zeltctl settings load \"ZELT Sample\" /tmp/sample.rst -o /tmp/loaded.devmode"},
    {"paths", "a queue's folders, ini files and names", "PRINTER",
     "Shows a queue's data folders, ini files, driver files and the names its settings are filed under.",
     "  PRINTER        the queue's name\n",
     "zeltctl paths \"ZELT Sample\""},
    {"cmm check", "whether a colour profile passes the header check", "FILE",
     "Checks a colour-profile file as the driver does before it takes it: \"ok\", or the first failing field "
     "(its offset and the four bytes found); exit 1 when it fails.",
     "  FILE           a file of this machine, or a path of the emulated machine (C:\\... or \\\\server\\...),\n"
     "                 opened as the driver opens it (through the ANSI code page, at most 259 bytes)\n",
     "zeltctl cmm check /tmp/mine.rcm"},
    {"store show", "what a queue stores, by store", "PRINTER",
     "Shows what a queue stores outside its DEVMODE, each setting marked with its store,\n"
     "each stored custom size's section and keys,\n"
     "the chapter table as loaded, with its limits and use-tray settings, and the colour\n"
     "profiles with each one's header check.",
     "  PRINTER        the queue's name\n",
     "zeltctl store show \"ZELT Sample\""},
    {"store set", "change settings and commit them as OK", "PRINTER [--printer-sheet | --watermark N] NAME=VALUE ...",
     "Changes settings and commits them as OK on a document sheet (or a printer sheet) would; with --watermark, "
     "saves entry N of the watermark list with the watermark settings given.",
     "  PRINTER          the queue's name\n"
     "  --printer-sheet  commit printer settings (printer data; needs an administrator:\n"
     "                   zeltctl machine set isAdmin=1); without it, document settings (per-printer ini)\n"
     "  --watermark N    change entry N of the watermark list (an existing one, or the next new one,\n"
     "                   0 to 255) and save it whole; takes the watermark's own settings only\n"
     "                   (wdmWmChar, wdmWmFontPoint, rdmWmKind, ...). A sheet or job shows it with\n"
     "                   --set rdmFuncSelectWaterMark=1 --set rdmWmKind=1 --set rdmWmID=N\n"
     ZELTCTL_CHANGE_RULE
     "                 It takes the settings store show lists: [document] ones without --printer-sheet,\n"
     "                 [printer] ones with it.\n",
     "zeltctl store set \"ZELT Sample\" rdmPrnMethod=RDMPRNMETHOD_2"},
    {"presets list", "the 16 preset entries", "PRINTER",
     "Lists a queue's 16 preset entries (index, name, file, and whether the dialogs may write the entry:\n"
     "\"writable\", \"read-only\" for entry 0 and files marked read-only, \"-\" without a file), after\n"
     "finishing or undoing a preset save that was killed on the way.",
     "  PRINTER        the queue's name\n",
     "zeltctl presets list \"ZELT Sample\""},
    {"presets load", "load preset N", "PRINTER N [-o DEVMODE]",
     "Loads preset entry N into a queue's settings and prints what changed.",
     "  PRINTER        the queue's name\n"
     "  N              the entry, 0 to 15\n"
     "  -o DEVMODE     write the resulting DEVMODE to this file\n",
     "zeltctl presets load \"ZELT Sample\" 3"},
    {"presets save", "save the settings as preset N", "PRINTER N [--name NAME] [--comment TEXT]",
     "Saves a queue's current settings as preset entry N. The file is written whole and renamed into\n"
     "place, then the list in one write; a save killed on the way is finished or undone by the next\n"
     "presets save or presets list of the queue.",
     "  PRINTER        the queue's name\n"
     "  N              the entry, 0 to 15: one of the list or the next after its end (given a user\n"
     "                 preset file when it has none)\n"
     "  --name NAME    the preset's name (the entry's own by default)\n"
     "  --comment TEXT the preset's comment (the entry's own by default)\n",
     "zeltctl presets save \"ZELT Sample\" 0 --name Draft"},
    {"presets refresh", "rebuild the preset list from the default set once", "PRINTER [--type 0|1|2]",
     "Runs the once-only refresh of a queue's preset list from its default set and prints the marker and\n"
     "the list afterwards. Opens the queue as the printer folder does (all access for a user who may\n"
     "administer it), so that printer data's marker is stored too.",
     "  PRINTER        the queue's name\n"
     "  --type 0|1|2   0 as the document sheet opens (asks), 1 without asking (default), 2 as the device\n"
     "                 sheet opens\n",
     "zeltctl presets refresh \"ZELT Sample\" --type 1"},
    {"presets add", "add a settings file to the preset list", "PRINTER FILE [--name NAME] [--comment TEXT]",
     "Adds a settings file as the next preset entry, as the maintenance dialog's add button does: its name and\n"
     "comment from the file's printer section (a missing name becomes the file name without folder and\n"
     "extension) unless given. The entry's keys and the count are one write, under the settings mutex;\n"
     "nothing is added to a list of 16 entries.",
     "  PRINTER        the queue's name\n"
     "  FILE           the settings file, a full path (drive letter, backslash), at most 259 characters\n"
     "  --name NAME    the entry's name, at most 36 characters\n"
     "  --comment TEXT the entry's comment, at most 512 characters\n",
     "zeltctl presets add \"ZELT Sample\" \"C:\\docs\\draft.rst\""},
    {"presets move", "move a preset entry", "PRINTER FROM TO",
     "Moves preset entry FROM to position TO, the entries between shifting by one, as the maintenance\n"
     "dialog's move buttons do (each step swaps two entries in one write). Entry 0, the printer's default,\n"
     "stays where it is.",
     "  PRINTER        the queue's name\n"
     "  FROM, TO       entries 1 to the list's last\n",
     "zeltctl presets move \"ZELT Sample\" 3 1"},
    {"presets delete", "delete a preset entry", "PRINTER N",
     "Deletes preset entry N from the list: each later entry moves one key down, the count shrinks, then\n"
     "the old last key is emptied, so a delete killed at any write still lists every kept file. The\n"
     "entry's settings file stays on disk. Entry 0, the printer's default, cannot be deleted.",
     "  PRINTER        the queue's name\n"
     "  N              the entry, 1 to the list's last\n",
     "zeltctl presets delete \"ZELT Sample\" 2"},
    {"presets rename", "give a preset entry a new name", "PRINTER N NAME [--comment TEXT]",
     "Writes a new name (and comment) for preset entry N. Entry 0 and an entry whose file is marked\n"
     "read-only keep theirs (exit 1), as the maintenance dialog refuses them with its message 10024.",
     "  PRINTER        the queue's name\n"
     "  N              the entry\n"
     "  NAME           the new name, at most 36 characters\n"
     "  --comment TEXT the new comment (the old one stays without it)\n",
     "zeltctl presets rename \"ZELT Sample\" 2 Draft"},
    {"presets rebuild", "rebuild the preset list as a library does", "PRINTER [--lib ui|exc|gr]",
     "Rebuilds a queue's preset list from its default set as the chosen library does, every time it is run\n"
     "(presets refresh is the once-only refresh): entries that no longer qualify leave the list (the\n"
     "printer-interface library asks first, the others never ask), missing defaults are added. Prints\n"
     "each entry kept, removed or added and the count.",
     "  PRINTER        the queue's name\n"
     "  --lib L        ui (default), exc or gr: whose rebuild runs\n",
     "zeltctl presets rebuild \"ZELT Sample\" --lib exc"},
    {"scenario export", "save the settings with a scenario install set", "PRINTER SAVED_FILE",
     "Saves a queue's settings into SAVED_FILE as the driver's file dialog does, with the scenario install\n"
     "set (a default set, its preset and quality files) in the shared data folder and a list file beside\n"
     "SAVED_FILE. A set that cannot be written (a preset or quality entry without its file, a file that\n"
     "cannot be read, a failed write) is removed and named with the reason; SAVED_FILE is saved all the same.",
     "  PRINTER        the queue's name\n"
     "  SAVED_FILE     the driver's path of the saved file (C:\\dir\\name.rst)\n",
     "zeltctl scenario export \"ZELT Sample\" C:\\saved.rst"},
    {"scenario delete", "delete a saved file's scenario install set", "SAVED_FILE",
     "Deletes the set the list file beside SAVED_FILE names, and the list file, as the file dialog's\n"
     "delete does.",
     "  SAVED_FILE     the driver's path of the saved file\n",
     "zeltctl scenario delete C:\\saved.rst"},
    {"whatif", "values of a PJL command that can be chosen now", "PRINTER COMMAND [--devmode FILE] [NAME=VALUE ...]",
     "Lists the values of a PJL command that can be chosen now and those that cannot (nothing is stored).",
     "  PRINTER        the queue's name\n"
     "  COMMAND        a job command of the PJL table (TRAY, DUPLEX, STAPLE, ...)\n"
     "  --devmode FILE merge this DEVMODE first\n"
     ZELTCTL_CHANGE_RULE,
     "zeltctl whatif \"ZELT Sample\" TRAY rdmSourceOptionTypeLCT1=1"},
    {"summary", "the settings summary a status, maintenance, lock or version dialog shows",
     "PRINTER [--list status|maintenance|lock|version] [--devmode FILE] [NAME=VALUE ...]",
     "Builds the summary text of one dialog as the driver paints it, on a context with the DEVMODE and\n"
     "the values given, and prints it (nothing is stored; secrets show as (set) or (empty)).",
     "  PRINTER        the queue's name\n"
     "  --list NAME    status (the default: the quality settings), maintenance (a preset's layout),\n"
     "                 lock (every lockable setting) or version (driver and printer versions)\n"
     "  --devmode FILE merge this DEVMODE first\n"
     ZELTCTL_CHANGE_RULE,
     "zeltctl summary \"ZELT Sample\" --list lock rdmFuncSelectWaterMark=1 rdmWmKind=2"},
    {"lock show", "the administrator's locks as printer data holds them", "PRINTER [--files]",
     "Prints a queue's lock bits, each lock's locked values and the locked resolution as the queue's\n"
     "printer data holds them, and whether a lock-default block is stored; with --files, every listed\n"
     "preset and quality file's value and \"Lock\" key of each locked setting. Nothing is written.",
     "  PRINTER        the queue's name\n"
     "  --files        also show the listed preset and quality files' locked keys\n",
     "zeltctl lock show \"ZELT Sample\" --files"},
    {"helptopic", "the help topic a help id opens, or the help ids that open none", "ID | --check",
     "Prints the topic path (relative to the help folder) that HTML Help opens for a page's or a\n"
     "control's help id, or \"none\"; with --check, lists every page and control of the page table whose\n"
     "help id has no topic (exit 1 when there is one).",
     "  ID             a help id, 0-65535\n"
     "  --check        check the page table's help ids instead\n",
     "zeltctl helptopic 11403"},
    {"query", "the exclusion library's model and rule queries",
     "PRINTER extent min|max | copies | rules OPTION [VALUE] | state KEY [VALUE] | paper VALUE [--current] [--devmode FILE] [--lib ui|exc|gr]",
     "Asks a queue's model and rules one question as the chosen library answers it: the custom-size\n"
     "extent, the largest copy count, an option's rule record and exclusion judge, a feature's state judge,\n"
     "or a paper's extent. Under ui and gr the printer-interface and graphics libraries' twins answer.",
     "  PRINTER        the queue's name\n"
     "  extent min|max the smallest or largest custom size in 0.1 mm\n"
     "  copies         the largest copy count\n"
     "  rules OPTION [VALUE]  OPTION's rule record and whether VALUE (or the feature) is excluded\n"
     "  state KEY [VALUE]     the state judge of KEY's feature (or of VALUE); -1 without rules\n"
     "  paper VALUE    a paper's width and length in 0.1 mm (A4, 9, 384 ...); --current as the current paper\n"
     "  --devmode FILE merge this application DEVMODE first\n"
     "  --lib L        ui (default), exc or gr\n",
     "zeltctl query \"ZELT Sample\" rules dmOrientation DMORIENTATION_2 --lib exc"},
    {"exclusion", "an application's exclusion session: PJL lines under the rules",
     "PRINTER FILE [--update LINE]... [--values NAME [--allowed]] [--base]",
     "Loads the exclusion library zeltexc.dll by name from the queue's driver folder, as an application\n"
     "does, opens a session and sends FILE's bytes unchanged as the job's base lines (\"@PJL SET NAME = VALUE\"\n"
     "each ended by CR LF), then each update. Prints each step's answer (1 lines changed, 0 none, -1 failed,\n"
     "-2 no usable base) and the lines the rules changed; on -1 the first line that does not parse, on -2\n"
     "the missing mandatory commands (APLPAGESIZE, APLPAGELAYOUT, PAPER, TRAY). User codes show as (set) or\n"
     "(empty). Exit 0 when every call answered 0 or 1, else 1.",
     "  PRINTER        the queue's name\n"
     "  FILE           the base lines (\"-\" reads standard input)\n"
     "  --update LINE  one more line after the base (CR LF added when missing); repeatable\n"
     "  --values NAME  the values of command NAME; --allowed: only those the rules allow now\n"
     "  --base         the merged base after the last step\n",
     "zeltctl exclusion \"ZELT Sample\" job.pjl --update \"@PJL SET TRAY = TRAY1\" --base"},
    {"caps", "what device capabilities answer", "PRINTER [--devmode FILE]",
     "Shows what the device-capabilities entry point answers for a queue: papers, bins, resolutions, extents, colour.",
     "  PRINTER        the queue's name\n"
     "  --devmode FILE the application's DEVMODE to ask with: the lists and the colour answer come from it\n"
     "                 (else from the queue's own DEVMODE, which only printer install stores)\n",
     "zeltctl caps \"ZELT Sample\""},
    {"spooler convert", "DrvConvertDevMode as the spooler calls it", "PRINTER --mode convert|convert351|default [--in FILE] [--out FILE] [--size N]",
     "Calls the driver's DrvConvertDevMode through the spooler and shows the answer, the size needed and, when it failed, the last error by name. For convert the output buffer first gets the driver's current form as a spooler hands it (dmSpecVersion, dmDriverVersion, dmSize and dmDriverExtra as DeviceCapabilities answers them); an input file must hold every byte its dmSize + dmDriverExtra declare.",
     "  PRINTER        the queue's name\n"
     "  --mode MODE    convert (CDM_CONVERT), convert351 (CDM_CONVERT351) or default (CDM_DRIVER_DEFAULT)\n"
     "  --in FILE      the DEVMODE to convert (all of its dmSize + dmDriverExtra bytes)\n"
     "  --out FILE     where the converted DEVMODE goes\n"
     "  --size N       the output buffer's size in bytes (1236 by default)\n",
     "zeltctl spooler convert \"ZELT Sample\" --mode default --out default.dm"},
    {"spooler event", "a printer event as the spooler sends it", "PRINTER initialize|add-connection|delete-connection|delete",
     "Sends a printer event to the driver's DrvPrinterEvent through the spooler and shows the answer and, when it failed, the last error by name.",
     "  PRINTER        the queue's name\n"
     "  EVENT          initialize, add-connection, delete-connection or delete\n",
     "zeltctl spooler event \"ZELT Sample\" initialize"},
    {"spooler upgrade", "DrvUpgradePrinter as the spooler calls it", "PRINTER",
     "Calls the driver's DrvUpgradePrinter (level 1) through the spooler and shows the answer and, when it failed, the last error by name.",
     "  PRINTER        the queue's name\n",
     "zeltctl spooler upgrade \"ZELT Sample\""},
    {"spooler query", "DevQueryPrintEx: can a job print?", "PRINTER [--devmode FILE]",
     "Calls the driver's DevQueryPrintEx through the spooler for a job's DEVMODE and shows the answer, the error text's size and, when it failed, the last error by name.",
     "  PRINTER        the queue's name\n"
     "  --devmode FILE the job's DEVMODE\n",
     "zeltctl spooler query \"ZELT Sample\" --devmode job.dm"},
    {"user check", "run a user's first-use check of a queue", "PRINTER [--as USER[:admin]]",
     "Runs the per-user first-use check of a queue as an entry point does, as the given user, and shows its answer and the installation kinds it ran, in words.",
     "  PRINTER        the queue's name\n"
     "  --as USER      run as USER (USER:admin for an administrator)\n",
     "zeltctl user check \"ZELT Sample\" --as alice"},
    {"state", "a queue's once-only markers and stamps", "PRINTER [--as USER[:admin]]",
     "Shows each once-only marker, install stamp and state flag of a queue (shared and per-user ini, TV00C170.ini, ZELT.ini, the defaults ini, the shared state ini TV00C171.ini, printer data), its value or absent; secrets never.",
     "  PRINTER        the queue's name\n"
     "  --as USER      the per-user files of USER\n",
     "zeltctl state \"ZELT Sample\" --as alice"},
    {"sheet", "open a property sheet and run user actions on it",
     "PRINTER [--device] [--no-ui] [--devmode FILE] [--set NAME=VALUE]... [-o FILE] ACTION...",
     "Opens the document sheet as an application does (DocumentPropertiesW with DM_PROMPT), or the device sheet "
     "(--device), and runs the actions in order as a user would; message boxes and conflict prompts are answered "
     "by the `answer` actions in order or take their default button. After each action it prints the settings "
     "that moved and the controls refreshed. An action that cannot run (no such page or control, a hidden or "
     "disabled control, an item the list lacks, typing into a drop-down list) is named with the reason and stops "
     "the run; it, a script that ends with the sheet open and an `answer` no box used exit 1 and leave -o as it was.",
     "  PRINTER        the queue's name\n"
     "  --device       the device sheet (PrinterProperties) in place of the document sheet,\n"
     "                 on a handle with full access when the user may administer the queue\n"
     "                 (the driver then stores settings and records a rename), else with\n"
     "                 default access (a sheet that stores nothing); --device cancel opens\n"
     "                 and closes it; its result says whether printer data changed\n"
     "  --no-ui        the document request without a sheet (no actions)\n"
     "  --devmode FILE the application's DEVMODE (pdmIn)\n"
     "  --set NAME=VALUE a setting written into that DEVMODE (the queue's settings without\n"
     "                 --devmode), named as store set takes it (repeatable; --set\n"
     "                 rdmFuncSelectWaterMark=1 --set rdmWmKind=1 --set rdmWmID=0 opens with\n"
     "                 watermark entry 0 on)\n"
     "  -o FILE        write the output DEVMODE whole when the driver wrote it\n"
     "  ACTION         list | page ID | click ID | choose ID TEXT | choose ID #N | type ID TEXT |\n"
     "                 type ID - (the next line of standard input: a password never sits\n"
     "                 on the command line; list shows a password edit as (set) or (empty)) |\n"
     "                 key ID KEY |\n"
     "                 answer ok|cancel|yes|no|abort|retry|ignore | wait MS | apply |\n"
     "                 render ID[:CONTROL] FILE.png|FILE.svg [--open COMBO] | ok | cancel\n"
     "                 (a page is drawn inside its whole sheet, with its tab selected;\n"
     "                 --open draws that combo box with its list dropped)\n"
     "                 file PATH[,new|read|delete] | file cancel (the next file dialog) |\n"
     "                 files DIR NAME[|NAME...] (the next file dialog: DIR through its folder\n"
     "                 list, the names picked together in its file list, then OK) |\n"
     "                 dialog ID (the driver opens its dialog ID over the shown page or its\n"
     "                 dialog on top, as a control would; ok and cancel then go to that\n"
     "                 dialog, and print whether it closed and what its close moved) |\n"
     "                 help ID (F1 on control ID of the shown page or dialog; prints the\n"
     "                 help call the driver made: its topic or {control, help id} pairs,\n"
     "                 or nothing shown)\n",
     "zeltctl sheet \"ZELT Sample\" -o out.dm list render 1002 basic.png ok"},
    {"pdev", "the graphics library's device for a queue", "PRINTER [--devmode FILE]",
     "Enables the graphics library's driver, device and surface through the GDI simulator and prints one NAME VALUE line per field: snapshot, GDIINFO, DEVINFO, surface, hooks and bands.",
     "  PRINTER        the queue's name\n"
     "  --devmode FILE the application's DEVMODE to enable the device with\n",
     "zeltctl pdev \"ZELT Sample\""},
    {"sizes", "custom-size ranges of a queue's trays, and its ten custom sizes", "PRINTER [--unit mm|in]",
     "Prints, per tray and orientation of the range table, the custom-size length and width ranges in 1200-dpi dots and in the display unit, the table row that answered (and the row an installed tray unit overrode), then the ten user custom sizes.",
     "  PRINTER        the queue's name\n"
     "  --unit U       the display unit of the listing: mm or in (the queue's own by default; nothing is stored)\n",
     "zeltctl sizes \"ZELT Sample\" --unit in"},
    {"print", "print pages (blank or drawn by a page script) and keep the job's stream",
     "PRINTER -o FILE [--devmode FILE] [--set NAME=VALUE]... [--script FILE | --test-page vector|text] [--font FILE|synthetic] [--size PT] [--bitmap-text on|off] [--eudc on|off] [--pages N] [--document NAME] [--reset]",
     "Prints pages as an application does (CreateDCW, StartDocW, StartPage, the drawing, EndPage, EndDoc), writes the stream the spool-side module received for the job to FILE, prints each drawing call's answer (page P line N: CALL -> TRUE) and the job's PJL text, user codes, passwords and network keys as (set) or (empty); a failed call is named, a bad script line stops the job before it starts with the line's number. Pages carry no watermark yet: a DEVMODE that selects one prints without it, and print says so once on standard error. A --set setting the job prints with another value (a value the rules turn away, a combination they repair, a follow-up change) gets one line on standard error: the setting, the value asked and the value printed.",
     "  PRINTER        the queue's name\n"
     "  -o FILE        where to write the stream (- for standard output)\n"
     "  --devmode FILE the application's DEVMODE to print with\n"
     "  --set NAME=VALUE a setting written into the job's DEVMODE, named as store set takes it\n"
     "                 (repeatable; --set rdmImagePrint=1 prints in raster mode)\n"
     "  --script FILE  a page script: one drawing call a line (docs/page-script.md); its\n"
     "                 text is in the synthetic font (upper and lower case) unless a line\n"
     "                 names another\n"
     "  --test-page vector|text  a bundled page script: the vector page, or the text page\n"
     "                 (every kind of text line, none overlapping; its private-use line\n"
     "                 draws U+E000 and U+E001, where user-defined characters live, in the\n"
     "                 synthetic font: a diamond and a check mark)\n"
     "  --font FILE|synthetic  the text page's font (DejaVu Sans by default)\n"
     "  --size PT      the text page's size in points, 1 to 1000 (10 by default)\n"
     "  --bitmap-text on|off  send text as glyph bitmaps (the job's rdmHiddenFunc26 and\n"
     "                 rdmQualityFuncTextBitmap)\n"
     "  --eudc on|off  send local-font text as glyphs (the job's rdmHiddenFunc15)\n"
     "  --pages N      how many times to print the pages, 1 to 9999 (1 by default)\n"
     "  --document NAME the document's name (\"zeltctl print\" by default)\n"
     "  --reset        ResetDCW with the same DEVMODE before every page after the first\n",
     "zeltctl print \"ZELT Sample\" -o job.zelt --test-page vector --set rdmImagePrint=1"},
    {"stream show", "the frames, PJL lines and records of a ZELT stream", "FILE [--hex] [--patterns] [--glyphs] [--images DIR]",
     "Decodes a ZELT stream: one line per frame, PJL line and drawing record (paths with their figures, span regions, images with the CRC-32 of their rows); a page with glyphs ends with its downloads, references and glyph bytes raw against sent; secret PJL values show as (set) or (empty); stops at the first malformed byte.",
     "  FILE           the stream file (- for standard input)\n"
     "  --hex          also show each record's bytes\n"
     "  --patterns     draw each 1-bit pattern below its line (# for 1, . for 0)\n"
     "  --glyphs       draw each glyph bitmap below its line (# and .)\n"
     "  --images DIR   write what was printed as PNG into DIR: page-N.png per raster page,\n"
     "                 page-N-image-K.png per image of a vector page (image lines gain png=FILE),\n"
     "                 page-N-glyphs.png of the page's bitmap glyphs at their corners\n",
     "zeltctl stream show job.zelt --patterns --images pngs"},
    {"stream render", "draw a printed page of a ZELT stream as a PNG picture", "FILE -o PNG [--page N] [--dpi N]",
     "Draws one page of a ZELT stream as the printer would, vector or raster, into a deflated RGB PNG file: paths, fills, pens, patterns, clips, span regions, images, downloaded glyphs and device-font text (in the platform's synthetic font when the font record names it, else in DejaVu Sans, Serif or Sans Mono through FreeType; a character no face has is a box). Each picture pixel is the mean of the page pixels it covers. Prints one line: the page, its kind and resolution, the file, its size in pixels, the records drawn and the faces used; records it could not draw are counted on a second line. A stream that does not decode whole draws nothing.",
     "  FILE           the stream file (- for standard input)\n"
     "  -o PNG         where to write the picture\n"
     "  --page N       the page to draw, from 1 (1 by default)\n"
     "  --dpi N        the picture's resolution, 1 to the page's own (100 by default)\n",
     "zeltctl stream render job.zelt -o page.png --page 2 --dpi 150"},
    {"stream sample", "write a sample job through the stream's encoders", "-o FILE",
     "Writes a sample job of every frame and record kind through the stream's encoders.",
     "  -o FILE        where to write the stream (- for standard output)\n",
     "zeltctl stream sample -o sample.zelt"},
    {"jobctl set", "store job-identity texts in the job-control store", "PRINTER ITEM[=VALUE]...",
     "Stores job-identity texts in the queue's job-control store for this user. Secrets (user-code, job-password, stored-password, auth-password, network-key) are never given on the command line: each is read from standard input, one line each, in the order named.",
     "  PRINTER        the queue's name\n"
     "  ITEM[=VALUE]   user-code, owner, job-password, user-id, document, tel-no, tel-line, stored-password,\n"
     "                 auth-user, auth-password, network-key; a secret without =VALUE\n",
     "zeltctl jobctl set \"ZELT Sample\" owner=Ann job-password < secret.txt"},
    {"jobctl show", "what the job-control store holds", "PRINTER",
     "Shows the job-control library's state and each item the store holds for this user; secrets as (set) or (empty).",
     "  PRINTER        the queue's name\n",
     "zeltctl jobctl show \"ZELT Sample\""},
    {"jobctl clear", "delete items from the job-control store", "PRINTER ITEM...",
     "Deletes the named items from the queue's job-control store for this user.",
     "  PRINTER        the queue's name\n"
     "  ITEM           an item name as jobctl set takes it\n",
     "zeltctl jobctl clear \"ZELT Sample\" job-password"},
    {"api version", "the application interface's version per printer", "PRINTER...",
     "Runs the application interface's version check (ZELTDrvCheckAPIVer) for each printer in order and prints its answer, then the highest version and the version in effect.",
     "  PRINTER        a queue's name\n",
     "zeltctl api version \"ZELT Sample\""},
    {"api devmode", "the DEVMODE an application gets", "PRINTER --mode M [--api V] [--devmode FILE] [-o FILE]",
     "Enables an application handle on the queue, sets its interface version and asks ZELTDrvGetDevmode (mode 8: ZELTDrvGetDevmodeEx with FILE); prints the result and the last error, and writes the 1,236 bytes to FILE (owner-only: it may hold identity texts), which devmode show reads.",
     "  PRINTER        the queue's name\n"
     "  --mode M       1 printer settings, 2 defaults, 4 current, 8 merge FILE; 0x10, 0x20, 0x40 extra bits\n"
     "  --api V        the caller's interface version (20 by default)\n"
     "  --devmode FILE the DEVMODE mode 8 merges\n"
     "  -o FILE        where to write the DEVMODE\n",
     "zeltctl api devmode \"ZELT Sample\" --mode 1 -o app.dm"},
    {"api quality", "a quality snapshot around a merge", "PRINTER --devmode FILE",
     "Enables a handle, saves its quality snapshot, merges FILE (mode 8), restores the snapshot and asks mode 4; prints the quality settings after the merge and after the restore side by side.",
     "  PRINTER        the queue's name\n"
     "  --devmode FILE the DEVMODE to merge\n",
     "zeltctl api quality \"ZELT Sample\" --devmode photo.dm"},
    {"api check", "the interface's file-name, file and font tests", "KIND ARG",
     "rpo: whether ARG names an overlay file; type: whether it is a bitmap (kind 2) or an existing overlay (kind 3); probe: whether a file can live at ARG (a file it creates is removed again), with the full path; font: whether ARG is the face of an installed TrueType family (exactly, case included; a face over 31 units never is).",
     "  KIND           rpo, type, probe or font\n"
     "  ARG            a path of the emulated machine, or a font face\n",
     "zeltctl api check probe C:\\work\\out.rpo"},
    {"api chapters", "the interface's chapter sub-commands on one handle", "PRINTER OP...",
     "Enables one handle on the queue and runs each operation in order on its chapter table, in memory only: add:F[-L] adds a chapter start at page F (a range to L for kind 3) with the handle's chapter kind, tray and print side, del:K deletes entry K, clear empties the table, read:K reads entry K from the per-printer ini. Prints each sub-command's result and io fields, then the table.",
     "  PRINTER        the queue's name\n"
     "  OP             add:F[-L], del:K, clear or read:K\n",
     "zeltctl api chapters \"ZELT Sample\" add:3 add:7 del:0"},
    {"api profiles", "the colour-matching profiles as the interface names them", "PRINTER",
     "Enables one handle on the queue and prints the number of colour-matching profiles and each one's name by index, as the capability lists take them.",
     "  PRINTER        the queue's name\n",
     "zeltctl api profiles \"ZELT Sample\""},
    {"api jobitem", "whether the job-control store holds an item", "PRINTER ITEM",
     "Reads one item of the queue's job-control store as the application interface does and prints whether it is held, as (set) or (empty); never its text or length.",
     "  PRINTER        the queue's name\n"
     "  ITEM           an item name as jobctl set takes it\n",
     "zeltctl api jobitem \"ZELT Sample\" user-code"},
    {"api caps", "capabilities as an application reads them", "PRINTER ID... [--api V]",
     "Enables a handle and asks ZELTDrvGetCaps for each id by the two-call protocol (the count, then a buffer of exactly that size): single answers with the pair or sign a query writes, lists entry by entry (values, name cells, sizes), id 0 as the status ids its bitmap marks. Exit 1 when a query answers -1 (its last error is shown).",
     "  PRINTER        the queue's name\n"
     "  ID             a capability id (decimal or 0x hexadecimal), 0 for the status-id bitmap\n"
     "  --api V        the caller's interface version (20 by default)\n",
     "zeltctl api caps \"ZELT Sample\" 2 3 13 0"},
    {"api record", "the all-capabilities record, decoded", "PRINTER [--api V]",
     "Enables a handle, asks ZELTDrvGetCaps for a new all-capabilities record (0x80000001), prints every field by offset and capability (lists entry by entry), and frees the record (0x80000002). Exit 1 when no record is made (its last error is shown).",
     "  PRINTER        the queue's name\n"
     "  --api V        the caller's interface version (20 by default)\n",
     "zeltctl api record \"ZELT Sample\" --api 5"},
    {"api status", "read or set status items through an application handle",
     "PRINTER get|set ID [OPTIONS] [RECORD] | PRINTER run FILE [--api V]",
     "Enables a handle on the queue at interface version V (--api, 20 by default). get asks the record's size, then reads status item ID at structure version --version (0, the newest, by default) and prints the result, the size, the structure version written and the record: field by field when the item has a record layout (a secret field as (set) or (empty)), else in hexadecimal (never a record with identity texts and no layout). set applies a record with mode M (2: a record newer than the item is not applied) and prints the result and the status ids the change marked in the changed-status bitmap. The record is hexadecimal bytes, @FILE (@- standard input), or FIELD=VALUE pairs over a zeroed record of the item's newest structure version (version=N picks another): numbers in decimal or 0x hexadecimal, lists as A,B,C or NAME[i]=V, texts as UTF-8. A secret field is named without =VALUE and its value read from standard input, one line each in the order named; never give it on the command line. run reads a script of get and set lines (the same words, no @FILE; # comments) and runs them in order on one handle, printing for each set its result, the last error, the marked ids and the record read back, for each get the record. Exit 1 with the last error when a call fails (run: after every line ran); a failed set leaves the queue's settings as they were.",
     "  PRINTER        the queue's name\n"
     "  ID             the status id (1-81, 257-269)\n"
     "  --version V    get: the record's structure version (0: the newest)\n"
     "  --mode M       set: the mode (0 by default)\n"
     "  --api V        the caller's interface version (20 by default)\n"
     "  RECORD         set: HEX, @FILE, or FIELD=VALUE... and SECRET... (values on standard input)\n"
     "  FILE           run: the script (- for standard input; a secret's value is then its next line)\n",
     "zeltctl api status \"ZELT Sample\" set 20 value=2 switchValue=1"},
    {"api info", "read or set the driver information by sub-code", "PRINTER SUB [VALUE] [--api V]",
     "Enables a handle at interface version V (--api, 20 by default) and reads (no VALUE) or sets (VALUE) status item 50 with sub-code SUB: 0 the driver and core versions; 246 the user code (set: VALUE - and the code on a line of standard input; it is never shown, only (set) or (empty)); 247 copies stored watermark VALUE into the scratch slot; 248 asks the size of the punch-hole texts, then the texts into a buffer below 4 GB, and prints them; 249-253 a switch; 254 the flag word; 256 the track ID. Exit 1 with the last error when the call fails.",
     "  PRINTER        the queue's name\n"
     "  SUB            the sub-code (0, 246-254, 256)\n"
     "  VALUE          set: the value (a number; 256: the text; 246: -)\n"
     "  --api V        the caller's interface version (20 by default)\n",
     "zeltctl api info \"ZELT Sample\" 248"},
    {"fakes add", "put fakes of the maker's libraries where the driver looks", "PRINTER NAME... [--script FILE]",
     "Puts built fakes of the maker's libraries where the driver looks for them (notify and server: the system folder; the others: the driver folder). Plug-in fakes also need an entry (plugins add); bidi also names its model in the driver's defaults ini and switches the queue's bidirectional support on; server (the system folder, also as NEXCOMSV.dll) switches the synchronisation on and puts the terminal-server probe's stand-in beside the driver.",
     "  PRINTER        the queue's name\n"
     "  NAME           jobctl, notify, tintblock, uicontrol, uicontrol2, filter, filter2, bidi or server\n"
     "  --script FILE  the fakes' script.ini (answers and failure switches)\n",
     "zeltctl fakes add \"ZELT Sample\" jobctl --script answers.ini"},
    {"fakes remove", "take fakes of the maker's libraries away", "PRINTER NAME...",
     "Removes the named fakes from where the driver looks for them.",
     "  PRINTER        the queue's name\n"
     "  NAME           jobctl, notify, tintblock, uicontrol, uicontrol2, filter, filter2, bidi or server\n",
     "zeltctl fakes remove \"ZELT Sample\" jobctl"},
    {"fakes log", "what a fake was asked", "NAME",
     "Prints a fake's calls.log: entries, items, sizes and statuses, never a value.",
     "  NAME           jobctl, notify, tintblock, uicontrol, uicontrol2, filter, filter2, bidi or server\n",
     "zeltctl fakes log jobctl"},
    {"bidi query", "ask the printer through the bidirectional library", "PRINTER [--quiet|--options] [--script FILE] [--all]",
     "Runs the device query against the library in the driver folder (the bidi fake: fakes add PRINTER bidi), as the device sheet does (--quiet: as the quick settings do; --options: the version query), then prints the settings it changed and the stored state. Exit 1 when the query failed, with the reason (a missing library or model name, the library's last error).",
     "  PRINTER        the queue's name\n"
     "  --quiet        the query without the wait dialog\n"
     "  --options      only the system and emulation versions; no state written\n"
     "  --script FILE  the bidi fake's script.ini (the printer it describes and its faults)\n"
     "  --all          every key of the shared state ini, not only their count\n",
     "zeltctl bidi query \"ZELT Sample\" --script printer.ini"},
    {"bidi restore", "a library's rule for the stored device state", "PRINTER [--now] [--api] [--lib ui|exc|gr]",
     "Runs a library's session-start rule for the printer's stored bidirectional state and prints where the\n"
     "stored flag was read (shared ini or printer data), the rule's result, rdmBiDirect and whether the\n"
     "printer was asked.",
     "  PRINTER        the queue's name\n"
     "  --now          the exclusion library asks the printer when the flag is clear (--lib exc only)\n"
     "  --api          as for an application handle: print the last error a failed query leaves\n"
     "  --lib L        ui (default), exc or gr\n",
     "zeltctl bidi restore \"ZELT Sample\" --lib exc --now --api"},
    {"bidi show", "the stored state of the device query", "PRINTER",
     "Prints printer data BidiFlag, BidiFunc and BidiExFlag, rdmBiDirect and rdmBidiFunc of a fresh context, and the printer's section of the shared state ini TV00C171.ini.",
     "  PRINTER        the queue's name\n",
     "zeltctl bidi show \"ZELT Sample\""},
    {"server sync", "synchronise a queue with its print server", "PRINTER [--script FILE]",
     "Runs the full print-server synchronisation as the printer-initialise event does (the spooler's administrator, a terminal server) against the library in the system folder (the server fake: fakes add PRINTER server), then prints the outcome (with the one reason when there is nothing to do), the files in the download folder and the markers NexcomConnection, NexcomIni and NexcomFlg. Exit 1 when nothing was synchronised.",
     "  PRINTER        the queue's name\n"
     "  --script FILE  the server fake's script.ini (the server it describes and its faults)\n",
     "zeltctl server sync \"ZELT Sample\" --script server.ini"},
    {"plugins list", "the plug-ins a queue's driver finds", "PRINTER [--category C]",
     "Lists the plug-ins discovery finds for the queue's driver folder: registry records first, then ZELTPLUG.ini; an id in both once, from the registry. One line each: category, id, source, name, install path, force-RAW.",
     "  PRINTER        the queue's name\n"
     "  --category C   ZavuzUI, UIControl or iZELTFilter only\n",
     "zeltctl plugins list \"ZELT Sample\" --category iZELTFilter"},
    {"plugins add", "install a plug-in for a queue's driver", "PRINTER CATEGORY ID --library NAME|FILE [--registry] [--name TEXT] [--force-raw] [--enable]",
     "Copies the library into the driver folder and writes its ZELTPLUG.ini entry, or with --registry its HKLM key (an administrator only); --enable adds ID to the printer's PluginID list.",
     "  PRINTER        the queue's name\n"
     "  CATEGORY       ZavuzUI, UIControl or iZELTFilter\n"
     "  ID             the plug-in's id (1-250 printable characters)\n"
     "  --library L    a built fake (tintblock, uicontrol, uicontrol2, filter, filter2) or a file\n"
     "  --registry     register in HKLM instead of the ini\n"
     "  --name TEXT    the display name\n"
     "  --force-raw    the plug-in asks for RAW output\n"
     "  --enable       list ID in the printer's PluginIDCount/PluginID values\n",
     "zeltctl plugins add \"ZELT Sample\" iZELTFilter f1 --library filter"},
    {"plugins remove", "take a plug-in away from a queue's driver", "PRINTER CATEGORY ID",
     "Removes the plug-in's registry key (an administrator only), its ZELTPLUG.ini entry and its place in the printer's PluginID list; the library file stays.",
     "  PRINTER        the queue's name\n"
     "  CATEGORY       ZavuzUI, UIControl or iZELTFilter\n"
     "  ID             the plug-in's id\n",
     "zeltctl plugins remove \"ZELT Sample\" iZELTFilter f1"},
};
// clang-format on

std::string wordsOf(const CommandHelp& c) { return c.name; }

// The number of leading words of `args` that name `c`, or 0.
size_t matchedWords(const CommandHelp& c, const std::vector<std::string>& words) {
  // A std::string copy gives find and substr to work with. Traced for the name "settings set" and
  // the words settings, set, dmCopies=2: the first space is at 8, so the first piece is "settings"
  // and the next starts at 9; no further space is found, so the second piece is "set" and the
  // position becomes 12, the name's length. The loop ends and the result is 2.
  std::string name = c.name;
  // used is both the count of words matched so far and the index of the user's word to compare
  // next; at is the offset in the name where the next piece starts. The two advance together, one
  // piece and one word per pass, so words are compared strictly in order from the first one.
  size_t used = 0, at = 0;
  // Runs until the whole name is consumed, so a nonzero result means that every word of the name
  // was matched. An empty name would skip the loop and give 0, which helpFor takes as no match.
  while (at < name.size()) {
    // For the last or only word there is no further space and the result is npos. Both uses below
    // treat that value apart from a real offset.
    const size_t space = name.find(' ', at);
    // The piece ends just before the space, or runs to the end of the name when there is none. For
    // "printer add" the first pass has at 0 and space 7 and takes 7 characters, "printer"; the
    // second has at 8 and no space and takes the rest, "add".
    const std::string word = name.substr(at, space == std::string::npos ? std::string::npos : space - at);
    // The size test must come first: it stops the evaluation before words[used] would be read past
    // the end. The comparison is exact and respects case, so neither "Settings" nor "set" stands
    // for "settings". A name matched only in part gives 0 and not the number matched so far: for
    // the single word settings, the row "settings set" scores 0, and this is what lets helpFor go
    // on to list the group.
    if (used >= words.size() || words[used] != word) return 0;
    // Counted only after the comparison succeeded, so the value returned at the end equals the
    // number of words in the name.
    ++used;
    // Steps over the space to the next piece, or to the end of the name so that the loop stops.
    // The case without a space needs its own branch: npos is the largest size_t, and npos + 1
    // wraps to 0, which would start the name over and compare its first word with a later
    // argument. The one-word name items would then fail for the lone word items.
    at = space == std::string::npos ? name.size() : space + 1;
  }
  // Words beyond the name are not looked at. The row "settings set" gives 2 for settings, set,
  // dmCopies=2 just as it does for the two words alone, so extra arguments after a command do not
  // hide its help.
  return used;
}

// Prints the full help of one row to standard output, in the order usage, purpose, details,
// example, with a blank line between the blocks. The brief is not among them. The function returns
// nothing and reports no output error; helpFor supplies the exit status.
void printOne(const CommandHelp& c) {
  // The table's texts are passed as arguments for %s and not as the format, so a percent sign in a
  // row is printed as it stands. The middle %s is the separating space, or nothing when there are
  // no arguments: printer list gives "usage: zeltctl printer list" with no blank at its end. The
  // purpose gets its one newline here.
  std::printf("usage: zeltctl %s%s%s\n\n%s\n", c.name, c.arguments[0] ? " " : "", c.arguments, c.purpose);
  // The newline in front makes the blank line after the purpose; none is added behind, because
  // each line of the details brings its own. Testing the first character drops the blank line
  // together with the block, so machine show, whose details are "", goes from its purpose to the
  // example with one blank line and not two.
  if (c.details[0]) std::printf("\n%s", c.details);
  // The leading newline separates the example from whichever block came before it, and this works
  // both with and without details because each of those blocks ends with a newline of its own.
  std::printf("\nexample:\n  %s\n", c.example);
}

// One line: the usage, then the brief where the usage leaves room.
void printLine(const CommandHelp& c) {
  // Built as one string first because its whole length decides the layout below. The name is made
  // a std::string so that + joins texts; two plain character pointers cannot be added. For the
  // help row the result is "help [COMMAND]", 14 characters long.
  const std::string usage = std::string(c.name) + (c.arguments[0] ? " " : "") + c.arguments;
  // Up to 44 characters the usage and the brief share a line; %-44s pads but does not cut, so a
  // longer usage would push its brief out of the column. In both layouts the brief follows 2 + 44
  // + 1 = 47 characters, in the second one after padding an empty string. Settings save comes to
  // 39 characters and takes one line; presets rename comes to 46 and takes two. The number stands
  // in the test and in both formats, and all three must change together.
  if (usage.size() <= 44)
    std::printf("  %-44s %s\n", usage.c_str(), c.brief);
  else
    std::printf("  %s\n  %-44s %s\n", usage.c_str(), "", c.brief);
}

}  // namespace

// Prints the general help in three parts: a fixed introduction, a listing made from the table, and
// fixed closing notes. Only the middle part follows the table. A new row therefore shows up
// without a change here, while a new global option, environment variable or exit status has to be
// written into the fixed texts by hand. helpFor calls it when it is given no words.
void printOverview() {
  // This text is itself the printf format and has no arguments after it, so a percent sign added
  // to it must be written twice; the texts of the table, which are passed as arguments, do not
  // need that. The "commands:" heading has to stay the last line here, because the rows printed
  // next come directly under it.
  std::printf(
      "zeltctl drives the ZELT printer driver's libraries from a shell, on an emulated Windows machine.\n"
      "\n"
      "usage: zeltctl [--version | --help]\n"
      "       zeltctl COMMAND [ARGUMENTS]      (zeltctl help COMMAND, or COMMAND --help, for one command)\n"
      "\n"
      "global option:\n"
      "  --lib ui|exc|gr  build contexts as zeltui (the default), zeltexc or zeltgr does: that library's\n"
      "                   module rows, pages, storage writers and settings builds (anywhere on the line)\n"
      "  --as USER[:admin] before the command: run it as USER (USER:admin for an administrator),\n"
      "                   e.g. zeltctl --as alice sheet \"ZELT Sample\" ok\n"
      "\n"
      "Without a command it shows its version, the platform root, the libraries and the number of printers.\n"
      "\n"
      "commands:\n");
  // Rows appear in the order of the table, so the place of a new row decides where users see it;
  // nothing is sorted. The array takes its size from its rows and the loop covers all of them, so
  // there is no count to keep up to date. Commands of one group are listed together only because
  // their rows stand together.
  for (const CommandHelp& c : kCommands) printLine(c);
  // Also a printf format without arguments, with the same rule for percent signs. It opens with a
  // newline to set the notes apart from the last command. The exit statuses listed here are a
  // promise to scripts: helpFor keeps to them with 0 for help that was shown and 2 for a command
  // it does not know.
  std::printf(
      "\n"
      "A setting is named by its item name (dmCopies) or its ZLD_ symbol (ZLD_dmCopies) in every command.\n"
      "\n"
      "environment:\n"
      "  ZELT_PLATFORM_ROOT  the folder of the emulated machine (drives, registry, printer data, machine.ini);\n"
      "                      unset: $XDG_DATA_HOME/zelt, else ~/.local/share/zelt\n"
      "\n"
      "exit status:\n"
      "  0  success\n"
      "  1  the work failed (unknown printer or setting, a refused value or file)\n"
      "  2  a bad command line (unknown command or option, a missing argument)\n"
      "A failure prints one line, \"zeltctl: REASON\", on standard error.\n");
}

// Answers the words of a help request and returns the exit status. The order of the attempts
// matters: first a row whose whole name begins the words, then the group named by the first word,
// then the overview when there are no words at all, and last the failure. A command's own row thus
// wins over a group of the same name: the word modules prints the help of modules and does not
// list modules send.
int helpFor(const std::vector<std::string>& words) {
  // Points into the constant table, which outlives every call, so the pointer stays good after the
  // loop and nothing is copied. Null after the loop means that no row matched.
  const CommandHelp* best = nullptr;
  // Starts at 0, the value matchedWords gives for no match, so a row must match at least one word
  // to be chosen.
  size_t bestWords = 0;
  // Goes through the whole table and does not stop at the first match, because a short name can
  // stand before a longer one that fits better. For the words modules, send, the row modules
  // matches with 1 and comes first; modules send follows with 2 and replaces it. The result
  // therefore does not depend on which of the two rows comes first.
  for (const CommandHelp& c : kCommands) {
    // Computed once per row and then used both for the comparison and as the new best value. It is
    // 0 unless the complete name matched, so a row is not favoured for a partial likeness.
    const size_t n = matchedWords(c, words);
    // The comma joins both assignments into one statement, so both depend on the test. Split into
    // two statements without braces, the second would run for every row and the best count would
    // follow the last row looked at. Two rows with the same nonzero count have matched the same
    // leading words and so have the same name; with the strict comparison the earlier one stays.
    if (n > bestWords) best = &c, bestWords = n;
  }
  // Words after the matched name do not prevent this: modules followed by an unknown word still
  // shows the help of modules and succeeds. With settings followed by an unknown word no row
  // matches, since no command is called settings alone, and the group listing below answers.
  if (best) {
    // The dereference is safe only under the test above, as best is null when nothing matched.
    printOne(*best);
    // Leaves before the group search, so a request gets either one command's full help or a
    // listing, not both.
    return 0;
  }
  // A group's word alone: its commands with a line each.
  bool any = false;
  // A second pass is needed because the heading and the rows may be printed only once it is
  // certain that no single command matched. Here a row counts if its name starts with the first
  // word and a space. The single word settings lists five commands: show, set, check, save and
  // load, in table order.
  for (const CommandHelp& c : kCommands) {
    // The empty test must come first, as it keeps words[0] from being read when there is none.
    // rfind with position 0 can match only at the very start, so the condition asks whether the
    // name begins with the prefix. The added space demands a whole word: without it the word set
    // would list the commands of settings. Words after the first are ignored, so a mistyped second
    // word still brings up the group.
    if (words.empty() || wordsOf(c).rfind(words[0] + " ", 0) != 0) continue;
    // The heading waits for the first matching row, so an unknown word prints no heading for an
    // empty list before it fails. For settings it reads "settings commands (zeltctl help settings
    // COMMAND for one):". The word comes from the user but is passed as an argument, so percent
    // signs in it are not read as formats.
    if (!any) std::printf("%s commands (zeltctl help %s COMMAND for one):\n", words[0].c_str(), words[0].c_str());
    // Serves twice: it keeps the heading from being repeated for the later rows, and after the
    // loop it tells a known group from an unknown word.
    any = true;
    // Uses the same layout as the overview, so a group's listing looks like an extract of it, with
    // the same column for the briefs.
    printLine(c);
  }
  // Listing a group counts as success, also when a second word was given that no command of the
  // group has. A script cannot learn from status 0 alone that the exact command exists.
  if (any) return 0;
  // An empty list comes this far because matchedWords gives 0 for every row when there is no word
  // to compare, and the group loop skips every row. The test has to stay ahead of the failure
  // below, which reads words[0].
  if (words.empty()) {
    // Asking for help without naming a command is a valid request, so it gets the general help and
    // status 0 and not an error.
    printOverview();
    return 0;
  }
  // Reached only with at least one word, when neither a row nor a group fits. Status 2 is the one
  // the overview gives for a bad command line. The message names the first word only, even when
  // more were given. A name passed as one quoted argument, "settings set", also ends here: the
  // words are compared one by one, and no single word of a name contains a space.
  return fail(2, "no command named '" + words[0] + "' (zeltctl --help lists them)");
}

// Turns the arguments of the help command into the word list helpFor expects and passes its status
// on unchanged, so both ways of asking give the same answer for the same words.
int helpCommand(const std::vector<std::string>& args) {
  // Drops the first element, which is not part of the name being looked up, and copies the rest.
  // The caller must pass at least one element: on an empty vector begin() + 1 is already past the
  // end and undefined. With exactly one element the copied range is empty, and helpFor prints the
  // overview.
  return helpFor(std::vector<std::string>(args.begin() + 1, args.end()));
}

// Gives code outside this file the names without showing it the table, whose type and rows are
// local to this file. A command of two words is one entry with its space, "settings set", so a
// caller that compares it with separate arguments has to split it or join them first.
std::vector<std::string> commandNames() {
  // Begins empty and is built anew on each call, so the caller owns the result and may sort or
  // change it without touching the table.
  std::vector<std::string> names;
  // Each name is copied from the table's literal into a std::string. The order is that of the
  // table, the same as in the overview, and neither sorting nor a check for repeated names takes
  // place, so a name entered twice would be returned twice.
  for (const CommandHelp& c : kCommands) names.push_back(c.name);
  // Holds one entry for every row, including help itself. Comparing this list with the commands
  // the program really runs would therefore show a row without a command as well as a command
  // without a row.
  return names;
}
