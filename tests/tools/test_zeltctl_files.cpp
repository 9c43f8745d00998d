// The files zeltctl writes and reads for its user: one output writer for
// every command (standard output, refused targets, links, whole
// replacement), the BCS file of a model compile, nothing written by a
// refused command, models that give no image, the folders and the removal
// of a queue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "zeltctl_run.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zelt::test::fileText;
using zelt::test::Outcome;
using zelt::test::run;

const std::string kFull = std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd";
const std::string kSmall = std::string(ZELT_MODELS_DIR) + "/zelt-small.zmd";

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Temporary files a writer left in `dir`.
int leftovers(const std::string& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".zeltctl-", 0) == 0) ++n;
  return n;
}

// Every target an output must not replace, refused with the reason and left
// as it was; "-" is standard output and standard input.
TEST(ZeltctlFiles, OneOutputWriterForEveryCommand) {
  ASSERT_EQ(run("printer add Full --model " + kFull).code, 0);
  const std::string dir = zplat::rootDir() + "/out";
  fs::create_directories(dir + "/folder");
  const std::string dm = dir + "/default.dm";
  ASSERT_EQ(run("devmode default Full -o " + dm).code, 0);
  const std::string record = fileText(dm);
  ASSERT_EQ(record.size(), 1236u);

  put(dir + "/target", "old");
  fs::create_symlink(dir + "/target", dir + "/link");
  put(dir + "/readonly", "kept");
  fs::permissions(dir + "/readonly", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  put(dir + "/x.tmp", "someone's file");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir + "/devlink");

  struct Refusal {
    std::string target;
    std::string reason;
  };
  const Refusal refused[] = {
      {dir + "/folder", "cannot write " + dir + "/folder: Is a directory"},
      {dir + "/fifo", "cannot write " + dir + "/fifo: not a regular file (use - for standard output)"},
      {dir + "/devlink", "cannot write " + dir + "/devlink: not a regular file"},
      // An administrator may write it, yet it is meant to stay as it is.
      {dir + "/readonly",
       "cannot write " + dir + "/readonly: " + (geteuid() == 0 ? "the file is read-only" : "Permission denied")},
      {dir + "/no/such/folder/x", "cannot write " + dir + "/no/such/folder/x: No such file or directory"},
  };
  // Every command that takes -o, and the export's file argument.
  const std::string commands[] = {
      "devmode default Full -o ",
      "devmode merge Full " + dm + " -o ",
      "settings load Full " + dir + "/export.rst -o ",
      "model compile " + kSmall + " -o ",
      "settings save Full ",
  };
  ASSERT_EQ(run("settings save Full " + dir + "/export.rst").code, 0);
  for (const std::string& command : commands) {
    for (const Refusal& r : refused) {
      SCOPED_TRACE(command + r.target);
      Outcome o = run(command + r.target, true);
      EXPECT_EQ(o.code, 1);
      EXPECT_EQ(o.err.rfind("zeltctl: " + r.reason, 0), 0u) << o.err;
      EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    }
  }
  EXPECT_EQ(fileText(dir + "/readonly"), "kept");
  EXPECT_TRUE(fs::is_symlink(dir + "/devlink"));

  // A link stays a link: the file it leads to is replaced. Another file's
  // name with ".tmp" is never taken for the temporary file.
  EXPECT_EQ(run("devmode default Full -o " + dir + "/link").code, 0);
  EXPECT_TRUE(fs::is_symlink(dir + "/link"));
  EXPECT_EQ(fileText(dir + "/target"), record);
  EXPECT_EQ(run("devmode default Full -o " + dir + "/x").code, 0);
  EXPECT_EQ(fileText(dir + "/x.tmp"), "someone's file");
  EXPECT_EQ(leftovers(dir), 0);

  // "-": the data alone on standard output, the report on standard error;
  // "-" as input reads standard input.
  Outcome out = run("devmode default Full -o -", true);
  EXPECT_EQ(out.code, 0) << out.err;
  EXPECT_EQ(out.out, record);
  EXPECT_NE(out.err.find("wrote the default DEVMODE of Full"), std::string::npos) << out.err;
  Outcome merged = run("devmode merge Full - -o - < " + dm, true);
  EXPECT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(merged.out.size(), 1236u);
  Outcome shown = run("devmode show - < " + dm);
  EXPECT_EQ(shown.code, 0) << shown.out;
  EXPECT_NE(shown.out.find("  signature          \"ZELT\"\n"), std::string::npos);
  Outcome compiled = run("model compile - -o - < " + kSmall, true);
  EXPECT_EQ(compiled.code, 0) << compiled.err;
  put(dir + "/piped.BCS", compiled.out);
  EXPECT_EQ(run("model check " + dir + "/piped.BCS").code, 0);
  EXPECT_EQ(run("model compile -").code, 2);

  // A file that cannot be read says why.
  const zelt::test::Case reads[] = {
      {"devmode show " + dir + "/missing", 1, "zeltctl: cannot read " + dir + "/missing: No such file or directory\n"},
      {"devmode show " + dir + "/folder", 1, "zeltctl: cannot read " + dir + "/folder: Is a directory\n"},
      {"model lint " + dir + "/folder", 1, "zeltctl: cannot read the model description " + dir + "/folder: Is a directory"},
  };
  zelt::test::expectCases(reads);
}

