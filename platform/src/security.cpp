// Security records: SIDs, ACLs, descriptors and tokens (see zplat/security.h).
#include "zplat/identity_host.h"
#include "zplat/security.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "handles.h"
#include "pathmap.h"
#include "sysio.h"
#include "zplat/winbase.h"
#include "zplat/security_host.h"

namespace {

// ---- Failure helpers ----------------------------------------------------------
BOOL fail(DWORD code) {
  // Lets a call set its error and return FALSE in one statement.
  SetLastError(code);
  return FALSE;
}

// Asks the fault injector about a point such as "security.GetAce". The public calls that use it
// ask before checking arguments, so an injected failure wins over a bad-parameter error.
bool faulted(const char* step) {
  std::string point = std::string("security.") + step;
  return zplat::faults::hit(point.c_str());
}

// ---- SIDs -------------------------------------------------------------------
// SIDs and ACLs sit in caller buffers of any alignment: read them bytewise.
bool sidValid(const void* p) {
  if (!p) return false;
  const auto* b = static_cast<const BYTE*>(p);
  // Reads only the first two bytes. The caller's buffer length is unknown here, so callers that
  // have a bound, such as aclValid, must check it themselves.
  return b[0] == SID_REVISION && b[1] <= SID_MAX_SUB_AUTHORITIES;
}
// Eight bytes of header and authority, then four per sub-authority: a count of 2 gives 16. Check
// sidValid first, since the count byte is taken as it stands.
DWORD sidLen(const void* p) { return 8 + 4 * static_cast<const BYTE*>(p)[1]; }

// Gives "" for an invalid SID, which userHolds then matches to no group.
std::string sidString(const void* p) {
  if (!sidValid(p)) return {};
  const auto* b = static_cast<const BYTE*>(p);
  uint64_t auth = 0;
  // The six authority bytes are stored high byte first, whereas the sub-authorities below are
  // copied in host order. Bytes 0,0,0,0,0,5 give 5, and sub-authorities 32 and 544 complete
  // "S-1-5-32-544".
  for (int i = 2; i < 8; ++i) auth = auth << 8 | b[i];
  std::string s = "S-1-" + std::to_string(auth);
  for (int i = 0; i < b[1]; ++i) {
    DWORD sub;
    std::memcpy(&sub, b + 8 + 4 * i, 4);
    s += "-" + std::to_string(sub);
  }
  return s;
}

// The groups a token of this machine's user holds.
bool userHolds(const void* sid) {
  // Compares the text form with the well-known SIDs: Everyone, Authenticated Users and Users are
  // held by any user, Administrators only when the current identity is an administrator.
  std::string s = sidString(sid);
  if (s == "S-1-1-0" || s == "S-1-5-11" || s == "S-1-5-32-545") return true;
  if (s == "S-1-5-32-544") return zplat::identity::current().admin;
  return false;
}

// ---- ACLs -------------------------------------------------------------------
WORD get16(const BYTE* p) {
  // Copied rather than dereferenced, because the field may sit at an odd address.
  WORD v;
  std::memcpy(&v, p, 2);
  return v;
}
void put16(BYTE* p, WORD v) { std::memcpy(p, &v, 2); }

// Checks an ACL's header and every ACE; `used` receives the bytes in use.
bool aclValid(const void* acl, DWORD* used = nullptr) {
  if (!acl) return false;
  const auto* b = static_cast<const BYTE*>(acl);
  WORD size = get16(b + 2), count = get16(b + 4);
  // The size field is the capacity of the whole ACL, header included, not the bytes in use.
  if (b[0] < ACL_REVISION || b[0] > ACL_REVISION_DS || size < sizeof(ACL) || size % 4 != 0) return false;
  DWORD at = sizeof(ACL);
  for (WORD i = 0; i < count; ++i) {
    // The loop keeps `at` no greater than `size`, so this unsigned subtraction cannot wrap. The
    // ACE header must fit before its size field is read.
    if (size - at < sizeof(ACE_HEADER)) return false;
    WORD aceSize = get16(b + at + 2);
    // The minimum size also guarantees that each round moves forward.
    if (aceSize < sizeof(ACE_HEADER) || aceSize % 4 != 0 || aceSize > size - at) return false;
    BYTE type = b[at];
    if (type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_DENIED_ACE_TYPE) {
      // The first 8 bytes are the ACE header and mask, the next 8 the fixed part of the SID. Only
      // once those are inside the ACE may the SID's count be read and its full length checked:
      // S-1-1-0 takes 12 bytes, so its ACE needs at least 20. ACEs of other types are checked by
      // size alone.
      if (aceSize < 8 + 8 || !sidValid(b + at + 8) || 8 + sidLen(b + at + 8) > aceSize) return false;
    }
    at += aceSize;
  }
  // This is also the offset of the first free byte, where addAllowedAce appends. It stays
  // untouched when the ACL is invalid.
  if (used) *used = at;
  return true;
}

// ACEs vary in length, so reaching one means stepping over those before it. The ACL must have
// passed aclValid and `index` must be below its count, as nothing is checked here.
const BYTE* aceAt(const void* acl, DWORD index) {
  const auto* b = static_cast<const BYTE*>(acl);
  DWORD at = sizeof(ACL);
  for (DWORD i = 0; i < index; ++i) at += get16(b + at + 2);
  return b + at;
}

// Shared body of both AddAccessAllowedAce calls; `step` names the fault point of the one that was
// called. All checks come before the first write, so a refused call leaves the ACL as it was.
BOOL addAllowedAce(PACL pAcl, DWORD rev, DWORD flags, DWORD mask, PSID sid, const char* step) {
  if (faulted(step)) return fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
  DWORD used = 0;
  if (!aclValid(pAcl, &used)) return fail(ERROR_INVALID_ACL);
  if (!sidValid(sid)) return fail(ERROR_INVALID_SID);
  if (rev < ACL_REVISION || rev > ACL_REVISION_DS) return fail(ERROR_REVISION_MISMATCH);
  if (flags & ~static_cast<DWORD>(VALID_INHERIT_FLAGS)) return fail(ERROR_INVALID_FLAGS);
  auto* b = reinterpret_cast<BYTE*>(pAcl);
  DWORD aceSize = 8 + sidLen(sid);
  // `used` never exceeds the ACL size after aclValid, so the subtraction cannot wrap. A SID with
  // two sub-authorities needs 8 + 16 = 24 bytes, which exactly fills an empty 32-byte ACL after
  // its 8-byte header.
  if (aceSize > get16(b + 2) - used) return fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
  BYTE* ace = b + used;
  ace[0] = ACCESS_ALLOWED_ACE_TYPE;
  ace[1] = static_cast<BYTE>(flags);
  put16(ace + 2, static_cast<WORD>(aceSize));
  std::memcpy(ace + 4, &mask, 4);
  std::memcpy(ace + 8, sid, sidLen(sid));
  // The new ACE becomes part of the ACL only with this count, after its bytes are complete.
  put16(b + 4, static_cast<WORD>(get16(b + 4) + 1));
  // The revision is raised when the caller asks for a higher one, never lowered.
  if (b[0] < rev) b[0] = static_cast<BYTE>(rev);
  return TRUE;
}

// ---- Descriptors ----------------------------------------------------------------
SECURITY_DESCRIPTOR* sdOf(PSECURITY_DESCRIPTOR p) { return static_cast<SECURITY_DESCRIPTOR*>(p); }

// Descriptor usable by the Set/Get calls: absolute, revision 1.
DWORD sdUsable(PSECURITY_DESCRIPTOR p) {
  // Returns the error code instead of setting it, so callers can pass it to fail() or, like
  // sdValid, just test it.
  if (!p) return ERROR_INVALID_PARAMETER;
  auto* sd = sdOf(p);
  if (sd->Revision != SECURITY_DESCRIPTOR_REVISION) return ERROR_UNKNOWN_REVISION;
  // A self-relative descriptor holds offsets where this code would follow pointers.
  if (sd->Control & SE_SELF_RELATIVE) return ERROR_INVALID_SECURITY_DESCR;
  return ERROR_SUCCESS;
}

// Goes beyond sdUsable by checking what the descriptor points to. A missing owner or group is
// accepted here; AccessCheck demands both itself. A DACL marked present but null is valid too and
// means no restriction.
bool sdValid(PSECURITY_DESCRIPTOR p) {
  if (sdUsable(p) != ERROR_SUCCESS) return false;
  auto* sd = sdOf(p);
  if (sd->Owner && !sidValid(sd->Owner)) return false;
  if (sd->Group && !sidValid(sd->Group)) return false;
  if ((sd->Control & SE_DACL_PRESENT) && sd->Dacl && !aclValid(sd->Dacl)) return false;
  if ((sd->Control & SE_SACL_PRESENT) && sd->Sacl && !aclValid(sd->Sacl)) return false;
  return true;
}

// ---- Tokens -------------------------------------------------------------------
struct Token {
  // False for a token from OpenProcessToken. CheckTokenMembership and AccessCheck refuse such a
  // token, so its level is never consulted there.
  bool impersonation;
  SECURITY_IMPERSONATION_LEVEL level;
};

// Tokens are kernel objects: they share the handle table with files and
// mutexes, so CloseHandle closes them like any other.
std::atomic<int> g_liveTokens{0};
// Counting in the constructor and destructor ties the live count to the object itself: it drops
// when the last shared reference goes, which may be later than the close of the handle.
struct TokenObject : zplat::handles::Object {
  Token token;
  explicit TokenObject(Token t) : token(t) { ++g_liveTokens; }
  ~TokenObject() override { --g_liveTokens; }
};

// `level` has meaning only while `impersonating` is true; RevertToSelf leaves the old value in
// place. The counts cover successful calls only, since they are raised after the checks.
struct ThreadState {
  bool impersonating = false;
  SECURITY_IMPERSONATION_LEVEL level = SecurityImpersonation;
  zplat::security::ImpersonationCounts counts;
};
thread_local ThreadState t_thread;

HANDLE newToken(Token t) { return zplat::handles::add(std::make_shared<TokenObject>(t)); }

// Copies the token out, so the caller's copy does not depend on the handle staying open. `t` is
// left alone when the handle is not a token.
bool findToken(HANDLE h, Token& t) {
  auto obj = zplat::handles::getAs<TokenObject>(h);
  if (!obj) return false;
  t = obj->token;
  return true;
}

// Relies on the enum running in order from anonymous to delegation.
bool validLevel(SECURITY_IMPERSONATION_LEVEL l) { return l >= SecurityAnonymous && l <= SecurityDelegation; }

// ---- SetFileSecurityW side table ---------------------------------------------------
std::mutex g_filesMu;
// Keyed by host path, so different Windows spellings that map to one host path share a record.
// Hold g_filesMu while using the reference.
std::map<std::string, zplat::security::FileSecurityRecord>& files() {
  static std::map<std::string, zplat::security::FileSecurityRecord> f;
  return f;
}

std::string keyOf(std::u16string_view path) {
  std::string host;
  // A path that does not map is taken as a host path, so a test may ask with either form:
  // u"/tmp/a" that fails to map is looked up as "/tmp/a".
  if (zplat::fs::mapPath(path, host) == ERROR_SUCCESS) return host;
  std::string s;
  for (char16_t c : path) s.push_back(static_cast<char>(c));  // a host path given as is
  return s;
}

}  // namespace

