// The print spooler: printers, drivers, forms and printer data.
//
// Printers, drivers and their data are files under the platform root,
// shared by every process that uses it (see docs/spooler.md).
//
// Rights: an open grants what it asks for or fails with
// ERROR_ACCESS_DENIED. Administer rights (PRINTER_ACCESS_ADMINISTER,
// SERVER_ACCESS_ADMINISTER, or any of DELETE, WRITE_DAC, WRITE_OWNER, so
// PRINTER_ALL_ACCESS and SERVER_ALL_ACCESS) need a user who administers the
// printer: a machine administrator or a user the printer names. An open
// without defaults grants PRINTER_ACCESS_USE. Writes of printer data and
// SetPrinterW need administer rights on the handle.
//
// Information records come back as one self-contained block (strings and
// DEVMODE inside the caller's buffer), with the two-call protocol: a
// buffer that is too small fails with ERROR_INSUFFICIENT_BUFFER and the size
// needed.
#pragma once

#include <stddef.h>

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"

typedef struct _PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  ACCESS_MASK DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

typedef struct _PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;
  LPWSTR pName;
  LPWSTR pComment;
} PRINTER_INFO_1W, *PPRINTER_INFO_1W;

typedef struct _PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;

typedef struct _PRINTER_INFO_7W {
  LPWSTR pszObjectGUID;
  DWORD dwAction;
} PRINTER_INFO_7W, *PPRINTER_INFO_7W;

typedef struct _DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W, *LPDRIVER_INFO_2W;

typedef struct _DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
} DRIVER_INFO_3W, *PDRIVER_INFO_3W, *LPDRIVER_INFO_3W;

typedef struct _FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;
  RECTL ImageableArea;
} FORM_INFO_1W, *PFORM_INFO_1W, *LPFORM_INFO_1W;

// A document as StartDocPrinterW takes it (level 1).
typedef struct _DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W, *LPDOC_INFO_1W;

// A job as GetJobW level 1 gives it.
typedef struct _JOB_INFO_1W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pDatatype;
  LPWSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
} JOB_INFO_1W, *PJOB_INFO_1W, *LPJOB_INFO_1W;

typedef struct _JOB_INFO_2W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pNotifyName;
  LPWSTR pDatatype;
  LPWSTR pPrintProcessor;
  LPWSTR pParameters;
  LPWSTR pDriverName;
  LPDEVMODEW pDevMode;
  LPWSTR pStatus;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
} JOB_INFO_2W, *PJOB_INFO_2W, *LPJOB_INFO_2W;

#ifdef __cplusplus
static_assert(sizeof(DOC_INFO_1W) == 24);
static_assert(sizeof(JOB_INFO_1W) == 96 && offsetof(JOB_INFO_1W, Status) == 56 &&
              offsetof(JOB_INFO_1W, Submitted) == 76);
static_assert(sizeof(JOB_INFO_2W) == 160 && offsetof(JOB_INFO_2W, Status) == 104 &&
              offsetof(JOB_INFO_2W, Submitted) == 132);
static_assert(sizeof(PRINTER_INFO_2W) == 136);
static_assert(sizeof(DRIVER_INFO_2W) == 48 && sizeof(DRIVER_INFO_3W) == 80);
static_assert(sizeof(FORM_INFO_1W) == 40 && sizeof(PRINTER_DEFAULTSW) == 24);
#endif

// Unknown printer: ERROR_INVALID_PRINTER_NAME. Names compare without case
// and may be connections ("\\server\printer").
ZPLAT_API BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
ZPLAT_API BOOL WINAPI ClosePrinter(HANDLE hPrinter);
// Levels 1, 2 and 7.
ZPLAT_API BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 2 (DEVMODE, attributes, comment, share name) and level 7 (accepted,
// nothing to publish here); both need administer rights.
ZPLAT_API BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// Levels 2 and 3. The environment is the printer's ("Windows x64") when NULL.
ZPLAT_API BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                        DWORD cbBuf, LPDWORD pcbNeeded);
ZPLAT_API BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                                 LPDWORD pcReturned);

