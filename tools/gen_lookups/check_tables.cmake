# Regenerates the lookup tables into WORK_DIR from TABLES_DIR and compares
# them with the checked-in copies in SOURCE_DIR byte for byte.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${GENERATOR} ${TABLES_DIR} ${WORK_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gen_lookups failed (${rc})")
endif()
foreach(name lock_commands.inc help_topics.inc picture_bitmaps.inc)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/${name} ${SOURCE_DIR}/${name}
                  RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "${name} differs from the generator's output in ${WORK_DIR}; "
                        "run gen_lookups ${TABLES_DIR} ${SOURCE_DIR} and review the change")
  endif()
endforeach()
message(STATUS "tables match")
