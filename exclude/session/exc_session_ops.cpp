// Attaching, resetting and clearing an exclusion session.
#include "session/exc_session_ops.h"

#include <cstring>

#include "api/api_services.h"
#include "queries/exc_queries.h"
#include "settings/context.h"
#include "settings/item.h"

namespace {

constexpr WORD kItemUserCode = 203;  // rdmUserCode, 9 bytes
constexpr uint32_t kJcItemUserCode = 1;
constexpr int kUserCodeUnits = 12, kUserCodeBytes = 9;

// The user code the job-control store holds for the printer, into
// rdmUserCode. A code whose ANSI form needs more than 8 bytes is not stored:
// a cut code is another user's, and the setting keeps its value.
void TakeUserCode(ExcSession* session) {
  WCHAR code[kUserCodeUnits] = {};
  if (ApiJcReadItem(session->printer, kJcItemUserCode, 1, code) != 1) return;
  code[kUserCodeUnits - 1] = 0;
  char ansi[kUserCodeBytes] = {};
  const int n = WideCharToMultiByte(CP_ACP, 0, code, -1, ansi, kUserCodeBytes, nullptr, nullptr);
  if (n > 0 && ansi[n - 1] == 0) ItemSetRaw(session->context, kItemUserCode, reinterpret_cast<uintptr_t>(ansi));
  SysWipeMemory(code, sizeof code);
  SysWipeMemory(ansi, sizeof ansi);
}

}  // namespace

void ExcReleaseContext(DrvContext* ctx) {
  if (!ctx) return;
  CtxRelease(ctx);
  CtxCacheFlush(1);
}

void ExcClearChange(ExcSession* session) {
  if (!session) return;
  SysFreeBlock(session->changeText);
  session->changeText = nullptr;
  session->changeLength = 0;
}

int32_t ExcAttachContext(ExcSession* session, int32_t queryNow) {
  if (!session) return -1;
  ExcReleaseContext(session->context);
  session->context = CtxCreate(session->printer, session->printer, nullptr, kKindExclusion);
  if (!session->context) return -1;
  // The device's trays and options; the answer itself is not needed.
  ExcRestoreBidiState(session->context, queryNow);
  TakeUserCode(session);
  return 0;
}

int32_t ExcResetSession(ExcSession* session, int32_t rebuild) {
  if (!session) return -1;
  if (session->given) std::memset(session->given, 0, session->positionCount);
  if (session->values) std::memset(session->values, 0, session->positionCount * sizeof(int32_t));
  ExcClearChange(session);
  SysFreeBlock(session->baseText);
  session->baseText = nullptr;
  session->baseLength = 0;
  return rebuild ? ExcAttachContext(session, 0) : 0;
}
