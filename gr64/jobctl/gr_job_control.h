// The graphics library's own job-control client: at the start of a document
// it reads the job's identity texts from the job-control store into the
// device's settings, converting stored passwords with the library's cipher
// table. Works from the printer handle and the job id alone; everything it
// binds is undone before it returns.
#pragma once

#include "device/job_control.h"

constexpr DWORD kGrJcStartDocMask = 0x389F;  // items 1-5, 8, 9-11
constexpr DWORD kGrJcWorkBytes = 512;        // the conversions' work buffers
constexpr DWORD kGrJcOutputBytes = 257;      // a converted text and its terminator

// Reads the StartDoc items (mask 0x389F) when the job-control build switch
// is on. Returns 1 (a missing library reads nothing).
int GrJcReadJobFields(DrvContext* ctx, HANDLE printer, DWORD jobId);
// Binds the library, checks the job's owner, opens the store and reads the
// masked items into the settings. Returns 1 when the store was opened and
// the items walked, else 0 (nothing read, nothing left bound).
int GrJcLoadJobFields(DrvContext* ctx, HANDLE printer, DWORD jobId, DWORD mask);
// One item's text (the two-call get, any answer but 13 trusted) into ANSI.
//   capacity  in: bytes of the UTF-16 read (twice the setting's size)
//   ansi      out: at least capacity / 2 bytes, zero-filled, terminated
//   reported  out (may be NULL): the size the first call answered
// Returns 1 when a text was read (a cut one sets *reported above capacity).
int GrJcReadItemText(const JobControlInterface* table, void* store, DWORD item, DWORD type, DWORD capacity,
                     char* ansi, DWORD* reported);
// One item's UTF-16 text into a caller's buffer of `capacity` bytes.
// Returns 0, or -1 when nothing is stored or a call fails.
int GrJcReadStoreItem(const JobControlInterface* table, DWORD item, DWORD capacity, WCHAR* out, void* store);
// Transforms `length` bytes with an existing cipher handle.
//   output  out: 512 bytes; the result and a zero byte behind it
// Returns the result's length; -1 when a call fails, the result is empty,
// longer than 511 bytes, or the data call reports more than it was given.
int GrJcTransform(const BYTE* input, DWORD length, BYTE* output, const JobCipherInterface* cipher, void* handle);
// Item 10 converted (mode 2 in secure mode, else 4; then mode 1).
//   output  out: 257 bytes, zero-filled by the caller
// Returns 0, a failing status, or -1 when a transformation fails.
int GrJcConvertCredential(HANDLE printer, char* output, const JobCipherInterface* cipher,
                          const JobControlInterface* table, void* store);
// Items 3 and 8 converted (mode 4, then mode 1); -1 without model feature 14.
int GrJcConvertStoredPassword(char* output, const JobCipherInterface* cipher, const JobControlInterface* table,
                              void* store, DWORD item);
// The mode's parameter: mode 2 the stored user name and network key.
int GrJcSetCipherParameter(DWORD mode, const JobCipherInterface* cipher, const JobControlInterface* table,
                           void* handle, void* store);
// 1 when printer data "AuthenticationSecureMode" reads with bit 0 set.
int GrJcIsSecureMode(HANDLE printer);
// 1 when every byte of `text` is allowed in the item (9: names, 10: passwords).
int GrJcCheckFieldChars(const char* text, DWORD item);
