// Internal: the folders path lookups walked, kept across read passes.
//
// A lookup maps each component of a Windows path to a folder entry without
// regard to case. Asking the disk costs a stat per component (and a scan of
// the folder when the spelling differs), so the folders a lookup went
// through are kept here: each with its entries by case-folded name, as the
// folder's own listing gave them.
//
// Why a kept folder cannot go stale: every kept folder carries a watch in
// the process's change queue (change_queue.h) for the changes of its
// entries (created, deleted, moved in or out) and of itself (deleted,
// moved), and each folder on the way from "/" to it carries a watch for its
// own deletion and moves. The kernel queues such a change inside the call
// that makes it, whichever process makes it, so a lookup that first takes
// in the queue's notices (one read(2), nothing queued in the usual case)
// knows of every change that ended before it began:
//  - an entry made or removed updates the folder's names;
//  - a folder deleted or moved drops what is kept of it and below it (its
//    path now names something else, or nothing);
//  - a lost queue (overflow, a root change, a fork) drops everything.
// No timestamps are compared, so the file-system clock's granularity plays
// no part. Where a watch cannot be had (out of inotify instances or
// watches) the memo stands aside and lookups ask the disk as before.
#pragma once

#include <dirent.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace zplat::fs::memo {

struct Folder;

// One walk through the kept folders. Holds the memo's lock for its
// lifetime: keep it short, and make no call that resolves a path inside it.
class Walk {
 public:
  Walk();
  ~Walk();
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // False when no watch can be had: the caller asks the disk.
  bool usable() const { return usable_; }

  // The kept drive (or share) folder known by `key` (its path as the root
  // names it), or null when it is not kept.
  Folder* base(const std::string& key);

  // Keeps folder `real` (its canonical host path, no links) as the drive
  // folder known by `key`, listing it and watching its ancestors. Null when
  // it cannot be watched or listed.
  Folder* addBase(const std::string& key, const std::string& real);

  // Looks up `name` (`exact`: its UTF-8 spelling) in kept folder `f`: the
  // exact spelling when it exists, else the smallest host name equal
  // without case. True with `hostName` and `type` (a DT_* value; DT_UNKNOWN
  // when only a change notice told of the entry and it is no folder).
  bool find(Folder* f, std::u16string_view name, const std::string& exact, std::string& hostName,
            unsigned char& type);

  // The kept sub-folder `hostName` of `f` (an entry of type DT_DIR), listed
  // now when it is not kept yet; null when it cannot be.
  Folder* child(Folder* f, const std::string& hostName);

  // The host path of a kept folder.
  static const std::string& path(const Folder* f);

 private:
  std::unique_lock<std::mutex> lock_;
  bool usable_ = false;
};

}  // namespace zplat::fs::memo
