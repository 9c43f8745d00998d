// The hooks of the ten feature modules, in dispatch order: presets,
// watermarks, colour matching, custom paper sizes, chapters and covers,
// installed options, font substitution, settings summary, settings lock,
// job type.
#pragma once

#include "features/feature_module.h"

#define ZELT_FM_COMMAND(name) int name(DrvContext* ctx, WORD code, void* state)
#define ZELT_FM_DIALOG(name)                                                                               \
  LRESULT name(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam, \
               void* state)
#define ZELT_FM_EVENT(name) int name(DrvContext* ctx, DWORD code, void* param, void* state)

// Hooks that take nothing: the rows without a command or event of their
// own, and the dialog and event hooks of the libraries without dialogs.
ZELT_FM_COMMAND(FmNoCommandHook);
ZELT_FM_EVENT(FmNoEventHook);
ZELT_FM_DIALOG(ExcNoDialogHook);
ZELT_FM_EVENT(ExcNoEventHook);

// The modules' command and event hooks, shared by the three libraries. The
// dialog hooks drive dialogs and live with the printer-interface library
// (ui64/fm_dialog_hooks.h), reached only through its rows.
ZELT_FM_EVENT(FmPresetEvent);
ZELT_FM_COMMAND(FmWmCommand);
ZELT_FM_EVENT(FmWmEvent);
ZELT_FM_COMMAND(FmCmmCommand);
ZELT_FM_EVENT(FmCmmEvent);
ZELT_FM_COMMAND(FmSizeCommand);
ZELT_FM_EVENT(FmSizeEvent);
ZELT_FM_COMMAND(FmChapCommand);
ZELT_FM_EVENT(FmChapEvent);
ZELT_FM_EVENT(FmFontEvent);
ZELT_FM_COMMAND(FmLockCommandHook);
ZELT_FM_EVENT(FmLockEventHook);
ZELT_FM_COMMAND(FmJobCommandHook);
ZELT_FM_EVENT(FmJobEventHook);

// The builds without user interface that the exclusion library's rows hold
// (the graphics library's rows share them): each passes on to the module's
// hook only the codes its row answers there (fm_codes.def) and answers 0 to
// the others. The job type's device query (event 17) runs without its wait
// dialog.
ZELT_FM_COMMAND(ExcCmmCommand);
ZELT_FM_COMMAND(ExcChapCommand);
ZELT_FM_EVENT(ExcChapEvent);
ZELT_FM_COMMAND(ExcLockCommand);
ZELT_FM_EVENT(ExcLockEvent);
ZELT_FM_COMMAND(ExcJobCommand);
ZELT_FM_EVENT(ExcJobEvent);

// The graphics library's filters: the custom-size events without 47
// (nothing applies a closed custom-size page), the job-type events without
// 14, 17 and 21 (no page refresh, no device query with a wait dialog), and
// the chapter events, where event 10 resets nothing.
ZELT_FM_EVENT(GrFmSizeEventHook);
ZELT_FM_EVENT(GrFmJobTypeEventHook);
ZELT_FM_EVENT(GrFmChapEvent);
// The chapters module's reset of its default trays at event 10, in the
// graphics library: nothing is reset.
void GrFmChapResetDefaultTrays(DrvContext* ctx);

// What each shared module hook acts on (see FmTakeBit): the take masks are
// the rows' answer sets (fm_codes.def) narrowed to these. Everything for a
// hook that is not a shared module hook.
uint64_t FmModuleEventTakes(FmEventHook hook);
// The take mask of a filter of the exclusion rows; everything for a hook
// that is not one. FmEventTakes asks it before GrFmEventTakes.
uint64_t ExcFmEventTakes(FmEventHook hook);
// What this library's dialog hooks take (the per-library answer behind
// FmDialogTakes): the printer-interface library knows its dialog hooks; a
// library without dialogs answers everything for any hook.
uint64_t FmLibraryDialogTakes(FmDialogHook hook);

// The hook's name as the tables give it ("" for a hook the tables do not
// hold).
const char* FmHookName(const void* hook);

// Computed items the rule evaluator asks of two modules: colour matching
// answers 1334-1349, the job type 1446-1461; other identifiers give 0.
uint32_t FmCmmJudgeHookItem(DrvContext* ctx, WORD id);
uint32_t FmJobJudgeHookItem(DrvContext* ctx, WORD id);
