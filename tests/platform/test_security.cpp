// Security records: binary layouts, tokens, the checks, the SetFileSecurityW
// side table and each step's fault point.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "zplat/security_host.h"
#include "zplat/zplat.h"

namespace {

void setAdmin(bool admin) {
  ASSERT_TRUE(zplat::updateMachine([admin](zplat::MachineState& m) { m.isAdmin = admin; }));
}

struct Sids {
  PSID admins = nullptr;
  PSID world = nullptr;
  Sids() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY, w = SECURITY_WORLD_SID_AUTHORITY;
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins);
    AllocateAndInitializeSid(&w, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &world);
  }
  ~Sids() {
    FreeSid(admins);
    FreeSid(world);
  }
};

class Security : public ::testing::Test {
 protected:
  void SetUp() override {
    setAdmin(false);
    zplat::faults::clear();
    zplat::security::clearRecordedFileSecurity();
  }
  void TearDown() override {
    RevertToSelf();
    zplat::faults::clear();
  }
};

TEST_F(Security, SidsFollowTheDocumentedLayout) {
  Sids s;
  ASSERT_NE(nullptr, s.admins);
  // S-1-5-32-544: revision, count, 6-byte authority (big-endian), then the
  // sub-authorities as DWORDs (doc).
  const BYTE admins[16] = {1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 0x02, 0, 0};
  EXPECT_EQ(16u, GetLengthSid(s.admins));
  EXPECT_EQ(0, std::memcmp(admins, s.admins, 16));
  EXPECT_EQ(12u, GetLengthSid(s.world));
  EXPECT_EQ("S-1-5-32-544", zplat::security::sidToString(s.admins));
  EXPECT_EQ("S-1-1-0", zplat::security::sidToString(s.world));
  EXPECT_TRUE(IsValidSid(s.admins));
  EXPECT_FALSE(EqualSid(s.admins, s.world));
  Sids t;
  EXPECT_TRUE(EqualSid(s.admins, t.admins));
  // More than 8 sub-authorities cannot be given to this call (doc).
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID bad = reinterpret_cast<PSID>(1);
  EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &bad));
  EXPECT_EQ(DWORD{ERROR_INVALID_PARAMETER}, GetLastError());
  BYTE notSid[8] = {2, 1, 0, 0, 0, 0, 0, 5};
  EXPECT_FALSE(IsValidSid(notSid));
  EXPECT_EQ(nullptr, FreeSid(nullptr));
}

TEST_F(Security, AclSizedByCallersHoldsExactlyItsAces) {
  Sids s;
  // The size a caller computes for two allowed ACEs (doc formula).
  DWORD size = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) + GetLengthSid(s.admins) +
               GetLengthSid(s.world);
  EXPECT_EQ(52u, size);
  alignas(4) BYTE buf[64];
  auto* acl = reinterpret_cast<PACL>(buf);
  EXPECT_FALSE(InitializeAcl(acl, 4, ACL_REVISION));
  EXPECT_EQ(DWORD{ERROR_INSUFFICIENT_BUFFER}, GetLastError());
  ASSERT_TRUE(InitializeAcl(acl, size, ACL_REVISION));
  EXPECT_EQ(size, acl->AclSize);
  ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                    s.admins));
  EXPECT_FALSE(AddAccessAllowedAceEx(acl, ACL_REVISION, 0x40, FILE_GENERIC_READ, s.world));
  EXPECT_EQ(DWORD{ERROR_INVALID_FLAGS}, GetLastError());
  ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ, s.world));
  EXPECT_EQ(2, acl->AceCount);
  // Full: the next ACE has no room (doc).
  EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ, s.world));
  EXPECT_EQ(DWORD{ERROR_ALLOTTED_SPACE_EXCEEDED}, GetLastError());
  EXPECT_TRUE(IsValidAcl(acl));

  LPVOID p = nullptr;
  ASSERT_TRUE(GetAce(acl, 0, &p));
  auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(p);
  EXPECT_EQ(buf + sizeof(ACL), static_cast<BYTE*>(p));
  EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
  EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, ace->Header.AceFlags);
  EXPECT_EQ(24, ace->Header.AceSize);
  EXPECT_EQ(DWORD{FILE_ALL_ACCESS}, ace->Mask);
  EXPECT_TRUE(EqualSid(&ace->SidStart, s.admins));
  ASSERT_TRUE(GetAce(acl, 1, &p));
  EXPECT_TRUE(EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(p)->SidStart, s.world));
  EXPECT_FALSE(GetAce(acl, 2, &p));
  // An ACE count that runs past the ACL's size is caught.
  acl->AceCount = 3;
  EXPECT_FALSE(IsValidAcl(acl));
  EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, 1, s.world));
  EXPECT_EQ(DWORD{ERROR_INVALID_ACL}, GetLastError());
}

