// The message boxes every setup and storage message goes through.
#pragma once

#include <cstdint>

#include "settings/context.h"

// What the composer shows; zero-fill it before use.
struct MessageRequest {
  WORD textId;       // the main text (with arguments: the format)
  WORD captionId;    // 0: the printer name
  WORD icon;         // MB_ICON...
  WORD buttons;      // MB_OK, MB_OKCANCEL ...
  const WCHAR* prefix;  // before the main text, or NULL
  int16_t argumentKind;  // 0 none, 1 one text, 2 a list of WORD values
  WORD argumentCount;    // values of kind 2 (1-8 formatted in full)
  const void* arguments;  // the text or the values, or NULL
  const WCHAR* suffix;   // after the main text, or NULL
};

// Composes and shows a message box: the prefix and two line breaks, the
// main text (the resource string, formatted with the arguments), two line
// breaks, the suffix and two line breaks. Every part is appended within the
// message's size and cut there.
// Returns MessageBoxW's answer; 0 for a request refused (NULL, arguments of
// kind 0, kind 2 without values) or when memory runs out.
int SetupComposeMessageBox(DrvContext* ctx, const MessageRequest* request, HWND owner);
// String `id` with the buttons, icon exclamation; owner NULL: the active window.
int SetupShowResourceMessage(DrvContext* ctx, HWND owner, UINT id, UINT buttons);
int SetupShowWarning(DrvContext* ctx, HWND owner, UINT id);
// IDOK or IDCANCEL (0 when refused).
int SetupAskOkCancel(DrvContext* ctx, HWND owner, UINT id);
// String `id` as the format of `text` (its "%s").
int SetupShowWarningWithText(DrvContext* ctx, HWND owner, UINT id, const WCHAR* text);
int SetupShowMessageBox(DrvContext* ctx, HWND owner, UINT id, UINT icon, UINT buttons);
// Shows the system's text for Win32 error `code` in a warning box owned by
// `owner` (NULL allowed), captioned with the printer name. A code the system
// cannot describe shows nothing. Always 1.
int SetupShowSystemError(DrvContext* ctx, DWORD code, HWND owner);
