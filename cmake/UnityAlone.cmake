# Unity builds compile each target's sources in batches of eight, which
# parses the headers and instantiates the templates a batch shares once
# instead of once a file: a cold build takes about a third of the time.
# A source whose file-local helpers or constants share a name with those of
# another source of its target cannot join a batch (the names clash, or a
# batch-mate's overload is picked instead of the file's own); those are listed in
# cmake/unity_alone.txt (one path from the project root a line, '#' starts a
# comment) and compile alone.

# tessel_compile_alone(): marks the listed sources of every target alone.
function(tessel_compile_alone)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity_alone.txt lines)
  set(alone "")
  foreach(line ${lines})
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND alone ${PROJECT_SOURCE_DIR}/${line})
    endif()
  endforeach()
  tessel_each_compiled_target(tessel_mark_alone "." ${alone})
  # A path that names no file is a slip (a renamed or removed source); one
  # that no target of this configuration compiles is left alone.
  foreach(path ${alone})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "cmake/unity_alone.txt lists ${path}, which does not exist")
    endif()
  endforeach()
endfunction()

function(tessel_mark_alone target top type)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE path)
    if(path IN_LIST ARGN)
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