TEST_F(Security, DescriptorRecord) {
  Sids s;
  SECURITY_DESCRIPTOR sd;
  EXPECT_FALSE(InitializeSecurityDescriptor(&sd, 2));
  EXPECT_EQ(DWORD{ERROR_UNKNOWN_REVISION}, GetLastError());
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  EXPECT_TRUE(IsValidSecurityDescriptor(&sd));
  alignas(4) BYTE buf[64];
  auto* acl = reinterpret_cast<PACL>(buf);
  ASSERT_TRUE(InitializeAcl(acl, sizeof buf, ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, s.admins));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&sd, s.admins, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorGroup(&sd, s.admins, TRUE));
  EXPECT_EQ(SE_DACL_PRESENT | SE_GROUP_DEFAULTED, sd.Control);
  EXPECT_TRUE(IsValidSecurityDescriptor(&sd));
  BOOL present = FALSE, defaulted = TRUE;
  PACL got = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(&sd, &present, &got, &defaulted));
  EXPECT_TRUE(present);
  EXPECT_FALSE(defaulted);
  EXPECT_EQ(acl, got);
  // A broken ACL makes the descriptor invalid.
  acl->AclSize = 6;
  EXPECT_FALSE(IsValidSecurityDescriptor(&sd));
  EXPECT_EQ(DWORD{ERROR_INVALID_SECURITY_DESCR}, GetLastError());
}

TEST_F(Security, ThreadTokensFollowImpersonation) {
  HANDLE t = nullptr;
  int tokens = zplat::security::openTokenCount();
  auto before = zplat::security::threadImpersonationCounts();
  // No impersonation: no thread token (doc, 1008).
  EXPECT_FALSE(OpenThreadToken(nullptr, TOKEN_QUERY, TRUE, &t));
  EXPECT_EQ(DWORD{ERROR_NO_TOKEN}, GetLastError());
  EXPECT_EQ(1008u, GetLastError());
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  ASSERT_TRUE(OpenThreadToken(nullptr, TOKEN_QUERY, TRUE, &t));
  EXPECT_NE(nullptr, t);
  ASSERT_TRUE(RevertToSelf());
  EXPECT_FALSE(OpenThreadToken(nullptr, TOKEN_QUERY, TRUE, &t));
  EXPECT_EQ(DWORD{ERROR_NO_TOKEN}, GetLastError());
  auto counts = zplat::security::threadImpersonationCounts();
  EXPECT_EQ(before.impersonations + 1, counts.impersonations);
  EXPECT_EQ(before.reverts + 1, counts.reverts);
  EXPECT_EQ(tokens + 1, zplat::security::openTokenCount());  // the caller still owns the handle
}

