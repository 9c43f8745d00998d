# Regenerates the PJL command table into WORK_DIR from TABLES_DIR and compares
# it with the checked-in copy in SOURCE_DIR byte for byte.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${GENERATOR} ${TABLES_DIR} ${WORK_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gen_pjl failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/pjl_commands.inc ${SOURCE_DIR}/pjl_commands.inc
                RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "pjl_commands.inc differs from the generator's output in ${WORK_DIR}; "
                      "run gen_pjl ${TABLES_DIR} ${SOURCE_DIR} and review the change")
endif()
message(STATUS "PJL command table matches")
