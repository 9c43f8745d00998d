# Test programs that load a fake library in place of one the driver finds
# beside it.

# zelt_add_fake_test(<test...> FAKES <MACRO>=<fake>... [MODELS] [DEFINES <def...>] [DEPENDS <target...>])
# Gives each test program the path of every named fake build as MACRO, and
# makes the program depend on those builds so that ctest never runs it
# against a stale or missing fake; fake_files.h (where a fake reads its
# control file) is on its include path. MODELS adds ZELT_MODELS_DIR (the sample
# descriptions); DEFINES adds further definitions and DEPENDS further
# targets the program places at run time (a product library).
function(zelt_add_fake_test)
  cmake_parse_arguments(F "MODELS" "" "FAKES;DEFINES;DEPENDS" ${ARGN})
  set(defines)
  set(fakes)
  foreach(pair ${F_FAKES})
    if(NOT pair MATCHES "^([A-Z0-9_]+)=([A-Za-z0-9_]+)$")
      message(FATAL_ERROR "zelt_add_fake_test: '${pair}' is not MACRO=fake_target")
    endif()
    list(APPEND defines "${CMAKE_MATCH_1}=\"$<TARGET_FILE:${CMAKE_MATCH_2}>\"")
    list(APPEND fakes ${CMAKE_MATCH_2})
  endforeach()
  if(F_MODELS)
    list(APPEND defines "ZELT_MODELS_DIR=\"${PROJECT_SOURCE_DIR}/models\"")
  endif()
  foreach(t ${F_UNPARSED_ARGUMENTS})
    if(NOT TARGET ${t})
      message(FATAL_ERROR "zelt_add_fake_test: no test program '${t}'")
    endif()
    target_compile_definitions(${t} PRIVATE ${defines} ${F_DEFINES})
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/fakes)
    add_dependencies(${t} ${fakes} ${F_DEPENDS})
  endforeach()
endfunction()

# The stand-in port module and output filter, each build under the name a
# test asks for: the spool-module and document tests place them as the
# driver's own.
set(ZELT_SPOOL_FAKES
  FAKE_MODULE=fake_tv76c124
  FAKE_MODULE_NO_STARTDOCEX=fake_tv76c124_no_startdocex
  FAKE_MODULE_NO_WRITE=fake_tv76c124_no_write
  FAKE_MODULE_NO_PAGES=fake_tv76c124_no_pages
  FAKE_FILTER=fake_zeltflt
  FAKE_FILTER_NO_DISPOSE=fake_zeltflt_no_dispose)
