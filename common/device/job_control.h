// The job-control library as the context build reaches it.
#pragma once

#include "settings/context.h"

// Reads the job-identity items of `mask` from printer data; returns 0.
int JcLoadItemsFromPrinterData(DrvContext* ctx, DWORD mask);
// Loads the job-control library, writes the items of `mask`, unloads it;
// 0 when nothing was done.
int JcWriteItemsOnce(DrvContext* ctx, DWORD mask);

// ---- The job-control session of a settings import ---------------------------
// Loads the job-control library and opens a session for the context's
// printer, kept until JcCloseSession; without the library the session's
// reads and writes do nothing.
void JcOpenSession(DrvContext* ctx);
// Reads the job-item texts selected by `mask` from the open session into
// their settings; texts not stored leave the settings unchanged.
void JcReadItems(DrvContext* ctx, DWORD mask);
// Writes the settings selected by `mask` into the open session.
void JcWriteItems(DrvContext* ctx, DWORD mask);
// Closes the session and unloads the library.
void JcCloseSession(DrvContext* ctx);
// Test hook of the stand-ins: the context's printer section name as it was
// at the last call of the stand-in named `name` ("JcOpenSession" ...), ""
// when it was never called.
const WCHAR* JcPendingSectionAt(const char* name);
