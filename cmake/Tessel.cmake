# Helpers shared by every folder of the project.

# tessel_add_library(<target> <alias> [STATIC|SHARED] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A library of one layer, with a namespaced alias (tessel::<alias>) and the
# source root on its include path, so that headers are included as
# "platform/text.h" or "Tessel/core/values/byte_stream.h".
function(tessel_add_library target alias)
  cmake_parse_arguments(ARG "SHARED;STATIC" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  set(kind STATIC)
  if(ARG_SHARED)
    set(kind SHARED)
  endif()
  add_library(${target} ${kind} ${ARG_SOURCES})
  add_library(tessel::${alias} ALIAS ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_PUBLIC_LIBS)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS})
  endif()
  if(ARG_PRIVATE_LIBS)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_LIBS})
  endif()
endfunction()

# tessel_add_test(<target> SOURCES ... LIBS ... [GUI] [PLAYER] [DESKTOP] [ALONE]
#                 [ALONE_TESTS <pattern>...] [COST <seconds>])
# A GoogleTest executable registered with ctest. A program whose tests share
# no outside resource runs whole, as one ctest entry named after it
# (tests/support/run_whole.py, which runs a failed test again on its own and
# reports each test): starting a sanitized program costs more than most unit
# tests take. PLAYER and DESKTOP programs, and ALONE ones (whose tests cannot
# share a process, such as those that start the web engine each), get one
# ctest entry per test, so that ctest shares their resources test by test.
# ALONE_TESTS names (by GoogleTest patterns) the tests of a program run
# whole that check what a fresh process does: each starts a process of its
# own after the others.
# GUI tests run with the offscreen Qt platform and carry the label "gui".
# PLAYER tests play movies and carry the label "player"; they share one
# player server (the "player" fixture, tests/support), one browser that plays
# a few movies at a time in its tabs, so that a small machine never runs
# several browsers.
# DESKTOP tests drive the program's windows under an X server of their own, as
# the journeys do, and share the journeys' "desktop" slots in a run given a
# resource spec (scripts/test.sh).
# COST is about how long the program's slowest test takes on an idle machine:
# ctest starts the costliest tests first, so that a fresh build tree (which
# has no timings of an earlier run) does not end on one long test. Player
# tests cost 10 unless told otherwise: the player is the run's narrowest
# resource, and it should be busy from the start.
# Every test links the outside-tool helpers (tests/support).
# Every test reuses one precompiled header of GoogleTest, GoogleMock and the
# standard headers tests use most (tests/support/test_pch.h). Test code takes
# TESSEL_TEST_FLAGS after the build type's flags (CI compiles it with -O0:
# the code under test is in the libraries, and test bodies compile several
# times faster unoptimised).
function(tessel_add_test target)
  cmake_parse_arguments(ARG "GUI;PLAYER;DESKTOP;ALONE" "COST" "SOURCES;LIBS;ALONE_TESTS" ${ARGN})
  if(NOT TARGET tessel_test_pch)
    add_library(tessel_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_pch.cpp)
    target_link_libraries(tessel_test_pch PRIVATE GTest::gtest GTest::gmock)
    separate_arguments(test_flags UNIX_COMMAND "${TESSEL_TEST_FLAGS}")
    target_compile_options(tessel_test_pch PRIVATE ${test_flags})
    target_precompile_headers(tessel_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_pch.h)
    # Compiled as the executables that reuse it are: a header compiled with
    # other code-model flags is refused.
    set_target_properties(tessel_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    if(CMAKE_POSITION_INDEPENDENT_CODE)
      target_compile_options(tessel_test_pch PRIVATE -fPIE)
    endif()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tessel_test_main tessel_test_support GTest::gtest GTest::gmock)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_precompile_headers(${target} REUSE_FROM tessel_test_pch)
  separate_arguments(test_flags UNIX_COMMAND "${TESSEL_TEST_FLAGS}")
  target_compile_options(${target} PRIVATE ${test_flags})
  set(props "")
  set(labels "")
  if(ARG_GUI)
    list(APPEND props ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    list(APPEND labels gui)
  endif()
  if(ARG_PLAYER)
    # The player server plays a few movies at a time: a run given a resource
    # spec (scripts/test.sh) lets only one test more than it has tabs wait on
    # it at once, so the others' slots go to tests that can run.
    list(APPEND props FIXTURES_REQUIRED player)
    list(APPEND labels player)
  endif()
  if(ARG_PLAYER AND ARG_DESKTOP)
    list(APPEND props RESOURCE_GROUPS "player:1,desktop:1")
  elseif(ARG_PLAYER)
    list(APPEND props RESOURCE_GROUPS "player:1")
  elseif(ARG_DESKTOP)
    list(APPEND props RESOURCE_GROUPS "desktop:1")
  endif()
  if(ARG_COST)
    list(APPEND props COST ${ARG_COST})
  elseif(ARG_PLAYER)
    list(APPEND props COST 10)
  endif()
  if(labels)
    string(REPLACE ";" "\\;" labels "${labels}")
    list(APPEND props LABELS "${labels}")
  endif()
  if(NOT ARG_PLAYER AND NOT ARG_DESKTOP AND NOT ARG_ALONE)
    if(NOT TESSEL_TEST_PYTHON)
      find_program(TESSEL_TEST_PYTHON python3 REQUIRED)
    endif()
    set(alone "")
    foreach(pattern IN LISTS ARG_ALONE_TESTS)
      list(APPEND alone --alone ${pattern})
    endforeach()
    add_test(NAME ${target}
      COMMAND ${TESSEL_TEST_PYTHON} ${PROJECT_SOURCE_DIR}/tests/support/run_whole.py ${alone} $<TARGET_FILE:${target}>)
    if(props)
      set_tests_properties(${target} PROPERTIES ${props})
    endif()
    return()
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${props}
    # Listing a large test program on a slow, crowded machine takes a while:
    # the bound only stops one that hangs.
    DISCOVERY_TIMEOUT 600)
