# Builds windows' designs into a target: each Unit.form becomes the
# character array UnitDesign.
function(tarvox_window_designs target)
  foreach(form IN LISTS ARGN)
    get_filename_component(unit "${form}" NAME_WE)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/designs/${unit}_design.cpp")
    add_custom_command(OUTPUT "${out}"
      COMMAND "${CMAKE_COMMAND}" -DIN=${CMAKE_CURRENT_SOURCE_DIR}/${form} -DOUT=${out}
              -DSYMBOL=${unit}Design -P "${CMAKE_SOURCE_DIR}/cmake/EmbedDesign.cmake"
      DEPENDS "${form}" "${CMAKE_SOURCE_DIR}/cmake/EmbedDesign.cmake"
      COMMENT "Embedding the design ${form}")
    target_sources(${target} PRIVATE "${out}")
  endforeach()
endfunction()
