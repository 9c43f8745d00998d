// The twelve exclusion exports of the library.
//
// Every export that takes a session checks the handle against the live set
// first: a freed handle, or one never returned, is answered as NULL. Every
// text answer goes through ExcAnswer (the two-call protocol); a needed-size
// pointer may be NULL.
#include <climits>
#include <cstring>

#include "api/api_services.h"
#include "engine/exc_engine.h"
#include "pjl/pjl_commands.h"
#include "pjl/pjl_line.h"
#include "pjl/pjl_text.h"
#include "pjl/pjl_watermark.h"
#include "model/what_if.h"
#include "session/exc_session.h"
#include "session/exc_session_ops.h"
#include "settings/context.h"
#include "settings/devmode_buffer.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/user_lists.h"
#include "values/exc_values.h"

#define EXC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kPathUnits = 260;
constexpr WORD kItemWmKind = 117;  // rdmWmKind
// The DEVMODEA the exports hand out: the public part shrinks from 220 to
// 156 bytes, the private part stays.
constexpr int32_t kDevmodeAnsiSize = static_cast<int32_t>(kDmDevmodeSize) - 64;
static_assert(kDevmodeAnsiSize == 1172);

// A printer name converted with the ANSI code page into 260 units. A NULL
// name, or one that does not fit whole, gives false: a cut name would open
// another printer.
bool WideName(const char* printer, WCHAR* wide) {
  if (!printer) return false;
  const int n = MultiByteToWideChar(CP_ACP, 0, printer, -1, wide, kPathUnits);
  return n > 0 && wide[n - 1] == 0;
}

HANDLE OpenNamed(const char* printer) {
  WCHAR wide[kPathUnits] = {};
  HANDLE h = nullptr;
  if (!WideName(printer, wide) || !OpenPrinterW(wide, &h, nullptr)) return nullptr;
  return h;
}

// A caller's text: its length when it is below INT32_MAX - 1 bytes, else -1
// (refused before it is parsed).
int64_t TextLength(const char* text) {
  const size_t limit = static_cast<size_t>(INT32_MAX) - 1;
  const void* end = std::memchr(text, 0, limit);
  return end ? static_cast<const char*>(end) - text : -1;
}

void FreeSession(ExcSession* session) {
  if (!session) return;
  ExcResetSession(session, 0);
  SysFreeBlock(session->given);
  SysFreeBlock(session->values);
  ExcReleaseContext(session->context);
  if (session->printer) ClosePrinter(session->printer);
  SysFreeBlock(session);
}

// Cuts an ANSI name to at most 31 bytes and a NUL, never after a lead byte
// whose trail would be lost.
void CopyAnsiName(char* out, const char* name) {
  std::memset(out, 0, 32);
  size_t n = 0;
  while (name && name[n] && n < 31) {
    const auto b = static_cast<BYTE>(name[n]);
    if (IsDBCSLeadByte(b)) {
      if (n + 1 >= 31 || !name[n + 1]) break;
      out[n] = name[n];
      out[n + 1] = name[n + 1];
      n += 2;
      continue;
    }
    out[n] = name[n];
    ++n;
  }
}

}  // namespace

EXC_EXPORT void* ExcGetExclusive(const char* printer) {
  WCHAR wide[kPathUnits] = {};
  if (!WideName(printer, wide)) return nullptr;
  auto* session = static_cast<ExcSession*>(SysAllocZero(sizeof(ExcSession)));
  if (!session) return nullptr;
  session->positionCount = kExcPositionCount;
  if (!OpenPrinterW(wide, &session->printer, nullptr)) session->printer = nullptr;
  session->given = static_cast<uint8_t*>(SysAllocZero(kExcPositionCount));
  session->values = static_cast<int32_t*>(SysAllocZero(kExcPositionCount * sizeof(int32_t)));
  if (!session->printer || !session->given || !session->values || ExcAttachContext(session, 1) != 0 ||
      ExcSessionAdmit(session) != 0) {
    FreeSession(session);
    return nullptr;
  }
  return session;
}

