# Build helpers shared by every folder.

# A test program takes the shared GoogleTest header (clang only: gcc's
# precompiled header of these headers is over 100 MB and loads in about the
# time it takes to parse them).
function(zelt_use_test_pch name)
  if(TARGET zelt_test_pch)
    target_precompile_headers(${name} REUSE_FROM zelt_test_pch)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # gcc parses the header itself, silently, where it cannot use the
      # precompiled one: say so.
      target_compile_options(${name} PRIVATE -Winvalid-pch)
    endif()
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
  zelt_discover_tests(${name} ${T_LABELS})
endfunction()

# zelt_slow_cases(<program> <Suite.Name...>)
# Test cases of a program that carry the label "slow" alone in place of the
# program's labels: loops over many zeltctl processes, kill loops, big
# corpora (docs/testing.md). Where ZELT_SLOW_TESTS is OFF (the sanitizer
# configuration) they are not listed for ctest at all.
function(zelt_slow_cases program)
  set_property(TARGET ${program} APPEND PROPERTY ZELT_SLOW_CASES ${ARGN})
endfunction()

# zelt_discover_tests(<program> <label...>)
# The program's test cases become ctest tests with the labels, at the end of
# the calling folder's CMakeLists, once zelt_slow_cases has named the slow
# ones.
function(zelt_discover_tests program)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL zelt_discover_tests_now ${program} ${ARGN})")
endfunction()

