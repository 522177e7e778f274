# Qt's widget headers take two to five seconds to parse, more than the code
# of many a batch of sources that includes them. In a unity build every
# target that uses Qt's widgets reads the headers it includes most from one
# precompiled header instead (cmake/precompiled/qt_widgets.h): the libraries
# from one compiled as libraries are, the tests from one that also holds the
# tests' shared headers (tests/support/test_qt_pch.h). A build of one object
# per source (TESSEL_UNITY_BUILD=OFF) goes without, so that it still checks
# each source's own includes.
#
# A precompiled header is only taken by code compiled with the same options
# and the same values of the macros both define: the headers' targets link
# Qt's widgets alone, so that a user of more of Qt (D-Bus, the web engine,
# the test library) merely defines more macros, which is allowed.

# tessel_links_of(<target> <result variable>): what the target links, for
# itself and for those that link it.
function(tessel_links_of target result)
  get_target_property(type ${target} TYPE)
  set(links "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  set(${result} ${links} ${interface} PARENT_SCOPE)
endfunction()

# tessel_reaches_qt(<target> <result variable>): whether the target links
# Qt's widgets, directly or through the libraries it links.
function(tessel_reaches_qt target result)
  get_property(known GLOBAL PROPERTY TESSEL_REACHES_QT_${target} SET)
  if(known)
    get_property(answer GLOBAL PROPERTY TESSEL_REACHES_QT_${target})
    set(${result} ${answer} PARENT_SCOPE)
    return()
  endif()
  # Settled as "no" first: a cycle of interface libraries ends here.
  set_property(GLOBAL PROPERTY TESSEL_REACHES_QT_${target} OFF)
  set(answer OFF)
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    tessel_reaches_qt(${aliased} answer)
  else()
    get_target_property(imported ${target} IMPORTED)
    if(NOT imported)
      tessel_links_of(${target} links)
      foreach(link ${links})
        # Qt's own targets are known by name: found in a folder below, they
        # are not targets here.
        if(link MATCHES "^Qt6::(Widgets|WebEngineWidgets|OpenGLWidgets|SvgWidgets|PrintSupport)$")
          set(answer ON)
          break()
        elseif(link AND NOT link MATCHES "\\$<" AND TARGET ${link})
          tessel_reaches_qt(${link} reaches)
          if(reaches)
            set(answer ON)
            break()
          endif()
        endif()
      endforeach()
    endif()
  endif()
  set_property(GLOBAL PROPERTY TESSEL_REACHES_QT_${target} ${answer})
  set(${result} ${answer} PARENT_SCOPE)
endfunction()

# tessel_share_qt_headers(): gives every target under src/ and tests/ that
# compiles sources against Qt's widgets its precompiled Qt headers.
# Without it, a test that uses Qt compiles without a precompiled header: the
# plain tests' one (-fPIE) does not match Qt's -fPIC.
function(tessel_share_qt_headers)
  if(NOT TESSEL_GUI)
    return()
  endif()
  if(NOT TESSEL_UNITY_BUILD)
    tessel_each_qt_target(tessel_no_plain_test_pch)
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  separate_arguments(test_flags UNIX_COMMAND "${TESSEL_TEST_FLAGS}")
  add_library(tessel_qt_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiled/empty.cpp)
  target_link_libraries(tessel_qt_pch PRIVATE Qt6::Widgets)
  target_precompile_headers(tessel_qt_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/precompiled/qt_widgets.h)
  if(TESSEL_TESTS)
    add_library(tessel_test_qt_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_pch.cpp)
    target_link_libraries(tessel_test_qt_pch PRIVATE GTest::gtest GTest::gmock Qt6::Widgets)
    target_include_directories(tessel_test_qt_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake ${PROJECT_SOURCE_DIR}/tests
                               $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_options(tessel_test_qt_pch PRIVATE ${test_flags})
    target_precompile_headers(tessel_test_qt_pch PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_qt_pch.h)
  endif()
  tessel_each_qt_target(tessel_take_qt_pch)
endfunction()

# tessel_each_qt_target(<function>): calls function(<target> <top folder>
# <type>) for every target under src/, tests/ and bench/ that compiles
# sources and links Qt's widgets.
function(tessel_each_qt_target function)
  tessel_each_compiled_target(tessel_call_if_qt "src;tests;bench" ${function})
endfunction()

function(tessel_call_if_qt target top type function)
  tessel_reaches_qt(${target} reaches)
  if(reaches)
    cmake_language(CALL ${function} ${target} ${top} ${type})
  endif()
endfunction()

function(tessel_no_plain_test_pch target top type)
  get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(reused STREQUAL "tessel_test_pch")
    set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

function(tessel_take_qt_pch target top type)
  get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(top STREQUAL "tests" AND reused STREQUAL "tessel_test_pch")
    # In place of the plain tests' header, which Qt's -fPIC does not match
    # (the tests' Qt header exists wherever tests do).
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM tessel_test_qt_pch)
    add_dependencies(${target} tessel_test_qt_pch)
  elseif(top STREQUAL "bench" AND TESSEL_BENCH_SYNTAX_ONLY AND TARGET tessel_test_qt_pch AND NOT reused)
    # Benchmarks that are only parsed take their flags from the tests, and
    # the tests' header holds what they parse most (Qt's headers).
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM tessel_test_qt_pch)
    add_dependencies(${target} tessel_test_qt_pch)
  elseif(top STREQUAL "src" AND NOT type STREQUAL "EXECUTABLE" AND NOT reused)
    # The plug-ins hide their symbols, and the libraries a fuzz target links
    # carry its coverage instrumentation, which a header compiled with
    # default visibility and without it does not match: they parse Qt's
    # headers as they are.
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    get_property(fuzzed GLOBAL PROPERTY TESSEL_FUZZED_${target})
    if(NOT visibility AND NOT fuzzed)
      target_precompile_headers(${target} REUSE_FROM tessel_qt_pch)
    endif()
  endif()
endfunction()

# tessel_instrument_for_fuzzing(): the fuzzers' coverage instrumentation for
# the code they can reach: every library under src/ that does not use Qt's
# widgets, the fuzz targets and every library they link. The windows' code
# that no fuzz target links goes without: it only slowed their build and the
# program the journeys drive. (Test code is compiled without any
# instrumentation anyway.)
function(tessel_instrument_for_fuzzing)
  if(NOT TESSEL_FUZZ)
    return()
  endif()
  get_property(fuzz_targets GLOBAL PROPERTY TESSEL_FUZZ_TARGETS)
  foreach(target ${fuzz_targets})
    tessel_mark_fuzzed(${target})
  endforeach()
  tessel_each_compiled_target(tessel_add_fuzz_coverage "src;fuzz")
endfunction()

# tessel_mark_fuzzed(<target>): marks the target and what it links as reached
# by a fuzz target.
function(tessel_mark_fuzzed target)
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  get_property(marked GLOBAL PROPERTY TESSEL_FUZZED_${target})
  get_target_property(imported ${target} IMPORTED)
  if(marked OR imported)
    return()
  endif()
  set_property(GLOBAL PROPERTY TESSEL_FUZZED_${target} ON)
  tessel_links_of(${target} links)
  foreach(link ${links})
    if(link AND NOT link MATCHES "\\$<" AND TARGET ${link})
      tessel_mark_fuzzed(${link})
    endif()
  endforeach()
endfunction()

function(tessel_add_fuzz_coverage target top type)
  tessel_reaches_qt(${target} reaches)
  get_property(fuzzed GLOBAL PROPERTY TESSEL_FUZZED_${target})
  if(fuzzed OR NOT reaches)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()
