# Regenerates a generator's tables into WORK_DIR and compares them with the
# checked-in copies in SOURCE_DIR byte for byte.
#   GENERATOR  the generator program; NAME its name for the messages
#   ARGS       comma-separated arguments before the output folder (may be empty)
#   FILES      comma-separated names of the files it writes
string(REPLACE "," ";" args "${ARGS}")
string(REPLACE "," ";" files "${FILES}")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${GENERATOR} ${args} ${WORK_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME} failed (${rc})")
endif()
list(JOIN args " " shown)
foreach(name IN LISTS files)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/${name} ${SOURCE_DIR}/${name}
                  RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "${name} differs from the generator's output in ${WORK_DIR}; "
                        "run ${NAME} ${shown} ${SOURCE_DIR} and review the change")
  endif()
endforeach()
message(STATUS "${NAME}: tables match")
