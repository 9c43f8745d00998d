// zeltctl presets add|move|delete|rename PRINTER ...: the preset list's
// operations as the maintenance dialog runs them, by entry number. Each is
// one list operation under the settings mutex; entry 0 is never written.
#include <cstdio>
#include <string>
#include <vector>

#include "features/fm_presets.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "zeltctl.h"

namespace {

// The characters wdmPresetName and wdmPresetComment hold.
constexpr size_t kNameUnits = 36, kCommentUnits = 512;

// An entry number 0-15 given as plain digits.
bool entryOf(const std::string& text, int& n) {
  // Two digits at most keep std::stoi from overflowing, and the digit test keeps it from throwing.
  // "07" is taken as 7; "16" passes this line and is turned away by the range test below.
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  n = std::stoi(text);
  return n < kFmPresetEntries;
}

// Splits the arguments after "presets VERB" into plain ones and the values
// of --name and --comment. Returns 0, or the exit code of a bad line.
int parse(const std::vector<std::string>& args, size_t plainCount, std::vector<std::string>& plain,
          std::u16string* name, std::u16string* comment, bool* hasName, bool* hasComment) {
  // Starts at 2 because args[1] is the verb. A null name or comment pointer means that the verb
  // doesn't take the option: it then falls through to the last branch and is reported as
  // unexpected.
  for (size_t i = 2; i < args.size(); ++i) {
    const bool isName = args[i] == "--name", isComment = args[i] == "--comment";
    if ((isName && name) || (isComment && comment)) {
      if (i + 1 >= args.size()) return fail(2, args[i] + " needs a text");
      std::u16string text;
      if (!widen(args[i + 1], text)) return fail(2, args[i] + " is not valid UTF-8");
      // What the preset name and comment settings hold: a longer text would
      // come back cut when the entry is loaded.
      const size_t limit = isName ? kNameUnits : kCommentUnits;
      // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, uses
      // up two of the 36 or 512.
      if (text.size() > limit) return fail(2, args[i] + " holds more than " + std::to_string(limit) + " characters");
      *(isName ? name : comment) = text;
      *(isName ? hasName : hasComment) = true;
      // Steps over the value, so a text that itself begins with a dash is accepted. When an option
      // is repeated, the last one wins.
      ++i;
    } else if (plain.size() < plainCount && (args[i].rfind("-", 0) != 0 || args[i] == "-")) {
      // plain never grows past plainCount, so the callers' size test can only find too few
      // arguments. A number such as -1 starts with a dash and ends up as an unexpected argument.
      plain.push_back(args[i]);
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  return 0;
}

std::string entryText(int n) { return "preset " + std::to_string(n); }

// The entry past which nothing is listed, for messages.
std::string listSize(int count) { return std::to_string(count) + (count == 1 ? " entry" : " entries"); }

// Checks the command line first (exit code 2), then opens the printer and checks the file and the
// list (exit code 1), so a mistyped command never touches the list.
int presetsAdd(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::u16string name, comment;
  bool hasName = false, hasComment = false;
  if (int r = parse(args, 2, plain, &name, &comment, &hasName, &hasComment)) return r;
  if (plain.size() != 2) return fail(2, "usage: zeltctl presets add PRINTER FILE [--name NAME] [--comment TEXT]");
  std::u16string file;
  if (!widen(plain[1], file)) return fail(2, "the file name is not valid UTF-8");
  // The list names settings files by a full local path the loader accepts.
  const bool drive = file.size() >= 3 && file[1] == u':' && file[2] == u'\\' &&
                     ((file[0] >= u'A' && file[0] <= u'Z') || (file[0] >= u'a' && file[0] <= u'z'));
  // Network paths (two backslashes first), relative paths and C:/x with a forward slash all stop
  // here.
  if (!drive) return fail(2, "'" + plain[1] + "' is no full path (drive letter, backslash)");
  // kUlistPathUnits counts the terminating zero as well, hence >= : with 260 units, 259 characters
  // still fit.
  if (file.size() >= kUlistPathUnits) return fail(2, "'" + plain[1] + "' is longer than 259 characters");
  Session s;
  if (int r = openContext(plain[0], s)) return r;
  const DWORD attributes = GetFileAttributesW(file.c_str());
  // Must come before the folder test: INVALID_FILE_ATTRIBUTES has every bit set, so a missing file
  // would otherwise be reported as a folder.
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(1, "'" + plain[1] + "' does not exist");
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail(1, "'" + plain[1] + "' is a folder");
  const int count = FmPresetCount(s.ctx);
  if (count >= kFmPresetEntries) return fail(1, "the list is full (16 entries)");
  SfileCreateSharedDataDirCtx(s.ctx);
  int ok;
  if (hasName || hasComment) {
    // What is not given comes from the file, as the dialog reads it.
    std::vector<WCHAR> text(1025);
    const WCHAR* section = UlistGetSection(s.ctx);
    // The flag decides, not the text: an empty text given with --name or --comment is passed on as
    // it is and the file isn't asked for that value.
    if (!hasName) {
      ProfGetString(section, u"wdmPresetName", u"", text.data(), 1025, file.c_str());
      name = text.data();
      if (name.empty()) {
        name = SfileFindFileName(file.c_str());
        // Only the last extension goes: "draft.v2.dat" becomes "draft.v2", and a name without a
        // dot stays whole.
        if (size_t dot = name.rfind(u'.'); dot != std::u16string::npos) name.resize(dot);
      }
    }
    if (!hasComment) {
      ProfGetString(section, u"wdmPresetComment", u"", text.data(), 1025, file.c_str());
      comment = text.data();
    }
    ok = FmPresetAppend(s.ctx, file.c_str(), name.c_str(), comment.c_str());
  } else {
    ok = FmPresetAddFile(s.ctx, file.c_str());
  }
  // Counts again, so that a list that has filled up since the first test is told apart from a
  // failed write.
  if (!ok) return fail(1, FmPresetCount(s.ctx) >= kFmPresetEntries ? "the list is full (16 entries)"
                                                                    : "the list could not be written");
  // The new entry is the last one: with 5 entries after the call, its number is 4. Its name is
  // then read back, so the message shows what the list holds rather than what was asked.
  const int n = FmPresetCount(s.ctx) - 1;
  WCHAR added[1025];
  FmPresetReadEntryText(s.ctx, n, kFmPresetNamePart, added, 1025);
  std::printf("added %s %s: %s\n", entryText(n).c_str(), narrow(added).c_str(), narrow(file).c_str());
  return 0;
}

int presetsMove(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  if (int r = parse(args, 3, plain, nullptr, nullptr, nullptr, nullptr)) return r;
  if (plain.size() != 3) return fail(2, "usage: zeltctl presets move PRINTER FROM TO");
  int from = 0, to = 0;
  if (!entryOf(plain[1], from)) return fail(2, "'" + plain[1] + "' is no preset entry (0 to 15)");
  if (!entryOf(plain[2], to)) return fail(2, "'" + plain[2] + "' is no preset entry (0 to 15)");
  Session s;
  if (int r = openContext(plain[0], s)) return r;
  const int count = FmPresetCount(s.ctx);
  if (from == 0 || to == 0) return fail(1, "entry 0 is the printer's default: it stays where it is");
  // The target must be an existing entry too: with 3 entries only 1 and 2 can be moved or moved
  // to, so a move never leaves a gap.
  if (from >= count || to >= count) return fail(1, "the list holds " + listSize(count));
  if (from == to) return fail(1, "the entry is there already");
  if (!FmPresetMoveEntry(s.ctx, from, to)) return fail(1, "the list could not be written");
  std::printf("moved %s to %d\n", entryText(from).c_str(), to);
  return 0;
}

int presetsDelete(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  if (int r = parse(args, 2, plain, nullptr, nullptr, nullptr, nullptr)) return r;
  if (plain.size() != 2) return fail(2, "usage: zeltctl presets delete PRINTER N");
  int n = 0;
  if (!entryOf(plain[1], n)) return fail(2, "'" + plain[1] + "' is no preset entry (0 to 15)");
  Session s;
  if (int r = openContext(plain[0], s)) return r;
  const int count = FmPresetCount(s.ctx);
  if (n == 0) return fail(1, "entry 0 is the printer's default: it cannot be deleted");
  if (n >= count) return fail(1, "the list holds " + listSize(count));
  WCHAR key[40], path[kUlistPathUnits];
  // Read before the deletion, since afterwards this number no longer stands for the deleted entry.
  UlistReadEntryPath(s.ctx, UlistFormatPresetKey(key, n, 0), path);
  if (!FmPresetDeleteEntry(s.ctx, n)) return fail(1, "the list could not be written");
  // The file stays on disk: other printers' lists may name it too.
  std::printf("deleted %s (its file %s stays)\n", entryText(n).c_str(), path[0] ? narrow(path).c_str() : "-");
  return 0;
}

int presetsRename(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::u16string comment;
  bool hasComment = false;
  if (int r = parse(args, 3, plain, nullptr, &comment, nullptr, &hasComment)) return r;
  if (plain.size() != 3) return fail(2, "usage: zeltctl presets rename PRINTER N NAME [--comment TEXT]");
  int n = 0;
  if (!entryOf(plain[1], n)) return fail(2, "'" + plain[1] + "' is no preset entry (0 to 15)");
  std::u16string name;
  if (!widen(plain[2], name)) return fail(2, "the name is not valid UTF-8");
  if (name.empty()) return fail(2, "a preset needs a name");
  // parse checks the length of option values only; NAME is a plain argument here, so the same
  // limit is applied by hand.
  if (name.size() > kNameUnits) return fail(2, "the name holds more than " + std::to_string(kNameUnits) + " characters");
  Session s;
  if (int r = openContext(plain[0], s)) return r;
  const int count = FmPresetCount(s.ctx);
  if (n >= count) return fail(1, "the list holds " + listSize(count));
  // Covers entry 0 as well, which is why there is no separate test for it as in move and delete; n
  // only chooses the message.
  if (!FmPresetIsEntryWritable(s.ctx, n))
    return fail(1, n == 0 ? "entry 0 is the printer's default: it keeps its name"
                          : entryText(n) + "'s file is read-only: it keeps its name");
  // A null comment says that none was given, as distinct from --comment with an empty text.
  if (!FmPresetWriteEntryText(s.ctx, n, name.c_str(), hasComment ? comment.c_str() : nullptr))
    return fail(1, "the list could not be written");
  std::printf("renamed %s to %s\n", entryText(n).c_str(), narrow(name).c_str());
  return 0;
}

}  // namespace

// Needs at least two arguments, with the verb in args[1]; the size is not tested here. The whole
// vector is handed on because parse counts from its start.
int presetsListCommand(const std::vector<std::string>& args) {
  if (args[1] == "add") return presetsAdd(args);
  if (args[1] == "move") return presetsMove(args);
  if (args[1] == "delete") return presetsDelete(args);
  if (args[1] == "rename") return presetsRename(args);
  return fail(2, "unknown presets command '" + args[1] + "'");
}
