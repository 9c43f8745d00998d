// What the layer keeps of a file across calls (a resource library's parsed
// image, a file's attribute bits) is dropped by the next call after another
// process changes the file, however soon after the read the change comes:
// also when the change leaves the file's size and times as they were, and
// also where no watch can be placed and the file's times alone answer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "child_process.h"
#include "zplat/host.h"
#include "zplat/zplat.h"
#include "zrc_compile.h"

namespace {

std::string host(const std::string& rel) { return zplat::rootDir() + "/fs/C/kept/" + rel; }

void hostWrite(const std::string& rel, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(host(rel)).parent_path());
  std::ofstream(host(rel), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A library whose string 1 is `text`; texts of one length give libraries of
// one size.
std::string library(const std::string& text) {
  std::string out, error;
  EXPECT_TRUE(zrc::compile("STRINGTABLE\nBEGIN\n  1, \"" + text + "\"\nEND\n", out, error)) << error;
  return out;
}

// String 1 of the library, loaded and freed as a document sheet does.
std::u16string loadText(const char16_t* path) {
  HMODULE h = LoadLibraryW(path);
  if (!h) return u"<not loaded>";
  WCHAR buf[32];
  const int n = LoadStringW(h, 1, buf, 32);
  FreeLibrary(h);
  return std::u16string(buf, static_cast<size_t>(n));
}

// Writes `bytes` over the file in place and gives it back its modification
// time: what tells the change is the change time alone, which a coarse
// clock may leave as it was.
int rewriteInPlace(const std::string& path, const std::string& bytes) {
  struct stat before;
  if (::stat(path.c_str(), &before) != 0) return 10;
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) return 11;
  const bool whole = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  const bool timed = ::futimens(fd, times) == 0;
  ::close(fd);
  return whole && timed ? 0 : 12;
}

int replaceByRename(const std::string& path, const std::string& bytes) {
  const std::string made = path + ".new";
  std::ofstream(made, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return std::rename(made.c_str(), path.c_str()) == 0 ? 0 : 13;
}

// The runs of each test: with the change queue's watches, and with none to
// be had, where the file's times answer.
const bool kWatchAvailable[] = {true, false};

struct NoWatch {
  explicit NoWatch(bool on) : on(on) {
    if (on) zplat::faults::arm("kept.watch", 0, -1);
  }
  ~NoWatch() {
    if (on) zplat::faults::disarm("kept.watch");
  }
  bool on;
};

TEST(KeptFiles, ALibraryChangedByAnotherProcessIsSeenByTheNextLoad) {
  const struct {
    const char* what;
    std::function<int(const std::string&, const std::string&)> change;
  } ways[] = {{"rewritten in place, same size and times", rewriteInPlace},
              {"replaced by a rename", replaceByRename}};
  for (const bool watched : kWatchAvailable) {
    NoWatch noWatch(!watched);
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(way.what) + (watched ? "" : ", no watch"));
      const std::string file = std::string(watched ? "w" : "n") + std::to_string(&way - ways) + ".dll";
      std::u16string path = u"C:\\kept\\";
      for (char c : file) path.push_back(static_cast<char16_t>(c));
      hostWrite(file, library("Aaaa"));
      zplat::faults::arm("library.read", 1 << 30);  // counts, never fails
      for (int i = 0; i < 2; ++i) EXPECT_EQ(loadText(path.c_str()), u"Aaaa");
      // Kept at once, with no wait for the file's times to settle.
      if (watched) {
        EXPECT_EQ(zplat::faults::calls("library.read"), 1);
      }
      const int reads = zplat::faults::calls("library.read");
      const std::string newer = library("Bbbb");
      ASSERT_EQ(zelt::test::forkAfterWord([&] { return way.change(host(file), newer); }), 0);
      EXPECT_EQ(loadText(path.c_str()), u"Bbbb");
      EXPECT_EQ(zplat::faults::calls("library.read"), reads + 1);
      zplat::faults::disarm("library.read");
    }
  }
}

TEST(KeptFiles, AnAttributeChangedByAnotherProcessIsSeenByTheNextCall) {
  hostWrite("probe.txt", "p");
  const unsigned char none[4] = {};
  const bool xattrs = ::setxattr(host("probe.txt").c_str(), "user.zplat.attrs", none, 4, 0) == 0;
  const struct {
    const char* what;
    std::function<int(const std::u16string&, const std::string&)> change;
    DWORD after;
  } ways[] = {
      {"made hidden through the layer",
       [](const std::u16string& win, const std::string&) {
         return SetFileAttributesW(win.c_str(), FILE_ATTRIBUTE_HIDDEN) ? 0 : 20;
       },
       FILE_ATTRIBUTE_HIDDEN},
      {"made read-only behind the layer",
       [](const std::u16string&, const std::string& onHost) {
         const unsigned char bits[4] = {FILE_ATTRIBUTE_READONLY, 0, 0, 0};
         return ::setxattr(onHost.c_str(), "user.zplat.attrs", bits, 4, 0) == 0 ? 0 : 21;
       },
       FILE_ATTRIBUTE_READONLY},
  };
  // By path (the lookup's read of the queue serves the check) and by a
  // search of the folder (the check reads the queue itself).
  const struct {
    const char* name;
    DWORD (*read)(const std::u16string&);
  } readers[] = {{"by path", [](const std::u16string& p) { return GetFileAttributesW(p.c_str()); }},
                 {"by search", [](const std::u16string& p) {
                    WIN32_FIND_DATAW found{};
                    HANDLE h = FindFirstFileW(p.c_str(), &found);
                    if (h == INVALID_HANDLE_VALUE) return static_cast<DWORD>(INVALID_FILE_ATTRIBUTES);
                    FindClose(h);
                    return found.dwFileAttributes;
                  }}};
  int made = 0;
  for (const bool watched : kWatchAvailable) {
    NoWatch noWatch(!watched);
    for (const auto& reader : readers) {
      for (const auto& way : ways) {
        SCOPED_TRACE(std::string(way.what) + ", " + reader.name + (watched ? "" : ", no watch"));
        if (&way != ways && !xattrs) continue;  // the file system keeps no user attributes
        const std::string file = "f" + std::to_string(made++) + ".txt";
        std::u16string path = u"C:\\kept\\";
        for (char c : file) path.push_back(static_cast<char16_t>(c));
        hostWrite(file, "x");
        zplat::faults::arm("attrs.read", 1 << 30);  // counts, never fails
        for (int i = 0; i < 2; ++i) EXPECT_EQ(reader.read(path), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
        // Kept at once, with no wait for the file's change time to settle.
        if (watched && xattrs) {
          EXPECT_EQ(zplat::faults::calls("attrs.read"), 1);
        }
        ASSERT_EQ(zelt::test::forkAfterWord([&] { return way.change(path, host(file)); }), 0);
        EXPECT_EQ(reader.read(path), way.after);
        zplat::faults::disarm("attrs.read");
      }
    }
  }
}

}  // namespace
