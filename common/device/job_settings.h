// The job-identity settings of the working record, apart from the job-control
// store.
#pragma once

#include "settings/context.h"

// Job-item table masks (one bit per row).
enum : DWORD {
  kJobUserCode = 0x1,
  kJobOwnerName = 0x2,
  kJobPassword = 0x4,
  kJobUserId = 0x8,
  kJobDocumentName = 0x10,
  kJobTelNo = 0x20,
  kJobTelLine = 0x40,
  kJobStoredPassword = 0x80,
  kJobAuthUserName = 0x800,
  kJobAuthPassword = 0x1000,
  kJobNetworkKey = 0x2000,
};

// Empties one job item's setting (1-11) without the library: texts to empty,
// the telephone line to 0, the passwords' wide companions with them.
// Returns 0; 0x20000001 for an item outside 1-11.
DWORD JcClearJobSetting(DrvContext* ctx, DWORD item);
// Empties the settings of the masked job items in the working record
// (texts to empty, numbers to 0); the job-control store is not touched.
//   ctx   in-out: the context
//   mask  in: job-item table bits
void JcClearJobSettings(DrvContext* ctx, DWORD mask);
