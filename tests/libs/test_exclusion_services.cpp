// The exclusion library's code resolves every service its Parts rely on of
// the settings core, the model and rule engine, the settings storage, setup
// and the device communication, and its own builds of them: this program
// links the library's own sources (its tables, not the test programs') over
// the shared code, so a name that is missing, or only a test's, fails the
// link.
#include <gtest/gtest.h>

#include "device/bidi_install_state.h"
#include "device/bidi_errors.h"
#include "device/bidi_query.h"
#include "device/bidi_shared_ini.h"
#include "device/bidi_state.h"
#include "device/job_control.h"
#include "device/print_notify.h"
#include "features/fm_hooks.h"
#include "model/caps_lists.h"
#include "model/caps_resolutions.h"
#include "model/judge_finisher.h"
#include "model/judge_items.h"
#include "model/judge_resolution.h"
#include "model/model_defaults.h"
#include "model/model_image.h"
#include "model/model_queries.h"
#include "model/pjl_table.h"
#include "model/rules.h"
#include "model/value_scanners.h"
#include "model/what_if.h"
#include "settings/ansi_text.h"
#include "settings/charsets.h"
#include "settings/context.h"
#include "settings/ctx_defaults.h"
#include "settings/ctx_services.h"
#include "settings/devmode_fonts.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/exclusion_builds.h"
#include "settings/fit_paper.h"
#include "settings/host_services.h"
#include "settings/item.h"
#include "settings/item_hooks.h"
#include "settings/item_predicates.h"
#include "settings/item_queries.h"
#include "settings/item_states.h"
#include "settings/languages.h"
#include "settings/lookup_tables.h"
#include "settings/name_tables.h"
#include "settings/page_def.h"
#include "settings/page_lookup.h"
#include "settings/public_model.h"
#include "settings/res_strings.h"
#include "settings/sys_env.h"
#include "settings/tray_override_table.h"
#include "settings/units.h"
#include "settings/validation.h"
#include "settings/value_sets.h"
#include "setup/setup_batch.h"
#include "setup/setup_files.h"
#include "setup/setup_presets.h"
#include "setup/setup_scenario.h"
#include "setup/setup_warning.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/file_ops.h"
#include "storage/font_tables.h"
#include "storage/ini_paths.h"
#include "storage/library_storage.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "storage/quality_set_load.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"

