// A text form of a relocated image: every record reached from the header,
// each address printed as its offset from the image start ("@N"), so the
// same bytes relocated at two addresses dump the same. Rule lists print
// their records the first time they are met and "@N" afterwards.
#include "model/compile_dump.h"
#include "model/image_layout.h"
#include "settings/context.h"

namespace {

struct Dumper {
  const BYTE* base;
  uint64_t address;
  uint64_t size;
  BYTE* printed;  // 1 at the start of each rule list printed (NULL: print every
                  // time)
  MdlDumpWriter* out;
};

// The offset an address field points to (0 for none).
unsigned long long At(const Dumper* d, const BYTE* record, uint64_t field) {
  const uint64_t a = ImgU64(record, field);
  return a ? static_cast<unsigned long long>(a - d->address) : 0ull;
}

void Text(const Dumper* d, const BYTE* record, uint64_t field) {
  MdlDumpAnsi(d->out, reinterpret_cast<const char*>(ImgPtr(record, field)));
}

void Wide(const Dumper* d, uint64_t slot) {
  const BYTE* text = ImgPtr(d->base, slot);
  if (!text) {
    MdlDumpText(d->out, "-");
    return;
  }
  // Copied unit by unit: the text is read through byte copies like every field.
  MdlDumpText(d->out, "\"");
  for (uint64_t i = 0;; i += 2) {
    const uint16_t unit = ImgU16(text, i);
    if (!unit) break;
    if (unit >= 0x20 && unit <= 0x7E && unit != '"' && unit != '\\')
      MdlDumpf(d->out, "%c", static_cast<char>(unit));
    else
      MdlDumpf(d->out, "\\u%04X", unit);
  }
  MdlDumpText(d->out, "\"");
}

void Indent(const Dumper* d, int indent) { MdlDumpf(d->out, "%*s", indent, ""); }

void Values(const Dumper* d, const BYTE* value, uint16_t kind, int indent) {
  for (; value; value = ImgPtr(value, 0)) {
    Indent(d, indent);
    MdlDumpf(d->out, "value @%llu id %llu command ", static_cast<unsigned long long>(value - d->base),
             static_cast<unsigned long long>(ImgU64(value, 8)));
    Text(d, value, 16);
    if (kind == kUiPickPage) {
      MdlDumpf(d->out, " paper %d %d\n", ImgI32(value, 24), ImgI32(value, 28));
      for (const BYTE* a = ImgPtr(value, 32); a; a = ImgPtr(a, 0)) {
        Indent(d, indent + 2);
        MdlDumpf(d->out, "area %u %u cond %d %d x %d y %d w %d h %d paper %d %d\n", ImgU16(a, 8), ImgU16(a, 10),
                 ImgI16(a, 12), ImgI16(a, 14), ImgI32(a, 16), ImgI32(a, 20), ImgI32(a, 24), ImgI32(a, 28),
                 ImgI32(a, 32), ImgI32(a, 36));
      }
    } else if (kind == kUiPickSlot) {
      const int32_t count = ImgI32(value, 24);
      const BYTE* papers = ImgPtr(value, 32);
      MdlDumpText(d->out, " papers [");
      for (int32_t i = 0; papers && i < count; ++i) MdlDumpf(d->out, i ? " %u" : "%u", ImgU16(papers, 2ull * i));
      MdlDumpText(d->out, "]\n");
    } else if (kind == kUiFontTbl) {
      const int32_t count = ImgI32(value, 24);
      const BYTE* faces = ImgPtr(value, 32);
      const BYTE* devices = ImgPtr(value, 40);
      MdlDumpText(d->out, "\n");
      for (int32_t i = 0; faces && devices && i < count; ++i) {
        Indent(d, indent + 2);
        MdlDumpText(d->out, "pair ");
        Text(d, faces, 8ull * i);
        MdlDumpText(d->out, " ");
        Text(d, devices, 8ull * i);
        MdlDumpText(d->out, "\n");
      }
    } else {
      MdlDumpText(d->out, "\n");
    }
  }
}

void NodeValues(const Dumper* d, const BYTE* node) {
  const BYTE* values = ImgPtr(node, 24);
  if (!values) return;
  if (ImgI16(node, 34)) {
    MdlDumpf(d->out, "    shares @%llu\n", At(d, node, 24));
    return;
  }
  const uint16_t kind = MdlValueKind(ImgU16(node, 38));
  switch (kind) {
    case kUiBoolean:
      MdlDumpf(d->out, "    boolean default %lld true ", static_cast<long long>(ImgU64(values, 0)));
      Text(d, values, 8);
      MdlDumpText(d->out, " false ");
      Text(d, values, 16);
      MdlDumpText(d->out, "\n");
      break;
    case kUiNumeric:
      MdlDumpf(d->out, "    numeric %d %d %d %d %d %d default %d min %d max %d\n", ImgI16(values, 0), ImgI16(values, 2),
               ImgI16(values, 4), ImgI16(values, 6), ImgI16(values, 8), ImgI16(values, 10), ImgI32(values, 12),
               ImgI32(values, 16), ImgI32(values, 20));
      break;
    case kUiString:
      MdlDumpf(d->out, "    string %d %d %d %d\n", ImgI16(values, 0), ImgI16(values, 2), ImgI16(values, 4),
               ImgI16(values, 6));
      break;
    case kUiPickOne:
    case kUiPickMany:
    case kUiPickPage:
    case kUiPickSlot:
    case kUiFontTbl:
      Values(d, values, kind, 4);
      break;
    default:
      break;
  }
}

void Nodes(const Dumper* d) {
  MdlDumpText(d->out, "option-slots\n");
  for (uint64_t slot = kHdrSlotsLow; slot < kHdrUiResDllName; slot += 8)
    if (ImgU64(d->base, slot))
      MdlDumpf(d->out, "  slot @%llu node @%llu\n", static_cast<unsigned long long>(slot), At(d, d->base, slot));
  MdlDumpText(d->out, "nodes\n");
  for (const BYTE* node = ImgPtr(d->base, kHdrNodeList); node; node = ImgPtr(node, 0)) {
    MdlDumpf(d->out,
             "  node @%llu key %d variant %d option %u type 0x%04X default %d "
             "rules @%llu\n",
             static_cast<unsigned long long>(node - d->base), ImgI16(node, 32), ImgI16(node, 34), ImgU16(node, 36),
             ImgU16(node, 38), ImgI16(node, 40), At(d, node, 16));
    if (const BYTE* command = ImgPtr(node, 8)) {
      MdlDumpText(d->out, "    command ");
      Text(d, command, 0);
      MdlDumpText(d->out, " ");
      Text(d, command, 8);
      MdlDumpText(d->out, "\n");
    }
    NodeValues(d, node);
  }
}

void Program(const Dumper* d, const BYTE* record, uint64_t field) {
  const BYTE* cells = ImgPtr(record, field);
  if (!cells) {
    MdlDumpText(d->out, " -");
    return;
  }
  MdlDumpf(d->out, " @%llu[", static_cast<unsigned long long>(cells - d->base));
  for (uint64_t i = 0;; i += 4) {
    MdlDumpf(d->out, i ? " %u:%u" : "%u:%u", ImgU16(cells, i), ImgU16(cells, i + 2));
    if (ImgU16(cells, i) == kCellOperator && ImgU16(cells, i + 2) == kOpEnd) break;
  }
  MdlDumpText(d->out, "]");
}

enum { kItems, kActions, kTransacts, kAlertActions, kAlerts };
const char* const kListNames[] = {"item", "action", "transact", "alert-action", "alert"};

void Chain(const Dumper* d, const BYTE* record, uint64_t field, int kind, int indent) {
  const BYTE* head = ImgPtr(record, field);
  if (!head) return;
  Indent(d, indent);
  MdlDumpf(d->out, "%ss @%llu", kListNames[kind], static_cast<unsigned long long>(head - d->base));
  if (d->printed) {
    BYTE& seen = d->printed[head - d->base];
    if (seen) {
      MdlDumpText(d->out, " (above)\n");
      return;
    }
    seen = 1;
  }
  MdlDumpText(d->out, "\n");
  for (const BYTE* r = head; r; r = ImgPtr(r, 0)) {
    Indent(d, indent + 2);
    MdlDumpf(d->out, "%s @%llu", kListNames[kind], static_cast<unsigned long long>(r - d->base));
    switch (kind) {
      case kItems:
        Program(d, r, 8);
        Program(d, r, 16);
        Program(d, r, 24);
        MdlDumpf(d->out, " value %u\n", ImgU16(r, 32));
        break;
      case kActions:
        MdlDumpf(d->out, " target %u kind %u value %d\n", ImgU16(r, 8), ImgU16(r, 10), ImgI32(r, 16));
        break;
      case kTransacts:
        Program(d, r, 8);
        MdlDumpText(d->out, "\n");
        Chain(d, r, 16, kActions, indent + 4);
        break;
      case kAlertActions:
        MdlDumpf(d->out, " key %d page %u control %u\n", ImgI16(r, 8), ImgU16(r, 24), ImgU16(r, 26));
        Chain(d, r, 16, kTransacts, indent + 4);
        break;
      case kAlerts:
        Program(d, r, 8);
        MdlDumpf(d->out, " message %u icon %d buttons %d timing %d\n", ImgU16(r, 16), ImgI16(r, 18), ImgI16(r, 20),
                 ImgI16(r, 22));
        Chain(d, r, 24, kAlertActions, indent + 4);
        break;
    }
  }
}

void Rules(const Dumper* d) {
  MdlDumpText(d->out, "rule-nodes\n");
  for (const BYTE* node = ImgPtr(d->base, kHdrRuleNodes); node; node = ImgPtr(node, 0)) {
    MdlDumpf(d->out, "  rule-node @%llu key %d judges", static_cast<unsigned long long>(node - d->base),
             ImgI16(node, 64));
    Program(d, node, 8);
    Program(d, node, 16);
    Program(d, node, 56);
    MdlDumpText(d->out, "\n");
    Chain(d, node, 24, kItems, 4);
    Chain(d, node, 32, kAlerts, 4);
    Chain(d, node, 40, kTransacts, 4);
    Chain(d, node, 48, kTransacts, 4);
  }
}

void Block(const Dumper* d, const BYTE* block, int indent, int depth) {
  if (!block || depth > kImgMaxCommandDepth) return;
  Indent(d, indent);
  MdlDumpText(d->out, "block judge");
  Program(d, block, 0);
  MdlDumpText(d->out, "\n");
  for (uint64_t list = 8; list <= 16; list += 8) {
    Indent(d, indent + 2);
    MdlDumpText(d->out, list == 8 ? "then\n" : "else\n");
    for (const BYTE* node = ImgPtr(block, list); node; node = ImgPtr(node, 0)) {
      const uint64_t kind = ImgU64(node, 8);
      if (kind == kCmdBlock) {
        Block(d, ImgPtr(node, 16), indent + 4, depth + 1);
        continue;
      }
      Indent(d, indent + 4);
      if (kind == kCmdFeature) {
        MdlDumpf(d->out, "feature %d variant %d\n", ImgI16(node, 16), ImgI16(node, 18));
      } else if (kind == kCmdString) {
        MdlDumpf(d->out, "string length %llu ", static_cast<unsigned long long>(ImgU64(node, 16)));
        Text(d, node, 24);
        MdlDumpText(d->out, "\n");
      } else {
        MdlDumpText(d->out, "fonts\n");
      }
    }
  }
}

void Fonts(const Dumper* d, const char* name, uint32_t slot, uint32_t countSlot) {
  const BYTE* array = ImgPtr(d->base, slot);
  const uint32_t count = ImgU32(d->base, countSlot);
  MdlDumpf(d->out, "  %s @%llu\n", name, At(d, d->base, slot));
  for (uint32_t i = 0; array && i < count; ++i) {
    const BYTE* entry = ImgPtr(array, 8ull * i);
    if (!entry) break;
    MdlDumpf(d->out, "    font %d ", ImgI32(entry, 0));
    Text(d, entry, 8);
    MdlDumpText(d->out, "\n");
  }
}

}  // namespace

