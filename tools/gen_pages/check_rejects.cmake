# The page generator refuses a broken page source, names the line and what
# it dislikes, and writes nothing.
set(cases
  "controls=42|controls=41|has 42 controls, its row says 41"
  "  2001 50 |  2001 51 |kind 51 is not in the kind table"
  "ZLD_IDC_PRESET_ICONLIST help=0|ZLD_IDC_NOPE help=0|unknown symbol ZLD_IDC_NOPE"
  "link=2039 cmd=1|link=2999 cmd=1|link 2999 is not on the page"
  "page 1002 ZLD_IDD_BASIC|page 1002 ZLD_IDD_EDIT|out of the symbol order"
  "lock=10204/10420|lock=10204/10500|lock bit outside 10419-10425"
  "data=step:2273,2275,2277:-1|data=step:2273,2275,9999:-1|control 9999 is not on the page"
  "data=bar:1:10:6162|data=bar:1:10|bar:LINE:PAGE:BITMAP"
  "2248 61 - data=status:0:0:28|2248 61 - data=status:0:0:27|list status has 28 rows, its status record says 27"
  "2248 61 - data=status:0:0:28|2248 61 -|list status: its control has no status record"
  "link=3488 look=47|link=3488 look=51|look is not a kind: 51"
  "flags=0x1 help=20101|flags=0x1 help=20102|page help id 20102 names no topic"
  "help=10102 lock|help=10118 lock|help id 10118 names no topic")
set(BROKEN pages.txt)
set(COPY pages.txt symbol_numbers.txt items.tsv summary_lists.txt help_topics.txt)
set(OUTPUT page_tables.inc)
include(${CMAKE_CURRENT_LIST_DIR}/../gen_kit/check_rejects.cmake)
