// The status items' record layouts (generated from tools/tables/status_records):
// every record's field table covers its bytes once, the C and C++ layouts
// agree, and each status id's record has as many structure versions as the
// id's row says. Every group's records are checked here as they join.
#include <gtest/gtest.h>

#include <cstring>

#include "../../exclude/api/api_tables.h"
#include "../../exclude/api/status_records.h"
#include "../../exclude/public/zeltdrv_status_records.h"

namespace {

uint32_t elementBytes(StatusFieldType t) {
  switch (t) {
    case StatusFieldType::kU16:
    case StatusFieldType::kI16:
    case StatusFieldType::kWchar:
      return 2;
    case StatusFieldType::kU32:
    case StatusFieldType::kI32:
      return 4;
    default:
      return 1;
  }
}

const StatusItemDef* rowOf(uint32_t id) {
  const ApiItemTables* t = ApiSharedItemTables();
  if (id >= 1 && id < 1 + t->statusLowCount) return &t->statusLow[id - 1];
  if (id >= 257 && id < 257 + t->statusHighCount) return &t->statusHigh[id - 257];
  return nullptr;
}

TEST(StatusRecords, FieldTablesCoverEveryByteOnceWithinTheirVersionsSize) {
  for (uint32_t r = 0; r < kStatusRecordLayoutCount; ++r) {
    const StatusRecordLayout& l = kStatusRecordLayouts[r];
    SCOPED_TRACE(l.name);
    ASSERT_GE(l.versionCount, 1u);
    ASSERT_LE(l.versionCount, 3u);
    ASSERT_GE(l.fieldCount, 1u);
    EXPECT_STREQ(l.fields[0].name, "version");
    EXPECT_EQ(l.fields[0].type, StatusFieldType::kU32);
    uint32_t end = 0;
    for (uint32_t f = 0; f < l.fieldCount; ++f) {
      const StatusRecordField& field = l.fields[f];
      SCOPED_TRACE(field.name);
      EXPECT_EQ(field.offset, end);
      end = field.offset + elementBytes(field.type) * (field.length ? field.length : 1);
      ASSERT_GE(field.firstVersion, 1u);
      ASSERT_LE(field.firstVersion, l.versionCount);
      EXPECT_LE(end, l.sizes[field.firstVersion - 1]);
      for (uint32_t g = 0; g < f; ++g) EXPECT_STRNE(l.fields[g].name, field.name);
    }
    EXPECT_EQ(end, l.sizes[l.versionCount - 1]);
    for (uint32_t v = 1; v < l.versionCount; ++v) EXPECT_LE(l.sizes[v - 1], l.sizes[v]);
  }
}

TEST(StatusRecords, EachIdsRecordHasTheVersionsOfItsRow) {
  uint32_t previous = 0;
  for (uint32_t i = 0; i < kStatusRecordOfIdCount; ++i) {
    const StatusRecordOfId& e = kStatusRecordOfIds[i];
    SCOPED_TRACE(e.id);
    EXPECT_GT(e.id, previous);
    previous = e.id;
    const StatusItemDef* row = rowOf(e.id);
    ASSERT_NE(row, nullptr) << "a record for a status id without a row";
    ASSERT_LT(e.layout, kStatusRecordLayoutCount);
    EXPECT_EQ(StatusRecordLayoutOf(e.id), &kStatusRecordLayouts[e.layout]);
    EXPECT_EQ(kStatusRecordLayouts[e.layout].versionCount, row->structVersion);
  }
  EXPECT_EQ(StatusRecordLayoutOf(0), nullptr);
  EXPECT_EQ(StatusRecordLayoutOf(0xFFFFFFFFu), nullptr);
}

TEST(StatusRecords, TheCommonRecordAndItsI16ViewShareTheirBytes) {
  ASSERT_EQ(sizeof(StatusCommonRecord), sizeof(ZELTDRV_STATUS_COMMON_RECORD));
  ASSERT_EQ(sizeof(StatusObjectRecord), sizeof(ZELTDRV_STATUS_OBJECT_RECORD));
  // A record at an odd address, as applications may pass one: the handlers'
  // memcpy sees the i16 at offset 8 as the low half of the u32 "second".
  unsigned char bytes[33] = {};
  StatusCommonRecord common{};
  common.version = 1;
  common.second = 0x0000FFFEu;
  common.switchValue = 5;
  std::memcpy(bytes + 1, &common, sizeof common);
  StatusObjectRecord object{};
  std::memcpy(&object, bytes + 1, sizeof object);
  EXPECT_EQ(object.objectValues[0], -2);
  EXPECT_EQ(object.objectValues[1], 0);
  EXPECT_EQ(object.objectValues[10], 5);
  EXPECT_EQ(StatusRecordLayoutOf(22), &kStatusRecordLayouts[0]);
  EXPECT_STREQ(StatusRecordLayoutOf(40)->name, "StatusObjectRecord");
}

}  // namespace
