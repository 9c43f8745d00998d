// Security as plain records: SIDs, ACLs and descriptors in their documented
// binary layouts, tokens as per-thread objects, and the checks the driver
// makes (administrator membership, access to a descriptor).
//
// BOOL calls set the thread's last error only when they fail. Every call that
// can fail has a fault point "security.<FunctionName>" (zplat::faults) that
// makes it fail as documented:
//   ImpersonateSelf, DuplicateToken, AllocateAndInitializeSid, AccessCheck:
//                                               ERROR_NOT_ENOUGH_MEMORY
//   RevertToSelf, OpenThreadToken, OpenProcessToken, SetFileSecurityW:
//                                               ERROR_ACCESS_DENIED
//   InitializeSecurityDescriptor:               ERROR_UNKNOWN_REVISION
//   InitializeAcl:                              ERROR_INSUFFICIENT_BUFFER
//   AddAccessAllowedAce(Ex):                    ERROR_ALLOTTED_SPACE_EXCEEDED
//   GetAce, IsValidSid:                         ERROR_INVALID_PARAMETER / ERROR_INVALID_SID
//   SetSecurityDescriptorDacl/Owner/Group, GetSecurityDescriptorDacl,
//   IsValidSecurityDescriptor:                  ERROR_INVALID_SECURITY_DESCR
//   IsValidAcl:                                 ERROR_INVALID_ACL
//   CheckTokenMembership:                       ERROR_NO_IMPERSONATION_TOKEN
// (FreeSid, EqualSid and GetLengthSid cannot fail and have none.)
//
// Deviations from Windows:
// - The user is one of two kinds, administrator or not (machine().isAdmin).
//   A token holds World (S-1-1-0), Authenticated Users (S-1-5-11) and Users
//   (S-1-5-32-545), and Administrators (S-1-5-32-544) for an administrator.
// - AccessCheck validates the descriptor, then grants everything asked to an
//   administrator and nothing to anyone else; it does not walk the DACL
//   (except that a present NULL DACL grants all, as documented).
// - Thread and process handles passed to OpenThreadToken / OpenProcessToken
//   are not examined: the calling thread and this process are meant.
// - SetFileSecurityW checks the descriptor and that the file exists, then
//   records the request in a table in memory (zplat/security_host.h:
//   zplat::security::recordedFileSecurity); no file permission changes.
// - Token handles are closed with CloseHandle.
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"

typedef struct _SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
} SID_IDENTIFIER_AUTHORITY, *PSID_IDENTIFIER_AUTHORITY;

typedef struct _SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[1];  // SubAuthorityCount entries
} SID;

typedef struct _ACL {
  BYTE AclRevision;
  BYTE Sbz1;
  WORD AclSize;
  WORD AceCount;
  WORD Sbz2;
} ACL, *PACL;

typedef struct _ACE_HEADER {
  BYTE AceType;
  BYTE AceFlags;
  WORD AceSize;
} ACE_HEADER, *PACE_HEADER;

typedef struct _ACCESS_ALLOWED_ACE {
  ACE_HEADER Header;
  ACCESS_MASK Mask;
  DWORD SidStart;  // the SID begins here
} ACCESS_ALLOWED_ACE, *PACCESS_ALLOWED_ACE;

typedef WORD SECURITY_DESCRIPTOR_CONTROL, *PSECURITY_DESCRIPTOR_CONTROL;
typedef DWORD SECURITY_INFORMATION, *PSECURITY_INFORMATION;

// The absolute form; SECURITY_DESCRIPTOR_MIN_LENGTH bytes.
typedef struct _SECURITY_DESCRIPTOR {
  BYTE Revision;
  BYTE Sbz1;
  SECURITY_DESCRIPTOR_CONTROL Control;
  PSID Owner;
  PSID Group;
  PACL Sacl;
  PACL Dacl;
} SECURITY_DESCRIPTOR, *PISECURITY_DESCRIPTOR;

typedef struct _LUID {
  DWORD LowPart;
  LONG HighPart;
} LUID, *PLUID;

typedef struct _LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
} LUID_AND_ATTRIBUTES;

typedef struct _PRIVILEGE_SET {
  DWORD PrivilegeCount;
  DWORD Control;
  LUID_AND_ATTRIBUTES Privilege[1];
} PRIVILEGE_SET, *PPRIVILEGE_SET;

typedef struct _GENERIC_MAPPING {
  ACCESS_MASK GenericRead;
  ACCESS_MASK GenericWrite;
  ACCESS_MASK GenericExecute;
  ACCESS_MASK GenericAll;
} GENERIC_MAPPING, *PGENERIC_MAPPING;

typedef enum _SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous,
  SecurityIdentification,
  SecurityImpersonation,
  SecurityDelegation
} SECURITY_IMPERSONATION_LEVEL;

#ifdef __cplusplus
static_assert(sizeof(SECURITY_DESCRIPTOR) == SECURITY_DESCRIPTOR_MIN_LENGTH);
static_assert(sizeof(ACL) == 8 && sizeof(ACE_HEADER) == 4 && sizeof(ACCESS_ALLOWED_ACE) == 12);
static_assert(sizeof(SID) == 12 && sizeof(SID_IDENTIFIER_AUTHORITY) == 6);
static_assert(sizeof(PRIVILEGE_SET) == 20 && sizeof(GENERIC_MAPPING) == 16);
#endif

