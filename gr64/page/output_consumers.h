// The two consumers of the output stream, as the graphics library binds
// them by name at the start of a document: the spool-side writer module and
// an output-filter plug-in. Both live outside the driver; this header is
// their contract, and the stand-ins under fakes/ build against it.
#pragma once

#include <stddef.h>

#include "zplat/zplat.h"

// ---- Spool-side writer module ----------------------------------------------
// Exports looked up with GetProcAddress each time they are called; a
// missing one is skipped (without DrvSplWritePrinter the stream is dropped).
//   DrvSplStartDocEx  (printer handle, job id) -> job handle; when it is
//                     missing, DrvSplStartDoc with the same arguments
//   DrvSplWritePrinter(job handle, bytes, count, out written) -> BOOL
//   DrvSplStartPage, DrvSplEndPage, DrvSplEndDoc, DrvSplClose (job handle);
//                     their results are not used
typedef HANDLE(WINAPI* PFN_DrvSplStartDoc)(HANDLE printer, DWORD jobId);
typedef BOOL(WINAPI* PFN_DrvSplWritePrinter)(HANDLE job, LPVOID bytes, DWORD count, LPDWORD written);
typedef BOOL(WINAPI* PFN_DrvSplJobCall)(HANDLE job);

// ---- Output filter ---------------------------------------------------------
// The filter's function table. Layout (packed, 60 bytes):
//   offset  size  field
//        0     4  version word: the filter's own, never read by the driver
//        4     8  Open(out job handle, filter name list) -> BOOL
//       12     8  Close(job handle)
//       20     8  StartDoc(job handle, printer handle, job id)
//       28     8  EndDoc(job handle)
//       36     8  StartPage(job handle)
//       44     8  EndPage(job handle) -> BOOL; FALSE fails the page
//       52     8  Write(job handle, bytes, count, out written) -> BOOL, the
//                 stream's write function with DrvSplWritePrinter's contract
// The name list is the array of the filter name list: ANSI paths of the
// listed filters (the first is the filter itself), then the module's path,
// then NULL; a filter passes its output on along it.
#pragma pack(push, 1)
struct OutputFilterInterface {
  DWORD version;
  BOOL(WINAPI* Open)(HANDLE* job, LPSTR* names);
  void(WINAPI* Close)(HANDLE job);
  void(WINAPI* StartDoc)(HANDLE job, HANDLE printer, DWORD jobId);
  void(WINAPI* EndDoc)(HANDLE job);
  void(WINAPI* StartPage)(HANDLE job);
  BOOL(WINAPI* EndPage)(HANDLE job);
  BOOL(WINAPI* Write)(HANDLE job, LPVOID bytes, DWORD count, LPDWORD written);
};
#pragma pack(pop)
static_assert(offsetof(OutputFilterInterface, Open) == 4);
static_assert(offsetof(OutputFilterInterface, Write) == 52);
static_assert(sizeof(OutputFilterInterface) == 60);

// The interface version the driver asks for.
constexpr DWORD kOutputFilterVersion = 256;

// Exports of a filter library:
//   IZELTGetInterface(version, out interface) -> non-zero on success
//   IZELTDisposeInterface(interface), optional
typedef BOOL(WINAPI* PFN_IZELTGetInterface)(DWORD version, OutputFilterInterface** out);
typedef void(WINAPI* PFN_IZELTDisposeInterface)(OutputFilterInterface* filter);
