// Application-interface handles on a fixture queue of the full sample: the
// exclusion library's builds chosen, the process state reset, and the model
// ini (beside the driver) and the per-printer ini at hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/api_exports.h"
#include "api/api_services.h"
#include "api/api_state.h"
#include "api/api_tables.h"
#include "driver_kit.h"
#include "model_context.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "test_library.h"
#include "zplat/host.h"

namespace zelt::test {

class ApiTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    setSettingsBuilds(kSettingsBuildExclude);
    setStorageWriters(kStorageWritersExclude);
    kept = sampleText("zelt-full.zmd");
    MdlSetMissingModelText(kept.data(), static_cast<uint32_t>(kept.size()));
    ApiResetProcessState();
    modelIni = zelt::install::kDriverFolder + u"TV76D172.ini";
    DeleteFileW(modelIni.c_str());
    // The per-printer ini and section of the queue, as a context sees them.
    DrvContext* c = CtxCreate(printer, printer, nullptr, kKindApplication);
    ASSERT_NE(c, nullptr);
    printerIni = SfileGetPrinterIniPath(c);
    // The fixture queue's data folder, which no installation made.
    const std::u16string folder = printerIni.substr(0, printerIni.rfind(u'\\'));
    CreateDirectoryW(folder.c_str(), nullptr);
    section = UlistGetSection(c);
    CtxRelease(c);
    CtxCacheFlush(1);
  }
  void TearDown() override {
    for (ApiHandle h : handles) ApiDisable(h);
    handles.clear();
    ApiResetProcessState();
    setStorageWriters(kStorageWritersShared);
    setSettingsBuilds(kSettingsBuildShared);
    ModelContextTest::TearDown();
  }
  // "ZELTAPIVer" of the model ini (NULL removes the key).
  void setIniVersion(const char16_t* value) {
    WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIVer", value, modelIni.c_str());
  }
  ApiHandle enable(const char* name = "Q1") {
    const ApiHandle h = ApiEnable(name);
    if (h) handles.push_back(h);
    return h;
  }
  void disable(ApiHandle h) {
    ApiDisable(h);
    std::erase(handles, h);
  }
  void init(ApiHandle h, int32_t version) {
    const ApiInitInfo info{0, version};
    ASSERT_EQ(ApiInit(h, &info), 1);
  }
  // A handle enabled at interface version 20 and initialised at `version`.
  ApiHandle openAt(int32_t version) {
    setIniVersion(u"20");
    const ApiHandle h = enable();
    EXPECT_NE(h, 0u);
    if (h) init(h, version);
    return h;
  }
  std::u16string printerString(const char16_t* key) {
    WCHAR buffer[300] = {};
    ProfGetString(section.c_str(), key, u"", buffer, 300, printerIni.c_str());
    return buffer;
  }
  void setPrinterString(const char16_t* key, const char16_t* value) {
    ProfWriteString(section.c_str(), key, value, printerIni.c_str());
  }
  // The per-printer ini's bytes (empty when missing).
  std::string printerIniBytes() {
    HANDLE f = CreateFileW(printerIni.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string bytes(GetFileSize(f, nullptr), '\0');
    DWORD got = 0;
    if (!bytes.empty()) ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(f);
    return bytes;
  }

  std::u16string modelIni, printerIni, section;
  std::vector<ApiHandle> handles;
};

}  // namespace zelt::test