EXC_EXPORT void ExcFreeExclusive(void* handle) {
  auto* session = static_cast<ExcSession*>(handle);
  // Only a live session is freed, once: a second free, or a handle never
  // returned, does nothing.
  if (!handle || !ExcSessionRetire(session)) return;
  FreeSession(session);
}

EXC_EXPORT int32_t ExcSetCommandBase(void* handle, const char* pjl, int32_t* needed) {
  ExcSession* session = ExcSessionLive(handle);
  if (!session) return -1;
  ExcSetNeeded(needed, 0);
  if (ExcResetSession(session, 1) != 0) return -1;
  if (!pjl) return -2;
  const int64_t length = TextLength(pjl);
  if (length < 0) return -1;
  char name[kPjlTokenSize], value[kPjlTokenSize];
  for (int64_t at = 0; at < length;) {
    const int32_t n = ExcParsePjlLine(pjl + at, name, value);
    if (n < 0) return -1;
    if (n == 0) break;
    if (const PjlCommandDef* command = ExcFindCommand(session, name, kPjlKindJob | kPjlKindOption))
      ExcApplyCommand(session, command, name, value, 0);
    at += n;
  }
  if (ExcCheckMandatory(session) != 0) {
    ExcResetSession(session, 1);
    return -2;
  }
  auto* base = static_cast<char*>(SysAllocZero(static_cast<size_t>(length) + 1));
  if (!base) return -1;
  std::memcpy(base, pjl, static_cast<size_t>(length));
  session->baseText = base;
  session->baseLength = static_cast<uint32_t>(length + 1);
  const int32_t result = ExcComputeChange(session, nullptr, 0);
  ExcSetNeeded(needed, session->changeLength);
  return result;
}

EXC_EXPORT int32_t ExcGetCommandBase(void* handle, int32_t size, char* buffer, int32_t* needed) {
  ExcSession* session = ExcSessionLive(handle);
  if (!session) return -1;
  return ExcAnswer(session->baseText, session->baseText ? session->baseLength : 0, size, buffer, needed);
}

EXC_EXPORT int32_t ExcUpdateCommand(void* handle, const char* line, int32_t* needed) {
  ExcSession* session = ExcSessionLive(handle);
  if (!session) return -1;
  if (!line) return 0;
  ExcSetNeeded(needed, 0);
  ExcClearChange(session);
  if (TextLength(line) < 0) return -1;
  char name[kPjlTokenSize], value[kPjlTokenSize];
  if (ExcParsePjlLine(line, name, value) < 0) return -1;
  const PjlCommandDef* command = ExcFindCommand(session, name, kPjlKindJob);
  if (!command || !ExcIsCommandApplicable(session, command)) return 0;
  const int32_t applied = ExcApplyCommand(session, command, name, value, 1);
  const int32_t result = ExcComputeChange(session, line, applied);
  ExcSetNeeded(needed, session->changeLength);
  return result;
}

EXC_EXPORT int32_t ExcGetCommandChange(void* handle, int32_t size, char* buffer, int32_t* needed) {
  ExcSession* session = ExcSessionLive(handle);
  if (!session) return -1;
  const int64_t length = session->changeText ? session->changeLength : 0;
  const int32_t result = ExcAnswer(session->changeText, length, size, buffer, needed);
  // Handed out once: a copied change text is gone.
  if (result == 0 && length) ExcClearChange(session);
  return result;
}

EXC_EXPORT int32_t ExcGetCommandValue(void* handle, const char* name, int32_t onlyAllowed, int32_t size,
                                      char* buffer, int32_t* needed) {
  ExcSession* session = ExcSessionLive(handle);
  if (!session) return -1;
  ExcSetNeeded(needed, 0);
  const PjlCommandDef* command = ExcFindCommand(session, name, kPjlKindJob);
  if (!command) return 0;
  if (onlyAllowed && !ExcIsCommandApplicable(session, command)) return 0;
  PjlTextBuffer list;
  if (PjlTextInit(&list) != 0) return -1;
  switch (command->valueType) {
    case kPjlTypeList:
      ExcListListValues(session, command, name, onlyAllowed, &list);
      break;
    case kPjlTypeTwoState:
      ExcListPairValues(session, command, name, onlyAllowed, &list);
      break;
    case kPjlTypeNumber:
      ExcListNumberValues(session, command, onlyAllowed, &list);
      break;
    default:
      break;
  }
  const int32_t result = ExcAnswer(list.data, list.length, size, buffer, needed);
  PjlTextFree(&list);
  return result;
}

