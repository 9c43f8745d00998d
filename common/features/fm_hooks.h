// The hooks of the ten feature modules, in dispatch order: presets,
// watermarks, colour matching, custom paper sizes, chapters and covers,
// installed options, font substitution, settings summary, settings lock,
// job type. FmNoCommandHook, ExcNoDialogHook and FmNoEventHook claim nothing.
#pragma once

#include "features/feature_module.h"

#define ZELT_FM_COMMAND(name) int name(DrvContext* ctx, WORD code, void* state)
#define ZELT_FM_DIALOG(name)                                                                               \
  LRESULT name(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam, \
               void* state)
#define ZELT_FM_EVENT(name) int name(DrvContext* ctx, DWORD code, void* param, void* state)

ZELT_FM_COMMAND(FmNoCommandHook);
ZELT_FM_DIALOG(ExcNoDialogHook);
ZELT_FM_EVENT(FmNoEventHook);

ZELT_FM_DIALOG(FmPresetDialogHook);
ZELT_FM_EVENT(FmPresetEvent);
ZELT_FM_COMMAND(FmWmCommand);
ZELT_FM_DIALOG(FmWmDialogHook);
ZELT_FM_EVENT(FmWmEvent);
ZELT_FM_COMMAND(FmCmmCommand);
ZELT_FM_DIALOG(FmCmmDialogHook);
ZELT_FM_EVENT(FmCmmEvent);
ZELT_FM_COMMAND(FmSizeCommand);
ZELT_FM_DIALOG(FmSizeDialogHook);
ZELT_FM_EVENT(FmSizeEvent);
ZELT_FM_COMMAND(FmChapCommand);
ZELT_FM_DIALOG(FmChapDialogHook);
ZELT_FM_EVENT(FmChapEvent);
ZELT_FM_DIALOG(FmOptDialogHook);
ZELT_FM_DIALOG(FmFontDialogHook);
ZELT_FM_EVENT(FmFontEvent);
ZELT_FM_DIALOG(FmSummaryDialogHook);
ZELT_FM_COMMAND(FmLockCommandHook);
ZELT_FM_DIALOG(FmLockDialogHook);
ZELT_FM_EVENT(FmLockEventHook);
ZELT_FM_COMMAND(FmJobCommandHook);
ZELT_FM_DIALOG(FmJobDialogHook);
ZELT_FM_EVENT(FmJobEventHook);

// The graphics library's filters over the custom-size and job-type modules'
// event hooks: without event 47 (nothing applies a
// closed custom-size page) and without events 14, 17 and 21 (no page
// refresh, no device query with a wait dialog), each answering 0 there.
ZELT_FM_EVENT(GrFmSizeEventHook);
ZELT_FM_EVENT(GrFmJobTypeEventHook);
// The chapters module's reset of its default trays at event 10, in the
// graphics library: nothing is reset.
void GrFmChapResetDefaultTrays(DrvContext* ctx);

// Computed items the rule evaluator asks of two modules: colour matching
// answers 1334-1349, the job type 1446-1461; other identifiers give 0.
uint32_t FmCmmJudgeHookItem(DrvContext* ctx, WORD id);
uint32_t FmJobJudgeHookItem(DrvContext* ctx, WORD id);
