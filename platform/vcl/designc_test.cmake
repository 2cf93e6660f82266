# The design compiler's test: variants of designc_test/greeting.form are
# compiled with the window of designc_test/greeting.h. The design as it is
# builds without a warning; a design that disagrees with its window does
# not, and the message names the design's file and line where the design
# is at fault.
#
#   cmake -DDESIGNC=... -DCXX=... -DSOURCE_DIR=... -DWORK=... -P designc_test.cmake

cmake_minimum_required(VERSION 3.25)

set(fixture "${SOURCE_DIR}/platform/vcl/designc_test")
file(READ "${fixture}/greeting.form" design)

# Each case: a name, the text of the design replaced, its replacement, and
# what the build says: "builds", or a text its error holds (the variant of
# the design is the case's greeting.form, the window's code greeting.h).
set(cases
  "as_designed|||builds"
  "misspelt_handler|OnClick = BoxClick  end|OnClick = BoxClik  end|/CASE/greeting.form:7:"
  "handler_of_another_kind|OnShow = FormShow|OnShow = FormClose|/CASE/greeting.form:5:"
  "unknown_event|Caption = '&Quiet'  OnClick|Caption = '&Quiet'  OnClack|/CASE/greeting.form:9:"
  "component_of_another_class|chkLoud: TCheckBox|chkLoud: TLabel|designc_test/greeting.h:"
  "component_missing|object lstWords: TComboBox|object lstNames: TComboBox|designc_test/greeting.h:"
  "text_at_fault|Width = 200|Width = ?|/CASE/greeting.form:4: error: Unexpected character")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 from)
  list(GET fields 2 to)
  list(GET fields 3 expected)
  string(REPLACE "CASE" "${name}" expected "${expected}")
  set(dir "${WORK}/${name}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  set(variant "${design}")
  if(NOT from STREQUAL "")
    string(REPLACE "${from}" "${to}" variant "${design}")
    if(variant STREQUAL design)
      list(APPEND failures "${name}: the design has no '${from}'")
      continue()
    endif()
  endif()
  file(WRITE "${dir}/greeting.form" "${variant}")
  execute_process(
    COMMAND "${DESIGNC}" "${dir}/greeting.form" "platform/vcl/designc_test/greeting.h"
            "${dir}/greeting_design.h" "${dir}/greeting_design.cpp"
    RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_VARIABLE said_out)
  if(status EQUAL 0)
    execute_process(
      COMMAND "${CXX}" -std=c++20 -fsyntax-only -Wall -Wextra -Werror "-I${SOURCE_DIR}"
              "-I${dir}" "${dir}/greeting_design.cpp"
      RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_VARIABLE said_out)
  endif()
  if(expected STREQUAL "builds")
    if(NOT status EQUAL 0)
      list(APPEND failures "${name}: does not build:\n${said}")
    endif()
  elseif(status EQUAL 0)
    list(APPEND failures "${name}: builds")
  elseif(NOT said MATCHES "${expected}")
    list(APPEND failures "${name}: the error does not name ${expected}:\n${said}")
  endif()
endforeach()

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
