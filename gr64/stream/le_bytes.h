// Little-endian reads and writes of stream fields. Records are packed at
// any offset of a byte buffer, so fields are never read through a cast.
#pragma once

#include <cstdint>

inline void GrPut16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void GrPut32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t GrGet16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t GrGet32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t GrGetI32(const uint8_t* p) { return static_cast<int32_t>(GrGet32(p)); }
inline int32_t GrGetI16(const uint8_t* p) { return static_cast<int16_t>(GrGet16(p)); }