EXC_EXPORT int32_t ExcGetPrinterOption(void* handle, const char* name, int32_t size, char* buffer,
                                       int32_t* needed) {
  ExcSession* session = ExcSessionLive(handle);
  if (!session) return -1;
  ExcSetNeeded(needed, 0);
  const PjlCommandDef* command = ExcFindCommand(session, name, kPjlKindOption);
  uint32_t count = 0;
  const PjlValueDef* entries = ExcCommandValues(command, &count);
  if (!entries) return 0;
  PjlTextBuffer list;
  if (PjlTextInit(&list) != 0) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    if (!entries[i].text || !ExcIsValueInstalled(session->context, command, &entries[i])) continue;
    if (PjlTextAppend(&list, entries[i].text) != 0 || PjlTextAppendByte(&list, 0) != 0) {
      PjlTextFree(&list);
      return -1;
    }
  }
  int32_t result = 0;
  if (list.length > 0) {
    if (PjlTextAppendByte(&list, 0) != 0) {
      PjlTextFree(&list);
      return -1;
    }
    result = ExcAnswer(list.data, list.length, size, buffer, needed);
  }
  PjlTextFree(&list);
  return result;
}

EXC_EXPORT int32_t ExcGetPrinterValue(void* handle, const char* name, int32_t size, char* buffer,
                                      int32_t* needed) {
  ExcSession* session = ExcSessionLive(handle);
  if (!session) return -1;
  ExcSetNeeded(needed, 0);
  const PjlCommandDef* command = ExcFindCommand(session, name, kPjlKindPrinterValue);
  if (!command) return 0;
  // The value's text into a text of our own, then out under the protocol:
  // a caller's size and buffer are judged in one place.
  int32_t textSize = 0;
  ExcFormatPrinterValue(session->context, command, 0, nullptr, &textSize);
  if (textSize <= 0) return 0;
  auto* text = static_cast<char*>(SysAllocZero(static_cast<size_t>(textSize)));
  if (!text) return -1;
  int32_t got = 0;
  ExcFormatPrinterValue(session->context, command, textSize, text, &got);
  const int32_t result = got == textSize ? ExcAnswer(text, textSize, size, buffer, needed) : -1;
  SysWipeMemory(text, static_cast<size_t>(textSize));  // a user code may be among them
  SysFreeBlock(text);
  return result;
}

EXC_EXPORT int32_t ExcGetWaterMarkList(void* handle, int32_t kind, int32_t size, char* buffer, int32_t* needed) {
  ExcSession* session = ExcSessionLive(handle);
  if (!session || !session->context) return -1;
  DrvContext* ctx = session->context;
  PjlTextBuffer text;
  if (PjlTextInit(&text) != 0) return -1;
  // Loading a stamp writes its settings: the whole state a trial changes is
  // given back afterwards, so later answers do not depend on this one.
  RuleWhatIfSaveArea* save = RuleWhatIfSave(ctx);
  if (!save) {
    PjlTextFree(&text);
    return -1;
  }
  const int count = UlistGetWatermarkCount(ctx);
  const uint64_t wanted = kind == 0 ? 1 : 2;
  for (int i = 0; i < count; ++i) {
    // The load answers the settings-file transfer's result, which can be 0
    // for a stamp section that loaded whole: the kind read afterwards is the
    // judge. Cleared first, a stamp that cannot be read is
    // taken by no kind rather than as the one before it.
    ItemSetRaw(ctx, kItemWmKind, 0);
    UlistLoadWatermarkByIndex(ctx, i);
    if (ItemGetRaw(ctx, kItemWmKind, nullptr) != wanted) continue;
    if (ExcBuildWatermarkPjl(&text, ctx, static_cast<uint32_t>(kind)) != 0) break;
  }
  RuleWhatIfRestore(ctx, save);
  int32_t result = 0;
  ExcSetNeeded(needed, 0);
  if (text.length > 0) {
    if (PjlTextAppendByte(&text, 0) != 0) {
      PjlTextFree(&text);
      return -1;
    }
    result = ExcAnswer(text.data, text.length, size, buffer, needed);
  }
  PjlTextFree(&text);
  return result;
}