// AccessCheck answers from the administrator flag, for an impersonation
// token only; the process token is a primary token (doc: 1309).
TEST_F(Security, AccessCheckNeedsAnImpersonationToken) {
  Sids s;
  alignas(4) BYTE buf[64];
  auto* acl = reinterpret_cast<PACL>(buf);
  ASSERT_TRUE(InitializeAcl(acl, sizeof buf, ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, s.admins));
  SECURITY_DESCRIPTOR sd;
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&sd, s.admins, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorGroup(&sd, s.admins, FALSE));
  GENERIC_MAPPING map = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};

  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  HANDLE thread = nullptr, process = nullptr;
  ASSERT_TRUE(OpenThreadToken(nullptr, TOKEN_QUERY, TRUE, &thread));
  ASSERT_TRUE(RevertToSelf());
  ASSERT_TRUE(OpenProcessToken(nullptr, TOKEN_QUERY | TOKEN_DUPLICATE, &process));

  struct Case {
    bool admin;
    bool useThreadToken;
    BOOL result;
    DWORD error;   // when result is FALSE, or the access was refused
    BOOL status;
  } cases[] = {
      {true, true, TRUE, 0, TRUE},                               // doc
      {false, true, TRUE, ERROR_ACCESS_DENIED, FALSE},           // doc
      {true, false, FALSE, ERROR_NO_IMPERSONATION_TOKEN, FALSE}, // doc
      {false, false, FALSE, ERROR_NO_IMPERSONATION_TOKEN, FALSE},
  };
  for (const auto& c : cases) {
    setAdmin(c.admin);
    PRIVILEGE_SET ps;
    DWORD psLen = sizeof ps, granted = 0xDEAD;
    BOOL status = 2;
    SetLastError(0);
    BOOL r = AccessCheck(&sd, c.useThreadToken ? thread : process, FILE_GENERIC_READ, &map, &ps, &psLen, &granted,
                         &status);
    EXPECT_EQ(c.result, r) << c.admin << c.useThreadToken;
    EXPECT_EQ(c.error, GetLastError()) << c.admin << c.useThreadToken;
    if (r) {
      EXPECT_EQ(c.status, status);
      EXPECT_EQ(c.status ? DWORD{FILE_GENERIC_READ} : 0u, granted);
    }
  }
  setAdmin(true);
  PRIVILEGE_SET ps;
  DWORD psLen = 4, granted = 0;
  BOOL status = FALSE;
  // A short privilege buffer gets the size it needs (doc).
  EXPECT_FALSE(AccessCheck(&sd, thread, FILE_GENERIC_READ, &map, &ps, &psLen, &granted, &status));
  EXPECT_EQ(DWORD{ERROR_INSUFFICIENT_BUFFER}, GetLastError());
  EXPECT_EQ(sizeof(PRIVILEGE_SET), psLen);
  // Generic rights must be mapped first (doc).
  EXPECT_FALSE(AccessCheck(&sd, thread, GENERIC_READ, &map, &ps, &psLen, &granted, &status));
  EXPECT_EQ(DWORD{ERROR_GENERIC_NOT_MAPPED}, GetLastError());
  // MAXIMUM_ALLOWED grants what the mapping calls "all".
  ASSERT_TRUE(AccessCheck(&sd, thread, MAXIMUM_ALLOWED, &map, &ps, &psLen, &granted, &status));
  EXPECT_EQ(DWORD{FILE_ALL_ACCESS}, granted);
  // A descriptor without owner and group is refused (doc).
  ASSERT_TRUE(SetSecurityDescriptorGroup(&sd, nullptr, FALSE));
  EXPECT_FALSE(AccessCheck(&sd, thread, FILE_GENERIC_READ, &map, &ps, &psLen, &granted, &status));
  EXPECT_EQ(DWORD{ERROR_INVALID_SECURITY_DESCR}, GetLastError());
  // A copy of the process token is an impersonation token.
  ASSERT_TRUE(SetSecurityDescriptorGroup(&sd, s.admins, FALSE));
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateToken(process, SecurityImpersonation, &dup));
  ASSERT_TRUE(AccessCheck(&sd, dup, FILE_GENERIC_READ, &map, &ps, &psLen, &granted, &status));
  EXPECT_TRUE(status);
}

TEST_F(Security, MembershipFollowsTheAdministratorFlag) {
  Sids s;
  for (bool admin : {false, true}) {
    setAdmin(admin);
    BOOL member = 2;
    ASSERT_TRUE(CheckTokenMembership(nullptr, s.admins, &member));
    EXPECT_EQ(admin ? TRUE : FALSE, member);
    ASSERT_TRUE(CheckTokenMembership(nullptr, s.world, &member));
    EXPECT_TRUE(member);
  }
  HANDLE process = nullptr;
  ASSERT_TRUE(OpenProcessToken(nullptr, TOKEN_QUERY, &process));
  BOOL member = FALSE;
  // A handle must be an impersonation token (doc).
  EXPECT_FALSE(CheckTokenMembership(process, s.admins, &member));
  EXPECT_EQ(DWORD{ERROR_NO_IMPERSONATION_TOKEN}, GetLastError());
}

