// The watermark module's command and event hooks, which every library links:
// command 327 writes the current watermark back into its slot, event 3
// keeps the list's delete and new buttons honest, event 7 paints the
// previews through the library's painters (none where there are no dialogs).
#include "features/fm_codes.h"
#include "features/fm_graphics_rows.h"
#include "features/fm_hooks.h"
#include "features/fm_watermarks.h"
#include "features/picture_events.h"
#include "settings/item.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"

int FmWmSlotWritable(DrvContext* ctx) {
  if (!ctx || ItemGet(ctx, kFmItemWmOn, nullptr) == 0) return 0;
  // The setting is a signed 16-bit slot number: a stray value names no slot
  // and must never reach the list's writer (it would add a section past the
  // count, or one numbered -1).
  const auto id = static_cast<int16_t>(static_cast<WORD>(ItemGet(ctx, kFmItemWmId, nullptr)));
  return id >= 0 && id < UlistGetWatermarkCount(ctx) ? 1 : 0;
}

ZELT_FM_COMMAND(FmWmCommand) {
  if (code != BUILT_IN_FUNC_STAMP_WRITE_FILE) return 0;
  if (FmWmSlotWritable(ctx))
    UlistSaveWatermarkByIndex(ctx, static_cast<int16_t>(static_cast<WORD>(ItemGet(ctx, kFmItemWmId, nullptr))));
  // The command is this module's whether or not there was anything to write.
  return 1;
}

namespace {

// The watermark choice of the control's own page, or NULL.
ControlDef* WmChoiceOf(PageDef* page) {
  if (!page || !page->controls) return nullptr;
  for (SHORT i = 0; i < page->controlCount; ++i)
    if (page->controls[i].controlId == kFmCtlWmChoice) return &page->controls[i];
  return nullptr;
}

LRESULT ListMessage(ControlDef* control, UINT msg) {
  return control && control->window ? SendMessageW(control->window, msg, 0, 0) : -1;
}

// Event 3 for the list's buttons: the fixed entries cannot be deleted, and a
// full list takes no new entry. Returns 1 for the module's buttons.
int ControlState(ControlStateQuery* q) {
  if (!q || !q->control) return 0;
  const WORD id = q->control->controlId;
  const bool isDelete = id == kFmCtlWmDelete;
  const bool isNew = id == kFmCtlWmNewText || id == kFmCtlWmNewImage || id == kFmCtlWmNewOverlay;
  if (!isDelete && !isNew) return 0;
  // Only the list's own buttons, beside the list: the same ids elsewhere are
  // other pages' controls.
  ControlDef* choice = WmChoiceOf(q->page);
  if (!choice) return 0;
  if (!choice->window) return 1;  // the rules decide
  if (isDelete) {
    const LRESULT sel = ListMessage(choice, CB_GETCURSEL);
    if (sel < kFmWmFixedEntries) {
      q->control->state = static_cast<WORD>((q->control->state & ~0xC) | 4);
      q->handled = 1;
    }
  } else if (ListMessage(choice, CB_GETCOUNT) >= kFmWmMaxEntries) {
    q->control->state = static_cast<WORD>((q->control->state & ~0xC) | 4);
    q->handled = 1;
  }
  // Where no rules decide (a button without a feature), the answer would
  // be the code the last refresh left: a delete disabled at a fixed entry
  // would stay disabled at every later one. Such a button is enabled.
  if (!q->handled && !q->control->node) {
    q->control->state = static_cast<WORD>(q->control->state & ~0xC);
    q->handled = 1;
  }
  return 1;
}

}  // namespace

ZELT_FM_EVENT(FmWmEvent) {
  if (code == kFmEventControlState) return ControlState(static_cast<ControlStateQuery*>(param));
  if (code != kFmEventPicturePaint || !param) return PdataReplyByNameSilent(code, param);
  const PreviewPainters* painters = FmPreviewPainters();
  auto* e = static_cast<PagePictureEvent*>(param);
  if (painters) {
    painters->watermark(ctx, e->control, e->pageWidth, e->pageHeight, e->dc, e->box);
    painters->copyProtect(ctx, e->control, e->pageWidth, e->pageHeight, e->dc, e->box);
  }
  return 1;
}
