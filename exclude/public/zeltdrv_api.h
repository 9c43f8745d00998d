/* The application interface of the ZELT exclusion library (zeltexc): the
 * exports whose names begin with ZELTDrv, for applications in C or C++.
 *
 * Calling order: ZELTDrvCheckAPIVer (optional) -> ZELTDrvEnable ->
 * ZELTDrvInit -> the DEVMODE and quality calls in any order and number ->
 * ZELTDrvDisable. Strings are ANSI; integers are 32 bits. The versions are
 * process-wide: a call for one printer changes what every handle sees.
 *
 * Failures: -1 (ZELTDrvEnable 0; ZELTDrvInit, ZELTDrvSaveQualityData and
 * ZELTDrvRestoreQualityData 0); the cause is the handle's last error, kept
 * only while the version in effect is 9 or more. A successful call leaves
 * the last error as it was. A handle that was disabled, or never returned,
 * is answered as handle 0.
 *
 * One thread at a time: the library serialises its calls, but the versions
 * and the last error are shared state. */
#ifndef ZELTDRV_API_H
#define ZELTDRV_API_H

#include <stdint.h>

#include "zeltdrv_caps_record.h"
#include "zeltdrv_status_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A non-zero handle from ZELTDrvEnable. */
typedef uint32_t ZELTDRV_HANDLE;

/* The record of ZELTDrvInit: the first field is not read. */
typedef struct {
  uint32_t reserved;
  int32_t callerVersion;
} ZELTDRV_INIT_INFO;

/* Size of the DEVMODE ZELTDrvGetDevmode(Ex) write: the public DEVMODEW (220
 * bytes) and the driver's private part (1,016 bytes). */
#define ZELTDRV_DEVMODE_SIZE 1236

/* Modes of ZELTDrvGetDevmode: the first of 1, 2, 4 that is set decides. */
#define ZELTDRV_DM_PRINTER 0x1   /* the printer's stored settings */
#define ZELTDRV_DM_DEFAULTS 0x2  /* fresh defaults */
#define ZELTDRV_DM_CURRENT 0x4   /* the handle's settings re-validated */
#define ZELTDRV_DM_MERGE 0x8     /* ZELTDrvGetDevmodeEx only, alone: merge the caller's DEVMODE */
#define ZELTDRV_DM_DEVICE 0x10   /* with 1, 2: refresh from the device */
#define ZELTDRV_DM_NOTIFY 0x20   /* from version 10: ask the notification library */
#define ZELTDRV_DM_PRESETS 0x40  /* from version 11: rebuild the preset list */

/* Last-error codes. */
#define ZELTDRV_ERR_NONE 0
#define ZELTDRV_ERR_NO_MODE 1
#define ZELTDRV_ERR_NOT_SUPPORTED 2
#define ZELTDRV_ERR_DRIVER_TYPE 3
#define ZELTDRV_ERR_NULL_RECORD 5
#define ZELTDRV_ERR_RECORD_VERSION 6
#define ZELTDRV_ERR_REFUSED 7
#define ZELTDRV_ERR_FONT 8
#define ZELTDRV_ERR_NO_STAMP_SLOT 9
#define ZELTDRV_ERR_FILE 10
#define ZELTDRV_ERR_CHARACTERS 11
#define ZELTDRV_ERR_SUBITEM_12 12
#define ZELTDRV_ERR_SUBITEM_13 13
#define ZELTDRV_ERR_ADMIN 14
#define ZELTDRV_ERR_CONSEQUENCE 15
#define ZELTDRV_ERR_GENERAL 100
#define ZELTDRV_ERR_DEVICE_200 200
#define ZELTDRV_ERR_DEVICE_201 201
#define ZELTDRV_ERR_DEVICE_202 202
#define ZELTDRV_ERR_USER_MACRO 1000
#define ZELTDRV_ERR_SETTINGS_FILE 1001
#define ZELTDRV_ERR_TERMINAL_SERVER 1002

/* The highest interface version of the printer's model (3 when it names
 * none, at most 20); 0 for a NULL or empty name. Sets the highest version,
 * and the version in effect too when the answer is 3 or less. */