// The BCS file takes its name from the file name alone, never replaces the
// description it is built from, and goes where -o says.
TEST(ZeltctlFiles, ModelCompileNamesItsOutputFromTheFileName) {
  const std::string dir = zplat::rootDir() + "/models";
  fs::create_directories(dir + "/v1.2/m");
  const std::string text = fileText(kSmall);
  put(dir + "/v1.2/m/small", text);
  put(dir + "/model-no-ext", text);
  put(dir + "/copy.BCS", text);
  const zelt::test::Case cases[] = {
      {"model compile " + dir + "/v1.2/m/small", 0, dir + "/v1.2/m/small.BCS: "},
      {"model compile " + dir + "/model-no-ext", 0, dir + "/model-no-ext.BCS: "},
      {"model compile " + dir + "/copy.BCS", 1,
       "zeltctl: cannot write " + dir + "/copy.BCS: it is the model description being compiled"},
      {"model compile " + dir + "/copy.BCS -o " + dir + "/copy.BCS", 1, "it is the model description being compiled"},
      {"model compile " + dir + "/copy.BCS -o " + dir + "/other.BCS", 0, dir + "/other.BCS: "},
  };
  zelt::test::expectCases(cases);
  EXPECT_FALSE(fs::exists(dir + "/v1.BCS"));
  EXPECT_FALSE(fs::exists(dir + "/.BCS"));
  EXPECT_EQ(fileText(dir + "/copy.BCS"), text);
  EXPECT_EQ(run("model check " + dir + "/v1.2/m/small.BCS").code, 0);
  EXPECT_EQ(fileText(dir + "/other.BCS"), fileText(dir + "/v1.2/m/small.BCS"));
}

pid_t spawnZeltctl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{ZELTCTL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Two compiles of the same model at once while a reader reads the BCS file,
// and compiles killed at random moments: the reader always finds the whole
// image, and a killed compile leaves the old file whole.
TEST(ZeltctlFiles, ConcurrentAndKilledCompilesLeaveAWholeBcs) {
  const std::string dir = zplat::rootDir() + "/race";
  fs::create_directories(dir);
  put(dir + "/full.zmd", fileText(kFull));
  const std::string bcs = dir + "/full.BCS";
  ASSERT_EQ(run("model compile " + dir + "/full.zmd").code, 0);
  const std::string image = fileText(bcs);
  ASSERT_GT(image.size(), 16288u);

  int reads = 0, torn = 0;
  for (int round = 0; round < 6; ++round) {
    pid_t a = spawnZeltctl({"model", "compile", dir + "/full.zmd"});
    pid_t b = spawnZeltctl({"model", "compile", dir + "/full.zmd"});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    int status = 0;
    while (waitpid(a, &status, WNOHANG) == 0 || waitpid(b, &status, WNOHANG) == 0) {
      ++reads;
      if (fileText(bcs) != image) ++torn;
    }
    waitpid(a, &status, 0);
    waitpid(b, &status, 0);
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";

  std::srand(7);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    pid_t c = spawnZeltctl({"model", "compile", dir + "/full.zmd"});
    ASSERT_GT(c, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 15000));
    kill(c, SIGKILL);
    int status = 0;
    waitpid(c, &status, 0);
    EXPECT_EQ(fileText(bcs), image);
  }
}

