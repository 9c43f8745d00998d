// The colour-matching table file of kinds 101 and 102: the driver folder
// and a file name chosen by the machine code, the colour-matching mode, the
// media and the drawing object the statement's variant names.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "features/fm_chapters.h"
#include "model/image_layout.h"
#include "model/model_queries.h"
#include "pjl/pjl_builder.h"
#include "settings/ctx_services.h"
#include "settings/page_def.h"
#include "storage/data_folders.h"

namespace {

constexpr WORD kItemMediaType = 54, kItemAdjustMode = 128, kItemColorMatchingMode = 133;
constexpr WORD kItemMachineTypeColor = 234;
constexpr WORD kItemPerObject[3] = {981, 982, 983};  // wdmColorMatchingText, Line, Image
constexpr size_t kPathBytes = 260;

struct StemRow {
  uint64_t machine;
  const char* stem;
};
const StemRow kStems[] = {
    {130, "TV80C15"}, {131, "TV81C15"}, {137, "TV82C15"}, {139, "TV83C15"}, {141, "TV84C15"}, {143, "TV85C15"},
    {147, "TV86C15"}, {149, "TV87C15"}, {152, "TV88C15"}, {156, "TV8CC15"}, {160, "TV8EC15"}, {162, "TV8DC15"},
    {164, "TV8FC15"}, {170, "TV8BC15"}, {172, "TV90C15"}, {179, "TV98C15"}, {0, "TV99C15"},
};

const char* StemOf(uint64_t machine) {
  const StemRow* row = kStems;
  while (row->machine && row->machine != machine) ++row;
  return row->stem;
}

bool In(uint64_t machine, std::initializer_list<uint64_t> set) {
  for (uint64_t m : set)
    if (m == machine) return true;
  return false;
}

bool InS(int32_t c) { return c == 1 || c == 128 || c == 130; }

int32_t Raw(DrvContext* ctx, WORD id) { return static_cast<int32_t>(ItemGetRaw(ctx, id, nullptr)); }

// The per-object item of a variant: text 0, line 1 and 2, image otherwise.
int ObjectOf(WORD variant) { return variant == 0 ? 0 : variant <= 2 ? 1 : 2; }

// Kind 101: the final character, 0 when no file is chosen.
char Final101(DrvContext* ctx, uint64_t machine, WORD variant) {
  int32_t c = Raw(ctx, kItemColorMatchingMode);
  const bool plain = Raw(ctx, kItemMediaType) != 2;
  const bool adjust = Raw(ctx, kItemAdjustMode) == 1;
  const bool image = ObjectOf(variant) == 2;
  const int32_t object = Raw(ctx, kItemPerObject[ObjectOf(variant)]);
  if (machine == 130 || machine == 131) return plain ? (c == 1 ? '1' : '2') : (c == 1 ? '3' : '4');
  const bool newer = In(machine, {143, 147, 149, 152, 156, 160, 162, 164, 170, 172, 179});
  if (In(machine, {137, 139, 141}) || newer) {
    if (adjust)
      c = object;
    else if (image && c != 0 && c != 1)
      c = 2;
    if (c == 0 || c == 131) return 0;
    // The newer machines' further tables have no settled selecting values:
    // no file rather than the bare folder.
    if (newer) return InS(c) ? '1' : 0;
    return plain ? (InS(c) ? '1' : '2') : (InS(c) ? '3' : '4');
  }
  if (adjust) c = object;
  if (c == 0 || c == 131) return 0;
  if (image) c = 2;
  return plain ? (InS(c) ? '1' : '2') : (InS(c) ? '3' : '4');
}

// Kind 102's mode value and the module command that loads its profile.
int32_t Mode102(DrvContext* ctx, WORD variant, WORD* command) {
  if (Raw(ctx, kItemAdjustMode) == 1) {
    *command = static_cast<WORD>(115 + ObjectOf(variant));
    return Raw(ctx, kItemPerObject[ObjectOf(variant)]);
  }
  *command = 114;
  int32_t c = Raw(ctx, kItemColorMatchingMode);
  if (c >= 128 && c <= 131) {
    const bool pair = c == 128 || c == 130;
    if (variant == 3 || c == 129)
      c = 2;
    else if ((variant == 1 || variant == 2) && pair)
      c = 1;
    else if (variant == 0 && pair)
      c = 6;
    else
      c = 0;
  }
  return c;
}

char Final102(uint64_t machine, int32_t c) {
  if (c == 2) return '2';
  if (c == 6) return '3';
  if (In(machine, {143, 147, 149, 152, 156, 164})) return c == 32 ? 'H' : '1';
  if (In(machine, {160, 162, 170, 172, 179})) return c == 32 || c == 36 ? 'H' : c == 37 ? 'B' : '1';
  return '1';
}

}  // namespace

void GrPjlValueColorMatching(DrvContext* ctx, uint64_t kind, const OptionNode* node, GrPjlCursor* out) {
  if (!ctx || !ctx->model || !Raw(ctx, kItemMachineTypeColor)) return;
  const uint64_t machine = MdlNumber(ctx->model, kMdlMachineCode);
  const WORD variant = MdlNodeVariant(node);
  char name[24] = {};
  if (kind == 101) {
    const char final = Final101(ctx, machine, variant);
    if (!final) return;
    std::snprintf(name, sizeof name, "%s%c.rcm", StemOf(machine), final);
  } else {
    WORD command = 0;
    const int32_t c = Mode102(ctx, variant, &command);
    if (c == 0) return;
    if (c >= 200 && c <= 215) {
      // A user-added profile: the module loads its path into the exchange
      // text, which every library's context holds (this one has no pages);
      // that path is the whole text.
      CtxDispatchCommand(ctx, command);
      const WCHAR* file = FmCmmExchangeText(ctx, kFmCmmFile);
      WCHAR path[261] = {};
      size_t units = 0;
      while (file && file[units] && units < 260) path[units] = file[units], ++units;
      // A path the header cannot carry whole is sent not at all, never cut.
      if (!units || file[units]) return;
      char ansi[kPathBytes];
      const size_t n = GrPjlWideValue(path, 260, ansi, sizeof ansi);
      if (n) GrPjlAppendCommand(out, ImgPtr(node, 8), ansi, n);
      return;
    }
    if (machine == 181)
      std::snprintf(name, sizeof name, "TV94C050.dat");
    else
      std::snprintf(name, sizeof name, "%s%c.rcm", In(machine, {143, 147, 149, 152, 156, 164, 160, 162, 170, 172, 179})
                                                       ? StemOf(machine)
                                                       : "TV99C15",
                    Final102(machine, c));
  }
  char text[kPathBytes + sizeof name];
  size_t n = GrPjlWideValue(SfileGetDriverDir(ctx), 260, text, kPathBytes);
  const size_t tail = std::strlen(name);
  std::memcpy(text + n, name, tail);
  n += tail;
  GrPjlAppendCommand(out, ImgPtr(node, 8), text, n);
}
