# Compiles windows' designs into a target: each Unit.form beside its unit
# becomes Unit_design.h, which the unit's header includes, and
# Unit_design.cpp, written by the design compiler (platform/vcl/designc.cpp)
# under the build's designs/ folder.
function(tarvox_window_designs target)
  set(root "${CMAKE_BINARY_DIR}/designs")
  target_include_directories(${target} PUBLIC "${root}")
  foreach(form IN LISTS ARGN)
    set(path "${CMAKE_CURRENT_SOURCE_DIR}/${form}")
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${path}")
    get_filename_component(folder "${relative}" DIRECTORY)
    get_filename_component(unit "${relative}" NAME_WE)
    set(header "${root}/${folder}/${unit}_design.h")
    set(source "${root}/${folder}/${unit}_design.cpp")
    file(MAKE_DIRECTORY "${root}/${folder}")
    add_custom_command(OUTPUT "${header}" "${source}"
      COMMAND tarvox_designc "${path}" "${folder}/${unit}.h" "${header}" "${source}"
      DEPENDS "${path}" tarvox_designc
      COMMENT "Compiling the design ${relative}")
    target_sources(${target} PRIVATE "${header}" "${source}")
  endforeach()
endfunction()
