// The printer-interface library's code resolves every service of its entry
// points and dialog framework that the feature modules and the exclusion
// library's Parts rely on: this program links the library's own sources and
// tables over the shared code, so a name that is missing, or only a test's,
// fails the link.
#include <gtest/gtest.h>

#include "control_kinds.h"
#include "dialogs/dialog_change.h"
#include "dialogs/dialog_later.h"
#include "dialogs/dialog_proc.h"
#include "features/dialog_services.h"
#include "features/res_libraries.h"
#include "kinds/kinds.h"
#include "pictures/pictures.h"
#include "settings/res_strings.h"
#include "subdialogs/subdialog.h"

namespace {

struct Service {
  const char* name;
  const void* address;
};

// clang-format off
const Service kServices[] = {
    {"CtlComboSelectValue", reinterpret_cast<const void*>(&CtlComboSelectValue)},
    {"CtlDispatchCommand", reinterpret_cast<const void*>(&CtlDispatchCommand)},
    {"CtlDispatchMessage", reinterpret_cast<const void*>(&CtlDispatchMessage)},
    {"CtlGetKindData", reinterpret_cast<const void*>(&CtlGetKindData)},
    {"CtlInitControl", reinterpret_cast<const void*>(&CtlInitControl)},
    {"CtlRefreshControl", reinterpret_cast<const void*>(&CtlRefreshControl)},
    {"DlgBuiltinPageHook", reinterpret_cast<const void*>(&DlgBuiltinPageHook)},
    {"DlgChangeOption", reinterpret_cast<const void*>(&DlgChangeOption)},
    {"DlgClearFollowUpGuard", reinterpret_cast<const void*>(&DlgClearFollowUpGuard)},
    {"DlgDrawBitmap", reinterpret_cast<const void*>(&DlgDrawBitmap)},
    {"DlgFileDialogFilter", reinterpret_cast<const void*>(&DlgFileDialogFilter)},
    {"DlgFileExists", reinterpret_cast<const void*>(&DlgFileExists)},
    {"DlgInitFlagTables", reinterpret_cast<const void*>(&DlgInitFlagTables)},
    {"DlgIsSettingsFileInUse", reinterpret_cast<const void*>(&DlgIsSettingsFileInUse)},
    {"DlgNotifyCode", reinterpret_cast<const void*>(&DlgNotifyCode)},
    {"DlgPaintTrayLabelsByTable", reinterpret_cast<const void*>(&DlgPaintTrayLabelsByTable)},
    {"DlgPaintTrayLabelSize", reinterpret_cast<const void*>(&DlgPaintTrayLabelSize)},
    {"DlgPaintTrayLabelSizeType", reinterpret_cast<const void*>(&DlgPaintTrayLabelSizeType)},
    {"DlgPaintTrayLabelText", reinterpret_cast<const void*>(&DlgPaintTrayLabelText)},
    {"DlgPaintWatermarkPreview", reinterpret_cast<const void*>(&DlgPaintWatermarkPreview)},
    {"DlgPaintCopyProtectPreview", reinterpret_cast<const void*>(&DlgPaintCopyProtectPreview)},
    {"DlgProc", reinterpret_cast<const void*>(&DlgProc)},
    {"DlgRefreshPage", reinterpret_cast<const void*>(&DlgRefreshPage)},
    {"DlgReinitOutputChoices", reinterpret_cast<const void*>(&DlgReinitOutputChoices)},
    {"DlgReinitPresetChoices", reinterpret_cast<const void*>(&DlgReinitPresetChoices)},
    {"DlgRunNodeAlert", reinterpret_cast<const void*>(&DlgRunNodeAlert)},
    {"DlgRunPostChangeCommand", reinterpret_cast<const void*>(&DlgRunPostChangeCommand)},
    {"DlgRunSubDialog", reinterpret_cast<const void*>(&DlgRunSubDialog)},
    {"DlgRunTransacts", reinterpret_cast<const void*>(&DlgRunTransacts)},
    {"DlgUpdateTooltip", reinterpret_cast<const void*>(&DlgUpdateTooltip)},
    {"ResFreeResourceDlls", reinterpret_cast<const void*>(&ResFreeResourceDlls)},
    {"ResLoadLanguageDll", reinterpret_cast<const void*>(&ResLoadLanguageDll)},
    {"ResLoadString", reinterpret_cast<const void*>(&ResLoadString)},
    {"ResSubstituteValues", reinterpret_cast<const void*>(&ResSubstituteValues)},
};
// clang-format on

TEST(UiServices, EveryServiceResolves) {
  for (const Service& s : kServices) EXPECT_NE(s.address, nullptr) << s.name;
}

}  // namespace
