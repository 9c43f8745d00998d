// Status item 50, the driver information: one 300-byte record whose
// sub-code (at 4) chooses what is read or written, each sub-code from an
// interface version on. Below its version a sub-code does nothing (the set
// answers 1, the get 300 with the record untouched); a sub-code without a
// row does nothing at any version.
//
//   offset  field
//    0      u32 structure version (1)
//    4      u32 sub-code
//    8      32 bytes: the driver version text (sub-code 0; it overlaps 24-31)
//   24      u32 value (246-254)
//   28      u32 second value (248: the list size, or the buffer's address)
//   40      260 bytes: a text to the end of the record (0, 246, 256)
//
// Sub-code 248 in mode 1 takes the caller's buffer by its 32-bit address:
// an application places it below 4 GB (VirtualAlloc at a low base). The
// driver writes only into a range that VirtualQuery shows committed and
// writable, and no more than this handle's last mode-0 call answered.
#pragma once

#include <cstdint>

#include "api/api_tables.h"

constexpr uint32_t kDriverInfoRecordSize = 300;

// What a sub-code's set and get do.
enum class DriverInfoSet : uint8_t {
  kNothing,            // answer 1
  kUserCode,           // the user code from 40 (administrators only)
  kScratchWatermark,   // a stored watermark (24) copied into slot 256
  kRefused,            // error 12
  kFlagWord,           // setting 724 from 24
  kTrackId,            // rdmTrackID from 40, cut at 20 bytes
};
enum class DriverInfoGet : uint8_t {
  kVersions,     // driver version at 8, core version at 40
  kUserCode,     // control usability at 24, the user code at 40
  kRefused,      // error 13
  kPunchTexts,   // the punch-hole value texts (24 mode, 28 size or buffer)
  kSwitch,       // a switch setting at 24, 0 when it cannot be chosen
  kFlagWord,     // setting 724 at 24
  kTrackId,      // rdmTrackID at 40
};
struct DriverInfoSubCode {
  uint32_t subCode;
  DriverInfoSet set;
  DriverInfoGet get;
  int32_t firstVersion;  // the interface version it acts from
  uint16_t setting;      // the switch of kSwitch
};
// The sub-code rows in sub-code order; `count` receives their number.
const DriverInfoSubCode* ApiDriverInfoSubCodes(uint32_t* count);
// The row of a sub-code, NULL when it has none.
const DriverInfoSubCode* ApiFindDriverInfoSubCode(uint32_t subCode);

ApiStatusSetHandler ApiSetDriverInfo, ApiVerifyDriverInfo;
ApiStatusGetHandler ApiGetDriverInfo;
