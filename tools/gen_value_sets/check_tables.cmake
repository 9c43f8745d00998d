# Regenerates the keyed allowed-value table into WORK_DIR and compares it
# with the checked-in copy in SOURCE_DIR byte for byte.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${GENERATOR} ${TABLES_DIR} ${MODEL_FILE} ${WORK_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gen_value_sets failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/value_sets.inc ${SOURCE_DIR}/value_sets.inc
                RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "value_sets.inc differs from the generator's output in ${WORK_DIR}; "
                      "run gen_value_sets ${TABLES_DIR} ${MODEL_FILE} ${SOURCE_DIR} and review the change")
endif()
message(STATUS "value sets match")
