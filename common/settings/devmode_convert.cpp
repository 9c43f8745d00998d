// Copies of DEVMODE records between public layouts, and DrvConvertDevMode's
// conversion modes. Records are handled as bytes: the public layouts share
// their leading fields, so copying the smaller public size moves every field
// both have. Multi-byte fields are read through little-endian helpers, since
// a caller's record may sit anywhere.
#include "settings/devmode_convert.h"

#include <cstdint>
#include <cstring>

#include "settings/devmode_buffer.h"
#include "settings/item.h"

namespace {

constexpr size_t kSpecVersionAt = 64;
constexpr size_t kDriverVersionAt = 66;
constexpr size_t kSizeAt = 68;
constexpr size_t kDriverExtraAt = 70;
// The section bases, counted from the start of the private part.
constexpr size_t kPrivateBaseAt[3] = {141, 143, 145};
constexpr WORD kBaseValue[3] = {0, static_cast<WORD>(kDmSection2Base), static_cast<WORD>(kDmSection3Base)};
constexpr WORD kItemHidden3Func0 = 615;

WORD get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
void put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}

const BYTE* bytesOf(const DEVMODEW* r) { return reinterpret_cast<const BYTE*>(r); }
BYTE* bytesOf(DEVMODEW* r) { return reinterpret_cast<BYTE*>(r); }

WORD specOf(const BYTE* p) {
  switch (get16(p + kSizeAt)) {
    case 188:
      return 0x320;
    case 212:
      return 0x400;
    case 220:
      return 0x401;
    default:
      return get16(p + kSpecVersionAt);
  }
}

// What of a source may be read: its public bytes and the private bytes that
// both its header declares and its buffer holds.
struct Source {
  const BYTE* p;
  WORD size;           // dmSize as declared
  size_t publicBytes;  // readable bytes of the public part (<= size)
  size_t extra;        // readable bytes of the private part (<= dmDriverExtra)
  WORD spec;
  WORD driverVersion;
};

// Fills `s` for a source readable up to `available` bytes (SIZE_MAX: trust
// the record's own sizes). False for NULL, fewer than 72 bytes, or a dmSize
// below 72.
bool viewSource(const DEVMODEW* record, size_t available, Source* s) {
  if (!record || available < kDmMinRecordBytes) return false;
  const BYTE* p = bytesOf(record);
  WORD size = get16(p + kSizeAt);
  WORD extra = get16(p + kDriverExtraAt);
  if (size < kDmMinRecordBytes) return false;
  size_t declared = size_t(size) + extra;
  if (available > declared) available = declared;
  s->p = p;
  s->size = size;
  s->publicBytes = available < size ? available : size;
  s->extra = available > size ? available - size : 0;
  s->spec = specOf(p);
  s->driverVersion = get16(p + kDriverVersionAt);
  return true;
}

bool destinationOk(const DEVMODEW* d) { return d && get16(bytesOf(d) + kSizeAt) >= kDmMinRecordBytes; }

// Copies the public part up to the smaller size; the destination keeps its
// sizes and driver version and gets the dmSpecVersion of its own size.
size_t copyPublic(const Source& s, DEVMODEW* destination) {
  BYTE* d = bytesOf(destination);
  WORD driverVersion = get16(d + kDriverVersionAt);
  WORD size = get16(d + kSizeAt);
  WORD extra = get16(d + kDriverExtraAt);
  WORD spec = specOf(d);
  size_t n = s.publicBytes < size ? s.publicBytes : size;
  std::memmove(d, s.p, n);
  put16(d + kSpecVersionAt, spec);
  put16(d + kDriverVersionAt, driverVersion);
  put16(d + kSizeAt, size);
  put16(d + kDriverExtraAt, extra);
  return n;
}

// Copies the private part up to the smaller extra, then rewrites every
// byte of the section bases that the copy reached (a copy may end inside a
// base): bases from a foreign record would move items out of place.
size_t copyPrivate(const Source& s, DEVMODEW* destination) {
  BYTE* d = bytesOf(destination);
  size_t size = get16(d + kSizeAt);
  size_t extra = get16(d + kDriverExtraAt);
  size_t n = s.extra < extra ? s.extra : extra;
  if (n == 0) return 0;
  std::memmove(d + size, s.p + s.size, n);
  for (int i = 0; i < 3; ++i) {
    BYTE base[2];
    put16(base, kBaseValue[i]);
    for (size_t b = 0; b < 2; ++b)
      if (kPrivateBaseAt[i] + b < n) d[size + kPrivateBaseAt[i] + b] = base[b];
  }
  return n;
}

