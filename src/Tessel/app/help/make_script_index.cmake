# Writes the help's script reference (as/index.htm) from the code-hint class
# files, so that the editor's help and its member lists never disagree: one
# section per class (anchor: the class name) with one entry per function
# (anchor: Class.function) and per variable, and an index of function names
# (anchor: the bare name, what F1 in the script editor asks for) that leads
# to every class having one.
#
#   cmake -DHINTS=<folder of *.as> -DOUTPUT=<as/index.htm> -P make_script_index.cmake

cmake_minimum_required(VERSION 3.20)
if(NOT HINTS OR NOT OUTPUT)
  message(FATAL_ERROR "make_script_index.cmake needs -DHINTS=<folder> and -DOUTPUT=<file>")
endif()
file(GLOB hint_files LIST_DIRECTORIES false "${HINTS}/*.as")
list(SORT hint_files)
if(NOT hint_files)
  message(FATAL_ERROR "no code-hint files (*.as) in ${HINTS}")
endif()

# Texts go into HTML, and through CMake lists: the list separator and the
# brackets stand in as control characters until the page is written, and
# markup characters become character references.
string(ASCII 30 semicolon)
string(ASCII 28 open_bracket)
string(ASCII 29 close_bracket)
function(html_escape out text)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open_bracket}" text "${text}")
  string(REPLACE "]" "${close_bracket}" text "${text}")
  string(REPLACE "&" "&amp${semicolon}" text "${text}")
  string(REPLACE "<" "&lt${semicolon}" text "${text}")
  string(REPLACE ">" "&gt${semicolon}" text "${text}")
  string(REPLACE "\"" "&quot${semicolon}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(classes "")
set(contents "")
set(sections "")
set(all_functions "")
foreach(hint_file IN LISTS hint_files)
  file(READ "${hint_file}" text)
  html_escape(text "${text}")
  string(REPLACE "\r" "" text "${text}")
  if(NOT text MATCHES "(^|\n)[ \t]*class[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
    message(WARNING "${hint_file} declares no class; left out of the script reference")
    continue()
  endif()
  set(class "${CMAKE_MATCH_2}")
  set(about "")
  if(text MATCHES "Code hints for [A-Za-z0-9_]+: ([^\n]*)")
    set(about "${CMAKE_MATCH_1}")
  endif()
  list(APPEND classes "${class}")
  string(APPEND contents "<li><a href=\"#${class}\">${class}</a></li>\n")

  set(function_rows "")
  string(REGEX MATCHALL "(^|\n)[ \t]*function[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*\\([^)\n]*\\)[^\n]*" lines "${text}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "function[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(([^)\n]*)\\)[ \t]*(//[ \t]*(.*))?" _ "${line}")
    set(name "${CMAKE_MATCH_1}")
    set(params "${CMAKE_MATCH_2}")
    set(comment "${CMAKE_MATCH_4}")
    string(REGEX REPLACE "[ \t]+$" "" comment "${comment}")
    if(comment STREQUAL "")
      set(comment "&nbsp;")
    endif()
    string(APPEND function_rows
      "<tr id=\"${class}.${name}\"><td><code>${name}(${params})</code></td><td>${comment}</td></tr>\n")
    list(APPEND all_functions "${name}")
    set(owners_${name} ${owners_${name}} "${class}")
  endforeach()

  set(variable_rows "")
  string(REGEX MATCHALL "(^|\n)[ \t]*var[ \t]+[A-Za-z_][A-Za-z0-9_]*[^\n]*" lines "${text}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "var[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*(:[ \t]*([A-Za-z_][A-Za-z0-9_]*))?" _ "${line}")
    set(name "${CMAKE_MATCH_1}")
    set(type "${CMAKE_MATCH_3}")
    if(type STREQUAL "")
      set(type "any value")
    endif()
    string(APPEND variable_rows "<tr id=\"${class}.${name}\"><td><code>${name}</code></td><td>${type}</td></tr>\n")
  endforeach()

  string(APPEND sections "<h2 id=\"${class}\">${class}</h2>\n<p>${about}</p>\n")
  if(function_rows)
    string(APPEND sections "<h3>Functions</h3>\n<table>\n<tr><th>Function</th><th>What it does</th></tr>\n"
                           "${function_rows}</table>\n")
  endif()
  if(variable_rows)
    string(APPEND sections "<h3>Properties</h3>\n<table>\n<tr><th>Property</th><th>Type</th></tr>\n"
                           "${variable_rows}</table>\n")
  endif()
endforeach()

# The index of function names: a name that is also a class keeps the class's
# anchor.
list(REMOVE_DUPLICATES all_functions)
list(SORT all_functions CASE INSENSITIVE)
set(index "")
foreach(name IN LISTS all_functions)
  set(links "")
  foreach(owner IN LISTS owners_${name})
    string(APPEND links " <a href=\"#${owner}.${name}\">${owner}</a>")
  endforeach()
  if(name IN_LIST classes)
    string(APPEND index "<li><code>${name}</code>:${links}</li>\n")
  else()
    string(APPEND index "<li id=\"${name}\"><code>${name}</code>:${links}</li>\n")
  endif()
endforeach()

set(page "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>Script reference</title>
<link rel=\"stylesheet\" href=\"../help.css\">
</head>
<body>
<p class=\"crumbs\"><a href=\"../index.htm\">Help</a> &rsaquo; Script reference</p>
<h1>Script reference</h1>
<p>The classes and functions that scripts of frames, buttons and instances can use, as the
script editor's member lists and parameter hints show them. Press F1 in the script editor
with the caret on a word to come to its entry here; see <a href=\"../using/scripts.htm\">Writing scripts</a>
for how scripts are written and where they run.</p>
<h2 id=\"classes\">Classes</h2>
<ul class=\"columns\">
${contents}</ul>
${sections}<h2 id=\"functions\">Functions by name</h2>
<ul class=\"columns\">
${index}</ul>
</body>
</html>
")
# Written whole, then moved over the old page: a build stopped half-way
# leaves no half page.
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
string(REPLACE "${semicolon}" ";" page "${page}")
string(REPLACE "${open_bracket}" "[" page "${page}")
string(REPLACE "${close_bracket}" "]" page "${page}")
file(WRITE "${OUTPUT}.tmp" "${page}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