namespace zplat {
namespace security {
bool recordedFileSecurity(std::u16string_view path, FileSecurityRecord* out) {
  std::string key = keyOf(path);
  std::lock_guard<std::mutex> lk(g_filesMu);
  auto it = files().find(key);
  if (it == files().end()) return false;
  // `out` may be null when the caller only asks whether a record exists.
  if (out) *out = it->second;
  return true;
}

std::vector<FileSecurityRecord> recordedFileSecurityAll() {
  std::lock_guard<std::mutex> lk(g_filesMu);
  std::vector<FileSecurityRecord> v;
  // Copies, in order of host path, so the result stays valid after the lock is released.
  for (auto& [k, r] : files()) v.push_back(r);
  return v;
}

void clearRecordedFileSecurity() {
  std::lock_guard<std::mutex> lk(g_filesMu);
  files().clear();
}

std::string sidToString(PSID sid) { return sidString(sid); }

int openTokenCount() { return g_liveTokens.load(); }

ImpersonationCounts threadImpersonationCounts() { return t_thread.counts; }
}  // namespace security
}  // namespace zplat

// ---- Tokens -----------------------------------------------------------------------
BOOL WINAPI ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level) {
  // Impersonation does not nest: a second call just replaces the level, and a single RevertToSelf
  // ends it.
  if (faulted("ImpersonateSelf")) return fail(ERROR_NOT_ENOUGH_MEMORY);
  if (!validLevel(level)) return fail(ERROR_BAD_IMPERSONATION_LEVEL);
  t_thread.impersonating = true;
  t_thread.level = level;
  ++t_thread.counts.impersonations;
  return TRUE;
}