int32_t ZELTDrvCheckAPIVer(const char* printerName);
/* A new handle on the printer, 0 on failure. */
ZELTDRV_HANDLE ZELTDrvEnable(const char* printerName);
/* The version in effect := the smaller of the highest version and the
 * caller's. 1; 0 for handle 0 or a NULL info (error 5). */
int32_t ZELTDrvInit(ZELTDRV_HANDLE handle, const ZELTDRV_INIT_INFO* info);
/* Closes the handle. Always 1. */
int32_t ZELTDrvDisable(ZELTDRV_HANDLE handle);
/* The handle's last error; -1 for handle 0 or below version 9. */
int32_t ZELTDrvGetLastError(ZELTDRV_HANDLE handle);
/* Status items: one numbered group of settings read or written as a record
 * whose first u32 is its structure version. */
/* Bytes of the changed-status bitmap: 32 below version 6, else 64. Bit
 * 0x80 >> ((id - 1) & 7) of byte (id - 1) >> 3 stands for status id `id`. */
#define ZELTDRV_CHANGED_BITMAP_MAX 64
/* Applies `record` to status item `statusId`, runs the printer's rules and
 * marks in `changed` (NULL allowed) every other item that changed with it.
 * Returns 0; the item's structure version when the record was newer (with
 * mode 2 nothing is applied then); -1 on failure, with the settings, the
 * chapter table and the stored work settings as they were and `changed`
 * zeroed (errors 2, 5, 7, 100, 1000, 1002, or the item's own). */
int32_t ZELTDrvSetStatus(ZELTDRV_HANDLE handle, uint32_t statusId, void* record, uint8_t* changed, int32_t mode);
/* Reads status item `statusId` into `record` at structure `version` (0: the
 * newest); the version used goes into the record's first u32. With a NULL
 * record: the record's size. -1 on failure (errors 2, 6, 100, or the
 * item's own).
 * Status item 50, sub-code 248, mode 1 writes the punch-hole texts into the
 * caller's buffer named by its 32-bit address at offset 28: place that
 * buffer below 4 GB (VirtualAlloc at a low base), committed and writable,
 * at least the size the mode-0 call answered. */
int32_t ZELTDrvGetStatus(ZELTDRV_HANDLE handle, uint32_t statusId, void* record, uint32_t version);
/* The driver's DEVMODE by mode. `out` is NULL (the work is still done) or
 * exactly ZELTDRV_DEVMODE_SIZE bytes. Returns 1236; -1 (error 100: the
 * printer; 1: no mode bit). */
int32_t ZELTDrvGetDevmode(ZELTDRV_HANDLE handle, int32_t mode, void* out);
/* As ZELTDrvGetDevmode; mode 8 alone merges `devmode`, which is read within
 * its dmSize + dmDriverExtra (those fields in its first 72 bytes). A NULL
 * devmode with mode 8: error 5. Another mode without bit 1, 2 or 4: error 1. */
int32_t ZELTDrvGetDevmodeEx(ZELTDRV_HANDLE handle, int32_t mode, void* out, const void* devmode);
/* One capability of the printer (capability ids 1-145, 257-282, 0x30000,
 * 0x40000, 0x50000), or a command:
 *   0           the status-id bitmap: its length (32 below version 6, else
 *               64) with a NULL buffer, else the bitmap written
 *   0x80000001  a new ZELTDRV_ALL_CAPS record; the answer is its address
 *               (below 2 GB), 0 on failure
 *   0x80000002  `buffer` is such a record: freed with its lists, once; 1
 *               (NULL: 1; an address that is no live record: -1)
 * A list answers its count with a NULL buffer and writes its entries with
 * one: size the buffer from that first call; a list grown since answers -1
 * (error 100) and writes nothing. An unsupported id answers 0. -1 failure.
 * Holds the machine-wide settings mutex for the whole call. */
int32_t ZELTDrvGetCaps(ZELTDRV_HANDLE handle, uint32_t capability, void* buffer);
/* Keeps the handle's settings as its quality snapshot. 1; 0 for handle 0. */
int32_t ZELTDrvSaveQualityData(ZELTDRV_HANDLE handle);
/* Puts the snapshot's print-quality settings back. 1; 0 for handle 0. */
int32_t ZELTDrvRestoreQualityData(ZELTDRV_HANDLE handle);

#ifdef __cplusplus
}
#endif

#endif /* ZELTDRV_API_H */