EXC_EXPORT int32_t ExcGetIniFileName(const char* printer, int32_t size, char* buffer, int32_t* needed) {
  HANDLE h = OpenNamed(printer);
  if (!h) return -1;
  WCHAR path[kPathUnits] = {};
  const int perUser = SysIsTerminalServerCached(h) ? 1 : 0;
  int ok = SfileBuildPrinterIniPath(path, nullptr, perUser, h);
  char ansi[kPathUnits] = {};
  if (ok) {
    const int n = WideCharToMultiByte(CP_ACP, 0, path, -1, ansi, kPathUnits, nullptr, nullptr);
    ok = n > 0 && ansi[n - 1] == 0;
  }
  ClosePrinter(h);
  if (!ok) return -1;
  const int64_t n = static_cast<int64_t>(std::strlen(ansi));
  return ExcAnswer(ansi, n ? n + 1 : 0, size, buffer, needed);
}

EXC_EXPORT int32_t ExcGetDriverDevmode(const char* printer, int32_t mode, int32_t size, DEVMODEA* out,
                                       int32_t* needed) {
  ExcSetNeeded(needed, kDevmodeAnsiSize);
  if (size < kDevmodeAnsiSize || !out) return 1;
  if (mode != 1) return -1;
  HANDLE h = OpenNamed(printer);
  if (!h) return -1;
  int32_t result = -1;
  auto* wide = static_cast<BYTE*>(SysAllocZero(kDmDevmodeSize));
  DrvContext* ctx = wide ? CtxCreate(h, h, nullptr, kKindExclusion) : nullptr;
  if (ctx && ApiFillDriverDevmode(ctx, wide) > 0) {
    auto* a = reinterpret_cast<BYTE*>(out);
    std::memset(a, 0, kDevmodeAnsiSize);
    // 0-31: the name as the caller passed it, whole characters only.
    CopyAnsiName(reinterpret_cast<char*>(a), printer);
    // 32-69: dmSpecVersion through dmCollate, dmSize reduced by 64.
    std::memcpy(a + 32, wide + 64, 38);
    WORD dmSize = 0;
    std::memcpy(&dmSize, a + 36, 2);
    dmSize = static_cast<WORD>(dmSize - 64);
    std::memcpy(a + 36, &dmSize, 2);
    // 70-101: dmFormName in the ANSI code page.
    WCHAR form[33] = {};
    std::memcpy(form, wide + 102, 64);
    char formAnsi[64] = {};
    WideCharToMultiByte(CP_ACP, 0, form, -1, formAnsi, sizeof formAnsi, nullptr, nullptr);
    CopyAnsiName(reinterpret_cast<char*>(a + 70), formAnsi);
    // 102 on: dmLogPixels onward and the private part.
    WORD driverExtra = 0;
    std::memcpy(&driverExtra, a + 38, 2);
    const size_t tail = static_cast<size_t>(dmSize) + driverExtra > 102 ? static_cast<size_t>(dmSize) + driverExtra - 102 : 0;
    std::memcpy(a + 102, wide + 166, tail < kDmDevmodeSize - 166 ? tail : kDmDevmodeSize - 166);
    result = 0;
  }
  ExcReleaseContext(ctx);
  SysFreeBlock(wide);
  ClosePrinter(h);
  return result;
}
