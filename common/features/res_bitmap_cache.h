// Bitmaps of a context's resource libraries, decoded once per library and
// id and kept until the libraries go (ResFreeResourceDlls, which context
// destruction calls). A picture paint copies from here instead of decoding
// its layers on every draw.
#pragma once

#include "settings/context.h"

// One decoded bitmap. The pictures code adds what it derives from it once
// (`derived` set): the transparent colour and the two masks.
struct ResBitmapEntry {
  HMODULE module;
  int32_t id;
  int32_t width;
  int32_t height;
  HBITMAP bitmap;      // as LoadBitmapW decodes it; owned by the cache
  const BYTE* dib;     // the packed DIB inside the module (valid while it is loaded), or NULL
  DWORD dibSize;
  int32_t derived;     // 1 once the fields below are made
  COLORREF key;        // the transparent colour
  HBITMAP masked;      // the bitmap with its transparent pixels black, or NULL: the bitmap itself
  HBITMAP keyMask;     // white where transparent, black elsewhere, or NULL: no mask
};

// The bitmap `id` of `module`, decoded on its first request for this
// context.
//   ctx     in-out: the context whose cache holds it (needs its work record)
//   module  in: a library the context holds (its language or neutral one)
// Returns the entry (owned by the cache: never delete its bitmaps), or NULL
// when the module lacks the bitmap, there is no work record or memory is
// short.
ResBitmapEntry* ResCachedBitmap(DrvContext* ctx, HMODULE module, int id);
// Deletes every cached bitmap of the context and the cache itself.
void ResReleaseBitmapCache(DrvContext* ctx);
// The number of bitmaps the context's cache holds (0 without one).
size_t ResBitmapCacheSize(const DrvContext* ctx);
