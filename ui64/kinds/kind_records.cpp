// The feature records the kinds read from a control's option node.
//
// Number feature, parameter block (24 bytes; the record is its first four
// fields and its bounds):
//   offset size field
//   0      2    unit string id (0: none)
//   2      2    text length
//   4      2    scale (a power of ten)
//   6      2    step
//   16     4    minimum (i32)
//   20     4    maximum (i32)
// Text feature, parameter block (8 bytes):
//   2      2    text length
//   4      2    input flags (bit 1: letters and digits only)
//   6      2    password mark (256)
#include "kinds.h"

#include "model/model_queries.h"
#include "model/model_records.h"

int CtlGetNumberRecord(const OptionNode* node, CtlNumberRecord* record) {
  const BYTE* block = node && MdlNodeKind(node) == kUiNumeric ? MdlNodeValues(node) : nullptr;
  if (!block || !record) return 0;
  record->unitStringId = ImgU16(block, 0);
  record->textLength = ImgU16(block, 2);
  record->scale = ImgU16(block, 4);
  record->step = ImgU16(block, 6);
  record->minimum = ImgI32(block, 16);
  record->maximum = ImgI32(block, 20);
  return 1;
}

int CtlGetTextRecord(const OptionNode* node, CtlTextRecord* record) {
  const BYTE* block = node && MdlNodeKind(node) == kUiString ? MdlNodeValues(node) : nullptr;
  if (!block || !record) return 0;
  record->textLength = ImgU16(block, 2);
  record->inputFlags = ImgU16(block, 4);
  record->passwordMark = ImgU16(block, 6);
  return 1;
}