// Printer data; these return a Win32 code. A value larger than nSize:
// ERROR_MORE_DATA with its size in *pcbNeeded; absent: ERROR_FILE_NOT_FOUND.
// GetPrinterDataW reads the key "PrinterDriverData".
ZPLAT_API DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                       LPDWORD pcbNeeded);
ZPLAT_API DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                                         LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
// One value of EnumPrinterDataExW: cbValueName counts the name's bytes with
// its NUL.
typedef struct _PRINTER_ENUM_VALUESW {
  LPWSTR pValueName;
  DWORD cbValueName;
  DWORD dwType;
  LPBYTE pData;
  DWORD cbData;
} PRINTER_ENUM_VALUESW, *PPRINTER_ENUM_VALUESW;
#ifdef __cplusplus
static_assert(sizeof(PRINTER_ENUM_VALUESW) == 32);
#endif
// Every value of a key in one self-contained block: the records, then the
// names and data they point at. A buffer that is too small (0 asks for the
// size): ERROR_MORE_DATA with the size in *pcbEnumValues. NULL or empty key:
// ERROR_INVALID_PARAMETER. Deviation: a key that holds no value yet lists
// no values (ERROR_SUCCESS) instead of ERROR_FILE_NOT_FOUND; values come in
// their creation order.
ZPLAT_API DWORD WINAPI EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues, DWORD cbEnumValues,
                                          LPDWORD pcbEnumValues, LPDWORD pnEnumValues);
ZPLAT_API DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
ZPLAT_API DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName);

// Spooler jobs. A job lives in the root (spool/jobs/<id>), so every process
// of the root sees it; ids count up from 1 per root and are never reused.
// StartDocPrinterW (level 1 only) starts a job on the handle for the
// handle's printer: pDocName may be NULL (an empty name), pDatatype NULL
// means "RAW"; accepted data types are "RAW" and the EMF types
// "NT EMF 1.003" to "NT EMF 1.008" (any case), others fail with
// ERROR_INVALID_DATATYPE. The owner is the machine's user, the machine
// "\\" + its computer name; pOutputFile is not used (no port output). A
// handle holds one job at a time: a second start fails with
// ERROR_INVALID_PRINTER_STATE. Result: the job id, 0 on failure.
ZPLAT_API DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
// End and abort remove the handle's job (this spooler has no port that
// would print it); without a job they fail with ERROR_SPL_NO_STARTDOC.
// ClosePrinter aborts a job still open on the handle.
ZPLAT_API BOOL WINAPI EndDocPrinter(HANDLE hPrinter);
ZPLAT_API BOOL WINAPI AbortPrinter(HANDLE hPrinter);
// Level 2 only (ERROR_INVALID_LEVEL otherwise), one self-contained block
// with the two-call protocol. Any handle of the job's printer reads it; a
// job that does not exist or belongs to another printer fails with
// ERROR_INVALID_PARAMETER. pDevMode is the printer's stored DEVMODE (NULL
// without one), Status JOB_STATUS_SPOOLING, Priority 1, Submitted the UTC
// time of the start; Position, pages, size and times are 0, pNotifyName the
// owner, pStatus and pSecurityDescriptor NULL.
ZPLAT_API BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                              LPDWORD pcbNeeded);

// Calls the printer's driver ("DrvDocumentProperties" of its configuration
// file) as Windows does. While the driver offers no such entry, the stored
// DEVMODE answers: fMode 0 gives its size, DM_OUT_BUFFER copies it.
ZPLAT_API LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                          PDEVMODEW pDevModeInput, DWORD fMode);

// Opens the printer and calls its driver's "DrvDeviceCapabilities" (of the
// configuration file) as the spooler does; pPort is not used. -1 when the
// printer cannot be opened, and with ERROR_PROC_NOT_FOUND when the library
// lacks the export. Declared here rather than beside the GDI calls: it is
// answered by the spooler's driver loading.
ZPLAT_API int WINAPI DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                                         const DEVMODEW* pDevMode);