// What a driver does to create a shared data folder that everyone may use:
// SIDs, an inheritable ACL, a descriptor, SetFileSecurityW. Returns the step
// that failed ("" when none) and frees everything on every path.
struct Outcome {
  std::string failedAt;
  DWORD error = 0;
};

Outcome sharedFolderSequence(const char16_t* path) {
  Outcome o;
  PSID admins = nullptr, world = nullptr;
  PACL acl = nullptr;
  SECURITY_DESCRIPTOR sd;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY, w = SECURITY_WORLD_SID_AUTHORITY;
  auto step = [&](BOOL ok, const char* name) {
    if (!ok && o.failedAt.empty()) {
      o.failedAt = name;
      o.error = GetLastError();
    }
    return ok != FALSE;
  };
  if (step(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                    &admins),
           "AllocateAndInitializeSid") &&
      step(AllocateAndInitializeSid(&w, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &world),
           "AllocateAndInitializeSid")) {
    DWORD size = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) + GetLengthSid(admins) +
                 GetLengthSid(world);
    acl = static_cast<PACL>(std::malloc(size));
    DWORD inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    (void)(step(InitializeAcl(acl, size, ACL_REVISION), "InitializeAcl") &&
           step(AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, admins), "AddAccessAllowedAceEx") &&
           step(AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ | FILE_GENERIC_WRITE, world),
                "AddAccessAllowedAce") &&
           step(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION), "InitializeSecurityDescriptor") &&
           step(SetSecurityDescriptorOwner(&sd, admins, FALSE), "SetSecurityDescriptorOwner") &&
           step(SetSecurityDescriptorGroup(&sd, admins, FALSE), "SetSecurityDescriptorGroup") &&
           step(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE), "SetSecurityDescriptorDacl") &&
           step(IsValidSecurityDescriptor(&sd), "IsValidSecurityDescriptor") &&
           step(SetFileSecurityW(path, DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &sd),
                "SetFileSecurityW"));
  }
  std::free(acl);
  if (world) FreeSid(world);
  if (admins) FreeSid(admins);
  return o;
}

class SharedFolder : public Security {
 protected:
  void SetUp() override {
    Security::SetUp();
    std::filesystem::create_directories(zplat::rootDir() + "/fs/C/ProgramData/Zelt");
  }
};

TEST_F(SharedFolder, RecordedInTheSideTable) {
  Outcome o = sharedFolderSequence(u"C:\\ProgramData\\Zelt");
  ASSERT_EQ("", o.failedAt) << o.error;
  zplat::security::FileSecurityRecord r;
  ASSERT_TRUE(zplat::security::recordedFileSecurity(u"C:\\ProgramData\\Zelt", &r));
  EXPECT_EQ(u"C:\\ProgramData\\Zelt", r.winPath);
  EXPECT_EQ(DWORD{DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION}, r.info);
  EXPECT_EQ("S-1-5-32-544", r.owner);
  EXPECT_EQ("", r.group);  // not asked for
  EXPECT_TRUE(r.daclPresent);
  ASSERT_EQ(2u, r.dacl.size());
  EXPECT_EQ("S-1-5-32-544", r.dacl[0].sid);
  EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, r.dacl[0].flags);
  EXPECT_EQ(DWORD{FILE_ALL_ACCESS}, r.dacl[0].mask);
  EXPECT_EQ("S-1-1-0", r.dacl[1].sid);
  EXPECT_EQ(0, r.dacl[1].flags);
  EXPECT_EQ(DWORD{FILE_GENERIC_READ | FILE_GENERIC_WRITE}, r.dacl[1].mask);
  // A missing folder is an error and leaves no record.
  o = sharedFolderSequence(u"C:\\ProgramData\\Missing");
  EXPECT_EQ("SetFileSecurityW", o.failedAt);
  EXPECT_EQ(DWORD{ERROR_FILE_NOT_FOUND}, o.error);
  EXPECT_FALSE(zplat::security::recordedFileSecurity(u"C:\\ProgramData\\Missing", nullptr));
}