namespace {

// Each row of kServices is brace-initialised by position, so the text must stay first and the
// pointer second; swapping the fields would stop the rows from compiling. Taking a function's
// address in a row is what makes the linker look for its definition; a declaration in a header
// alone would satisfy the compiler but not the link. To cover another service, include its header
// and add a row whose string and function agree: the compiler does not compare the two, so a
// mismatch would only show as a misleading name in a failure message. The array takes its length
// from its rows, so no count needs updating.
struct Service {
  // Only used as text in the failure message of EveryServiceResolves; nothing is looked up by it.
  // Rows point it at string literals, which live for the whole program, so there is nothing to
  // copy or free. It has to be spelled out because the name of a function cannot be recovered from
  // its address at run time.
  const char* name;
  // Typed as a plain const void* so that functions with unrelated signatures fit in one array. The
  // cast drops the signature, so this value is for comparison only and must not be called through.
  // Converting a function pointer to an object pointer is conditionally supported in C++; it works
  // on Windows, where both have the same size. The cast also gives no target signature to pick an
  // overload by, so a function listed here must have just one visible declaration under its name:
  // adding an overload to its header would make the row ambiguous and break the compile.
  const void* address;
};

// clang-format off
const Service kServices[] = {
    {"CtxAddChangeFlags", reinterpret_cast<const void*>(&CtxAddChangeFlags)},
    {"CtxBroadcastEvent", reinterpret_cast<const void*>(&CtxBroadcastEvent)},
    {"CtxBroadcastRecheck", reinterpret_cast<const void*>(&CtxBroadcastRecheck)},
    {"CtxBuild", reinterpret_cast<const void*>(&CtxBuild)},
    {"CtxCacheFlush", reinterpret_cast<const void*>(&CtxCacheFlush)},
    {"CtxCacheOffer", reinterpret_cast<const void*>(&CtxCacheOffer)},
    {"CtxCacheTake", reinterpret_cast<const void*>(&CtxCacheTake)},
    {"CtxClearChangeFlags", reinterpret_cast<const void*>(&CtxClearChangeFlags)},
    {"CtxCreate", reinterpret_cast<const void*>(&CtxCreate)},
    {"CtxCreateFull", reinterpret_cast<const void*>(&CtxCreateFull)},
    {"CtxCreateModules", reinterpret_cast<const void*>(&CtxCreateModules)},
    {"CtxDefaultFontName", reinterpret_cast<const void*>(&CtxDefaultFontName)},
    {"CtxDestroyModules", reinterpret_cast<const void*>(&CtxDestroyModules)},
    {"CtxDispatchCommand", reinterpret_cast<const void*>(&CtxDispatchCommand)},
    {"CtxDispatchDialog", reinterpret_cast<const void*>(&CtxDispatchDialog)},
    {"CtxFindControlByDlgId", reinterpret_cast<const void*>(&CtxFindControlByDlgId)},
    {"CtxFindControlBySymbol", reinterpret_cast<const void*>(&CtxFindControlBySymbol)},
    {"CtxFindMessageById", reinterpret_cast<const void*>(&CtxFindMessageById)},
    {"CtxFindModelEntry", reinterpret_cast<const void*>(&CtxFindModelEntry)},
    {"CtxFindPage", reinterpret_cast<const void*>(&CtxFindPage)},
    {"CtxFree", reinterpret_cast<const void*>(&CtxFree)},
    {"CtxFreeBaselineTables", reinterpret_cast<const void*>(&CtxFreeBaselineTables)},
    {"CtxGetAdmin", reinterpret_cast<const void*>(&CtxGetAdmin)},
    {"CtxSetAdmin", reinterpret_cast<const void*>(&CtxSetAdmin)},
    {"CtxGetBidiFunc", reinterpret_cast<const void*>(&CtxGetBidiFunc)},
    {"CtxGetCallSrc", reinterpret_cast<const void*>(&CtxGetCallSrc)},
    {"CtxGetDevmode", reinterpret_cast<const void*>(&CtxGetDevmode)},
    {"CtxGetLangSection", reinterpret_cast<const void*>(&CtxGetLangSection)},
    {"CtxGetLoadStatus", reinterpret_cast<const void*>(&CtxGetLoadStatus)},
    {"CtxGetModuleTable", reinterpret_cast<const void*>(&CtxGetModuleTable)},
    {"CtxGetOSKind", reinterpret_cast<const void*>(&CtxGetOSKind)},
    {"CtxGetServerClientMode", reinterpret_cast<const void*>(&CtxGetServerClientMode)},
    {"CtxGetTSE", reinterpret_cast<const void*>(&CtxGetTSE)},
    {"CtxIsFileWritable", reinterpret_cast<const void*>(&CtxIsFileWritable)},
    {"CtxPopSnapshot", reinterpret_cast<const void*>(&CtxPopSnapshot)},
    {"CtxPushSnapshot", reinterpret_cast<const void*>(&CtxPushSnapshot)},
    {"CtxRelease", reinterpret_cast<const void*>(&CtxRelease)},
    {"CtxSaveBaseline", reinterpret_cast<const void*>(&CtxSaveBaseline)},
    {"CtxSetBiDirectOff", reinterpret_cast<const void*>(&CtxSetBiDirectOff)},
    {"CtxSetBiDirectOn", reinterpret_cast<const void*>(&CtxSetBiDirectOn)},
    {"CtxSetJbInstalledOn", reinterpret_cast<const void*>(&CtxSetJbInstalledOn)},
    {"CtxSetJbInstalledOff", reinterpret_cast<const void*>(&CtxSetJbInstalledOff)},
    {"CtxSetPlInstalledOn", reinterpret_cast<const void*>(&CtxSetPlInstalledOn)},
    {"CtxSetPlInstalledOff", reinterpret_cast<const void*>(&CtxSetPlInstalledOff)},
    {"CtxSetPresentUiModeOff", reinterpret_cast<const void*>(&CtxSetPresentUiModeOff)},
    {"CtxSetPropertyTypePrinter", reinterpret_cast<const void*>(&CtxSetPropertyTypePrinter)},
    {"DmApplyItemsToPublic", reinterpret_cast<const void*>(&DmApplyItemsToPublic)},
    {"DmApplyPaperSize", reinterpret_cast<const void*>(&DmApplyPaperSize)},
    {"DmApplyPublicToItems", reinterpret_cast<const void*>(&DmApplyPublicToItems)},
    {"DmBufferSize", reinterpret_cast<const void*>(&DmBufferSize)},
    {"DmCreateDefaultRecord", reinterpret_cast<const void*>(&DmCreateDefaultRecord)},
    {"DmCustomPaperTray", reinterpret_cast<const void*>(&DmCustomPaperTray)},
    {"DmDeviceFontCount", reinterpret_cast<const void*>(&DmDeviceFontCount)},
    {"DmDevmodeSize", reinterpret_cast<const void*>(&DmDevmodeSize)},
    {"DmFillIdentityHeader", reinterpret_cast<const void*>(&DmFillIdentityHeader)},
    {"DmFindFontSubst", reinterpret_cast<const void*>(&DmFindFontSubst)},
    {"DmGetDeviceFontName", reinterpret_cast<const void*>(&DmGetDeviceFontName)},
    {"DmIsCustomPaper", reinterpret_cast<const void*>(&DmIsCustomPaper)},
    {"DmIsCustomPaperCode", reinterpret_cast<const void*>(&DmIsCustomPaperCode)},
    {"DmMergeIncoming", reinterpret_cast<const void*>(&DmMergeIncoming)},
    {"DmResetFlagBytes", reinterpret_cast<const void*>(&DmResetFlagBytes)},
    {"DmResetItemsToDefaults", reinterpret_cast<const void*>(&DmResetItemsToDefaults)},
    {"DmResetToDefaults", reinterpret_cast<const void*>(&DmResetToDefaults)},
    {"DmSetDuplexFromItems", reinterpret_cast<const void*>(&DmSetDuplexFromItems)},
    {"DmSetFontSubstTable", reinterpret_cast<const void*>(&DmSetFontSubstTable)},
    {"DmSetOutputPaperItems", reinterpret_cast<const void*>(&DmSetOutputPaperItems)},
    {"DmSetQualityFromResolution", reinterpret_cast<const void*>(&DmSetQualityFromResolution)},
    {"DmSetSourceItemsFromCustomSize", reinterpret_cast<const void*>(&DmSetSourceItemsFromCustomSize)},
    {"DmSetSourcePaperItems", reinterpret_cast<const void*>(&DmSetSourcePaperItems)},
    {"ItemAnyLockSet", reinterpret_cast<const void*>(&ItemAnyLockSet)},
    {"ItemCheckValue", reinterpret_cast<const void*>(&ItemCheckValue)},
    {"ItemCheckValueState", reinterpret_cast<const void*>(&ItemCheckValueState)},
    {"ItemChoiceValue", reinterpret_cast<const void*>(&ItemChoiceValue)},
    {"ItemComputeDisabled", reinterpret_cast<const void*>(&ItemComputeDisabled)},
    {"ItemComputeHookValue", reinterpret_cast<const void*>(&ItemComputeHookValue)},
    {"ItemDisplayToDots", reinterpret_cast<const void*>(&ItemDisplayToDots)},
    {"ItemDotsToDisplay", reinterpret_cast<const void*>(&ItemDotsToDisplay)},
    {"ItemFind", reinterpret_cast<const void*>(&ItemFind)},
    {"ItemFindByControl", reinterpret_cast<const void*>(&ItemFindByControl)},
    {"ItemFormatDecimal", reinterpret_cast<const void*>(&ItemFormatDecimal)},
    {"ItemFormatValueText", reinterpret_cast<const void*>(&ItemFormatValueText)},
    {"ItemGet", reinterpret_cast<const void*>(&ItemGet)},
    {"ItemGetAuthEntryMask", reinterpret_cast<const void*>(&ItemGetAuthEntryMask)},
    {"ItemGetControlRange", reinterpret_cast<const void*>(&ItemGetControlRange)},
    {"ItemGetControlText", reinterpret_cast<const void*>(&ItemGetControlText)},
    {"ItemSetControlText", reinterpret_cast<const void*>(&ItemSetControlText)},
    {"ItemGetControlValue", reinterpret_cast<const void*>(&ItemGetControlValue)},
    {"ItemSetControlValue", reinterpret_cast<const void*>(&ItemSetControlValue)},
    {"ItemGetDefaultFitPaper", reinterpret_cast<const void*>(&ItemGetDefaultFitPaper)},
    {"ItemGetFreeSizeLimits", reinterpret_cast<const void*>(&ItemGetFreeSizeLimits)},
    {"ItemGetInDisplayUnits", reinterpret_cast<const void*>(&ItemGetInDisplayUnits)},
    {"ItemGetLockedDefaultRaw", reinterpret_cast<const void*>(&ItemGetLockedDefaultRaw)},
    {"ItemGetMappedByKey", reinterpret_cast<const void*>(&ItemGetMappedByKey)},
    {"ItemGetRaw", reinterpret_cast<const void*>(&ItemGetRaw)},
    {"ItemGetSavedRaw", reinterpret_cast<const void*>(&ItemGetSavedRaw)},
    {"ItemGetText", reinterpret_cast<const void*>(&ItemGetText)},
    {"ItemGetUserMacroNumber", reinterpret_cast<const void*>(&ItemGetUserMacroNumber)},
    {"ItemHasSortChoice", reinterpret_cast<const void*>(&ItemHasSortChoice)},
    {"ItemIsAllowedTextChar", reinterpret_cast<const void*>(&ItemIsAllowedTextChar)},
    {"ItemIsChoiceHidden", reinterpret_cast<const void*>(&ItemIsChoiceHidden)},
    {"ItemIsColorLocked", reinterpret_cast<const void*>(&ItemIsColorLocked)},
    {"ItemIsDuplexLocked", reinterpret_cast<const void*>(&ItemIsDuplexLocked)},
    {"ItemIsNupKindLocked", reinterpret_cast<const void*>(&ItemIsNupKindLocked)},
    {"ItemIsHeaderFooterLocked", reinterpret_cast<const void*>(&ItemIsHeaderFooterLocked)},
    {"ItemIsDefaultLocked", reinterpret_cast<const void*>(&ItemIsDefaultLocked)},
    {"ItemIsTrayLocked", reinterpret_cast<const void*>(&ItemIsTrayLocked)},
    {"ItemIsMediaLocked", reinterpret_cast<const void*>(&ItemIsMediaLocked)},
    {"ItemIsPrintTypeLocked", reinterpret_cast<const void*>(&ItemIsPrintTypeLocked)},
    {"ItemIsResolutionLocked", reinterpret_cast<const void*>(&ItemIsResolutionLocked)},
    {"ItemIsHidden", reinterpret_cast<const void*>(&ItemIsHidden)},
    {"ItemIsMetricUnit", reinterpret_cast<const void*>(&ItemIsMetricUnit)},
    {"ItemLoadUserMacroQuality", reinterpret_cast<const void*>(&ItemLoadUserMacroQuality)},
    {"ItemMapStoredValue", reinterpret_cast<const void*>(&ItemMapStoredValue)},
    {"ItemNextChoice", reinterpret_cast<const void*>(&ItemNextChoice)},
    {"ItemReadValue", reinterpret_cast<const void*>(&ItemReadValue)},
    {"ItemRunTransact", reinterpret_cast<const void*>(&ItemRunTransact)},
    {"ItemSet", reinterpret_cast<const void*>(&ItemSet)},
    {"ItemSetAuthCharsets", reinterpret_cast<const void*>(&ItemSetAuthCharsets)},
    {"ItemSetCharsetFromCodePage", reinterpret_cast<const void*>(&ItemSetCharsetFromCodePage)},
    {"ItemSetFromDisplayUnits", reinterpret_cast<const void*>(&ItemSetFromDisplayUnits)},
    {"ItemSetFromStringId", reinterpret_cast<const void*>(&ItemSetFromStringId)},
    {"ItemSetMappedValue", reinterpret_cast<const void*>(&ItemSetMappedValue)},
    {"ItemSetRaw", reinterpret_cast<const void*>(&ItemSetRaw)},
    {"ItemSnapshotTable", reinterpret_cast<const void*>(&ItemSnapshotTable)},
    {"ItemSyncPaperItems", reinterpret_cast<const void*>(&ItemSyncPaperItems)},
    {"ItemTenthMmToInchUnits", reinterpret_cast<const void*>(&ItemTenthMmToInchUnits)},
    {"ItemToDecimalComma", reinterpret_cast<const void*>(&ItemToDecimalComma)},
    {"ItemUnmapValue", reinterpret_cast<const void*>(&ItemUnmapValue)},
    {"ItemUsesDecimalComma", reinterpret_cast<const void*>(&ItemUsesDecimalComma)},
    {"ItemUsesLetterPapers", reinterpret_cast<const void*>(&ItemUsesLetterPapers)},
    {"ItemValidateAndFix", reinterpret_cast<const void*>(&ItemValidateAndFix)},
    {"ItemWriteValue", reinterpret_cast<const void*>(&ItemWriteValue)},
    {"SysAcquireSettingsMutex", reinterpret_cast<const void*>(&SysAcquireSettingsMutex)},
    {"SysReleaseSettingsMutex", reinterpret_cast<const void*>(&SysReleaseSettingsMutex)},
    {"SysAllocZero", reinterpret_cast<const void*>(&SysAllocZero)},
    {"SysCachePrinterInfo", reinterpret_cast<const void*>(&SysCachePrinterInfo)},
    {"SysCheckAdminAccess", reinterpret_cast<const void*>(&SysCheckAdminAccess)},
    {"SysDeleteLocks", reinterpret_cast<const void*>(&SysDeleteLocks)},
    {"SysGetDriverInfo", reinterpret_cast<const void*>(&SysGetDriverInfo)},
    {"SysInitLocks", reinterpret_cast<const void*>(&SysInitLocks)},
    {"SysIsPrinterConnectionH", reinterpret_cast<const void*>(&SysIsPrinterConnectionH)},
    {"SysIsTerminalServer", reinterpret_cast<const void*>(&SysIsTerminalServer)},
    {"SysIsTerminalServerCached", reinterpret_cast<const void*>(&SysIsTerminalServerCached)},
    {"SysIsVistaOrLater", reinterpret_cast<const void*>(&SysIsVistaOrLater)},
    {"SysWideToAnsi", reinterpret_cast<const void*>(&SysWideToAnsi)},
    {"TblAdjustRanges", reinterpret_cast<const void*>(&TblAdjustRanges)},
    {"TblFindItemPageControl", reinterpret_cast<const void*>(&TblFindItemPageControl)},
    {"TblFindValueName", reinterpret_cast<const void*>(&TblFindValueName)},
    {"TblHasFeature15", reinterpret_cast<const void*>(&TblHasFeature15)},
    {"TblInstalledOptions", reinterpret_cast<const void*>(&TblInstalledOptions)},
    {"TblIsFeatureBit", reinterpret_cast<const void*>(&TblIsFeatureBit)},
    {"TblIsSwitchOn", reinterpret_cast<const void*>(&TblIsSwitchOn)},
    {"TblIsValueAllowed", reinterpret_cast<const void*>(&TblIsValueAllowed)},
    {"TblItemControls", reinterpret_cast<const void*>(&TblItemControls)},
    {"TblLangCodeForItem", reinterpret_cast<const void*>(&TblLangCodeForItem)},
    {"TblLangCodeFromHelpFileName", reinterpret_cast<const void*>(&TblLangCodeFromHelpFileName)},
    {"TblPaperTrayTables", reinterpret_cast<const void*>(&TblPaperTrayTables)},
    {"TblTrayPaperRanges", reinterpret_cast<const void*>(&TblTrayPaperRanges)},
    {"TblValueListCount", reinterpret_cast<const void*>(&TblValueListCount)},
    {"TblValueListLength", reinterpret_cast<const void*>(&TblValueListLength)},
    {"TblValueStringOverrides", reinterpret_cast<const void*>(&TblValueStringOverrides)},
    {"CapsFindResolutionEntry", reinterpret_cast<const void*>(&CapsFindResolutionEntry)},
    {"CapsGetExtent", reinterpret_cast<const void*>(&CapsGetExtent)},
    {"CapsGetOrientationAngle", reinterpret_cast<const void*>(&CapsGetOrientationAngle)},
    {"CapsGetPaperSizes", reinterpret_cast<const void*>(&CapsGetPaperSizes)},
    {"CapsHasDuplexUnit", reinterpret_cast<const void*>(&CapsHasDuplexUnit)},
    {"CapsListBinNames", reinterpret_cast<const void*>(&CapsListBinNames)},
    {"CapsListBins", reinterpret_cast<const void*>(&CapsListBins)},
    {"CapsListPaperNames", reinterpret_cast<const void*>(&CapsListPaperNames)},
    {"CapsListPapers", reinterpret_cast<const void*>(&CapsListPapers)},
    {"CapsListResolutions", reinterpret_cast<const void*>(&CapsListResolutions)},
    {"DmGetPaperExtent", reinterpret_cast<const void*>(&DmGetPaperExtent)},
    {"JudgeEvaluateItem", reinterpret_cast<const void*>(&JudgeEvaluateItem)},
    {"JudgeIsDstPaperWithinLimit", reinterpret_cast<const void*>(&JudgeIsDstPaperWithinLimit)},
    {"JudgeIsScaledPaperWithinLimit", reinterpret_cast<const void*>(&JudgeIsScaledPaperWithinLimit)},
    {"JudgeIsStapleEdgeKind1", reinterpret_cast<const void*>(&JudgeIsStapleEdgeKind1)},
    {"JudgeIsStapleEdgeKind2", reinterpret_cast<const void*>(&JudgeIsStapleEdgeKind2)},
    {"MdlCountValues", reinterpret_cast<const void*>(&MdlCountValues)},
    {"MdlFindNodeByKey2", reinterpret_cast<const void*>(&MdlFindNodeByKey2)},
    {"MdlFindOptionNode", reinterpret_cast<const void*>(&MdlFindOptionNode)},
    {"MdlFindOptionSlot", reinterpret_cast<const void*>(&MdlFindOptionSlot)},
    {"MdlFreeAllImages", reinterpret_cast<const void*>(&MdlFreeAllImages)},
    {"MdlGetDefaultValue", reinterpret_cast<const void*>(&MdlGetDefaultValue)},
    {"MdlGetModelImage", reinterpret_cast<const void*>(&MdlGetModelImage)},
    {"MdlGetOptionType", reinterpret_cast<const void*>(&MdlGetOptionType)},
    {"MdlGetPaperExtent", reinterpret_cast<const void*>(&MdlGetPaperExtent)},
    {"MdlGetValueList", reinterpret_cast<const void*>(&MdlGetValueList)},
    {"MdlIsAllDigits", reinterpret_cast<const void*>(&MdlIsAllDigits)},
    {"MdlIsAlphanumeric", reinterpret_cast<const void*>(&MdlIsAlphanumeric)},
    {"RuleAllocEvalStack", reinterpret_cast<const void*>(&RuleAllocEvalStack)},
    {"RuleFreeEvalStack", reinterpret_cast<const void*>(&RuleFreeEvalStack)},
    {"RuleCheckConditionList", reinterpret_cast<const void*>(&RuleCheckConditionList)},
    {"RuleCheckInstalledOptions", reinterpret_cast<const void*>(&RuleCheckInstalledOptions)},
    {"RuleCommandValueHolds", reinterpret_cast<const void*>(&RuleCommandValueHolds)},
    {"RuleEvaluate", reinterpret_cast<const void*>(&RuleEvaluate)},
    {"RuleFindCommandRow", reinterpret_cast<const void*>(&RuleFindCommandRow)},
    {"RuleFindFeatureAlert", reinterpret_cast<const void*>(&RuleFindFeatureAlert)},
    {"RuleFindFeatureRules", reinterpret_cast<const void*>(&RuleFindFeatureRules)},
    {"RuleFindValueItem", reinterpret_cast<const void*>(&RuleFindValueItem)},
    {"RuleGetControlState", reinterpret_cast<const void*>(&RuleGetControlState)},
    {"RuleGetStateByRules", reinterpret_cast<const void*>(&RuleGetStateByRules)},
    {"RuleIsExcluded", reinterpret_cast<const void*>(&RuleIsExcluded)},
    {"RuleIsExcludedByRules", reinterpret_cast<const void*>(&RuleIsExcludedByRules)},
    {"RuleListCommandValues", reinterpret_cast<const void*>(&RuleListCommandValues)},
    {"RuleResolveOnce", reinterpret_cast<const void*>(&RuleResolveOnce)},
    {"RuleRunFeatureTransact", reinterpret_cast<const void*>(&RuleRunFeatureTransact)},
    {"RuleRunNodeTransact", reinterpret_cast<const void*>(&RuleRunNodeTransact)},
    {"RuleRunTransactList", reinterpret_cast<const void*>(&RuleRunTransactList)},
    {"FtblSaveSubstTable", reinterpret_cast<const void*>(&FtblSaveSubstTable)},
    {"FtblWriteSubstValues", reinterpret_cast<const void*>(&FtblWriteSubstValues)},
    {"ItemGetName", reinterpret_cast<const void*>(&ItemGetName)},
    {"LockCheckResolutionNode", reinterpret_cast<const void*>(&LockCheckResolutionNode)},
    {"LockLoadValues", reinterpret_cast<const void*>(&LockLoadValues)},
    {"LockSaveValues", reinterpret_cast<const void*>(&LockSaveValues)},
    {"LockWriteDefaultBlock", reinterpret_cast<const void*>(&LockWriteDefaultBlock)},
    {"LockReadInfoBits", reinterpret_cast<const void*>(&LockReadInfoBits)},
    {"PdataAdoptPrinterDevmode", reinterpret_cast<const void*>(&PdataAdoptPrinterDevmode)},
    {"PdataFreeVariableTables", reinterpret_cast<const void*>(&PdataFreeVariableTables)},
    {"PdataGetCsrPrinterNameEx", reinterpret_cast<const void*>(&PdataGetCsrPrinterNameEx)},
    {"PdataGetDriverName", reinterpret_cast<const void*>(&PdataGetDriverName)},
    {"PdataGetPrinterName", reinterpret_cast<const void*>(&PdataGetPrinterName)},
    {"PdataIsCompanionInstalled", reinterpret_cast<const void*>(&PdataIsCompanionInstalled)},
    {"PdataLoadAll", reinterpret_cast<const void*>(&PdataLoadAll)},
    {"PdataLoadClass", reinterpret_cast<const void*>(&PdataLoadClass)},
    {"PdataLoadClasses", reinterpret_cast<const void*>(&PdataLoadClasses)},
    {"PdataRead", reinterpret_cast<const void*>(&PdataRead)},
    {"PdataSaveClass", reinterpret_cast<const void*>(&PdataSaveClass)},
    {"PdataSaveDocumentClasses", reinterpret_cast<const void*>(&PdataSaveDocumentClasses)},
    {"PdataSaveItem", reinterpret_cast<const void*>(&PdataSaveItem)},
    {"PdataWriteItem", reinterpret_cast<const void*>(&PdataWriteItem)},
    {"PdataWriteTyped", reinterpret_cast<const void*>(&PdataWriteTyped)},
    {"ProfGetInt", reinterpret_cast<const void*>(&ProfGetInt)},
    {"ProfGetString", reinterpret_cast<const void*>(&ProfGetString)},
    {"ProfWriteString", reinterpret_cast<const void*>(&ProfWriteString)},
    {"ProfLoadItem", reinterpret_cast<const void*>(&ProfLoadItem)},
    {"ProfSanitizeSection", reinterpret_cast<const void*>(&ProfSanitizeSection)},
    {"SfileBuildPrinterIniPath", reinterpret_cast<const void*>(&SfileBuildPrinterIniPath)},
    {"SfileCheckHeader", reinterpret_cast<const void*>(&SfileCheckHeader)},
    {"SfileCheckLockedValue", reinterpret_cast<const void*>(&SfileCheckLockedValue)},
    {"SfileCheckLockedValues", reinterpret_cast<const void*>(&SfileCheckLockedValues)},
    {"SfileExists", reinterpret_cast<const void*>(&SfileExists)},
    {"SfileFilterPrinterSide", reinterpret_cast<const void*>(&SfileFilterPrinterSide)},
    {"SfileFindFileName", reinterpret_cast<const void*>(&SfileFindFileName)},
    {"SfileGetDefaultsIniPath", reinterpret_cast<const void*>(&SfileGetDefaultsIniPath)},
    {"SfileGetPrinterIniPath", reinterpret_cast<const void*>(&SfileGetPrinterIniPath)},
    {"SfileLoad", reinterpret_cast<const void*>(&SfileLoad)},
    {"SfileQueryDriverDir", reinterpret_cast<const void*>(&SfileQueryDriverDir)},
    {"SfileSave", reinterpret_cast<const void*>(&SfileSave)},
    {"SfileTransferItems", reinterpret_cast<const void*>(&SfileTransferItems)},
    {"UlistApplyCustomSizeSlot", reinterpret_cast<const void*>(&UlistApplyCustomSizeSlot)},
    {"UlistCacheToItems", reinterpret_cast<const void*>(&UlistCacheToItems)},
    {"UlistDeleteWatermark", reinterpret_cast<const void*>(&UlistDeleteWatermark)},
    {"UlistEnsureUserPresetFile", reinterpret_cast<const void*>(&UlistEnsureUserPresetFile)},
    {"UlistFormatPresetKey", reinterpret_cast<const void*>(&UlistFormatPresetKey)},
    {"UlistFormatQualityKey", reinterpret_cast<const void*>(&UlistFormatQualityKey)},
    {"UlistFormatWatermarkSection", reinterpret_cast<const void*>(&UlistFormatWatermarkSection)},
    {"UlistGetCustomSizeSlotCount", reinterpret_cast<const void*>(&UlistGetCustomSizeSlotCount)},
    {"UlistGetLanguageSection", reinterpret_cast<const void*>(&UlistGetLanguageSection)},
    {"UlistGetPresetCount", reinterpret_cast<const void*>(&UlistGetPresetCount)},
    {"UlistGetPrinterSection", reinterpret_cast<const void*>(&UlistGetPrinterSection)},
    {"UlistGetQualityCount", reinterpret_cast<const void*>(&UlistGetQualityCount)},
    {"UlistGetSection", reinterpret_cast<const void*>(&UlistGetSection)},
    {"UlistGetWatermarkCount", reinterpret_cast<const void*>(&UlistGetWatermarkCount)},
    {"UlistInchToMm", reinterpret_cast<const void*>(&UlistInchToMm)},
    {"UlistIsPresetWritable", reinterpret_cast<const void*>(&UlistIsPresetWritable)},
    {"UlistItemsToCache", reinterpret_cast<const void*>(&UlistItemsToCache)},
    {"UlistLoadChapterLimits", reinterpret_cast<const void*>(&UlistLoadChapterLimits)},
    {"UlistLoadDefaultCustomSizes", reinterpret_cast<const void*>(&UlistLoadDefaultCustomSizes)},
    {"UlistLoadModuleIniSettings", reinterpret_cast<const void*>(&UlistLoadModuleIniSettings)},
    {"UlistLoadPreset", reinterpret_cast<const void*>(&UlistLoadPreset)},
    {"UlistLoadPresetByIndex", reinterpret_cast<const void*>(&UlistLoadPresetByIndex)},
    {"UlistLoadQualityByIndex", reinterpret_cast<const void*>(&UlistLoadQualityByIndex)},
    {"UlistLoadQualityDefault", reinterpret_cast<const void*>(&UlistLoadQualityDefault)},
    {"UlistLoadQualityDisplayName", reinterpret_cast<const void*>(&UlistLoadQualityDisplayName)},
    {"UlistLoadQualityName", reinterpret_cast<const void*>(&UlistLoadQualityName)},
    {"UlistLoadWatermarkByIndex", reinterpret_cast<const void*>(&UlistLoadWatermarkByIndex)},
    {"UlistMmToInch", reinterpret_cast<const void*>(&UlistMmToInch)},
    {"UlistPresetSnapshot", reinterpret_cast<const void*>(&UlistPresetSnapshot)},
    {"UlistRestoreClassWndProcs", reinterpret_cast<const void*>(&UlistRestoreClassWndProcs)},
    {"UlistSavePresetByIndex", reinterpret_cast<const void*>(&UlistSavePresetByIndex)},
    {"UlistSaveQuality", reinterpret_cast<const void*>(&UlistSaveQuality)},
    {"UlistSaveQualityByIndex", reinterpret_cast<const void*>(&UlistSaveQualityByIndex)},
    {"UlistSaveWatermarkByIndex", reinterpret_cast<const void*>(&UlistSaveWatermarkByIndex)},
    {"SfileGetLanguageCode", reinterpret_cast<const void*>(&SfileGetLanguageCode)},
    {"SetupApplyLocaleCountry", reinterpret_cast<const void*>(&SetupApplyLocaleCountry)},
    {"SetupHasBatchInstRst", reinterpret_cast<const void*>(&SetupHasBatchInstRst)},
    {"SetupIncrementBase36", reinterpret_cast<const void*>(&SetupIncrementBase36)},
    {"SetupRebuildPresetList", reinterpret_cast<const void*>(&SetupRebuildPresetList)},
    {"SetupRefreshDefaultSection", reinterpret_cast<const void*>(&SetupRefreshDefaultSection)},
    {"SetupShowWarning", reinterpret_cast<const void*>(&SetupShowWarning)},
    {"BidiMergeSharedIni", reinterpret_cast<const void*>(&BidiMergeSharedIni)},
    {"BidiPrinterFlagSet", reinterpret_cast<const void*>(&BidiPrinterFlagSet)},
    {"BidiQuery", reinterpret_cast<const void*>(&BidiQuery)},
    {"BidiReadEmulationVersion", reinterpret_cast<const void*>(&BidiReadEmulationVersion)},
    {"BidiReadSystemItems", reinterpret_cast<const void*>(&BidiReadSystemItems)},
    {"BidiQueryOptions", reinterpret_cast<const void*>(&BidiQueryOptions)},
    {"BidiQueryWithDialog", reinterpret_cast<const void*>(&BidiQueryWithDialog)},
    {"BidiRestoreState", reinterpret_cast<const void*>(&BidiRestoreState)},
    {"BidiRunSession", reinterpret_cast<const void*>(&BidiRunSession)},
    {"BidiSetDirectBySupport", reinterpret_cast<const void*>(&BidiSetDirectBySupport)},
    {"BidiSharedIniFlagSet", reinterpret_cast<const void*>(&BidiSharedIniFlagSet)},
    {"BidiSharedIniHasFlag", reinterpret_cast<const void*>(&BidiSharedIniHasFlag)},
    {"BidiTrayCodeToValue", reinterpret_cast<const void*>(&BidiTrayCodeToValue)},
    {"JcClearStoredItem", reinterpret_cast<const void*>(&JcClearStoredItem)},
    {"JcGetPrinterInfo", reinterpret_cast<const void*>(&JcGetPrinterInfo)},
    {"JcOpenSession", reinterpret_cast<const void*>(&JcOpenSession)},
    {"JcSetLanguage", reinterpret_cast<const void*>(&JcSetLanguage)},
    {"JcCloseSession", reinterpret_cast<const void*>(&JcCloseSession)},
    {"JcReadItemsOnce", reinterpret_cast<const void*>(&JcReadItemsOnce)},
    {"JcWriteItems", reinterpret_cast<const void*>(&JcWriteItems)},
    {"JcWriteItemsOnce", reinterpret_cast<const void*>(&JcWriteItemsOnce)},
    {"JobItemTable", reinterpret_cast<const void*>(&JobItemTable)},
    {"NotifQueryPrinter", reinterpret_cast<const void*>(&NotifQueryPrinter)},
    {"ExcBuildContext", reinterpret_cast<const void*>(&ExcBuildContext)},
    {"ExcReleaseContext", reinterpret_cast<const void*>(&ExcReleaseContext)},
    {"ExcMergeIncoming", reinterpret_cast<const void*>(&ExcMergeIncoming)},
    {"ExcResetItemsToDefaults", reinterpret_cast<const void*>(&ExcResetItemsToDefaults)},
    {"ExcResetDevmodeDefaults", reinterpret_cast<const void*>(&ExcResetDevmodeDefaults)},
    {"ExcFillDevmodeIdentity", reinterpret_cast<const void*>(&ExcFillDevmodeIdentity)},
    {"ExcApplyPaperSize", reinterpret_cast<const void*>(&ExcApplyPaperSize)},
    {"ExcLoadUserMacroQuality", reinterpret_cast<const void*>(&ExcLoadUserMacroQuality)},
    {"ExcCheckValueState", reinterpret_cast<const void*>(&ExcCheckValueState)},
    {"ExcLoadSettingsFile", reinterpret_cast<const void*>(&ExcLoadSettingsFile)},
    {"ExcCheckSettingsHeader", reinterpret_cast<const void*>(&ExcCheckSettingsHeader)},
    {"ExcCheckLockedValues", reinterpret_cast<const void*>(&ExcCheckLockedValues)},
    {"ExcLoadPreset", reinterpret_cast<const void*>(&ExcLoadPreset)},
    {"ExcLoadPresetByIndex", reinterpret_cast<const void*>(&ExcLoadPresetByIndex)},
    {"ExcSaveQualityFile", reinterpret_cast<const void*>(&ExcSaveQualityFile)},
    {"ExcWriteFontTables", reinterpret_cast<const void*>(&ExcWriteFontTables)},
    {"ExcTransferSettingsItems", reinterpret_cast<const void*>(&ExcTransferSettingsItems)},
    {"ExcIsRuleExcluded", reinterpret_cast<const void*>(&ExcIsRuleExcluded)},
    {"ExcRunTransactList", reinterpret_cast<const void*>(&ExcRunTransactList)},
    {"ExcGetPaperExtent", reinterpret_cast<const void*>(&ExcGetPaperExtent)},
    {"ExcSettingHasNode", reinterpret_cast<const void*>(&ExcSettingHasNode)},
    {"ApiLookupError", reinterpret_cast<const void*>(&ApiLookupError)},
    {"ApiMapBidiError", reinterpret_cast<const void*>(&ApiMapBidiError)},
    {"ApiSetErrorSlot", reinterpret_cast<const void*>(&ApiSetErrorSlot)},
};
// clang-format on

TEST(ExclusionServices, EveryServiceResolves) {
  // By the time this runs the link has already succeeded, so the comparison is the smaller part of
  // the check. The loop also gives the table a use: kServices is local to this source file, and a
  // compiler may drop an unreferenced local constant along with the function references in it,
  // which would leave the linker nothing to resolve. EXPECT_NE rather than ASSERT_NE lets the loop
  // go on after a failure, so a single run reports each null row by name instead of stopping at
  // the first. The rows are read by reference and no service is called, so the test needs no
  // context, printer or settings file.
  for (const Service& s : kServices) EXPECT_NE(s.address, nullptr) << s.name;
}

// The library's answers to the per-library questions.
TEST(ExclusionServices, LibraryAnswers) {
  // A successful link shows only that some definition of SettingsBuilds exists; a definition meant
  // for another library, with the same signature, would link just as well. Comparing the returned
  // value tells them apart: this program has to get kSettingsBuildExclude. If this fails while
  // EveryServiceResolves passes, look at which source file supplies the function in this program's
  // link rather than at the callers.
  EXPECT_EQ(SettingsBuilds(), kSettingsBuildExclude);
  // The same kind of check for the storage side, made separately because StorageWriters is a
  // function of its own and could be linked from a different source than SettingsBuilds. Since
  // these are EXPECT checks, a wrong answer above does not hide a wrong answer here, and the two
  // results together show whether one definition or both came from the wrong place.
  EXPECT_EQ(StorageWriters(), kStorageWritersExclude);
  // Starts at zero so that a PageStaticTable which returned a pointer but left the count unwritten
  // would fail the comparison with 80 instead of reading an indeterminate value. The type has to
  // stay WORD, the 16-bit unsigned Windows type, because its address is passed on and a pointer to
  // another integer type would not convert.
  WORD pages = 0;
  // This call does two jobs: its return value is checked for null and it fills in pages, so it has
  // to come before the comparison of the count. The macro evaluates its argument once, so the
  // table is asked for once. A null result is recorded without leaving the test, and the count is
  // then still compared, which helps to tell an absent table from one of a different size. The
  // returned pointer is not kept or released here.
  EXPECT_NE(PageStaticTable(&pages), nullptr);
  // Pins the exact count, so a different table that is also non-null is still noticed. With 79
  // reported, for example, the check fails and prints 79 beside 80. Whoever deliberately changes
  // the number of entries that PageStaticTable reports for this library must change this figure
  // too. The WORD is promoted to int for the comparison, so the plain literal raises no signed and
  // unsigned mismatch.
  EXPECT_EQ(pages, 80);
  // A signed 32-bit count this time, not a WORD: FmStaticTable takes a pointer to its own count
  // type, so the two variables cannot be merged into one. Zero again serves as a value that cannot
  // pass the check against 10 if the call writes nothing.
  int32_t rows = 0;
  // Follows the same pattern as the page table: the pointer is tested and the count is written by
  // the one call, which therefore must stay ahead of the check on rows. Only the pointer and the
  // count are examined; the contents of the table are not read, so a table with the right number
  // of wrong entries would pass here.
  EXPECT_NE(FmStaticTable(&rows), nullptr);
  // An exact match rather than a lower bound, so both an extra and a dropped entry show up: 9 or
  // 11 fails, only 10 passes. The figure belongs to the tables linked into this program, and it
  // has to move together with a deliberate change in the count FmStaticTable reports.
  EXPECT_EQ(rows, 10);
}

}  // namespace