BOOL WINAPI RevertToSelf(void) {
  if (faulted("RevertToSelf")) return fail(ERROR_ACCESS_DENIED);
  // Succeeds, and is counted, even when the thread was not impersonating.
  t_thread.impersonating = false;
  ++t_thread.counts.reverts;
  return TRUE;
}

BOOL WINAPI OpenThreadToken(HANDLE, DWORD, BOOL, PHANDLE TokenHandle) {
  if (faulted("OpenThreadToken")) return fail(ERROR_ACCESS_DENIED);
  if (!TokenHandle) return fail(ERROR_INVALID_PARAMETER);
  // Callers commonly take this error as the cue to fall back to OpenProcessToken. The token made
  // below records the level of this moment; a later ImpersonateSelf does not alter it. The thread
  // handle is not looked at: the calling thread's state answers.
  if (!t_thread.impersonating) return fail(ERROR_NO_TOKEN);
  *TokenHandle = newToken(Token{true, t_thread.level});
  return TRUE;
}

BOOL WINAPI OpenProcessToken(HANDLE, DWORD, PHANDLE TokenHandle) {
  // The process handle and access mask are ignored. The result is not an impersonation token, so
  // it must go through DuplicateToken before AccessCheck will take it.
  if (faulted("OpenProcessToken")) return fail(ERROR_ACCESS_DENIED);
  if (!TokenHandle) return fail(ERROR_INVALID_PARAMETER);
  *TokenHandle = newToken(Token{false, SecurityAnonymous});
  return TRUE;
}