int copyConvert(const DEVMODEW* source, size_t available, DEVMODEW* destination) {
  Source s;
  if (!viewSource(source, available, &s) || !destinationOk(destination)) return -1;
  if (s.spec == 0 || specOf(bytesOf(destination)) == 0) return -1;
  if (s.size != kDmPublicSize && s.spec != 0x320) return -1;
  size_t n = copyPublic(s, destination);
  n += copyPrivate(s, destination);
  return static_cast<int>(n);
}

int copyIncoming(const DEVMODEW* source, size_t available, DEVMODEW* destination) {
  Source s;
  if (!viewSource(source, available, &s) || !destinationOk(destination)) return -1;
  if (s.spec == 0x320) {
    // A 3.51 record carries no driver version of ours to compare; only a
    // whole private part is taken, never a mix of its bytes and ours.
    if (s.extra >= kDmPrivateSize) return copyConvert(source, available, destination);
    copyPublic(s, destination);
    return -1;
  }
  size_t n = copyPublic(s, destination);
  WORD declaredExtra = get16(s.p + kDriverExtraAt);
  if (declaredExtra != kDmPrivateSize || s.extra != kDmPrivateSize ||
      s.driverVersion != get16(bytesOf(destination) + kDriverVersionAt))
    return -1;
  n += copyPrivate(s, destination);
  return static_cast<int>(n);
}

}  // namespace

WORD DmGetSpecVersion(const DEVMODEW* record) { return record ? specOf(bytesOf(record)) : 0; }

int DmCopyConvert(const DEVMODEW* source, DEVMODEW* destination) { return copyConvert(source, SIZE_MAX, destination); }

int DmCopyConvertN(const DEVMODEW* source, size_t sourceBytes, DEVMODEW* destination) {
  return copyConvert(source, sourceBytes, destination);
}

int DmConvertCopy(const DEVMODEW* source, DEVMODEW* destination) { return DmCopyConvert(source, destination); }

int DmCopyIncoming(const DEVMODEW* source, DEVMODEW* destination) {
  return copyIncoming(source, SIZE_MAX, destination);
}

int DmCopyIncomingN(const DEVMODEW* source, size_t sourceBytes, DEVMODEW* destination) {
  return copyIncoming(source, sourceBytes, destination);
}

int DmCopyOutgoing(const DEVMODEW* working, const DEVMODEW* reference, DEVMODEW* output, DrvContext* ctx) {
  if (!output || !working) return -1;
  const BYTE* w = bytesOf(working);
  BYTE* o = bytesOf(output);
  if (!reference) {
    std::memcpy(o, w, size_t(get16(w + kSizeAt)) + get16(w + kDriverExtraAt));
    return 1;
  }
  const BYTE* r = bytesOf(reference);
  // A caller that sent a smaller public part gets its own form back.
  const BYTE* pub = get16(r + kSizeAt) < get16(w + kSizeAt) ? r : w;
  put16(o + kSpecVersionAt, get16(pub + kSpecVersionAt));
  put16(o + kSizeAt, get16(pub + kSizeAt));
  WORD rExtra = get16(r + kDriverExtraAt);
  bool full = rExtra >= get16(w + kDriverExtraAt) || (rExtra == 0 && ItemGetRaw(ctx, kItemHidden3Func0, nullptr) != 0);
  const BYTE* priv = full ? w : r;
  put16(o + kDriverVersionAt, get16(priv + kDriverVersionAt));
  put16(o + kDriverExtraAt, get16(priv + kDriverExtraAt));
  return DmCopyConvert(working, output) > 0 ? 1 : 0;
}

int DmConvertForSpooler(const WCHAR* printerName, const DEVMODEW* input, DEVMODEW* output, DWORD* size, DWORD mode) {
  (void)printerName;
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  switch (mode) {
    case CDM_CONVERT: {
      if (output) {
        BYTE* o = bytesOf(output);
        DWORD total = DWORD(get16(o + kSizeAt)) + get16(o + kDriverExtraAt);
        if (*size >= total && DmCopyConvert(input, output) > 0) {
          *size = total;
          return 1;
        }
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    case CDM_CONVERT351: {
      const DWORD needed = kDm351Size + kDmPrivateSize;
      if (!output || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      BYTE* o = bytesOf(output);
      put16(o + kSpecVersionAt, 0x320);
      put16(o + kSizeAt, kDm351Size);
      put16(o + kDriverVersionAt, kDm351DriverVersion);
      put16(o + kDriverExtraAt, static_cast<WORD>(kDmPrivateSize));
      if (DmCopyConvert(input, output) > 0) {
        *size = needed;
        return 1;
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    case CDM_DRIVER_DEFAULT: {
      const DWORD needed = kDmDevmodeSize;
      if (!output || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      *size = needed;
      return 2;
    }
    default:
      return 2;
  }
}
