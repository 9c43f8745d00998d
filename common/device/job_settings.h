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

// Empties the settings of the masked job items in the working record
// (texts to empty, numbers to 0); the job-control store is not touched.
//   ctx   in-out: the context
//   mask  in: job-item table bits
void JcClearJobSettings(DrvContext* ctx, DWORD mask);
