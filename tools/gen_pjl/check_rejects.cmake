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
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 from)
  list(GET parts 1 to)
  list(GET parts 2 expect)
  string(REPLACE "\\n" "\n" from "${from}")
  string(REPLACE "\\n" "\n" to "${to}")
  set(dir ${WORK_DIR}/case${index})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir}/out)
  file(COPY ${TABLES_DIR}/items.tsv ${TABLES_DIR}/pjl_commands.txt DESTINATION ${dir})
  file(READ ${dir}/pjl_commands.txt text)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "case ${index}: the text to break is not in pjl_commands.txt")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  file(WRITE ${dir}/pjl_commands.txt "${text}")
  execute_process(COMMAND ${GENERATOR} ${dir} ${dir}/out RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message(FATAL_ERROR "case ${index}: the generator accepted a broken source")
  endif()
  string(FIND "${err}" "${expect}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "case ${index}: expected \"${expect}\" in: ${err}")
  endif()
  if(EXISTS ${dir}/out/pjl_commands.inc)
    message(FATAL_ERROR "case ${index}: a refused source was written")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
message(STATUS "broken command sources refused")