void MdlDumpImage(const ModelImage* image, MdlDumpWriter* writer) {
  if (!image || !writer) return;
  Dumper d{image->bytes, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(image)), ImgU32(image->bytes, kHdrTotalSize),
           nullptr, writer};
  d.printed = static_cast<BYTE*>(SysAllocZero(d.size));
  MdlDumpText(writer, "zelt-image-dump 1\nfile-version \"");
  for (uint32_t i = 0; i < kHdrFileVersionUnits; ++i) {
    const uint16_t unit = ImgU16(d.base, 2 * i);
    if (!unit) break;
    MdlDumpf(writer, unit >= 0x20 && unit <= 0x7E && unit != '"' && unit != '\\' ? "%c" : "\\u%04X",
             unit >= 0x20 && unit <= 0x7E && unit != '"' && unit != '\\'
                 ? static_cast<unsigned>(static_cast<char>(unit))
                 : unit);
  }
  MdlDumpf(writer, "\"\ntotal-size %u\nui-res-dll ", d.size);
  Wide(&d, kHdrUiResDllName);
  MdlDumpText(writer, "\nexc-dep-dll ");
  Wide(&d, kHdrExcDepDllName);
  MdlDumpf(writer, "\ndevice-font-count %u\ncartridge-count %u\n", ImgU32(d.base, kHdrDeviceFontCount),
           ImgU32(d.base, kHdrCartridgeCount));
  Nodes(&d);
  MdlDumpText(writer, "command-groups\n");
  static const char* const kGroups[] = {"JobStart", "JobEnd", "DocReset", "PageStart", "PageEnd"};
  for (uint32_t i = 0; i < 5; ++i) {
    MdlDumpf(writer, "  %s\n", kGroups[i]);
    Block(&d, ImgPtr(d.base, kHdrJobStart + 8 * i), 4, 0);
  }
  MdlDumpText(writer, "fonts\n");
  Fonts(&d, "DeviceFonts", kHdrDeviceFonts, kHdrDeviceFontCount);
  Fonts(&d, "FontCartridge", kHdrFontCartridge, kHdrCartridgeCount);
  Rules(&d);
  MdlDumpText(writer, "end\n");
  SysFreeBlock(d.printed);
}
