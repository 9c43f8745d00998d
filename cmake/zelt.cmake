# Build helpers shared by every folder.

# A test program takes the shared GoogleTest header (clang only: gcc's
# precompiled header of these headers is over 100 MB and loads in about the
# time it takes to parse them).
function(zelt_use_test_pch name)
  if(TARGET zelt_test_pch)
    target_precompile_headers(${name} REUSE_FROM zelt_test_pch)
  endif()
endfunction()

# zelt_add_gtest(<name> SOURCES <src...> [LIBS <lib...>] [LABELS <label...>])
# One test executable; every test case becomes its own ctest test, so each
# runs in a fresh process with a fresh platform root. A program labelled
# "slow" is left out of the default build and of ctest where
# ZELT_SLOW_TESTS is OFF (the sanitizer configuration: the gcc one runs them).
function(zelt_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if("slow" IN_LIST T_LABELS AND NOT ZELT_SLOW_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    target_link_libraries(${name} PRIVATE zelt_gtest_main ${T_LIBS})
    zelt_use_test_pch(${name})
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE zelt_gtest_main ${T_LIBS})
  zelt_use_test_pch(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
endfunction()

# zelt_add_gtest_folder(<prefix> <label> [LIBS <lib...>] [OBJECTS <object-library...>] [ALONE <stem...>])
# One test program, <prefix>_tests, for every test_*.cpp in the calling
# folder (and in SUBDIRS), so that the code under test is linked once per
# folder rather than once per file: a few hundred copies of the libraries
# were most of the build's disk and link time. Each file still compiles as
# its own object library named <prefix>_<stem>, so a folder gives one file
# its own definitions, include folders, libraries and build order by that
# name. OBJECTS are linked into the folder's program; a stem in ALONE gets a
# program of its own (a file built with different switches than the rest).
function(zelt_add_gtest_folder prefix label)
  cmake_parse_arguments(T "" "" "LIBS;OBJECTS;ALONE;SUBDIRS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(dir ${T_SUBDIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/test_*.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  set(program ${prefix}_tests)
  add_executable(${program} ${PROJECT_SOURCE_DIR}/tests/support/program_anchor.cpp)
  target_link_libraries(${program} PRIVATE zelt_gtest_main ${T_LIBS})
  foreach(objects ${T_OBJECTS})
    target_sources(${program} PRIVATE $<TARGET_OBJECTS:${objects}>)
  endforeach()
  foreach(src ${srcs})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "^test_" "" stem ${stem})
    if(stem IN_LIST T_ALONE)
      zelt_add_gtest(${prefix}_${stem} SOURCES ${src} LIBS ${T_LIBS} LABELS ${label})
      foreach(objects ${T_OBJECTS})
        target_sources(${prefix}_${stem} PRIVATE $<TARGET_OBJECTS:${objects}>)
      endforeach()
      continue()
    endif()
    add_library(${prefix}_${stem} OBJECT ${src})
    # Code of a program, like the precompiled header it takes (which refuses
    # a unit compiled as library code).
    set_target_properties(${prefix}_${stem} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${prefix}_${stem} PRIVATE -fPIE)
    target_link_libraries(${prefix}_${stem} PRIVATE zelt_gtest_main ${T_LIBS})
    zelt_use_test_pch(${prefix}_${stem})
    target_link_libraries(${program} PRIVATE ${prefix}_${stem})
  endforeach()
  gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${label}")
endfunction()

# zelt_add_fuzzer(<name> SOURCE <src> [LIBS <lib...>])
# The fuzz entry point is always built into a replay runner that ctest runs
# over the committed regression inputs in tests/fuzz/regressions/<name>; in a
# fuzz build it is also linked as a libFuzzer binary fuzz_<name>.
function(zelt_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCE;LIBS" ${ARGN})
  if(NOT ZELT_TESTS)
    return()
  endif()
  add_executable(replay_${name} ${F_SOURCE} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
  target_link_libraries(replay_${name} PRIVATE zelt_test_support ${F_LIBS})
  add_test(NAME fuzz_replay_${name}
           COMMAND replay_${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/regressions/${name})
  set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS "fuzz")
  if(ZELT_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCE})
    target_link_libraries(fuzz_${name} PRIVATE zelt_test_support ${F_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()

# zelt_product_library(<name> VERSION_SCRIPT <file> SOURCES <src...>)
# A deliverable: shared, hidden by default, its exports fixed by a version
# script, bound to its own symbols first so that its copy of the shared state
# is its own.
function(zelt_product_library name)
  cmake_parse_arguments(P "" "VERSION_SCRIPT" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} zplat)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${P_VERSION_SCRIPT}
    -Wl,-Bsymbolic-functions
    -Wl,--as-needed)
  if(NOT ZELT_SANITIZE)
    # Sanitizer runtimes are resolved from the executable, so only the plain
    # build can insist on every symbol being bound at link time.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${P_VERSION_SCRIPT} PREFIX "")
endfunction()