function(zelt_discover_tests_now program)
  get_target_property(slow ${program} ZELT_SLOW_CASES)
  if(NOT slow)
    gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARGN}")
    return()
  endif()
  list(JOIN slow ":" filter)
  gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${filter}" PROPERTIES LABELS "${ARGN}")
  if(ZELT_SLOW_TESTS)
    # The discovery's properties take one label; a script ctest reads after
    # the discovered list gives these cases the program's labels and "slow".
    gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}" TEST_LIST zelt_slow_${program}
                         PROPERTIES LABELS slow)
    set(labels ${ARGN} slow)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${program}_slow_labels.cmake)
    file(WRITE ${script} "if(zelt_slow_${program})\n  set_tests_properties(\${zelt_slow_${program}} PROPERTIES LABELS \"${labels}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()

# zelt_add_gtest_folder(<prefix> <label> [LIBS <lib...>] [OBJECTS <object-library...>] [ALONE <stem...>]
#                       [SINGLE <stem...>])
# One test program, <prefix>_tests, for every test_*.cpp in the calling
# folder (and in SUBDIRS), so that the code under test is linked once per
# folder rather than once per file: a few hundred copies of the libraries
# were most of the build's disk and link time. Each file is declared as its
# own object library named <prefix>_<stem>, so a folder gives one file its
# own definitions, include folders, libraries and build order by that name.
# OBJECTS are linked into the folder's program; a stem in ALONE gets a
# program of its own (a file built with different switches than the rest).
# At the end of the folder's CMakeLists the files are compiled in batches
# (see zelt_batch_test_folder); a stem in SINGLE compiles as a unit of its
# own (a file that opens a namespace to the whole unit with a using-directive,
# whose names would meet another file's).
function(zelt_add_gtest_folder prefix label)
  cmake_parse_arguments(T "" "" "LIBS;OBJECTS;ALONE;SUBDIRS;SINGLE" ${ARGN})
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
  set(files)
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
    if(stem IN_LIST T_SINGLE)
      set_target_properties(${prefix}_${stem} PROPERTIES ZELT_TEST_SINGLE ON)
    endif()
    list(APPEND files ${prefix}_${stem})
  endforeach()
  # A deferred call reads variables when it runs: the names go in now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL zelt_batch_test_folder ${program} ${files})")
  zelt_discover_tests(${program} ${label})
endfunction()

# ZELT_TEST_BATCH test files of a folder that are built alike compile as one
# unit: each file's compile is mostly the parse of GoogleTest and our
# headers, which a batch pays once. 1 compiles every file alone (quicker to
# rebuild while editing one file).
set(ZELT_TEST_BATCH 8 CACHE STRING "Test files of a folder compiled as one unit")

# zelt_batch_test_folder(<program> <object-library...>)
# Run at the end of a test folder's CMakeLists, once every per-file
# definition, include folder, library and dependency is set: files whose
# object libraries ended up alike are compiled in batches of
# ZELT_TEST_BATCH, each batch a generated unit that includes them (by a
# path relative to the build folder, so that the compiler cache of a clone
# elsewhere matches); the per-file object libraries of batched files are
# then left out of the build. Names with internal linkage therefore share a
# unit: a file-local helper's name must be unique in its folder.
function(zelt_batch_test_folder program)
  set(kinds)
  foreach(lib ${ARGN})
    set(key)
    foreach(property SOURCES COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_LIBRARIES
                     MANUALLY_ADDED_DEPENDENCIES)
      get_target_property(value ${lib} ${property})
      string(APPEND key "${property}=${value};")
    endforeach()
    get_target_property(sources ${lib} SOURCES)
    get_target_property(single ${lib} ZELT_TEST_SINGLE)
    list(LENGTH sources count)
    if(count GREATER 1 OR single OR ZELT_TEST_BATCH LESS_EQUAL 1)
      # A file given sources of its own, or named SINGLE, stays its own unit.
      target_link_libraries(${program} PRIVATE ${lib})
      continue()
    endif()
    # The key without the source: files alike apart from their name.
    string(REGEX REPLACE "^SOURCES=[^;]*;" "" key "${key}")
    string(MD5 kind "${key}")
    if(NOT kind IN_LIST kinds)
      list(APPEND kinds ${kind})
      set(members_${kind})
    endif()
    list(APPEND members_${kind} ${lib})
  endforeach()
  set(batch 0)
  foreach(kind ${kinds})
    set(members ${members_${kind}})
    list(LENGTH members count)
    if(count EQUAL 1)
      target_link_libraries(${program} PRIVATE ${members})
      continue()
    endif()
    # Even batches: 9 files at a batch size of 8 make two units of 5 and 4.
    math(EXPR units "(${count} + ${ZELT_TEST_BATCH} - 1) / ${ZELT_TEST_BATCH}")
    math(EXPR per "(${count} + ${units} - 1) / ${units}")
    set(index 0)
    while(index LESS count)
      math(EXPR batch "${batch} + 1")
      set(name ${program}_batch${batch})
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
      get_filename_component(unit_dir ${unit} DIRECTORY)
      # test_paths.h first: the path scan of the test sources sees only
      # this unit's text, which names no path.
      set(text "// Generated by zelt_batch_test_folder: test files built alike, one unit.\n#include \"test_paths.h\"\n")
      set(first)
      set(n 0)
      while(n LESS per AND index LESS count)
        list(GET members ${index} lib)
        get_target_property(src ${lib} SOURCES)
        get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        file(RELATIVE_PATH rel ${unit_dir} ${src})
        string(APPEND text "#include \"${rel}\"\n")
        set_target_properties(${lib} PROPERTIES EXCLUDE_FROM_ALL ON)
        if(NOT first)
          set(first ${lib})
        endif()
        math(EXPR index "${index} + 1")
        math(EXPR n "${n} + 1")
      endwhile()
      # Written only when it changes, so a configure rebuilds nothing.
      file(CONFIGURE OUTPUT ${unit} CONTENT "${text}" @ONLY)
      add_library(${name} OBJECT ${unit})
      foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_LIBRARIES
                       INTERFACE_LINK_LIBRARIES POSITION_INDEPENDENT_CODE)
        get_target_property(value ${first} ${property})
        if(NOT value STREQUAL "value-NOTFOUND")
          set_property(TARGET ${name} PROPERTY ${property} "${value}")
        endif()
      endforeach()
      get_target_property(deps ${first} MANUALLY_ADDED_DEPENDENCIES)
      if(deps)
        add_dependencies(${name} ${deps})
      endif()
      zelt_use_test_pch(${name})
      target_link_libraries(${program} PRIVATE ${name})
    endwhile()
  endforeach()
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