BOOL WINAPI DuplicateToken(HANDLE existing, SECURITY_IMPERSONATION_LEVEL level, PHANDLE out) {
  if (faulted("DuplicateToken")) return fail(ERROR_NOT_ENOUGH_MEMORY);
  Token t;
  if (!out) return fail(ERROR_INVALID_PARAMETER);
  // Only existence matters: the copy made below is an impersonation token of the requested level
  // whatever kind the source was. This is how a process token becomes usable for access checks.
  if (!findToken(existing, t)) return fail(ERROR_INVALID_HANDLE);
  if (!validLevel(level)) return fail(ERROR_BAD_IMPERSONATION_LEVEL);
  *out = newToken(Token{true, level});
  return TRUE;
}

BOOL WINAPI CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember) {
  if (faulted("CheckTokenMembership")) return fail(ERROR_NO_IMPERSONATION_TOKEN);
  if (!SidToCheck || !IsMember) return fail(ERROR_INVALID_PARAMETER);
  // A given handle is checked for kind only; it does not influence which groups are held.
  if (TokenHandle) {
    Token t;
    if (!findToken(TokenHandle, t)) return fail(ERROR_INVALID_HANDLE);
    if (!t.impersonation) return fail(ERROR_NO_IMPERSONATION_TOKEN);
  }
  // Without a handle: the thread's token, or a copy of the process's (doc);
  // both stand for the same user here.
  *IsMember = userHolds(SidToCheck) ? TRUE : FALSE;
  return TRUE;
}

