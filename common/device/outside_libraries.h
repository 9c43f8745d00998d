// Outside libraries the DEVMODE merge and the property sheets consult: the
// tint-block and UI-control plug-ins and the job-control library.
#pragma once

#include "device/job_control.h"
#include "device/plugin_discovery.h"
#include "settings/context.h"

// The tint-block UI plug-in's id: compared exactly with the printer's list,
// without regard to case with the ids discovery finds.
constexpr char kPlugTintBlockId[] = "com.torva.zavuz.tbu";
constexpr WCHAR kPlugTintBlockIdW[] = u"com.torva.zavuz.tbu";
static_assert(sizeof kPlugTintBlockId == 20);
constexpr DWORD kPlugPathBytes = 260;  // the tint-block path buffer (ANSI)

// The tint-block plug-in's table (from TBUIGetInterface); slot 0 unused.
struct TintBlockInterface {
  void* unused;
  int(WINAPI* openSession)(void** session);
  void(WINAPI* closeSession)(void* session);
  int(WINAPI* createPage)(const void* request, HANDLE* page, void* session);
};

// The request the tint-block plug-in's page is made with.
//   offset size
//    0      4   size, 40
//    8      8   printer name (UTF-16)
//   16      4   1 when the user may change device settings
//   20      4   1 when the device prints colour
//   24      4   the authentication mode
//   28      6   the model-list entry's three numbers
//   34      2   17
//   36      2   1
struct TintBlockPageRequest {
  DWORD size;
  DWORD pad0;
  const WCHAR* printerName;
  DWORD mayChange;
  DWORD color;
  DWORD authenticationMode;
  WORD model[3];
  WORD seventeen;
  WORD one;
  WORD pad1;
};
static_assert(sizeof(TintBlockPageRequest) == 40);
static_assert(offsetof(TintBlockPageRequest, printerName) == 8);
static_assert(offsetof(TintBlockPageRequest, model) == 28);
static_assert(offsetof(TintBlockPageRequest, seventeen) == 34);

// A UI-control plug-in's table (from UICTRLGetInterface); slots 0-1 unused.
struct UiControlInterface {
  void* unused[2];
  BOOL(WINAPI* open)(HANDLE printer, HANDLE* control);
  void(WINAPI* close)(HANDLE control);
  BOOL(WINAPI* query)(HANDLE control, DWORD kind, DWORD* flag);
};
constexpr DWORD kUiControlCopyGuard = 1;
constexpr DWORD kUiControlWaterMark = 2;
constexpr DWORD kPlugInterfaceVersion = 256;

using TbuiGetInterfaceFn = int(WINAPI*)(DWORD version, void** table);
using TbuiDisposeInterfaceFn = void(WINAPI*)(void* table);
using UictrlGetInterfaceFn = BOOL(WINAPI*)(DWORD version, void** table);
using UictrlDisposeInterfaceFn = void(WINAPI*)(void* table);

// 1 when printer data "PluginIDCount"/"PluginID%d" lists the tint-block
// UI plug-in; 0 when not, or when an entry cannot be read before it.
int PlugIsTintBlockEnabled(DrvContext* ctx);
// 1 when the "ZavuzUI" plug-ins hold the tint-block plug-in with an install
// path that fits `path`.
//   path  out: the path (ANSI, at most 260 bytes with its terminator), or NULL
int PlugFindTintBlockPath(DrvContext* ctx, char* path);
// Binds the tint-block plug-in and adds its page to the device property
// sheet of the work record. Returns 1 when the page was added; 0 after
// undoing everything it bound.
int PlugOpenTintBlockPage(DrvContext* ctx);
// Closes the tint-block session and interface and frees its library.
void PlugCloseTintBlock(DrvContext* ctx);
// Lets every "UIControl" plug-in take over copy guard (items 541, 79) or
// watermark (542, 60).
void PlugApplyUiControls(DrvContext* ctx);
// Printer installation: printer data "RCapability" (REG_DWORD).
//   printer  in: the queue
//   value    in: the value to write; NULL writes 1
//   ctx      in: the context whose build switches decide (tint-block on)
// Returns 1 when written, 0 when the tint block is off or the write failed.
int PlugWriteCapability(HANDLE printer, const DWORD* value, DrvContext* ctx);
