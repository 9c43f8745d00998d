// Document events of an application's printer DC: the per-user check at
// each document and page start, and the start-of-document texts the
// graphics library writes into the job header.
#include <cstring>

#include "device/job_control.h"
#include "features/ui_queue_scope.h"
#include "features/ui_spooler.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "setup/setup_user.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/pdata_help_file.h"
#include "storage/profile.h"

namespace {

constexpr size_t kPathUnits = 260;
constexpr WORD kItemPrnMethod = 209;

// The help-named resource library: the driver folder and the help file
// name of printer data with "dll" in place of its extension. A name that
// carries a folder, a drive or ".." names no library of the driver folder.
HMODULE LoadHelpLibrary(HANDLE printer) {
  WCHAR folder[kPathUnits] = {};
  if (!SfileQueryDriverDir(printer, folder, kPathUnits) || !folder[0]) return nullptr;
  WCHAR help[kPathUnits + 1] = {};
  if (!PdataReadHelpFileNameEx(help, kPathUnits * sizeof(WCHAR), printer) || !help[0]) return nullptr;
  size_t len = 0;
  size_t dot = 0;
  for (; help[len]; ++len) {
    if (help[len] == u'\\' || help[len] == u'/' || help[len] == u':') return nullptr;
    if (help[len] == u'.' && help[len + 1] == u'.') return nullptr;
    if (help[len] == u'.') dot = len;
  }
  if (dot == 0) return nullptr;
  WCHAR path[kPathUnits * 2];
  const size_t f = static_cast<size_t>(lstrlenW(folder));
  if (f + dot + 5 > kPathUnits) return nullptr;
  std::memcpy(path, folder, f * sizeof(WCHAR));
  std::memcpy(path + f, help, (dot + 1) * sizeof(WCHAR));
  std::memcpy(path + f + dot + 1, u"dll", 4 * sizeof(WCHAR));
  return LoadLibraryW(path);
}

// The queue's section and shared per-printer ini for the start-of-document
// questions. False when either is unknown.
bool StartDocIni(HANDLE printer, WCHAR* section, WCHAR* ini) {
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  if (!info || !info->pPrinterName) {
    SysFreeBlock(info);
    return false;
  }
  lstrcpynW(section, info->pPrinterName, 261);
  if (SysIsVistaOrLater() && SysInfoHasServer(info)) {
    WCHAR name[261] = {};
    PdataQueryPrinterNameEx(printer, name, 261, info);
    if (name[0]) lstrcpynW(section, name, 261);
  }
  const bool built = SfileBuildPrinterIniPathEx(ini, nullptr, 0, printer, info) != 0;
  SysFreeBlock(info);
  return built;
}

}  // namespace

void ResBuildStartDocTexts(HANDLE printer, StartDocTextRow* rows) {
  // Built for each call: two documents started at once never share a row.
  std::memset(rows, 0, sizeof(StartDocTextRow) * (kStartDocTextRows + 1));
  const WORD keys[kStartDocTextRows] = {731, 733, 735};
  for (int i = 0; i < kStartDocTextRows; ++i) {
    rows[i].key = keys[i];
    rows[i].stringId = static_cast<WORD>(15000 + i);
  }
  HMODULE library = LoadHelpLibrary(printer);
  if (!library) return;
  for (int i = 0; i < kStartDocTextRows; ++i) LoadStringW(library, rows[i].stringId, rows[i].text, 261);
  FreeLibrary(library);
}

void ResSendStartDocTexts(HANDLE printer, HDC dc) {
  StartDocTextRow rows[kStartDocTextRows + 1];
  ResBuildStartDocTexts(printer, rows);
  ExtEscape(dc, int(kStartDocTextEscape), int(kStartDocTextBytes), reinterpret_cast<LPCSTR>(rows), 0, nullptr);
}

int UiStartDocPrnMethodHeld(HANDLE printer) {
  WORD count = 0;
  const ItemDef* table = ItemStaticTable(&count);
  const WCHAR* key = nullptr;
  for (WORD i = 0; table && i < count; ++i)
    if (table[i].id == kItemPrnMethod) key = table[i].key;
  if (!key) return 0;
  WCHAR section[261] = {}, ini[kPathUnits] = {};
  if (!StartDocIni(printer, section, ini)) return 0;
  WCHAR value[kPathUnits + 1] = {};
  ProfGetString(section, key, u"", value, kPathUnits + 1, ini);
  return (value[0] == u'5' || value[0] == u'7') ? 1 : 0;
}

UINT UiStartDocApiUseFlag(HANDLE printer) {
  WCHAR section[261] = {}, ini[kPathUnits] = {};
  if (!StartDocIni(printer, section, ini)) return 0;
  return ProfGetInt(section, u"APIUseFlag", 0, ini);
}

INT UiDocumentEvent(HANDLE printer, HDC dc, INT escapeIn, ULONG, PVOID, ULONG, PVOID) {
  const int escape = static_cast<int16_t>(escapeIn & 0xFFFF);
  switch (escape) {
    case DOCUMENTEVENT_CREATEDCPRE:
    case DOCUMENTEVENT_CREATEDCPOST:
    case DOCUMENTEVENT_STARTDOCPOST:
      return 1;
    case DOCUMENTEVENT_STARTDOC: {
      // One read pass for the event: the prologue, the per-user check and
      // the clean-up ask for the same printer records, data folders and ini
      // places many times over.
      SysReadPass pass;
      UiQueueScope q(printer);
      SetupCheckUserInstall(printer, 1, q->info, q->driver);
      ResSendStartDocTexts(printer, dc);
      if (!UiStartDocPrnMethodHeld(printer) && UiStartDocApiUseFlag(printer) == 0) {
        DWORD mode = 0;
        if (LockReadAuthenticationMode(printer, &mode) && mode != 0) JcCheckAuthAtStartDoc(printer);
      }
      return 1;
    }
    case DOCUMENTEVENT_STARTPAGE: {
      SysReadPass pass;
      UiQueueScope q(printer);
      SetupCheckUserInstall(printer, 1, q->info, q->driver);
      return 1;
    }
    default:
      return 0;
  }
}