// ---- Tokens -----------------------------------------------------------------
// Gives the calling thread an impersonation token of the process's user.
ZPLAT_API BOOL WINAPI ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL ImpersonationLevel);
// Drops the thread's impersonation token (whatever the number of
// ImpersonateSelf calls before).
ZPLAT_API BOOL WINAPI RevertToSelf(void);
// The thread's impersonation token; ERROR_NO_TOKEN when it has none (doc).
ZPLAT_API BOOL WINAPI OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf,
                                      PHANDLE TokenHandle);
// The process's primary token.
ZPLAT_API BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
// An impersonation token copied from any token.
ZPLAT_API BOOL WINAPI DuplicateToken(HANDLE ExistingTokenHandle, SECURITY_IMPERSONATION_LEVEL ImpersonationLevel,
                                     PHANDLE DuplicateTokenHandle);
// TokenHandle NULL: the thread's token, else the process's. A handle must
// be an impersonation token (else ERROR_NO_IMPERSONATION_TOKEN, doc).
ZPLAT_API BOOL WINAPI CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember);

// ---- SIDs -------------------------------------------------------------------
// Up to 8 sub-authorities; free with FreeSid.
ZPLAT_API BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                                               BYTE nSubAuthorityCount, DWORD nSubAuthority0, DWORD nSubAuthority1,
                                               DWORD nSubAuthority2, DWORD nSubAuthority3, DWORD nSubAuthority4,
                                               DWORD nSubAuthority5, DWORD nSubAuthority6, DWORD nSubAuthority7,
                                               PSID* pSid);
// Returns NULL.
ZPLAT_API PVOID WINAPI FreeSid(PSID pSid);
ZPLAT_API BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2);
// 8 + 4 * SubAuthorityCount; undefined for an invalid SID (here 0).
ZPLAT_API DWORD WINAPI GetLengthSid(PSID pSid);
ZPLAT_API BOOL WINAPI IsValidSid(PSID pSid);

// ---- ACLs -------------------------------------------------------------------
// nAclLength: at least sizeof(ACL), at most 65532, a multiple of 4 (doc).
ZPLAT_API BOOL WINAPI InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision);
// Appends an ACCESS_ALLOWED_ACE (8 + GetLengthSid bytes);
// ERROR_ALLOTTED_SPACE_EXCEEDED when the ACL has no room left (doc).
ZPLAT_API BOOL WINAPI AddAccessAllowedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid);
// The same with inheritance flags (VALID_INHERIT_FLAGS, else ERROR_INVALID_FLAGS).
ZPLAT_API BOOL WINAPI AddAccessAllowedAceEx(PACL pAcl, DWORD dwAceRevision, DWORD AceFlags, DWORD AccessMask,
                                            PSID pSid);
ZPLAT_API BOOL WINAPI GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce);
ZPLAT_API BOOL WINAPI IsValidAcl(PACL pAcl);

// ---- Security descriptors ----------------------------------------------------
ZPLAT_API BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision);
ZPLAT_API BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent,
                                                PACL pDacl, BOOL bDaclDefaulted);
ZPLAT_API BOOL WINAPI GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, LPBOOL lpbDaclPresent,
                                                PACL* pDacl, LPBOOL lpbDaclDefaulted);
ZPLAT_API BOOL WINAPI SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID pOwner,
                                                 BOOL bOwnerDefaulted);
ZPLAT_API BOOL WINAPI SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID pGroup,
                                                 BOOL bGroupDefaulted);
// Absolute descriptors only (a self-relative one is refused), revision 1,
// valid owner, group and DACL where present.
ZPLAT_API BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor);

// ---- Checks -----------------------------------------------------------------
// Needs an impersonation token (a primary token: ERROR_NO_IMPERSONATION_TOKEN,
// doc), a valid descriptor (ERROR_INVALID_SECURITY_DESCR), a mapping, no
// unmapped generic rights (ERROR_GENERIC_NOT_MAPPED) and a privilege buffer
// of at least sizeof(PRIVILEGE_SET) (ERROR_INSUFFICIENT_BUFFER with the size
// needed). Refused access is a success with *AccessStatus FALSE and the last
// error ERROR_ACCESS_DENIED (doc).
ZPLAT_API BOOL WINAPI AccessCheck(PSECURITY_DESCRIPTOR pSecurityDescriptor, HANDLE ClientToken, DWORD DesiredAccess,
                                  PGENERIC_MAPPING GenericMapping, PPRIVILEGE_SET PrivilegeSet,
                                  LPDWORD PrivilegeSetLength, LPDWORD GrantedAccess, LPBOOL AccessStatus);

// Records the owner, group and DACL the descriptor sets for a file or folder
// (a missing one: ERROR_FILE_NOT_FOUND).
ZPLAT_API BOOL WINAPI SetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION SecurityInformation,
                                       PSECURITY_DESCRIPTOR pSecurityDescriptor);