// Each step's fault point makes that step fail with its documented code, and
// the sequence stops there without recording anything.
TEST_F(SharedFolder, EachStepFailsCleanly) {
  struct Case {
    const char* step;
    DWORD error;
  } cases[] = {
      {"AllocateAndInitializeSid", ERROR_NOT_ENOUGH_MEMORY},
      {"InitializeAcl", ERROR_INSUFFICIENT_BUFFER},
      {"AddAccessAllowedAceEx", ERROR_ALLOTTED_SPACE_EXCEEDED},
      {"AddAccessAllowedAce", ERROR_ALLOTTED_SPACE_EXCEEDED},
      {"InitializeSecurityDescriptor", ERROR_UNKNOWN_REVISION},
      {"SetSecurityDescriptorOwner", ERROR_INVALID_SECURITY_DESCR},
      {"SetSecurityDescriptorGroup", ERROR_INVALID_SECURITY_DESCR},
      {"SetSecurityDescriptorDacl", ERROR_INVALID_SECURITY_DESCR},
      {"IsValidSecurityDescriptor", ERROR_INVALID_SECURITY_DESCR},
      {"SetFileSecurityW", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    zplat::faults::clear();
    zplat::security::clearRecordedFileSecurity();
    zplat::faults::arm((std::string("security.") + c.step).c_str());
    Outcome o = sharedFolderSequence(u"C:\\ProgramData\\Zelt");
    EXPECT_EQ(c.step, o.failedAt);
    EXPECT_EQ(c.error, o.error) << c.step;
    EXPECT_FALSE(zplat::security::recordedFileSecurity(u"C:\\ProgramData\\Zelt", nullptr)) << c.step;
  }
}

TEST_F(Security, TokenStepsFailCleanly) {
  Sids s;
  HANDLE t = nullptr;
  BOOL member = FALSE;
  zplat::faults::arm("security.ImpersonateSelf");
  EXPECT_FALSE(ImpersonateSelf(SecurityImpersonation));
  EXPECT_EQ(DWORD{ERROR_NOT_ENOUGH_MEMORY}, GetLastError());
  EXPECT_FALSE(OpenThreadToken(nullptr, TOKEN_QUERY, TRUE, &t));  // nothing half-done
  EXPECT_EQ(DWORD{ERROR_NO_TOKEN}, GetLastError());
  struct Case {
    const char* point;
    DWORD error;
  } cases[] = {{"security.OpenThreadToken", ERROR_ACCESS_DENIED},
               {"security.OpenProcessToken", ERROR_ACCESS_DENIED},
               {"security.RevertToSelf", ERROR_ACCESS_DENIED},
               {"security.CheckTokenMembership", ERROR_NO_IMPERSONATION_TOKEN},
               {"security.AccessCheck", ERROR_NOT_ENOUGH_MEMORY},
               {"security.DuplicateToken", ERROR_NOT_ENOUGH_MEMORY}};
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  HANDLE thread = nullptr;
  ASSERT_TRUE(OpenThreadToken(nullptr, TOKEN_QUERY, TRUE, &thread));
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  GENERIC_MAPPING map = {1, 2, 4, 7};
  int tokens = zplat::security::openTokenCount();
  for (const auto& c : cases) {
    zplat::faults::clear();
    zplat::faults::arm(c.point);
    PRIVILEGE_SET ps;
    DWORD psLen = sizeof ps, granted = 0;
    BOOL status = FALSE;
    BOOL r = TRUE;
    std::string p = c.point;
    if (p == "security.OpenThreadToken") r = OpenThreadToken(nullptr, TOKEN_QUERY, TRUE, &t);
    if (p == "security.OpenProcessToken") r = OpenProcessToken(nullptr, TOKEN_QUERY, &t);
    if (p == "security.RevertToSelf") r = RevertToSelf();
    if (p == "security.CheckTokenMembership") r = CheckTokenMembership(nullptr, s.admins, &member);
    if (p == "security.AccessCheck") r = AccessCheck(&sd, thread, 1, &map, &ps, &psLen, &granted, &status);
    if (p == "security.DuplicateToken") r = DuplicateToken(thread, SecurityImpersonation, &t);
    EXPECT_FALSE(r) << p;
    EXPECT_EQ(c.error, GetLastError()) << p;
  }
  EXPECT_EQ(tokens, zplat::security::openTokenCount());  // no handle made by a failed call
  // The refused RevertToSelf left the impersonation in place.
  zplat::faults::clear();
  EXPECT_TRUE(OpenThreadToken(nullptr, TOKEN_QUERY, TRUE, &t));
}

}  // namespace
