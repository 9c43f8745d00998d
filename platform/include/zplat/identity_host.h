// Who a process or thread runs as. The machine file names the machine's
// user; a process may run as another chosen user over it (so two users'
// processes share one root), and a thread may take another identity for a
// while (the spooler's own, through RevertToPrinterSelf). HKCU, the profile
// folders, GetUserNameW, AccessCheck and printer rights follow the calling
// thread's identity. Driver code never includes this header.
#pragma once

#include <optional>
#include <string>

#include "zplat/host.h"

namespace zplat::identity {

struct User {
  std::u16string name;     // at most UNLEN (256) units
  bool admin = false;      // member of the administrators
  std::u16string profile;  // "" for "C:\Users\" + name
};

// The identity of the calling thread: its own, else the process's, else
// the machine file's user.
ZPLAT_CXX_API User current();
// The profile folder of `u` ("C:\Users\<name>" unless it names one).
ZPLAT_CXX_API std::u16string profileOf(const User& u);

// The process runs as `u` (nullopt: the machine file's user again).
ZPLAT_CXX_API void setProcessUser(const std::optional<User>& u);
// The calling thread runs as `u` (nullopt: the process's identity again).
ZPLAT_CXX_API void setThreadUser(const std::optional<User>& u);
// The thread's own identity, if it has one.
ZPLAT_CXX_API std::optional<User> threadUser();

// The spooler's identity: the local system, an administrator with its own
// profile and HKCU.
ZPLAT_CXX_API User spoolerUser();

// Parses "NAME" or "NAME:admin" (tools' --as). False for an empty or
// over-long name or another suffix.
ZPLAT_CXX_API bool parseUser(const std::string& text, User& out);

}  // namespace zplat::identity
