# Runs a C client of the exclusion library on a fresh platform root with
# the full sample installed as "ZELT Sample", and compares its output with
# the golden file byte for byte (ZELT_WRITE_GOLDEN=1 in the environment
# rewrites the golden file instead).
#   ZELTCTL, CLIENT, MODEL, GOLDEN, WORK_DIR
#   WATERMARK (optional): the queue's user saves a text watermark of this
#   text (Arial, 36 points, half density) as the list's first entry before
#   the client runs.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(ENV{ZELT_PLATFORM_ROOT} ${WORK_DIR}/root)
execute_process(COMMAND ${ZELTCTL} printer add "ZELT Sample" --model ${MODEL} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zeltctl printer add failed (${rc})")
endif()
if(DEFINED WATERMARK)
  execute_process(COMMAND ${ZELTCTL} store set "ZELT Sample" --watermark 0 wdmWmChar=${WATERMARK}
                          wdmWmFontName=Arial wdmWmFontPoint=36 wdmWmDensity=50 rdmWmKind=1
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zeltctl store set --watermark failed (${rc})")
  endif()
endif()
execute_process(COMMAND ${CLIENT} "ZELT Sample" "C:\\Windows\\System32\\spool\\drivers\\x64\\3"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(WRITE ${WORK_DIR}/output.txt "${out}")
if(DEFINED ENV{ZELT_WRITE_GOLDEN})
  file(WRITE ${GOLDEN} "${out}")
endif()
file(READ ${GOLDEN} golden)
if(NOT out STREQUAL golden)
  execute_process(COMMAND diff -u ${GOLDEN} ${WORK_DIR}/output.txt)
  message(FATAL_ERROR "the client's output differs from ${GOLDEN} (see the diff above)")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the client failed (${rc}): ${err}")
endif()
message(STATUS "the client's output matches ${GOLDEN}")
