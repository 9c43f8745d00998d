# The page generator refuses a broken texts.txt, names what it dislikes, and
# writes nothing: a page or control it does not have, a value no list holds,
# a control of a named page left without a text, a text too wide for its
# control.
set(cases
  "page 1002 \"Basic\"|page 1099 \"Basic\"|no page 1099"
  "control 1002 3311 \"&Delete\"|control 1002 9999 \"&Delete\"|no control 9999 on page 1002"
  "control 1002 3310 \"Installed options:\"|# gone|page 1002 control 3310 (kind 1, pages.txt:"
  "value MEDIA 264 \"Colour\"|value MEDIA 9999 \"Colour\"|value MEDIA 9999 is in no list"
  "control 4019 2986 \"Network authentication\"|control 4019 2986 \"Network authentication: every job carries the key that the administrator gives\"|needs 297 units"
  "setting dmOrientation |setting dmNope |no setting dmNope"
  "\\nnamed 1001|\\nnemed 1001|unknown line: nemed")
set(BROKEN texts.txt)
set(COPY pages.txt symbol_numbers.txt items.tsv lists.txt pjl_commands.txt texts.txt summary_lists.txt help_topics.txt)
set(OUTPUT zelt-pages.rc)
include(${CMAKE_CURRENT_LIST_DIR}/../gen_kit/check_rejects.cmake)
