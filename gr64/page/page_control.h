// Document and page control: the hooks that open and close a document and
// its pages, hand an open job from one device to the next, and answer the
// escapes; the binding of the stream's consumer (the spool-side writer
// module or the first output filter) behind them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;
struct GrPdev;
struct PluginList;
struct GrFilterNameList;

// ---- Hooks (GDI's signatures) ---------------------------------------------------
// Each checks its device first (ERROR_INVALID_PARAMETER and failure for a
// foreign or NULL one).
BOOL WINAPI DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
BOOL WINAPI DrvEndDoc(SURFOBJ* pso, FLONG fl);
BOOL WINAPI DrvStartPage(SURFOBJ* pso);
BOOL WINAPI DrvSendPage(SURFOBJ* pso);
BOOL WINAPI DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
// Reads at most `cjIn` bytes of `pvIn` and writes at most `cjOut` bytes of
// `pvOut` (see escapes.cpp for the table).
ULONG WINAPI DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

// ---- The consumer ---------------------------------------------------------------
// The filter name list handed to the first filter's Open: the install
// paths of the listed filters that have one, in discovery order, then
// `modulePath`, then NULL; its count is the filters written + 2. Zero-filled
// global allocations, freed with PlugFreeIdList.
//   plugins     in: the discovered output filters (may be NULL)
//   modulePath  in: the spool-side module's full path, ANSI
// Result: the list, or NULL when an allocation fails.
GrFilterNameList* GrBuildFilterNameList(const PluginList* plugins, const char* modulePath);
// Binds the loaded filter library's interface (IZELTGetInterface(256)) and
// its disposer. 1 when bound; 0 without library, getter or interface (the
// device's interface, getter and disposer are then clear).
int GrBindFilterInterface(GrPdev* pdev);
// The consumer's page and document calls. Each calls only what is bound:
// the filter's interface in filter mode, else the module's export when the
// module is loaded and exports it. GrConsumerEndPage: 0 when a filter
// refuses the page, else 1.
void GrConsumerStartPage(GrPdev* pdev);
int GrConsumerEndPage(GrPdev* pdev);
// Closes the job at the consumer, disposes the filter's interface and frees
// the library; the stream keeps no writer afterwards.
void GrConsumerClose(GrPdev* pdev);
// The same without the job calls, for a job that never opened.
void GrConsumerRelease(GrPdev* pdev);

// ---- Escapes and settings -----------------------------------------------------------
// 1 when DrvEscape answers `escape` on this device: 8, 17, 20, 42, 111 to
// 126, 140 and 141, and 19 in passthrough mode.
int GrIsEscapeSupported(const GrPdev* pdev, ULONG escape);
// 1 when the model describes `setting` and its rules do not exclude `value`.
int GrSettingSelectable(DrvContext* ctx, WORD setting, WORD value);

// ---- The first page's own lines ---------------------------------------------------------
constexpr size_t kGrJobNameLineMax = 255;  // the PJL line limit the job-name line keeps to
constexpr size_t kGrJobNameBytes = 232;    // 255 less the prefix (20) and the ending (3)
constexpr size_t kGrNotificationLineBytes = 37;
// "@PJL SET JOBNAME = \"" name "\"\r\n" into `out` (kGrJobNameLineMax bytes):
// at most 232 bytes of the name, a double-byte character of `codePage` whole
// or not at all, sanitised as every PJL value text. Returns the line's bytes.
size_t GrBuildJobNameLine(const char* name, size_t bytes, UINT codePage, char* out);
// "@PJL COMMENT NOTIFICATION = \"0x" nn "\" \r\n" (37 bytes) into `out`.
size_t GrBuildNotificationLine(WORD n, char* out);
