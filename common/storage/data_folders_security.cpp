// Creating and securing the shared data folder, where every user of the
// machine must be able to write, and removing the default one.
#include <cstring>

#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/data_folders_text.h"

using namespace sfile_text;

namespace {

// Descriptor blocks: the absolute descriptor first, then the ACL or the SID
// it points to, in one SysAllocZero block.
//
//   offset 0   SECURITY_DESCRIPTOR (40 bytes, absolute, revision 1)
//   offset 40  ACL sized for one ACCESS_ALLOWED_ACE (Everyone DACL)
//              or the owner SID (Administrators owner)
constexpr size_t kDescriptorBytes = sizeof(SECURITY_DESCRIPTOR);
static_assert(kDescriptorBytes == 40);

PSECURITY_DESCRIPTOR BuildWithSid(bool dacl) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  BOOL made = dacl ? AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid)
                   : AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                              0, 0, 0, &sid);
  if (!made) return nullptr;
  DWORD sidBytes = GetLengthSid(sid);
  // One ACE: its header and mask (8 bytes) and the SID.
  DWORD tailBytes = dacl ? static_cast<DWORD>(sizeof(ACL) + 8 + sidBytes) : sidBytes;
  auto* block = static_cast<BYTE*>(SysAllocZero(kDescriptorBytes + tailBytes));
  bool ok = block != nullptr;
  if (ok) ok = InitializeSecurityDescriptor(block, SECURITY_DESCRIPTOR_REVISION) != FALSE;
  if (ok && dacl) {
    auto* acl = reinterpret_cast<PACL>(block + kDescriptorBytes);
    ok = InitializeAcl(acl, tailBytes, ACL_REVISION) &&
         AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, sid) &&
         SetSecurityDescriptorDacl(block, TRUE, acl, FALSE);
  } else if (ok) {
    std::memcpy(block + kDescriptorBytes, sid, sidBytes);
    ok = SetSecurityDescriptorOwner(block, block + kDescriptorBytes, FALSE) != FALSE;
  }
  FreeSid(sid);
  if (!ok) {
    SysFreeBlock(block);
    return nullptr;
  }
  return block;
}

bool IsDots(const WCHAR* name) {
  return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}

// Sets one descriptor on `path`, unless flags bit 0, on its contents, then
// frees it. A failed SetFileSecurityW is not a failure of the step: the
// folder stays usable, only less open.
int SetDescriptor(const WCHAR* path, DWORD flags, bool dacl) {
  PSECURITY_DESCRIPTOR sd = dacl ? SfileBuildEveryoneDacl() : SfileBuildAdminOwner();
  if (!sd) return 0;
  SECURITY_INFORMATION info = dacl ? DACL_SECURITY_INFORMATION : OWNER_SECURITY_INFORMATION;
  if (path) {
    SetFileSecurityW(path, info, sd);
    if (!(flags & 1)) SfileApplySecurityToContents(path, sd, flags, info);
  }
  if (dacl)
    SfileFreeEveryoneDacl(sd);
  else
    SfileFreeAdminOwner(sd);
  return 1;
}

}  // namespace

PSECURITY_DESCRIPTOR SfileBuildEveryoneDacl(void) { return BuildWithSid(true); }
void SfileFreeEveryoneDacl(PSECURITY_DESCRIPTOR descriptor) { SysFreeBlock(descriptor); }
PSECURITY_DESCRIPTOR SfileBuildAdminOwner(void) { return BuildWithSid(false); }
void SfileFreeAdminOwner(PSECURITY_DESCRIPTOR descriptor) { SysFreeBlock(descriptor); }

int SfileSetEveryoneDacl(const WCHAR* path, DWORD flags) { return SetDescriptor(path, flags, true); }
int SfileSetAdminOwner(const WCHAR* path, DWORD flags) { return SetDescriptor(path, flags, false); }

void SfileApplySecurityToContents(const WCHAR* folder, PSECURITY_DESCRIPTOR descriptor, DWORD flags,
                                  SECURITY_INFORMATION information) {
  if (!folder || !descriptor) return;
  WCHAR pattern[kSfilePathUnits];
  if (!Join(pattern, kSfilePathUnits, folder, u"\\*.*")) return;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (IsDots(found.cFileName)) continue;
    // Everyone may write into the shared folder, so anyone may plant a link
    // there: following it would open its target, anywhere, to everyone.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    WCHAR path[kSfilePathUnits];
    if (!Join(path, kSfilePathUnits, folder, u"\\", found.cFileName)) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (flags & 2) SetFileSecurityW(path, information, descriptor);
      if (flags & 4) SfileApplySecurityToContents(path, descriptor, flags, information);
    } else {
      SetFileSecurityW(path, information, descriptor);
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

int SfileCreateSharedDataDir(HANDLE printer) {
  WCHAR folder[kSfilePathUnits];
  if (!SfileResolvePrinterSharedDataDir(folder, kSfilePathUnits, printer)) return 0;
  // Installation steps may run in several processes: an existing folder is
  // what they all want.
  int created = (CreateDirectoryW(folder, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) ? 1 : 0;
  SetFileAttributesW(folder, FILE_ATTRIBUTE_HIDDEN);
  SfileSetAdminOwner(folder, 1);
  SfileSetEveryoneDacl(folder, 1);
  return created;
}

int SfileCreateSharedDataDirCtx(DrvContext* ctx) { return ctx ? SfileCreateSharedDataDir(ctx->printer) : 0; }

int SfileSecurePrinterDataDir(HANDLE printer) {
  WCHAR folder[kSfilePathUnits];
  if (!SfileResolvePrinterSharedDataDir(folder, kSfilePathUnits, printer)) return 0;
  SfileSetAdminOwner(folder, 0);
  return SfileSetEveryoneDacl(folder, 0);
}

// Systems older than Windows 2000 kept a shared state ini instead; this
// driver never runs there.
int SfileSecureSharedData(DrvContext* ctx) { return ctx ? SfileSecurePrinterDataDir(ctx->printer) : 0; }

int SfileDeleteTree(const WCHAR* folder) {
  if (!folder) return 0;
  WCHAR pattern[kSfilePathUnits];
  if (!Join(pattern, kSfilePathUnits, folder, u"\\*.*")) return 0;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if (IsDots(found.cFileName)) continue;
    WCHAR path[kSfilePathUnits];
    if (!Join(path, kSfilePathUnits, folder, u"\\", found.cFileName)) continue;
    bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // The link goes, never what it points to.
      if (directory)
        RemoveDirectoryW(path);
      else
        DeleteFileW(path);
    } else if (directory) {
      SfileDeleteTree(path);
      RemoveDirectoryW(path);
    } else {
      DeleteFileW(path);
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return 1;
}

int SfileRemoveDefaultDataDir(void) {
  WCHAR folder[kSfilePathUnits];
  if (!SfileGetDefaultDataDir(folder, kSfilePathUnits)) return 0;
  if (!SfileDeleteTree(folder)) return 0;
  return RemoveDirectoryW(folder) ? 1 : 0;
}
