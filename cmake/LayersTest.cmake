# The manager's folders in layers, read from the includes of the product's
# sources (tests and manager/testing aside): each folder includes only the
# folders of the layers below its own, so the folder graph has no circle.
# The programs include nothing of the simulated card. Prints the graph.
#
#   cmake -DSOURCE_DIR=... -P LayersTest.cmake

cmake_minimum_required(VERSION 3.25)

# From the bottom up; folders of one layer do not include each other.
set(layers "driver controls" "mixer settings" "shell")

set(level 0)
foreach(layer IN LISTS layers)
  string(REPLACE " " ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(level_${folder} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

set(faults "")
set(edges "")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/manager/*.cpp"
     "${SOURCE_DIR}/manager/*.h" "${SOURCE_DIR}/remover/*.cpp" "${SOURCE_DIR}/remover/*.h")
foreach(source IN LISTS sources)
  if(source MATCHES "_test(drv)?\\.cpp$|^manager/testing/|_test\\.h$")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^#include \"")
  string(REGEX MATCH "^manager/([a-z]+)/" in_manager "${source}")
  set(from "${CMAKE_MATCH_1}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(included MATCHES "^sim/")
      list(APPEND faults "${source} includes ${included}: the programs reach the card through the platform")
    elseif(in_manager AND included MATCHES "^manager/([a-z]+)/")
      set(to "${CMAKE_MATCH_1}")
      if(NOT to STREQUAL from)
        list(APPEND edges "${from} -> ${to}")
        if(NOT DEFINED level_${from} OR NOT DEFINED level_${to})
          list(APPEND faults "${source} includes ${included}: manager/${from} or manager/${to} has no layer")
        elseif(NOT level_${to} LESS level_${from})
          list(APPEND faults "${source} includes ${included}: ${from} does not stand above ${to}")
        endif()
      endif()
    elseif(source MATCHES "^remover/" AND included MATCHES "^manager/")
      list(APPEND faults "${source} includes ${included}: the remover shares nothing with the manager")
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES edges)
list(SORT edges)
string(REPLACE ";" "\n  " graph "${edges}")
string(REPLACE ";" " | " bottom_up "${layers}")
message(STATUS "The manager's folders, bottom up: ${bottom_up}\n  ${graph}")
if(faults)
  string(REPLACE ";" "\n" faults "${faults}")
  message(FATAL_ERROR "${faults}")
endif()
