// The model image: sizing, serialisation, relocation and the validator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "image_kit.h"
#include "test_root.h"
#include "model/compile_state.h"
#include "model/image_layout.h"
#include "zplat/host.h"

namespace {

using zelt::test::imageOf;
using zelt::test::readHostFile;
using zelt::test::relocatedDump;

std::string sample(const char* name) { return readHostFile(std::string(ZELT_MODELS_DIR) + "/" + name); }

int validate(const std::vector<BYTE>& bytes, std::string* why = nullptr) {
  char reason[128] = {};
  const int ok = MdlValidateImage(bytes.data(), bytes.size(), reason);
  if (why) *why = reason;
  return ok;
}

TEST(ModelImage, SamplesStayInsideTheirComputedSizeAndValidate) {
  for (const char* name : {"zelt-small.zmd", "zelt-full.zmd"}) {
    SCOPED_TRACE(name);
    const std::string text = sample(name);
    ASSERT_FALSE(text.empty());
    CompileState* state = MdlCompileBuffer(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_NE(state, nullptr);
    const uint64_t size = MdlImageSize(state);
    EXPECT_EQ(size,
              kModelHeaderSize + MdlRuleSectionSize(state) + MdlOptionSectionSize(state) + MdlTailSectionSize(state));
    // A block a little larger shows how far the writers really went.
    std::vector<BYTE> block(size + 64);
    ImgPutU32(block.data(), kHdrTotalSize, static_cast<uint32_t>(size));
    const uint64_t written = MdlSerializeImage(block.data(), block.size(), state);
    ASSERT_NE(written, 0u);
    EXPECT_LE(written, size);
    for (uint64_t i = written; i < block.size(); ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
    const std::vector<BYTE> image = imageOf(text);
    ASSERT_EQ(image.size(), size);
    EXPECT_EQ(ImgU32(image.data(), kHdrTotalSize), size);
    EXPECT_EQ(ImgU32(image.data(), kHdrZero), 0u);
    std::string why;
    EXPECT_TRUE(validate(image, &why)) << why;
  }
}

TEST(ModelImage, EveryAllocationFailureGivesNoImageOrAWholeOne) {
  const std::string text = sample("zelt-full.zmd");
  const std::vector<BYTE> whole = imageOf(text);
  ASSERT_FALSE(whole.empty());
  for (int k = 0;; ++k) {
    CompileState* state = MdlCompileBuffer(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_NE(state, nullptr);
    zplat::faults::arm("alloc", k);
    uint32_t size = 0;
    BYTE* image = MdlBuildUnrelocated(state, &size);
    const bool hit = zplat::faults::calls("alloc") > k;
    zplat::faults::disarm("alloc");
    if (image) {
      EXPECT_EQ(std::vector<BYTE>(image, image + size), whole) << "k " << k;
      SysFreeBlock(image);
    }
    if (!hit) break;  // the build got through without meeting the fault
    ASSERT_LT(k, 100);
  }
}

TEST(ModelImage, AWriteBeyondTheComputedSizeFailsTheBuild) {
  const std::string text = sample("zelt-full.zmd");
  CompileState* state = MdlCompileBuffer(text.data(), static_cast<uint32_t>(text.size()));
  ASSERT_NE(state, nullptr);
  const uint64_t size = MdlImageSize(state);
  std::vector<BYTE> block(size - 1);
  EXPECT_EQ(MdlSerializeImage(block.data(), block.size(), state), 0u);
}

TEST(ModelImage, SerialisationIsDeterministicAndRelocationDoesNotDependOnTheAddress) {
  const std::string text = sample("zelt-full.zmd");
  const std::vector<BYTE> first = imageOf(text), second = imageOf(text);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  const std::string a = relocatedDump(first);
  std::vector<BYTE> shifted(first);  // another block, another address
  const std::string b = relocatedDump(shifted);
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find("rule-node @"), std::string::npos);
  EXPECT_NE(a.find("pair \""), std::string::npos);  // a FontTbl value
  EXPECT_NE(a.find("font 3 \"Courier\""), std::string::npos);
}

TEST(ModelImage, LayoutOfATinyModel) {
  // A 7-character command takes 8 bytes and an 8-character one 16; a tray of
  // three papers takes 6 bytes and the next record follows at once.
  const std::string text =
      "*FileVersion: 9.00\n"
      "*OpenUI *ZLD_dmDefaultSource: PickSlot\n"
      "*ZLD_dmDefaultSource DMDEFAULTSOURCE_1: \"ABCDEFG\"\n"
      "*ZLD_dmDefaultSource DMDEFAULTSOURCE_4: \"ABCDEFGH\"\n"
      "*SlotPaper ZLD_dmDefaultSource DMDEFAULTSOURCE_1: {RDMOUTPAPERSIZE_9 "
      "RDMOUTPAPERSIZE_8 RDMOUTPAPERSIZE_5}\n"
      "*CloseUI: *ZLD_dmDefaultSource\n";
  const std::vector<BYTE> image = imageOf(text);
  ASSERT_FALSE(image.empty());
  // No rules: the rule section is empty and the option section starts at the
  // header's end.
  EXPECT_EQ(ImgU64(image.data(), kHdrRuleNodes), 0u);
  // Values are written last first: value 2 (its 16-byte text, its record), then
  // value 1 (its 6-byte array, its 8-byte text, its record), then the node.
  const uint64_t v2Text = kModelHeaderSize, v2 = v2Text + 16, array = v2 + 40, v1Text = array + 6, v1 = v1Text + 8;
  EXPECT_EQ(std::memcmp(image.data() + v2Text, "ABCDEFGH\0\0\0\0\0\0\0\0", 16), 0);
  EXPECT_EQ(ImgU64(image.data(), v2 + 16), v2Text);
  EXPECT_EQ(ImgU64(image.data(), v1 + 32), array);
  EXPECT_EQ(ImgI32(image.data(), v1 + 24), 3);
  EXPECT_EQ(ImgU64(image.data(), v1 + 16), v1Text);
  EXPECT_EQ(ImgU64(image.data(), v1), 0u + v2);
  const uint64_t node = ImgU64(image.data(), kHdrNodeList);
  EXPECT_EQ(node, v1 + 40);
  EXPECT_EQ(ImgU64(image.data(), node + 24), v1);
  EXPECT_EQ(image.size(), node + 48);
  EXPECT_TRUE(validate(image));
}

// A command string decoded from hex may hold NULs of its own: its node's
// length counts them, so the image holds every byte, and the validator
// accepts what the serialiser wrote (a fuzz input found the two apart).
TEST(ModelImage, CommandStringsKeepTheirOwnNulBytes) {
  const std::string text =
      "*FileVersion: 9.00\n"
      "*CommandString 1: \"<1B00>A<00>B\"\n"
      "*CommandGroup: JobStart {\n"
      "Type: StringType 1\n"
      "}\n";
  const std::vector<BYTE> image = imageOf(text);
  ASSERT_FALSE(image.empty());
  std::string why;
  EXPECT_TRUE(validate(image, &why)) << why;
  const uint64_t block = ImgU64(image.data(), kHdrJobStart);
  ASSERT_NE(block, 0u);
  const uint64_t node = ImgU64(image.data(), block + 8);
  ASSERT_NE(node, 0u);
  ASSERT_EQ(ImgU64(image.data(), node + 8), 2u);
  EXPECT_EQ(ImgU64(image.data(), node + 16), 6u);  // 1B 00 41 00 42 and the NUL
  const uint64_t at = ImgU64(image.data(), node + 24);
  ASSERT_NE(at, 0u);
  EXPECT_EQ(std::memcmp(image.data() + at, "\x1B\0A\0B\0", 6), 0);
}

// Offsets of records in the full sample's image, found from the header.
struct Landmarks {
  uint64_t node, values, ruleNode, itemList, group, fontArray;
};

Landmarks find(const std::vector<BYTE>& image) {
  Landmarks l{};
  const BYTE* b = image.data();
  l.node = ImgU64(b, kHdrNodeList);
  // The first single-choice node whose first value has a command text.
  for (uint64_t n = l.node; n && !l.values; n = ImgU64(b, n))
    if (!ImgI16(b, n + 34) && MdlValueKind(ImgU16(b, n + 38)) == kUiPickOne && ImgU64(b, n + 24) &&
        ImgU64(b, ImgU64(b, n + 24) + 16))
      l.values = ImgU64(b, n + 24);
  l.ruleNode = ImgU64(b, kHdrRuleNodes);
  for (uint64_t r = l.ruleNode; r && !l.itemList; r = ImgU64(b, r)) l.itemList = ImgU64(b, r + 24) ? r + 24 : 0;
  l.group = ImgU64(b, kHdrJobStart);
  l.fontArray = ImgU64(b, kHdrDeviceFonts);
  return l;
}

TEST(ModelImage, ValidatorRefusesOffsetsThatLeaveTheImage) {
  const std::vector<BYTE> image = imageOf(sample("zelt-full.zmd"));
  ASSERT_FALSE(image.empty());
  const Landmarks l = find(image);
  ASSERT_TRUE(l.node && l.values && l.ruleNode && l.itemList && l.group && l.fontArray);
  const uint64_t size = image.size();
  struct Case {
    const char* what;
    uint64_t at;  // byte to change
    int width;    // 1, 4 or 8
    uint64_t value;
  };
  const Case cases[] = {
      {"node list past the end", kHdrNodeList, 8, size + 8},
      {"node list into the header", kHdrNodeList, 8, 100},
      {"high byte of the node list", kHdrNodeList + 7, 1, 0x80},
      {"node next past the end", l.node, 8, size},
      {"value next to itself (cycle)", l.values, 8, l.values},
      {"value text past the end", l.values + 16, 8, size + 1},
      {"RuleNodes slot past the end", kHdrRuleNodes, 8, size - 4},
      {"item list without its tag", l.itemList, 1, static_cast<uint64_t>(image[l.itemList] & 0xFE)},
      {"item list tagged past the end", l.itemList, 8, ImgTag(size + 16)},
      {"JobStart block past the end", kHdrJobStart, 8, size - 8},
      {"font array past the end", kHdrDeviceFonts, 8, size - 4},
      {"font count beyond the image", kHdrDeviceFontCount, 4, 0x10000000},
      {"offset 36 not zero", kHdrZero, 1, 1},
      {"total size not the file size", kHdrTotalSize, 4, static_cast<uint64_t>(size + 8)},
      {"UIResDLLName past the end", kHdrUiResDllName, 8, size + 2},
      {"option slot into a text", kHdrSlotsLow, 8, ImgU64(image.data(), l.values + 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> mutated(image);
    std::memcpy(mutated.data() + c.at, &c.value, c.width);
    std::string why;
    EXPECT_FALSE(validate(mutated, &why));
    EXPECT_FALSE(why.empty());
  }
  // Zero bytes past the last record (sizes may exceed what is written) are fine.
  std::vector<BYTE> padded(image);
  padded.resize(size + 64);
  ImgPutU32(padded.data(), kHdrTotalSize, static_cast<uint32_t>(padded.size()));
  EXPECT_TRUE(validate(padded));
  // Truncations: the header alone, and the image without its last written
  // bytes.
  for (uint64_t length : {uint64_t{kModelHeaderSize} - 1, uint64_t{kModelHeaderSize}, size - 8, size - 1}) {
    SCOPED_TRACE(length);
    std::vector<BYTE> cut(image.begin(), image.begin() + static_cast<long>(length));
    if (cut.size() >= 36) ImgPutU32(cut.data(), kHdrTotalSize, static_cast<uint32_t>(cut.size()));
    EXPECT_FALSE(validate(cut));
  }
}

// The command-string nodes of the image's five command blocks (top level
// only), in walk order.
std::vector<uint64_t> commandStringNodes(const std::vector<BYTE>& image) {
  std::vector<uint64_t> nodes;
  const BYTE* b = image.data();
  for (uint32_t slot = kHdrJobStart; slot <= kHdrPageEnd; slot += 8)
    if (const uint64_t block = ImgU64(b, slot))
      for (uint64_t list = 8; list <= 16; list += 8)
        for (uint64_t node = ImgU64(b, block + list); node; node = ImgU64(b, node))
          if (ImgU64(b, node + 8) == kCmdString) nodes.push_back(node);
  return nodes;
}

// Command nodes share their numbered strings. One that starts on a string
// already claimed but runs on past its end, over the records after it, was
// let through: relocation then wrote addresses into its bytes, which the
// printer would receive as command text. Both the check and the loader's
// walk refuse it now; the same share at the same length stays accepted.
TEST(ModelImage, ASharedCommandStringMustEndInsideTheStringItShares) {
  const std::vector<BYTE> image = imageOf(sample("zelt-full.zmd"));
  ASSERT_FALSE(image.empty());
  const std::vector<uint64_t> nodes = commandStringNodes(image);
  ASSERT_GE(nodes.size(), 2u);
  const uint64_t first = nodes[0], second = nodes[1];
  const uint64_t text = ImgU64(image.data(), first + 24);
  const uint64_t length = ImgU64(image.data(), first + 16);
  ASSERT_NE(text, 0u);
  ASSERT_EQ(image.back(), 0);  // the last byte ends the long string below
  struct Case {
    const char* what;
    uint64_t length;
    bool accepted;
  };
  const Case cases[] = {
      {"the same string", length, true},
      {"running on to the image end", image.size() - text, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> shared(image);
    ImgPutU64(shared.data(), second + 24, text);
    ImgPutU64(shared.data(), second + 16, c.length);
    std::string why;
    EXPECT_EQ(validate(shared, &why) != 0, c.accepted) << why;
    std::vector<BYTE> loaded(shared);
    EXPECT_EQ(MdlValidateAndRelocate(loaded.data(), loaded.size(), nullptr) != nullptr, c.accepted);
  }
}

// A command string may also start on an option's text, which the walk
// meets long before the command blocks: it is held to that text's length
// just the same, in both walks.
TEST(ModelImage, ACommandStringOnAnOptionsTextMustEndInsideIt) {
  const std::vector<BYTE> image = imageOf(sample("zelt-full.zmd"));
  ASSERT_FALSE(image.empty());
  const std::vector<uint64_t> nodes = commandStringNodes(image);
  ASSERT_FALSE(nodes.empty());
  // A value's text whose zero padding runs past its NUL.
  uint64_t text = 0;
  const BYTE* b = image.data();
  for (uint64_t n = ImgU64(b, kHdrNodeList); n && !text; n = ImgU64(b, n)) {
    if (ImgI16(b, n + 34) || MdlValueKind(ImgU16(b, n + 38)) != kUiPickOne) continue;
    for (uint64_t value = ImgU64(b, n + 24); value && !text; value = ImgU64(b, value)) {
      const uint64_t at = ImgU64(b, value + 16);
      if (at && (std::strlen(reinterpret_cast<const char*>(b + at)) + 1) % 8) text = at;
    }
  }
  ASSERT_NE(text, 0u);
  const uint64_t length = std::strlen(reinterpret_cast<const char*>(b + text)) + 1;
  struct Case {
    const char* what;
    uint64_t length;
    bool accepted;
  };
  const Case cases[] = {
      {"the text and its NUL", length, true},
      {"on into the text's padding", ImgAnsiSize(reinterpret_cast<const char*>(b + text)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> shared(image);
    ImgPutU64(shared.data(), nodes[0] + 24, text);
    ImgPutU64(shared.data(), nodes[0] + 16, c.length);
    std::string why;
    EXPECT_EQ(validate(shared, &why) != 0, c.accepted) << why;
    std::vector<BYTE> loaded(shared);
    EXPECT_EQ(MdlValidateAndRelocate(loaded.data(), loaded.size(), nullptr) != nullptr, c.accepted);
  }
}

// The loader's walk relocates exactly as relocation after the check does,
// and refuses what the check refuses.
TEST(ModelImage, TheLoadersWalkRelocatesAsRelocationDoes) {
  for (const char* name : {"zelt-small.zmd", "zelt-full.zmd"}) {
    SCOPED_TRACE(name);
    const std::vector<BYTE> image = imageOf(sample(name));
    ASSERT_FALSE(image.empty());
    auto* block = static_cast<BYTE*>(SysAllocUnfilled(image.size()));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, image.data(), image.size());
    MdlRelocateImage(reinterpret_cast<ModelImage*>(block));
    const std::vector<BYTE> relocated(block, block + image.size());
    std::memcpy(block, image.data(), image.size());
    EXPECT_EQ(MdlValidateAndRelocate(block, image.size(), nullptr), reinterpret_cast<ModelImage*>(block));
    EXPECT_EQ(std::memcmp(block, relocated.data(), image.size()), 0);
    std::vector<BYTE> cut(image.begin(), image.end() - 8);
    ImgPutU32(cut.data(), kHdrTotalSize, static_cast<uint32_t>(cut.size()));
    EXPECT_EQ(MdlValidateAndRelocate(cut.data(), cut.size(), nullptr), nullptr);
    SysFreeBlock(block);
  }
}

// The images of every sample description (the malformed ones that still
// build an image too) and of the generated large description at 1 and 8
// times its judges, with their labels.
std::vector<std::pair<std::string, std::vector<BYTE>>> everyModelImage() {
  std::vector<std::pair<std::string, std::vector<BYTE>>> images;
  for (const char* folder : {"", "/malformed"}) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ZELT_MODELS_DIR) + folder))
      if (entry.path().extension() == ".zmd") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths)
      if (std::vector<BYTE> image = imageOf(readHostFile(path.string())); !image.empty())
        images.emplace_back(path.filename().string(), std::move(image));
  }
  const std::string out = zelt::test::useFreshRoot() + "/generated.zmd";
  for (const int scale : {1, 8}) {
    const std::string command = std::string("\"") + ZELT_GEN_LARGE_MODEL + "\" \"" + ZELT_ITEMS_TSV + "\" \"" +
                                ZELT_NAME_TABLES + "\" \"" + out + "\" " + std::to_string(scale) + " >/dev/null";
    if (std::system(command.c_str()) == 0)
      images.emplace_back("generated x" + std::to_string(scale), imageOf(readHostFile(out)));
  }
  return images;
}

// The loader's walk leaves every image byte for byte as relocation after
// the check does, for every description at hand, the large ones included.
TEST(ModelImage, EveryModelLoadsAsRelocationMakesIt) {
  const auto images = everyModelImage();
  ASSERT_GE(images.size(), 4u);
  EXPECT_EQ(images[images.size() - 2].first, "generated x1");
  EXPECT_EQ(images.back().first, "generated x8");
  for (const auto& [label, image] : images) {
    SCOPED_TRACE(label);
    ASSERT_FALSE(image.empty());
    auto* block = static_cast<BYTE*>(SysAllocUnfilled(image.size()));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, image.data(), image.size());
    ASSERT_TRUE(MdlValidateImage(block, image.size(), nullptr));
    MdlRelocateImage(reinterpret_cast<ModelImage*>(block));
    const std::vector<BYTE> relocated(block, block + image.size());
    std::memcpy(block, image.data(), image.size());
    EXPECT_EQ(MdlValidateAndRelocate(block, image.size(), nullptr), reinterpret_cast<ModelImage*>(block));
    EXPECT_EQ(std::memcmp(block, relocated.data(), image.size()), 0);
    SysFreeBlock(block);
  }
}

// The item lists of the full sample's RuleNodes, in walk order: each list's
// records from its head.
std::vector<std::vector<uint64_t>> itemLists(const std::vector<BYTE>& image) {
  std::vector<std::vector<uint64_t>> lists;
  const BYTE* b = image.data();
  for (uint64_t node = ImgU64(b, kHdrRuleNodes); node; node = ImgU64(b, node)) {
    std::vector<uint64_t> list;
    for (uint64_t field = ImgU64(b, node + 24); field; field = ImgU64(b, ImgUntag(field))) list.push_back(ImgUntag(field));
    if (!list.empty()) lists.push_back(list);
  }
  return lists;
}

// A rule list may run into a list already checked (the lists share their
// tail), but never back into itself: both walks refuse a list whose last
// record leads to its own head or to itself, and accept one whose last
// record leads into another list, walked before or after it.
TEST(ModelImage, RuleListsMayMergeButNeverCycle) {
  const std::vector<BYTE> image = imageOf(sample("zelt-full.zmd"));
  ASSERT_FALSE(image.empty());
  const std::vector<std::vector<uint64_t>> lists = itemLists(image);
  size_t longer = lists.size();
  for (size_t i = 1; i + 1 < lists.size() && longer == lists.size(); ++i)
    if (lists[i].size() >= 2) longer = i;
  ASSERT_LT(longer, lists.size());
  const std::vector<uint64_t>& list = lists[longer];
  const uint64_t before = lists.front().front();
  const uint64_t after = lists.back().front();
  ASSERT_NE(after, list.front());
  struct Case {
    const char* what;
    uint64_t target;
    bool accepted;
  };
  const Case cases[] = {
      {"back to its head", list.front(), false},
      {"to itself", list.back(), false},
      {"into a list walked before", before, true},
      {"into a list walked after", after, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> linked(image);
    ImgPutU64(linked.data(), list.back(), ImgTag(c.target));
    std::string why;
    EXPECT_EQ(validate(linked, &why) != 0, c.accepted) << why;
    std::vector<BYTE> loaded(linked);
    EXPECT_EQ(MdlValidateAndRelocate(loaded.data(), loaded.size(), nullptr) != nullptr, c.accepted);
  }
}

// A node's RuleNode field must name one of the RuleNode records, which lie
// one after another: any of them passes, a place inside one, before the
// first or just past the last does not, in both walks.
TEST(ModelImage, ANodesRuleNodeFieldNamesARuleNode) {
  const std::vector<BYTE> image = imageOf(sample("zelt-full.zmd"));
  ASSERT_FALSE(image.empty());
  const BYTE* b = image.data();
  const uint64_t first = ImgU64(b, kHdrRuleNodes);
  uint64_t last = first;
  while (ImgU64(b, last)) last = ImgU64(b, last);
  ASSERT_GT(last, first);
  uint64_t node = ImgU64(b, kHdrNodeList);
  while (node && !ImgU64(b, node + 16)) node = ImgU64(b, node);
  ASSERT_NE(node, 0u);
  struct Case {
    const char* what;
    uint64_t target;
    bool accepted;
  };
  const Case cases[] = {
      {"the first", first, true},
      {"the last", last, true},
      {"one between", first + kImgRuleNodeSize, true},
      {"inside the first", first + 8, false},
      {"just past the last", last + kImgRuleNodeSize, false},
      {"just before the first", first - kImgRuleNodeSize, false},
      {"the node itself", node, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> pointed(image);
    ImgPutU64(pointed.data(), node + 16, c.target);
    std::string why;
    EXPECT_EQ(validate(pointed, &why) != 0, c.accepted) << why;
    std::vector<BYTE> loaded(pointed);
    EXPECT_EQ(MdlValidateAndRelocate(loaded.data(), loaded.size(), nullptr) != nullptr, c.accepted);
  }
}

// A one-byte text and the record that starts on the next byte share a pair
// of bytes, of which the walks keep one kind: the text, met before or after
// that record, is still the text met again, and neither a text two bytes
// long there nor a text on the record's own start passes. The pair is put
// past the image's end: a numeric block at an odd offset, the text just
// before it.
TEST(ModelImage, AOneByteTextAndTheRecordAfterItShareAPairOfBytes) {
  std::vector<BYTE> image = imageOf(sample("zelt-full.zmd"));
  ASSERT_FALSE(image.empty());
  const BYTE* b = image.data();
  // A numeric node with its own block, and nodes with an option command
  // before it and after it in list order.
  uint64_t before = 0, numeric = 0, after = 0;
  for (uint64_t n = ImgU64(b, kHdrNodeList); n && !after; n = ImgU64(b, n)) {
    if (!numeric && !ImgI16(b, n + 34) && ImgU64(b, n + 24) && MdlValueKind(ImgU16(b, n + 38)) == kUiNumeric)
      numeric = n;
    else if (ImgU64(b, n + 8))
      (numeric ? after : before) = n;
  }
  ASSERT_NE(before, 0u);
  ASSERT_NE(numeric, 0u);
  ASSERT_NE(after, 0u);
  const uint64_t beforePrefix = ImgU64(b, before + 8), afterPrefix = ImgU64(b, after + 8), afterSuffix = afterPrefix + 8;
  const uint64_t pair = image.size();
  image.resize(pair + 32);
  ImgPutU32(image.data(), kHdrTotalSize, static_cast<uint32_t>(image.size()));
  ImgPutU64(image.data(), numeric + 24, pair + 1);
  constexpr int kKeep = -1;  // the field keeps its own text
  struct Case {
    const char* what;
    BYTE first;  // the text's first byte
    int beforePrefix, afterPrefix, afterSuffix;  // offsets from the pair
    bool accepted;
  };
  const Case cases[] = {
      {"one byte, met before and after the record", 0, 0, kKeep, 0, true},
      {"two bytes, ending on the record", 'x', 0, kKeep, 0, false},
      {"one byte, met first after the record", 0, kKeep, 0, kKeep, true},
      {"one byte, then the record's start as a text", 0, kKeep, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> paired(image);
    paired[pair] = c.first;
    for (const auto& [field, to] : {std::pair{beforePrefix, c.beforePrefix}, std::pair{afterPrefix, c.afterPrefix},
                                    std::pair{afterSuffix, c.afterSuffix}})
      if (to != kKeep) ImgPutU64(paired.data(), field, pair + to);
    std::string why;
    EXPECT_EQ(validate(paired, &why) != 0, c.accepted) << why;
    std::vector<BYTE> loaded(paired);
    EXPECT_EQ(MdlValidateAndRelocate(loaded.data(), loaded.size(), nullptr) != nullptr, c.accepted);
  }
}

// The judge programs named by RuleNodes and their item lists, by offset.
std::vector<uint64_t> namedPrograms(const std::vector<BYTE>& image) {
  std::vector<uint64_t> programs;
  const BYTE* b = image.data();
  for (uint64_t node = ImgU64(b, kHdrRuleNodes); node; node = ImgU64(b, node)) {
    for (uint64_t field : {8u, 16u, 56u})
      if (const uint64_t tagged = ImgU64(b, node + field)) programs.push_back(ImgUntag(tagged));
    for (uint64_t item = ImgU64(b, node + 24); item; item = ImgU64(b, ImgUntag(item)))
      for (uint64_t field : {8u, 16u, 24u})
        if (const uint64_t tagged = ImgU64(b, ImgUntag(item) + field)) programs.push_back(ImgUntag(tagged));
  }
  return programs;
}

// A judge program passes when every cell before its end cell pushes a value
// or applies an operator, one value or more is pending after each, and
// exactly one at the end cell: programs of one to four cells, of up to
// sixteen and longer ones are held to the same rule. Each case is written
// over the longest program the sample names.
TEST(ModelImage, JudgeProgramsPassByTheirCellsWhateverTheirLength) {
  const std::vector<BYTE> image = imageOf(sample("zelt-full.zmd"));
  ASSERT_FALSE(image.empty());
  uint64_t program = 0, room = 0;  // room: its cells, the end cell included
  for (const uint64_t at : namedPrograms(image)) {
    uint64_t cells = 1;
    const uint32_t endCell = (uint32_t{kOpEnd} << 16) | kCellOperator;
    while (ImgU32(image.data(), at + 4 * (cells - 1)) != endCell) ++cells;
    if (cells > room) program = at, room = cells;
  }
  ASSERT_GE(room, 20u);
  const RuleCell v{kCellItem, 1}, l{kCellLiteral, 5}, o{kCellOperator, 1}, e{kCellOperator, kOpEnd};
  const RuleCell unknown{4, 1}, none{0, 0}, wide{0x103, 1};
  struct Case {
    const char* what;
    std::vector<RuleCell> cells;
    bool accepted;
  };
  std::vector<RuleCell> longPasses{v}, longFails{v};
  for (int i = 0; i < 9; ++i) longPasses.insert(longPasses.end(), {l, o});
  longFails = longPasses;
  longPasses.push_back(e);
  longFails.insert(longFails.end(), {l, e});
  const Case cases[] = {
      {"the end cell alone", {e}, false},
      {"one value", {v, e}, true},
      {"a literal", {l, e}, true},
      {"two values left", {v, l, e}, false},
      {"an operator with one value", {v, o, e}, false},
      {"an operator first", {o, v, e}, false},
      {"a test", {v, l, o, e}, true},
      {"an unknown kind", {unknown, e}, false},
      {"a zero cell", {v, none, e}, false},
      {"a kind past a byte", {wide, e}, false},
      {"two tests joined", {v, l, o, v, l, o, o, e}, true},
      {"two tests not joined", {v, l, o, v, l, o, e}, false},
      {"three values then three operators", {v, l, l, l, o, o, o, e}, true},
      {"nineteen cells", longPasses, true},
      {"nineteen cells, two left", longFails, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(c.cells.size(), room);
    std::vector<BYTE> written(image);
    std::memcpy(written.data() + program, c.cells.data(), 4 * c.cells.size());
    std::string why;
    EXPECT_EQ(validate(written, &why) != 0, c.accepted) << why;
    std::vector<BYTE> loaded(written);
    EXPECT_EQ(MdlValidateAndRelocate(loaded.data(), loaded.size(), nullptr) != nullptr, c.accepted);
  }
}

TEST(ModelImage, EverySingleByteMutationIsRefusedOrStillSafeToRelocateAndDump) {
  const std::vector<BYTE> image = imageOf(sample("zelt-small.zmd"));
  ASSERT_FALSE(image.empty());
  const std::string clean = relocatedDump(image);
  size_t refused = 0, accepted = 0;
  for (uint64_t at = 0; at < image.size(); ++at) {
    // Header bytes that are zero and stay zero outside the used slots tell
    // nothing new.
    if (at < kModelHeaderSize && at >= 64 && at < kHdrUiResDllName && !image[at] && image[at & ~7ull] == 0 &&
        ImgU64(image.data(), at & ~7ull) == 0)
      continue;
    for (BYTE flip : {BYTE{0x01}, BYTE{0x80}, BYTE{0xFF}}) {
      std::vector<BYTE> mutated(image);
      mutated[at] ^= flip;
      if (!validate(mutated)) {
        ++refused;
        continue;
      }
      ++accepted;
      (void)relocatedDump(mutated);  // must not crash (ASan watches)
    }
  }
  EXPECT_GT(refused, 0u);
  EXPECT_GT(accepted, 0u);
  EXPECT_FALSE(clean.empty());
}

TEST(ModelImage, VariantAndIdentityComeFirstAndShareTheirBaseList) {
  const std::string text =
      "*FileVersion: 9.00\n"
      "*OpenUI *ZLD_rdmDstResolutionW: PickOne\n"
      "*ZLD_rdmDstResolutionW RDMDSTRESOLUTIONW_300: \"300\"\n"
      "*ZLD_rdmDstResolutionW RDMDSTRESOLUTIONW_600: \"600\"\n"
      "*CloseUI: *ZLD_rdmDstResolutionW\n"
      "*OpenUI *ZLD_rdmDstResolutionW 1: PickOne\n"
      "*OptionCommand: { \"@PJL\" \"X\" }\n"
      "*CloseUI: *ZLD_rdmDstResolutionW\n"
      "*OpenUI *ZLD_dmPrintQuality: Identity *ZLD_rdmDstResolutionW\n"
      "*CloseUI: *ZLD_dmPrintQuality\n";
  const std::vector<BYTE> image = imageOf(text);
  ASSERT_FALSE(image.empty());
  const BYTE* b = image.data();
  std::vector<uint64_t> nodes;
  for (uint64_t n = ImgU64(b, kHdrNodeList); n; n = ImgU64(b, n)) nodes.push_back(n);
  ASSERT_EQ(nodes.size(), 3u);
  // The moved nodes stand in the reverse of their order in the text.
  EXPECT_NE(ImgU16(b, nodes[0] + 38) & kUiIdentity, 0);
  EXPECT_EQ(ImgI16(b, nodes[1] + 34), 1);
  EXPECT_EQ(ImgI16(b, nodes[2] + 34), 0);
  const uint64_t list = ImgU64(b, nodes[2] + 24);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(ImgU64(b, nodes[1] + 24), list);
  EXPECT_EQ(ImgU64(b, nodes[0] + 24), list);
  // The base's slot holds the base (the first definition); the Identity's slot
  // its own node.
  const uint16_t baseId = ImgU16(b, nodes[2] + 36), identityId = ImgU16(b, nodes[0] + 36);
  ASSERT_NE(MdlOptionSlotOffset(baseId), 0u);
  ASSERT_NE(MdlOptionSlotOffset(identityId), 0u);
  EXPECT_EQ(ImgU64(b, MdlOptionSlotOffset(baseId)), nodes[2]);
  EXPECT_EQ(ImgU64(b, MdlOptionSlotOffset(identityId)), nodes[0]);
  EXPECT_TRUE(validate(image));
  // The shared list is relocated once: both dumps of it agree.
  const std::string dump = relocatedDump(image);
  EXPECT_NE(dump.find("shares @" + std::to_string(list)), std::string::npos) << dump;
}

}  // namespace

// The loader's fast path takes the images the serialiser writes: each
// sample passes it and ends with the bytes relocation gives at the same
// address.
TEST(ModelImage, TheSamplesPassTheWriterLayoutPassAndRelocateAsRelocationDoes) {
  for (const char* name : {"zelt-small.zmd", "zelt-full.zmd"}) {
    SCOPED_TRACE(name);
    const std::vector<BYTE> image = imageOf(sample(name));
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(MdlCheckWriterLayout(image.data(), image.size()), 1);
    std::vector<BYTE> block(image);
    MdlRelocateImage(reinterpret_cast<ModelImage*>(block.data()));
    const std::vector<BYTE> relocated(block);
    block = image;
    EXPECT_EQ(MdlRelocateWriterLayout(block.data(), block.size()), reinterpret_cast<ModelImage*>(block.data()));
    EXPECT_EQ(block, relocated);
  }
}

// Every field of the small sample nudged (and every byte's top bit turned):
// the writer-layout pass accepts none of these images the walk refuses,
// relocates what it accepts to the walk's bytes, and leaves what it refuses
// as it was, even after relocating part of it.
TEST(ModelImage, TheWriterLayoutPassAcceptsOnlyWhatTheWalkAccepts) {
  const std::vector<BYTE> image = imageOf(sample("zelt-small.zmd"));
  ASSERT_FALSE(image.empty());
  std::vector<BYTE> mutated(image.size()), block(image.size()), walked(image.size());
  size_t both = 0, walkOnly = 0;
  auto tryOne = [&](uint64_t at) {
    const int fast = MdlCheckWriterLayout(mutated.data(), mutated.size());
    block = mutated;
    const int walk = MdlWalkImage(block.data(), block.size(), nullptr, 1);
    ASSERT_FALSE(fast && !walk) << "at " << at;
    walked = block;
    block = mutated;
    const bool relocated = MdlRelocateWriterLayout(block.data(), block.size()) != nullptr;
    ASSERT_EQ(relocated, fast != 0) << "at " << at;
    ASSERT_TRUE(block == (relocated ? walked : mutated)) << "at " << at;
    both += fast != 0;
    walkOnly += walk && !fast;
  };
  for (uint64_t at = 0; at + 8 <= image.size(); ++at) {
    if (at == kHdrTotalSize) continue;
    for (int64_t delta : {-8, -1, 1, 8, 24}) {
      mutated = image;
      ImgPutU64(mutated.data(), at, ImgU64(mutated.data(), at) + static_cast<uint64_t>(delta));
      tryOne(at);
      if (HasFatalFailure()) return;
    }
    mutated = image;
    mutated[at] ^= 0x80;
    tryOne(at);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(both, 0u);
  EXPECT_GT(walkOnly, 0u);  // the walk still decides what the pass leaves
}