// A refused load writes no DEVMODE and lists no changes.
TEST(ZeltctlFiles, ARefusedLoadWritesNothing) {
  ASSERT_EQ(run("printer add Full --model " + kFull).code, 0);
  const std::string dir = zplat::rootDir();
  ASSERT_EQ(run("settings save Full " + dir + "/export.rst").code, 0);
  std::string other = fileText(dir + "/export.rst");
  other.replace(other.find("RstMachine="), 11, "RstMachine=9");
  put(dir + "/other.rst", other);
  put(dir + "/empty.rst", "");
  for (const char* file : {"/other.rst", "/empty.rst"}) {
    SCOPED_TRACE(file);
    put(dir + "/out.dm", "before");
    Outcome o = run("settings load Full " + dir + file + " -o " + dir + "/out.dm");
    EXPECT_EQ(o.code, 1) << o.out;
    EXPECT_EQ(fileText(dir + "/out.dm"), "before");
    EXPECT_EQ(o.out.find("changed"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("-> "), std::string::npos) << o.out;
  }
  EXPECT_EQ(leftovers(dir), 0);

  // A preset whose file the driver refuses.
  for (const char* entry : {"0", "1", "2", "3"})
    ASSERT_EQ(run(std::string("presets save Full ") + entry + " --name Mine").code, 0) << entry;
  const std::string preset = dir + "/fs/C/_zelt/user0003.rst";
  std::string text = fileText(preset);
  ASSERT_NE(text.find("RstMachine="), std::string::npos);
  text.replace(text.find("RstMachine="), 11, "RstMachine=9");
  put(preset, text);
  put(dir + "/preset.dm", "before");
  Outcome p = run("presets load Full 3 -o " + dir + "/preset.dm");
  EXPECT_EQ(p.code, 1) << p.out;
  EXPECT_EQ(fileText(dir + "/preset.dm"), "before");
  EXPECT_EQ(p.out.find("changed"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("refused preset 3: the driver falls back to entry 0"), std::string::npos) << p.out;
}

// Descriptions that give no usable image fail lint and compile with the
// reason, write no BCS file and make no queue; a queue whose model went
// bad makes caps fail.
TEST(ZeltctlFiles, AModelThatGivesNoImageIsRefused) {
  const std::string dir = zplat::rootDir();
  const std::string small = fileText(kSmall);
  std::u16string wide;
  for (char c : small) wide.push_back(static_cast<unsigned char>(c));
  std::string utf16("\xff\xfe", 2);
  for (char16_t c : wide) utf16 += std::string{static_cast<char>(c & 0xff), static_cast<char>(c >> 8)};
  std::string noise;
  for (int i = 0; i < 3000; ++i) noise.push_back(static_cast<char>((i * 2654435761u) >> 13));
  struct Bad {
    const char* name;
    std::string bytes;
    const char* reason;
  } bad[] = {
      {"comments", "*% nothing but a comment\n", "defines no feature, so it gives no usable image"},
      {"noise", noise, "defines no feature"},
      {"utf16", utf16, "defines no feature"},
      {"empty", "", "is empty: an empty model description gives no image"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    const std::string path = dir + "/" + b.name + ".zmd";
    put(path, b.bytes);
    for (const char* command : {"model lint ", "model compile ", "printer add Bad --model "}) {
      Outcome o = run(std::string(command) + path, true);
      EXPECT_EQ(o.code, 1) << command;
      EXPECT_NE(o.err.find(b.reason), std::string::npos) << command << o.err;
    }
    EXPECT_FALSE(fs::exists(dir + "/" + b.name + ".BCS"));
  }
  EXPECT_EQ(run("printer list").out, "");

  // The model file of an installed queue, emptied afterwards.
  ASSERT_EQ(run("printer add Gone --model " + kSmall).code, 0);
  put(dir + "/fs/C/Windows/System32/spool/drivers/x64/3/zelt-small.zmd", "");
  Outcome caps = run("caps Gone", true);
  EXPECT_EQ(caps.code, 1);
  EXPECT_EQ(caps.err, "zeltctl: the capability context for Gone could not be built\n");
}

// printer add makes the data folder, refuses a name in use unless
// --replace, and printer delete takes the queue with its printer data;
// an export whose dump could not be written says so.
TEST(ZeltctlFiles, PrinterAddAndDelete) {
  const std::string dir = zplat::rootDir();
  const std::string shared = dir + "/fs/C/_zelt";
  ASSERT_EQ(run("printer add Full --model " + kFull).code, 0);
  EXPECT_TRUE(fs::is_directory(shared));
  Outcome saved = run("settings save Full " + dir + "/export.rst", true);
  EXPECT_EQ(saved.code, 0) << saved.err;
  EXPECT_EQ(saved.err, "");
  EXPECT_TRUE(fs::exists(shared + "/TV00C172.txt"));

  fs::remove_all(shared);
  saved = run("settings save Full " + dir + "/export.rst", true);
  EXPECT_EQ(saved.code, 0) << saved.err;
  EXPECT_EQ(saved.err,
            "zeltctl: warning: the dump C:\\_zelt\\TV00C172.txt was not written: its folder C:\\_zelt does not exist "
            "(printer add or an installation makes it)\n");

  const zelt::test::Case cases[] = {
      {"printer add full --model " + kSmall, 1, "zeltctl: a printer named full exists (--replace replaces it)\n"},
      {"printer add Full --model " + kSmall + " --replace", 0, "replaced printer Full (driver ZELT zelt-small.zmd)"},
      {"printer list", 0, "Full\n"},
  };
  zelt::test::expectCases(cases);
  ASSERT_TRUE(zplat::spooler::setData(u"Full", u"PrinterDriverData", u"Marker", REG_DWORD, std::string(4, '\1')));
  const zelt::test::Case deletes[] = {
      {"printer delete Full", 0, "deleted printer Full\n"},
      {"printer delete Full", 1, "zeltctl: no printer named Full\n"},
      {"printer delete", 2, "zeltctl: printer delete needs a printer name\n"},
      {"printer delete A B", 2, "zeltctl: unexpected argument 'B'\n"},
  };
  zelt::test::expectCases(deletes);
  EXPECT_EQ(run("printer list").out, "");
  EXPECT_TRUE(fs::is_directory(shared)) << "the replacing add made the folder again";
  // A queue added again under the name starts without the old printer data.
  ASSERT_EQ(run("printer add Full --model " + kSmall).code, 0);
  HANDLE h = nullptr;
  std::u16string name = u"Full";
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  DWORD type = 0, value = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"Marker"), &type, reinterpret_cast<BYTE*>(&value), 4, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ClosePrinter(h);
}

}  // namespace