endfunction()

# tessel_add_thread_checked_test(<target> SOURCES ... LIBRARY_SOURCES ...)
# A GoogleTest program under ThreadSanitizer, run whole as one ctest entry:
# the test sources and the library sources it checks (paths under src/),
# compiled into the program itself, optimised a little, without the build's
# other sanitizers and without any library of the build (a program cannot
# mix the thread checker with the address checker the test build's
# libraries carry). A race the checker finds fails the test it happens in.
# A compiler without the thread checker's runtime leaves the program out,
# and says so; where outside tools are required (TESSEL_REQUIRE_TOOLS, CI)
# the configure fails instead.
function(tessel_add_thread_checked_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARY_SOURCES" ${ARGN})
  if(NOT DEFINED TESSEL_HAS_THREAD_CHECKER)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS -fsanitize=thread)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=thread)
    check_cxx_source_compiles("#include <thread>\nint main() { std::thread([] {}).join(); }" TESSEL_HAS_THREAD_CHECKER)
  endif()
  if(NOT TESSEL_HAS_THREAD_CHECKER)
    if("$ENV{TESSEL_REQUIRE_TOOLS}" STREQUAL "1" OR DEFINED ENV{CI})
      message(FATAL_ERROR "${target} needs the compiler's ThreadSanitizer (-fsanitize=thread) and its runtime")
    endif()
    message(STATUS "${target} is left out: the compiler has no ThreadSanitizer")
    return()
  endif()
  list(TRANSFORM ARG_LIBRARY_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/)
  add_executable(${target} ${ARG_SOURCES} ${ARG_LIBRARY_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main)
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${property})
    if(NOT options)
      set(options "")
    endif()
    list(FILTER options EXCLUDE REGEX "sanitize")
    if(property STREQUAL "COMPILE_OPTIONS")
      list(APPEND options -fsanitize=thread -O1 -g)
    else()
      list(APPEND options -fsanitize=thread)
    endif()
    set_target_properties(${target} PROPERTIES ${property} "${options}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  if(NOT TESSEL_TEST_PYTHON)
    find_program(TESSEL_TEST_PYTHON python3 REQUIRED)
  endif()
  add_test(NAME ${target}
    COMMAND ${TESSEL_TEST_PYTHON} ${PROJECT_SOURCE_DIR}/tests/support/run_whole.py $<TARGET_FILE:${target}>)
  set_tests_properties(${target} PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
endfunction()

# tessel_add_benchmark(<target> SOURCES ... LIBS ...)
# The benchmark bodies take TESSEL_TEST_FLAGS like test code: the build that
# runs them measures the libraries. The test build, which never runs them,
# only checks that they compile (TESSEL_BENCH_SYNTAX_ONLY): their sources are
# parsed and checked, and no object or program is made.
function(tessel_add_benchmark target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(TESSEL_BENCH_SYNTAX_ONLY)
    add_library(${target} OBJECT ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/syntax_only.sh)
  else()
    add_executable(${target} ${ARG_SOURCES})
  endif()
  separate_arguments(test_flags UNIX_COMMAND "${TESSEL_TEST_FLAGS}")
  target_compile_options(${target} PRIVATE ${test_flags})
  # Each program ends with TESSEL_BENCHMARK_MAIN() (bench/support/limit.h),
  # whose exit status says whether its checks passed: no stock main is linked.
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  # bench/ for the helpers the benchmarks share (support/...).
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
endfunction()

# tessel_add_fuzzer(<target> SOURCES ... LIBS ...)
# A libFuzzer target; its seed corpus lives in fuzz/corpus/<target>.
# Targets free what the readers hand them: a delete through a type the target
# only declares skips the destructor and leaks, so it does not compile.
function(tessel_add_fuzzer target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tessel_fuzz_temp_folder)
  target_compile_options(${target} PRIVATE -Werror=delete-incomplete)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY TESSEL_FUZZ_TARGETS ${target})
endfunction()

# tessel_add_subdirectories(<dir> ...): adds each listed folder that exists.
# Folders are listed ahead of the code that fills them, so that a new layer
# only brings its own CMakeLists.txt.
macro(tessel_add_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()

# tessel_add_translations(<target> <ts file> ... DESTINATION <install folder>)
# Builds each Qt translation source (<name>_<language>.ts, beside the
# calling CMakeLists.txt) into <name>_<language>.qm in the folder
# "translations" of the calling folder's build tree, where the program and
# the plug-ins built there look for them, and installs them to the folder
# "translations" of DESTINATION.
function(tessel_add_translations target)
  cmake_parse_arguments(ARG "" "DESTINATION" "" ${ARGN})
  find_program(TESSEL_LRELEASE lrelease HINTS /usr/lib/qt6/bin REQUIRED)
  set(outputs)
  foreach(ts ${ARG_UNPARSED_ARGUMENTS})
    get_filename_component(stem ${ts} NAME_WE)
    set(qm ${CMAKE_CURRENT_BINARY_DIR}/translations/${stem}.qm)
    add_custom_command(OUTPUT ${qm}
      COMMAND ${TESSEL_LRELEASE} -silent -nounfinished ${CMAKE_CURRENT_SOURCE_DIR}/${ts} -qm ${qm}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ts}
      COMMENT "Building the translation ${stem}.qm"
      VERBATIM)
    list(APPEND outputs ${qm})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  install(FILES ${outputs} DESTINATION ${ARG_DESTINATION}/translations)
endfunction()

# tessel_each_compiled_target(<function> <top folders> [<argument>...]):
# calls function(<target> <top folder> <type> <argument>...) for every
# target under the top folders that compiles sources. A top folder the build
# leaves out (tests/ with TESSEL_TESTS=OFF, bench/ with TESSEL_BENCH=OFF,
# fuzz/ without TESSEL_FUZZ) has no targets and is passed over.
function(tessel_each_compiled_target function tops)
  get_property(added DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(top ${tops})
    if(top STREQUAL ".")
      set(folders ${PROJECT_SOURCE_DIR})
    elseif(${PROJECT_SOURCE_DIR}/${top} IN_LIST added)
      set(folders ${PROJECT_SOURCE_DIR}/${top})
    else()
      continue()
    endif()
    while(folders)
      list(POP_FRONT folders folder)
      get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
      list(APPEND folders ${subfolders})
      get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
          cmake_language(CALL ${function} ${target} ${top} ${type} ${ARGN})
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()