// ---- SIDs ---------------------------------------------------------------------------
BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY auth, BYTE count, DWORD s0, DWORD s1, DWORD s2,
                                     DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* pSid) {
  if (faulted("AllocateAndInitializeSid")) return fail(ERROR_NOT_ENOUGH_MEMORY);
  // The count limit matches the eight sub-authority parameters and keeps the copy below inside
  // `subs`.
  if (!auth || !pSid || count > 8) return fail(ERROR_INVALID_PARAMETER);
  const DWORD subs[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
  // One block holds the whole SID: a count of 2 allocates 16 bytes. It belongs to the caller, who
  // releases it with FreeSid.
  auto* b = static_cast<BYTE*>(std::calloc(1, 8 + 4 * size_t{count}));
  if (!b) return fail(ERROR_NOT_ENOUGH_MEMORY);
  b[0] = SID_REVISION;
  b[1] = count;
  std::memcpy(b + 2, auth->Value, 6);
  // Only the first `count` values are used; the remaining arguments are ignored.
  std::memcpy(b + 8, subs, 4 * size_t{count});
  *pSid = b;
  return TRUE;
}

PVOID WINAPI FreeSid(PSID pSid) {
  // Pairs with the calloc in AllocateAndInitializeSid, so pass only SIDs from there; null does
  // nothing.
  std::free(pSid);
  return nullptr;
}

BOOL WINAPI EqualSid(PSID a, PSID b) {
  if (!sidValid(a) || !sidValid(b)) return FALSE;
  // Equal lengths are established first, so memcmp stays within both SIDs.
  return sidLen(a) == sidLen(b) && std::memcmp(a, b, sidLen(a)) == 0;
}

// Gives 0 for an invalid SID without setting an error.
DWORD WINAPI GetLengthSid(PSID pSid) { return sidValid(pSid) ? sidLen(pSid) : 0; }

BOOL WINAPI IsValidSid(PSID pSid) {
  if (faulted("IsValidSid")) return fail(ERROR_INVALID_SID);
  // An invalid SID is an ordinary answer here, so the last error is not set; only the injected
  // fault sets one.
  return sidValid(pSid) ? TRUE : FALSE;
}

// ---- ACLs ---------------------------------------------------------------------------
BOOL WINAPI InitializeAcl(PACL pAcl, DWORD len, DWORD rev) {
  if (faulted("InitializeAcl")) return fail(ERROR_INSUFFICIENT_BUFFER);
  if (!pAcl || rev < ACL_REVISION || rev > ACL_REVISION_DS) return fail(ERROR_INVALID_PARAMETER);
  if (len < sizeof(ACL)) return fail(ERROR_INSUFFICIENT_BUFFER);
  // The size is stored in 16 bits, and 65532 is the largest multiple of 4 that fits.
  if (len > 65532 || len % 4 != 0) return fail(ERROR_INVALID_PARAMETER);
  auto* b = reinterpret_cast<BYTE*>(pAcl);
  b[0] = static_cast<BYTE>(rev);
  b[1] = 0;
  put16(b + 2, static_cast<WORD>(len));
  // A zero count is what makes the ACL empty. The bytes after the header are not cleared, and none
  // of them is read until an ACE has been written over it.
  put16(b + 4, 0);
  put16(b + 6, 0);
  return TRUE;
}

BOOL WINAPI AddAccessAllowedAce(PACL pAcl, DWORD rev, DWORD mask, PSID sid) {
  // The plain call is the extended one with no inheritance flags.
  return addAllowedAce(pAcl, rev, 0, mask, sid, "AddAccessAllowedAce");
}

BOOL WINAPI AddAccessAllowedAceEx(PACL pAcl, DWORD rev, DWORD flags, DWORD mask, PSID sid) {
  return addAllowedAce(pAcl, rev, flags, mask, sid, "AddAccessAllowedAceEx");
}

BOOL WINAPI GetAce(PACL pAcl, DWORD index, LPVOID* pAce) {
  if (faulted("GetAce")) return fail(ERROR_INVALID_PARAMETER);
  // The whole ACL is checked before aceAt follows its size fields. The pointer handed out lies
  // inside the caller's ACL, so it lives as long as that buffer and must not be freed on its own.
  if (!pAce || !aclValid(pAcl)) return fail(ERROR_INVALID_PARAMETER);
  if (index >= get16(reinterpret_cast<const BYTE*>(pAcl) + 4)) return fail(ERROR_INVALID_PARAMETER);
  *pAce = const_cast<BYTE*>(aceAt(pAcl, index));
  return TRUE;
}

BOOL WINAPI IsValidAcl(PACL pAcl) {
  if (faulted("IsValidAcl")) return fail(ERROR_INVALID_ACL);
  return aclValid(pAcl) ? TRUE : FALSE;
}

// ---- Descriptors ---------------------------------------------------------------------
BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR p, DWORD rev) {
  if (faulted("InitializeSecurityDescriptor")) return fail(ERROR_UNKNOWN_REVISION);
  if (!p) return fail(ERROR_INVALID_PARAMETER);
  if (rev != SECURITY_DESCRIPTOR_REVISION) return fail(ERROR_UNKNOWN_REVISION);
  // Zeroing gives an absolute descriptor with no owner, group or ACLs, the form sdUsable expects
  // once the revision is set.
  std::memset(p, 0, SECURITY_DESCRIPTOR_MIN_LENGTH);
  sdOf(p)->Revision = SECURITY_DESCRIPTOR_REVISION;
  return TRUE;
}

BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR p, BOOL present, PACL dacl, BOOL defaulted) {
  if (faulted("SetSecurityDescriptorDacl")) return fail(ERROR_INVALID_SECURITY_DESCR);
  if (DWORD e = sdUsable(p)) return fail(e);
  auto* sd = sdOf(p);
  // Clearing first means a call with `present` false leaves neither flags nor a stale pointer
  // behind.
  sd->Control &= ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED);
  sd->Dacl = nullptr;
  if (present) {
    sd->Control |= SE_DACL_PRESENT;
    // Only the pointer is stored, so the ACL must outlive the descriptor. Its contents are checked
    // later, by sdValid. Null together with `present` means unrestricted access.
    sd->Dacl = dacl;
    if (defaulted) sd->Control |= SE_DACL_DEFAULTED;
  }
  return TRUE;
}

BOOL WINAPI GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR p, LPBOOL present, PACL* dacl, LPBOOL defaulted) {
  if (faulted("GetSecurityDescriptorDacl")) return fail(ERROR_INVALID_SECURITY_DESCR);
  if (!present || !dacl || !defaulted) return fail(ERROR_INVALID_PARAMETER);
  if (DWORD e = sdUsable(p)) return fail(e);
  auto* sd = sdOf(p);
  *present = (sd->Control & SE_DACL_PRESENT) ? TRUE : FALSE;
  // When no DACL is present, `dacl` and `defaulted` are left untouched, so callers must test
  // `present` before reading them.
  if (*present) {
    *dacl = sd->Dacl;
    *defaulted = (sd->Control & SE_DACL_DEFAULTED) ? TRUE : FALSE;
  }
  return TRUE;
}

BOOL WINAPI SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR p, PSID owner, BOOL defaulted) {
  if (faulted("SetSecurityDescriptorOwner")) return fail(ERROR_INVALID_SECURITY_DESCR);
  if (DWORD e = sdUsable(p)) return fail(e);
  auto* sd = sdOf(p);
  // Kept by pointer like the DACL, and not validated here; null removes the owner.
  sd->Owner = owner;
  // The bit operations promote to int, hence the cast back to the 16-bit field.
  sd->Control = static_cast<WORD>(defaulted ? sd->Control | SE_OWNER_DEFAULTED : sd->Control & ~SE_OWNER_DEFAULTED);
  return TRUE;
}

BOOL WINAPI SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR p, PSID group, BOOL defaulted) {
  if (faulted("SetSecurityDescriptorGroup")) return fail(ERROR_INVALID_SECURITY_DESCR);
  if (DWORD e = sdUsable(p)) return fail(e);
  auto* sd = sdOf(p);
  // Same rules as the owner: the caller keeps the SID alive, and null removes the group.
  sd->Group = group;
  sd->Control = static_cast<WORD>(defaulted ? sd->Control | SE_GROUP_DEFAULTED : sd->Control & ~SE_GROUP_DEFAULTED);
  return TRUE;
}

BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR p) {
  if (faulted("IsValidSecurityDescriptor")) return fail(ERROR_INVALID_SECURITY_DESCR);
  // Unlike IsValidSid and IsValidAcl, a negative answer also sets the last error.
  return sdValid(p) ? TRUE : fail(ERROR_INVALID_SECURITY_DESCR);
}

