// Whether the caller counts as an administrator of this machine, and the
// administrator's "AdminChange" mark in printer data.
#include <cstdint>

#include "settings/sys_env.h"

namespace {

// The pseudo-handles GetCurrentThread and GetCurrentProcess stand for.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// Everything the check holds, released on every way out of it.
struct AdminCheck {
  bool impersonated = false;
  HANDLE token = nullptr;
  PSID admins = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL acl = nullptr;

  ~AdminCheck() {
    SysFreeBlock(acl);
    SysFreeBlock(sd);
    if (admins) FreeSid(admins);
    if (token) CloseHandle(token);
    if (impersonated) RevertToSelf();
  }

  // The token to test: the thread's own when it impersonates a client (that
  // client is the one asking), else an impersonation of the process's user,
  // which AccessCheck needs and which is dropped again afterwards.
  bool OpenToken() {
    if (OpenThreadToken(kCurrentThread, TOKEN_QUERY, FALSE, &token)) return true;
    token = nullptr;
    if (GetLastError() != ERROR_NO_TOKEN) return false;
    impersonated = ImpersonateSelf(SecurityImpersonation) != FALSE;
    if (impersonated && OpenThreadToken(kCurrentThread, TOKEN_QUERY, FALSE, &token)) return true;
    token = nullptr;
    if (impersonated && GetLastError() != ERROR_NO_TOKEN) return false;
    if (OpenProcessToken(kCurrentProcess, TOKEN_QUERY, &token)) return true;
    token = nullptr;
    return false;
  }

  // A descriptor that grants access to the Administrators group alone.
  bool BuildDescriptor() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &admins)) {
      admins = nullptr;
      return false;
    }
    sd = SysAllocZero(SECURITY_DESCRIPTOR_MIN_LENGTH);
    if (!sd || !InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION)) return false;
    DWORD aclBytes = GetLengthSid(admins) + 16;
    acl = static_cast<PACL>(SysAllocZero(aclBytes));
    if (!acl || !InitializeAcl(acl, aclBytes, ACL_REVISION)) return false;
    if (!AddAccessAllowedAce(acl, ACL_REVISION, 3, admins)) return false;
    if (!SetSecurityDescriptorDacl(sd, TRUE, acl, FALSE)) return false;
    if (!SetSecurityDescriptorGroup(sd, admins, FALSE)) return false;
    if (!SetSecurityDescriptorOwner(sd, admins, FALSE)) return false;
    return IsValidSecurityDescriptor(sd) != FALSE;
  }

  int Check() {
    GENERIC_MAPPING mapping = {1, 2, 0, 3};
    PRIVILEGE_SET privileges;
    DWORD privilegesLength = sizeof privileges;
    DWORD granted = 0;
    BOOL status = FALSE;
    if (!AccessCheck(sd, token, 1, &mapping, &privileges, &privilegesLength, &granted, &status)) return 0;
    return status ? 1 : 0;
  }
};

}  // namespace

int SysIsAdmin(DrvContext* ctx) {
  if (ctx && ctx->work && ctx->work->adminCheck == 0) return 1;
  return SysCheckAdminAccess();
}

int SysCheckAdminAccess(void) {
  AdminCheck check;
  if (!check.OpenToken()) return 0;
  if (!check.BuildDescriptor()) return 0;
  return check.Check();
}

int SysIsAdminChangeSet(HANDLE printer, DWORD* value) {
  if (!value) return 0;
  DWORD type = REG_DWORD;
  DWORD needed = 0;
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(u"AdminChange"), &type, reinterpret_cast<LPBYTE>(value),
                             sizeof *value, &needed);
  return (rc == ERROR_SUCCESS && *value != 0) ? 1 : 0;
}
