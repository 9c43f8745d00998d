// The hooks of the ten feature modules, in dispatch order: presets,
// watermarks, colour matching, custom paper sizes, chapters and covers,
// installed options, font substitution, settings summary, settings lock,
// job type. FmNoCommand, FmNoDialog and FmNoEvent claim nothing.
#pragma once

#include "features/feature_module.h"

#define ZELT_FM_COMMAND(name) int name(DrvContext* ctx, WORD code, void* state)
#define ZELT_FM_DIALOG(name)                                                                               \
  LRESULT name(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam, \
               void* state)
#define ZELT_FM_EVENT(name) int name(DrvContext* ctx, DWORD code, void* param, void* state)

ZELT_FM_COMMAND(FmNoCommand);
ZELT_FM_DIALOG(FmNoDialog);
ZELT_FM_EVENT(FmNoEvent);

ZELT_FM_DIALOG(FmPresetDialog);
ZELT_FM_EVENT(FmPresetEvent);
ZELT_FM_COMMAND(FmWmarkCommand);
ZELT_FM_DIALOG(FmWmarkDialog);
ZELT_FM_EVENT(FmWmarkEvent);
ZELT_FM_COMMAND(FmCmmCommand);
ZELT_FM_DIALOG(FmCmmDialog);
ZELT_FM_EVENT(FmCmmEvent);
ZELT_FM_COMMAND(FmSizeCommand);
ZELT_FM_DIALOG(FmSizeDialog);
ZELT_FM_EVENT(FmSizeEvent);
ZELT_FM_COMMAND(FmChapCommand);
ZELT_FM_DIALOG(FmChapDialog);
ZELT_FM_EVENT(FmChapEvent);
ZELT_FM_DIALOG(FmOptsDialog);
ZELT_FM_DIALOG(FmFontSubDialog);
ZELT_FM_EVENT(FmFontSubEvent);
ZELT_FM_DIALOG(FmSummaryDialog);
ZELT_FM_COMMAND(FmLockCommand);
ZELT_FM_DIALOG(FmLockDialog);
ZELT_FM_EVENT(FmLockEvent);
ZELT_FM_COMMAND(FmJobCommand);
ZELT_FM_DIALOG(FmJobDialog);
ZELT_FM_EVENT(FmJobEvent);

// The custom-size and job-type modules' event hooks by their service names,
// and the graphics library's builds: without event 47 (nothing applies a
// closed custom-size page) and without events 14, 17 and 21 (no page
// refresh, no device query with a wait dialog), each answering 0 there.
ZELT_FM_EVENT(FmSizeEventHook);
ZELT_FM_EVENT(FmJobTypeEventHook);
ZELT_FM_EVENT(GrFmSizeEventHook);
ZELT_FM_EVENT(GrFmJobTypeEventHook);
// The chapters module's reset of its default trays at event 10, in the
// graphics library: nothing is reset.
void GrFmChapResetDefaultTrays(DrvContext* ctx);

// Computed items the rule evaluator asks of two modules: colour matching
// answers 1334-1349, the job type 1446-1461; other identifiers give 0.
uint32_t FmCmmJudgeHookItem(DrvContext* ctx, WORD id);
uint32_t FmJobJudgeHookItem(DrvContext* ctx, WORD id);
