// Relocating an image in place: every offset becomes an address, once per
// process. Images from disk are validated first (image_validate.cpp), so
// this walk trusts the offsets it meets.
#include "model/image_layout.h"

namespace {

struct Relocator {
  BYTE* base;
  uint64_t address;  // the image's address as a number
};

// A plain field: the offset it holds (before relocation), 0 when none.
uint64_t Plain(const Relocator* r, uint64_t at) {
  const uint64_t offset = ImgU64(r->base, at);
  if (offset) ImgPutU64(r->base, at, r->address + offset);
  return offset;
}

// A tagged field still holding an offset: relocated and its offset given;
// 0 when empty or already relocated (the record was reached before).
uint64_t Tagged(const Relocator* r, uint64_t at) {
  const uint64_t field = ImgU64(r->base, at);
  if (!(field & 1)) return 0;
  const uint64_t offset = ImgUntag(field);
  ImgPutU64(r->base, at, r->address + offset);
  return offset;
}

// MdlRelocateListValues with the kind's second relocator
// (MdlRelocatePageValues, MdlRelocateSlotValues, MdlRelocateFontTblValues).
void RelocateValues(const Relocator* r, uint64_t value, uint16_t kind) {
  while (value) {
    const uint64_t next = Plain(r, value);
    Plain(r, value + 16);
    if (kind == kUiPickPage) {
      for (uint64_t area = Plain(r, value + 32); area;) area = Plain(r, area);
    } else if (kind == kUiPickSlot) {
      Plain(r, value + 32);
    } else if (kind == kUiFontTbl) {
      const int32_t count = ImgI32(r->base, value + 24);
      const uint64_t faces = Plain(r, value + 32);
      const uint64_t devices = Plain(r, value + 40);
      for (int32_t i = 0; i < count; ++i) {
        if (faces) Plain(r, faces + 8ull * i);
        if (devices) Plain(r, devices + 8ull * i);
      }
    }
    value = next;
  }
}

// MdlRelocateBooleanBlock.
void RelocateBoolean(const Relocator* r, uint64_t block) {
  Plain(r, block + 8);
  Plain(r, block + 16);
}

// MdlRelocateOptions.
void RelocateOptions(const Relocator* r) {
  for (uint64_t node = Plain(r, kHdrNodeList); node;) {
    const uint64_t next = Plain(r, node);
    if (const uint64_t command = Plain(r, node + 8)) {
      Plain(r, command);
      Plain(r, command + 8);
    }
    Plain(r, node + 16);
    const uint64_t values = Plain(r, node + 24);
    const uint16_t flags = ImgU16(r->base, node + 38);
    // Lists shared with variant and Identity nodes go once, with their owner.
    if (values && !ImgI16(r->base, node + 34)) {
      const uint16_t low = flags & 0xFF;
      const uint16_t kind = MdlValueKind(flags);
      if (low == kUiPickOne || low == kUiPickMany)
        RelocateValues(r, values, kind == kUiPickPage || kind == kUiPickSlot || kind == kUiFontTbl ? kind : 0);
      else if (low == kUiBoolean)
        RelocateBoolean(r, values);
    }
    node = next;
  }
  for (uint64_t slot = kHdrSlotsLow; slot < kHdrUiResDllName; slot += 8) Plain(r, slot);
}

enum ChainKind { kChainItem, kChainAction, kChainTransact, kChainAlertAction, kChainAlert };

// One rule list from the tagged field at `at`: every field still tagged.
// A list met again (its head already an address) was relocated whole.
void RelocateChain(const Relocator* r, uint64_t at, ChainKind kind) {
  for (uint64_t record = Tagged(r, at); record;) {
    switch (kind) {
      case kChainItem:
        for (uint64_t f = 8; f <= 24; f += 8) Tagged(r, record + f);
        break;
      case kChainTransact:  // MdlRelocateTransacts
        Tagged(r, record + 8);
        RelocateChain(r, record + 16, kChainAction);
        break;
      case kChainAlertAction:
        RelocateChain(r, record + 16, kChainTransact);
        break;
      case kChainAlert:
        Tagged(r, record + 8);
        RelocateChain(r, record + 24, kChainAlertAction);
        break;
      case kChainAction:
        break;
    }
    record = Tagged(r, record);
  }
}

// MdlRelocateRules: the RuleNode records lie 72 bytes apart; each next
// becomes an address too, so walkers of the list can follow it.
void RelocateRules(const Relocator* r) {
  const uint64_t first = ImgU64(r->base, kHdrRuleNodes);
  for (uint64_t node = first; node; node += kImgRuleNodeSize) {
    Tagged(r, node + 8);
    Tagged(r, node + 16);
    Tagged(r, node + 56);
    RelocateChain(r, node + 24, kChainItem);
    RelocateChain(r, node + 32, kChainAlert);
    RelocateChain(r, node + 40, kChainTransact);
    RelocateChain(r, node + 48, kChainTransact);
    if (!Plain(r, node)) break;
  }
}

// CmdRelocateBlock.
void RelocateBlock(const Relocator* r, uint64_t block, int depth) {
  if (!block || depth > kImgMaxCommandDepth) return;
  Tagged(r, block);
  for (uint64_t list = 8; list <= 16; list += 8) {
    for (uint64_t node = Plain(r, block + list); node;) {
      const uint64_t kind = ImgU64(r->base, node + 8);
      const uint64_t next = Plain(r, node);
      if (kind == kCmdString) Plain(r, node + 24);
      if (kind == kCmdBlock) RelocateBlock(r, Plain(r, node + 16), depth + 1);
      node = next;
    }
  }
}

// Font lists go by their header counts and stop at a 0 entry: the arrays
// have no terminator of their own.
void RelocateFonts(const Relocator* r, uint32_t slot, uint32_t countSlot) {
  const uint64_t array = Plain(r, slot);
  const uint32_t count = ImgU32(r->base, countSlot);
  for (uint32_t i = 0; array && i < count; ++i) {
    const uint64_t entry = Plain(r, array + 8ull * i);
    if (!entry) break;
    Plain(r, entry + 8);
  }
}

// MdlRelocateTail.
void RelocateTail(const Relocator* r) {
  Plain(r, kHdrUiResDllName);
  Plain(r, kHdrExcDepDllName);
  for (uint32_t slot = kHdrJobStart; slot <= kHdrPageEnd; slot += 8) RelocateBlock(r, Plain(r, slot), 0);
  RelocateFonts(r, kHdrDeviceFonts, kHdrDeviceFontCount);
  RelocateFonts(r, kHdrFontCartridge, kHdrCartridgeCount);
}

}  // namespace

ModelImage* MdlRelocateImage(ModelImage* image) {
  if (!image) return nullptr;
  const Relocator r{image->bytes, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(image))};
  RelocateOptions(&r);
  RelocateRules(&r);
  RelocateTail(&r);
  Plain(&r, kHdrRuleNodes);
  return image;
}
