// The text form of a compile state (docs/model-dump.md).
#include "model/compile_dump.h"

#include <cstring>

namespace {
struct NamedSlot {
  const char* name;
  uint32_t offset;
};

void DumpHeader(const CompileState* state, MdlDumpWriter* out) {
  // The FileVersion field is 16 units; the conversion leaves a NUL in the
  // 15th, so reading up to the first NUL stays inside it.
  WCHAR version[16] = {};
  std::memcpy(version, state->header + kHdrFileVersion, 30);
  MdlDumpText(out, "file-version ");
  MdlDumpWide(out, version);
  MdlDumpText(out, "\n");
  MdlDumpText(out, "ui-res-dll ");
  MdlDumpWide(out, static_cast<const WCHAR*>(MdlHeaderGetPointer(state, kHdrUiResDllName)));
  MdlDumpText(out, "\n");
  MdlDumpText(out, "exc-dep-dll ");
  MdlDumpWide(out, static_cast<const WCHAR*>(MdlHeaderGetPointer(state, kHdrExcDepDllName)));
  MdlDumpText(out, "\n");
  MdlDumpf(out, "device-font-count %u\n", MdlHeaderGetU32(state, kHdrDeviceFontCount));
  MdlDumpf(out, "cartridge-count %u\n", MdlHeaderGetU32(state, kHdrCartridgeCount));
  if (state->openName) {
    // Only a state still being compiled has one; a finished compile has
    // closed every feature.
    MdlDumpText(out, "open-feature ");
    MdlDumpAnsi(out, state->openName);
    MdlDumpf(out, " key %d variant %d\n", state->openKey, state->openVariant);
  }
}

void DumpSlots(const CompileState* state, MdlDumpWriter* out) {
  // Option ids in ascending order; only slots in use are printed.
  static const uint32_t kRanges[3][2] = {{1, 716}, {717, 1585}, {10001, 10434}};
  MdlDumpText(out, "option-slots\n");
  for (const auto& range : kRanges) {
    for (uint32_t id = range[0]; id <= range[1]; ++id) {
      auto* node = static_cast<const OptionNode*>(MdlHeaderGetPointer(state, MdlOptionSlotOffset(id)));
      if (node) MdlDumpf(out, "  slot %u node %d\n", id, MdlDumpNodeOrdinal(state, node));
    }
  }
}
}  // namespace

void MdlDumpText(MdlDumpWriter* writer, const char* text) {
  if (writer && writer->write && text) writer->write(writer->context, text, std::strlen(text));
}

void MdlDumpBytes(MdlDumpWriter* writer, const char* bytes, size_t length) {
  if (!bytes) {
    MdlDumpText(writer, "-");
    return;
  }
  // Runs of plain bytes go out in one piece; the rest one escape each.
  char buffer[256];
  size_t used = 0;
  auto flush = [&] {
    if (used && writer && writer->write) writer->write(writer->context, buffer, used);
    used = 0;
  };
  buffer[used++] = '"';
  for (size_t i = 0; i < length; ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (used > sizeof(buffer) - 8) flush();
    if (byte == '"' || byte == '\\') {
      buffer[used++] = '\\';
      buffer[used++] = static_cast<char>(byte);
    } else if (byte >= 0x20 && byte <= 0x7E) {
      buffer[used++] = static_cast<char>(byte);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      buffer[used++] = '\\';
      buffer[used++] = 'x';
      buffer[used++] = kHex[byte >> 4];
      buffer[used++] = kHex[byte & 15];
    }
  }
  buffer[used++] = '"';
  flush();
}

void MdlDumpAnsi(MdlDumpWriter* writer, const char* text) { MdlDumpBytes(writer, text, text ? std::strlen(text) : 0); }

void MdlDumpWide(MdlDumpWriter* writer, const WCHAR* text) {
  if (!text) {
    MdlDumpText(writer, "-");
    return;
  }
  MdlDumpText(writer, "\"");
  for (const WCHAR* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\') {
      char pair[3] = {'\\', static_cast<char>(*p), 0};
      MdlDumpText(writer, pair);
    } else if (*p >= 0x20 && *p <= 0x7E) {
      char one[2] = {static_cast<char>(*p), 0};
      MdlDumpText(writer, one);
    } else {
      MdlDumpf(writer, "\\u%04X", static_cast<unsigned>(*p));
    }
  }
  MdlDumpText(writer, "\"");
}

void MdlDumpCompileState(const CompileState* state, MdlDumpWriter* writer) {
  if (!state || !state->header) {
    MdlDumpText(writer, "no-image\n");
    return;
  }
  MdlDumpText(writer, "zelt-model-dump 1\n");
  DumpHeader(state, writer);
  DumpSlots(state, writer);
  MdlDumpNodes(state, writer);
  MdlDumpCommandStrings(state, writer);
  MdlDumpCommandGroups(state, writer);
  MdlDumpFontLists(state, writer);
  MdlDumpRules(state, writer);
  MdlDumpText(writer, "end\n");
}

// ---- Records of the feature, command-group and rule statements ---------------
// Filled in with those handlers: each prints its heading line and its
// records as docs/model-dump.md shows. Until then the headings alone.

int MdlDumpNodeOrdinal(const CompileState* state, const OptionNode* node) { return 0; }

void MdlDumpNodes(const CompileState* state, MdlDumpWriter* writer) { MdlDumpText(writer, "nodes\n"); }

void MdlDumpCommandStrings(const CompileState* state, MdlDumpWriter* writer) {
  MdlDumpText(writer, "command-strings\n");
}

void MdlDumpCommandGroups(const CompileState* state, MdlDumpWriter* writer) {
  MdlDumpText(writer, "command-groups\n");
}

void MdlDumpFontLists(const CompileState* state, MdlDumpWriter* writer) { MdlDumpText(writer, "fonts\n"); }

void MdlDumpRules(const CompileState* state, MdlDumpWriter* writer) {
  MdlDumpText(writer, "judges\nitems\nactions\ntransacts\nalert-actions\nalerts\nexclusive\n");
}
