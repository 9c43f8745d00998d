// Process and thread identities over the machine file's user.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "handles.h"
#include "root.h"
#include "zplat/identity_host.h"
#include "zplat/winbase.h"
#include "zplat/winsplp.h"
#include "zplat/winspool.h"

namespace zplat::identity {
namespace {
std::mutex g_mu;
std::optional<User> g_process;
thread_local std::optional<User> t_thread;
}  // namespace

User current() {
  if (t_thread) return *t_thread;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_process) return *g_process;
  }
  // Two fields of the machine, read in place rather than copying it whole:
  // every per-user path and registry key asks here.
  const std::shared_ptr<const MachineState> m = detail::machineRef();
  return User{m->userName, m->isAdmin, u""};
}

std::u16string profileOf(const User& u) { return u.profile.empty() ? u"C:\\Users\\" + u.name : u.profile; }

void setProcessUser(const std::optional<User>& u) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_process = u;
}

void setThreadUser(const std::optional<User>& u) { t_thread = u; }
std::optional<User> threadUser() { return t_thread; }

User spoolerUser() {
  return User{u"SYSTEM", true, detail::machineRef()->windowsDir + u"\\System32\\config\\systemprofile"};
}

bool parseUser(const std::string& text, User& out) {
  std::string name = text;
  bool admin = false;
  if (size_t colon = text.find(':'); colon != std::string::npos) {
    if (text.substr(colon + 1) != "admin") return false;
    name = text.substr(0, colon);
    admin = true;
  }
  if (name.empty() || name.size() > 256) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == '\\' || c == '/' || c >= 0x80) return false;
  out = User{std::u16string(name.begin(), name.end()), admin, u""};
  return true;
}

}  // namespace zplat::identity

namespace {
// The client's identity, held while the thread runs as the spooler.
class ClientToken : public zplat::handles::Object {
 public:
  explicit ClientToken(std::optional<zplat::identity::User> u) : client(std::move(u)) {}
  std::optional<zplat::identity::User> client;
};
}  // namespace

HANDLE WINAPI RevertToPrinterSelf(void) {
  HANDLE token = zplat::handles::add(std::make_shared<ClientToken>(zplat::identity::threadUser()));
  if (!token) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  zplat::identity::setThreadUser(zplat::identity::spoolerUser());
  return token;
}

BOOL WINAPI ImpersonatePrinterClient(HANDLE hToken) {
  auto t = zplat::handles::getAs<ClientToken>(hToken);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  zplat::identity::setThreadUser(t->client);
  zplat::handles::remove(hToken);
  return TRUE;
}
