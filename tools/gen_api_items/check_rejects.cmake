# Feeds the generator broken row sources, one fault each, and expects it to
# refuse them naming what it dislikes, and to write nothing.
# Each case: text to replace | its replacement | expected words of the refusal.
# The rows broken are those that never get handlers (36, 37, 44, 258).
set(cases
  "status 36 1 1 0 - - -|status 36 1 1 rdmNoSuchSetting - - -|unknown setting \"rdmNoSuchSetting\""
  "status 37 0 1 0 - - -|status 4 0 1 0 - - -|status id 4 is not above the one before"
  "status 37 0 1 0 - - -\n|\n|the status rows hold 93 ids, want 94"
  "status 258 1 1 0 - - -|status 258 1 4 0 - - -|bad structure version: 4"
  "caps 58 0 0 -|caps 58 0 0 9bad|bad handler name: 9bad"
  "caps 0x40000 1 0 ApiCapsFlag|caps 0x40001 1 0 ApiCapsFlag|capability id 0x40001 is outside its ranges"
  "status 44 0 1 0 - - -|stat 44 0 1 0 - - -|unknown word \"stat\"")
set(BROKEN api_items.txt)
set(COPY items.tsv;api_items.txt)
set(OUTPUT api_items.inc)
include(${CMAKE_CURRENT_LIST_DIR}/../gen_kit/check_rejects.cmake)
message(STATUS "broken row sources refused")
