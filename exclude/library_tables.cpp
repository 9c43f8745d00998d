// This library's own rows of the tables the shared code builds contexts
// from: the feature-module table and the page table.
#include "features/fm_hooks.h"
#include "settings/page_def.h"

namespace {
// Dispatch order matters: an event hook that answers stops the later rows.
const FeatureModule kModules[10] = {
    {0, nullptr, FmNoCommand, FmPresetDialog, FmPresetEvent},
    {0, nullptr, FmWmarkCommand, FmWmarkDialog, FmWmarkEvent},
    {0, nullptr, FmCmmCommand, FmCmmDialog, FmCmmEvent},
    {0, nullptr, FmSizeCommand, FmSizeDialog, FmSizeEvent},
    {8, nullptr, FmChapCommand, FmChapDialog, FmChapEvent},
    {0, nullptr, FmNoCommand, FmOptsDialog, FmNoEvent},
    {0, nullptr, FmNoCommand, FmFontSubDialog, FmFontSubEvent},
    {0, nullptr, FmNoCommand, FmSummaryDialog, FmNoEvent},
    {0, nullptr, FmLockCommand, FmLockDialog, FmLockEvent},
    {0, nullptr, FmJobCommand, FmJobDialog, FmJobEvent},
};
}  // namespace

const FeatureModule* FmStaticTable(int32_t* count) {
  if (count) *count = 10;
  return kModules;
}

const PageDef* PageStaticTable(WORD* count) {
  if (count) *count = 0;
  return nullptr;
}