// ---- Checks --------------------------------------------------------------------------
BOOL WINAPI AccessCheck(PSECURITY_DESCRIPTOR p, HANDLE ClientToken, DWORD desired, PGENERIC_MAPPING mapping,
                        PPRIVILEGE_SET privileges, LPDWORD privilegesLength, LPDWORD granted, LPBOOL status) {
  if (faulted("AccessCheck")) return fail(ERROR_NOT_ENOUGH_MEMORY);
  if (!mapping || !privilegesLength || !granted || !status) return fail(ERROR_INVALID_PARAMETER);
  Token t;
  if (!findToken(ClientToken, t)) return fail(ERROR_INVALID_HANDLE);
  // The kind is tested before the level, because a process token's level is only a filler.
  if (!t.impersonation) return fail(ERROR_NO_IMPERSONATION_TOKEN);
  if (t.level < SecurityIdentification) return fail(ERROR_BAD_IMPERSONATION_LEVEL);
  // The descriptor must be valid and name its owner and group (doc).
  if (!sdValid(p) || !sdOf(p)->Owner || !sdOf(p)->Group) return fail(ERROR_INVALID_SECURITY_DESCR);
  // Generic bits must already have been turned into specific ones by the caller; `mapping` is used
  // below only for MAXIMUM_ALLOWED.
  if (desired & (GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL)) return fail(ERROR_GENERIC_NOT_MAPPED);
  // The size is reported even when only the buffer pointer is missing, so a caller can ask first,
  // allocate, and call again.
  if (*privilegesLength < sizeof(PRIVILEGE_SET) || !privileges) {
    *privilegesLength = sizeof(PRIVILEGE_SET);
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  privileges->PrivilegeCount = 0;
  privileges->Control = 0;
  auto* sd = sdOf(p);
  bool openToAll = !(sd->Control & SE_DACL_PRESENT) || !sd->Dacl;  // no DACL: no restriction (doc)
  // Access is granted when nothing restricts the object or when the current user is an
  // administrator.
  if (openToAll || zplat::identity::current().admin) {
    DWORD want = desired;
    // MAXIMUM_ALLOWED is a request, not a right, so it is replaced by everything the object type
    // offers. Asking for 0x02000001 with a GenericAll of 0x1F01FF grants 0x1F01FF.
    if (want & MAXIMUM_ALLOWED) want = (want & ~static_cast<DWORD>(MAXIMUM_ALLOWED)) | mapping->GenericAll;
    *granted = want;
    *status = TRUE;
  } else {
    *granted = 0;
    *status = FALSE;
    // Refusal is a result, not a failure of the call: it still returns TRUE, and callers must read
    // `status`.
    SetLastError(ERROR_ACCESS_DENIED);
  }
  return TRUE;
}

BOOL WINAPI SetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR p) {
  if (faulted("SetFileSecurityW")) return fail(ERROR_ACCESS_DENIED);
  if (!lpFileName || !p) return fail(ERROR_INVALID_PARAMETER);
  // Checked before anything is recorded, which also lets the DACL walk below rely on its sizes and
  // count.
  if (!sdValid(p)) return fail(ERROR_INVALID_SECURITY_DESCR);
  std::string host;
  if (DWORD e = zplat::fs::mapPath(lpFileName, host)) return fail(e);
  struct stat st;
  // Any failed stat is reported as a missing file. The descriptor itself goes into the side table
  // only; the host file's own permissions are not changed.
  if (zplat::sys::stat(host.c_str(), &st) != 0) return fail(ERROR_FILE_NOT_FOUND);
  auto* sd = sdOf(p);
  std::lock_guard<std::mutex> lk(g_filesMu);
  // The first call for a path creates its record; later calls update the same one.
  auto& r = files()[host];
  r.winPath = lpFileName;
  r.hostPath = host;
  // Accumulates over calls: owner (1) followed by DACL (4) leaves 5. Parts whose bit is not in
  // this call keep their earlier values.
  r.info |= info;
  ++r.calls;
  // A descriptor without an owner records "".
  if (info & OWNER_SECURITY_INFORMATION) r.owner = sidString(sd->Owner);
  if (info & GROUP_SECURITY_INFORMATION) r.group = sidString(sd->Group);
  if (info & DACL_SECURITY_INFORMATION) {
    r.daclPresent = (sd->Control & SE_DACL_PRESENT) != 0;
    // Keeps a null DACL (no restriction) apart from an absent one and from one that is empty.
    r.daclNull = r.daclPresent && !sd->Dacl;
    // A new DACL replaces the recorded entries instead of adding to them.
    r.dacl.clear();
    if (r.daclPresent && sd->Dacl) {
      WORD count = get16(reinterpret_cast<const BYTE*>(sd->Dacl) + 4);
      for (WORD i = 0; i < count; ++i) {
        const BYTE* ace = aceAt(sd->Dacl, i);
        zplat::security::AceRecord a;
        a.type = ace[0];
        a.flags = ace[1];
        std::memcpy(&a.mask, ace + 4, 4);
        // Only these two types were checked by aclValid to hold a SID at offset 8, so for others
        // the field is not read.
        if (a.type == ACCESS_ALLOWED_ACE_TYPE || a.type == ACCESS_DENIED_ACE_TYPE) a.sid = sidString(ace + 8);
        r.dacl.push_back(std::move(a));
      }
    }
  }
  return TRUE;
}
