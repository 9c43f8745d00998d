# Feeds the generator broken record sources, one fault each, and expects it
# to refuse them naming what it dislikes, and to write nothing.
# Each case: text to replace | its replacement | expected words of the refusal.
set(cases
  "field 8 u32 second|field 6 u32 second|field second at 6 overlaps value, which ends at 8"
  "field 8 u32 second|field 12 u32 second|a gap of 4 byte(s) at 8 before field second: write it as pad[4]"
  "field 28 u32 switchValue|field 28 u16 switchValue|record StatusCommonRecord ends at 30, want its largest size 32"
  "field 28 u32 switchValue|field 28 u32 switchValue\\nfield 32 u32 extra|field extra ends at 36, past version 1's size 32"
  "record StatusCommonRecord 32 items|record StatusCommonRecord 36 32 items|the size of version 2 is below version 1's"
  "field 24 u32 sixth|field 24 u32 fifth|field fifth is named twice in StatusCommonRecord"
  "items 40 41|items 2 41|status id 2 already has record StatusCommonRecord"
  "field 24 u32 sixth|field 24 u32 sixth v2|field sixth is from version 2, but StatusCommonRecord has 1 version(s)"
  "field 24 u32 sixth|field 24 f32 sixth|unknown type \"f32\""
  "field 24 u32 sixth|field 24 char sixth|type char needs a length: char[N]"
  "field 0 u32 version\\nfield 4 u32 value\\nfield 8 u32|field 0 u32 value\\nfield 4 u32 version\\nfield 8 u32|must begin with: field 0 u32 version"
  "record StatusObjectRecord 32|record StatusCommonRecord 32|record StatusCommonRecord is defined twice"
  "field 24 u32 sixth|feld 24 u32 sixth|unknown word \"feld\"")
set(BROKEN common.txt)
set(COPY common.txt)
set(OUTPUT status_records.h)
include(${CMAKE_CURRENT_LIST_DIR}/../gen_kit/check_rejects.cmake)
message(STATUS "broken record sources refused")
