// Status items of page layout, finishing, header and footer and copy
// protection on a fixture model: the full sample with the features these
// items name (the sample describes few of them), and the page table with a
// control for the folding and perfect-binding switches, which the core's
// offered gate asks for.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "layout_model.h"
#include "status_kit.h"

#include "model/model_image.h"
#include "settings/page_def.h"
#include "test_library.h"

namespace zelt::test {

enum class CopyProtectModel { Offered, OffersPosition64, None };

inline std::string layoutModel(CopyProtectModel copyProtect = CopyProtectModel::Offered) {
  return sampleText("zelt-full.zmd") + layoutModelFeatures(copyProtect == CopyProtectModel::None,
                                                           copyProtect == CopyProtectModel::OffersPosition64);
}

// The user-interface pages with the folding and perfect-binding switches
// shown on their dialogs (the pages name no setting there yet).
class LayoutPages {
 public:
  static void install() {
    static LayoutPages pages;
    setPageTable(pages.rows_.data(), static_cast<WORD>(pages.rows_.size()));
  }

 private:
  LayoutPages() {
    WORD count = 0;
    const PageDef* shared = PageSharedTable(&count);
    rows_.assign(shared, shared + count);
    controls_.resize(count);
    for (WORD i = 0; i < count; ++i) {
      controls_[i].assign(rows_[i].controls, rows_[i].controls + rows_[i].controlCount);
      rows_[i].controls = controls_[i].data();
      const WORD symbol = rows_[i].pageId == 4034 ? 646 : rows_[i].pageId == 4035 ? 650 : 0;
      if (symbol && !controls_[i].empty()) controls_[i][0].symbol = symbol;
    }
  }
  std::vector<PageDef> rows_;
  std::vector<std::vector<ControlDef>> controls_;
};

// A record of `size` bytes: its version and u32 fields by offset.
struct RecordBytes {
  std::vector<BYTE> bytes;
  RecordBytes(uint32_t size, uint32_t version, std::initializer_list<std::pair<size_t, uint32_t>> fields = {})
      : bytes(size, 0) {
    put(0, version);
    for (const auto& [at, v] : fields) put(at, v);
  }
  void put(size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  void text(size_t at, const std::string& s) { std::memcpy(bytes.data() + at, s.data(), s.size()); }
  uint32_t at(size_t offset) const {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  }
  std::string textAt(size_t offset, size_t field) const {
    const char* p = reinterpret_cast<const char*>(bytes.data() + offset);
    return std::string(p, strnlen(p, field));
  }
  void* data() { return bytes.data(); }
};

// The ids a changed-status bitmap marks.
inline std::vector<uint32_t> markedIds(const BYTE* bitmap, uint32_t bytes) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < bytes * 8; ++i)
    if (bitmap[i >> 3] & (0x80 >> (i & 7))) ids.push_back(i + 1);
  return ids;
}

class LayoutStatusTest : public StatusTest {
 protected:
  void SetUp() override {
    LayoutPages::install();
    StatusTest::SetUp();
    useModel(CopyProtectModel::Offered);
  }
  void TearDown() override {
    StatusTest::TearDown();
    setPageTable(nullptr, 0);
  }
  void useModel(CopyProtectModel copyProtect) {
    MdlFreeAllImages();
    kept = layoutModel(copyProtect);
    MdlSetMissingModelText(kept.data(), static_cast<uint32_t>(kept.size()));
  }
  // A handle on the real rows at interface version `version`.
  ApiHandle enableReal(int32_t version) {
    const std::string text = std::to_string(version);
    setIniVersion(std::u16string(text.begin(), text.end()).c_str());
    const ApiHandle h = enable();
    if (h) init(h, version);
    return h;
  }
};

}  // namespace zelt::test
