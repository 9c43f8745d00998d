# Feeds the generator command sources with one fault each and expects it to
# refuse them, naming the line it dislikes, and to write nothing.
# Each case: text to replace | its replacement | expected words of the refusal.
set(cases
  "  rdmPrinterMemory = 384\n  rdmPrinterMemory = 512\n\n|  rdmPrinterMemory = 384\n  rdmPrinterMemry = 512\n\n|pjl_commands.txt:38: unknown setting \"rdmPrinterMemry\""
  "row  2 \"TRAY\"              dmDefaultSource|row  2 \"TRAY\"              dmDefaultSrc|pjl_commands.txt:417: unknown setting \"dmDefaultSrc\""
  "list COLLATE 3|list COLLATE 4|list COLLATE declares 4 entries, has 3"
  "chain C10 2|chain C10 1|chain C10 has more than the 1 nodes it declares"
  "table header 48 rows 49 lists 24|table header 48 rows 50 lists 24|the table declares 50 rows, the source has 49"
  "table header 48 rows 49 lists 24|table header 48 rows 49 lists 25|the table declares 25 lists, the source has 24"
  "values BOOKLET|values BOOKLETS|list BOOKLETS is not defined"
  "if C15\n  \"RIGHT\"|if C16\n  \"RIGHT\"|chain C16 is not defined"
  "set SORT_ON     if C1|set C2          if C1|chain C2 sets settings and cannot carry links"
  "row 47 \"PUNCHHOLE\"         743 |row 47 \"PUNCHHOLE\"         58  |position 58 used by an earlier row"
  "row 41 \"DSTRESOLUTIONW\"|row 41 \"DSTRESOLUTIONH\"|command \"DSTRESOLUTIONH\" used twice")
set(BROKEN pjl_commands.txt)
set(COPY items.tsv;pjl_commands.txt)
set(OUTPUT pjl_commands.inc)
include(${CMAKE_CURRENT_LIST_DIR}/../gen_kit/check_rejects.cmake)
message(STATUS "broken command sources refused")
