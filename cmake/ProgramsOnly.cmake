# A tree of the programs alone, for running them (TARVOX_TESTS=OFF): no
# GoogleTest is needed. The folders still describe their tests; these
# stand-ins let them do so, and tarvox_leave_out_tests takes every target
# that needs GoogleTest out of the build.
add_library(GTest::gtest INTERFACE IMPORTED)
add_library(GTest::gtest_main INTERFACE IMPORTED)
function(gtest_discover_tests)
endfunction()

# Every target of the folder and the folders below it.
function(tarvox_collect_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tarvox_collect_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Leaves out of the build every target that links GoogleTest, or a target
# left out, until none is left to find.
function(tarvox_leave_out_tests)
  tarvox_collect_targets("${CMAKE_SOURCE_DIR}" targets)
  set(out GTest::gtest GTest::gtest_main)
  set(found TRUE)
  while(found)
    set(found FALSE)
    foreach(target IN LISTS targets)
      if(target IN_LIST out)
        continue()
      endif()
      get_target_property(links ${target} LINK_LIBRARIES)
      get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
      foreach(link IN LISTS links interface)
        if(link IN_LIST out)
          list(APPEND out ${target})
          set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
          set(found TRUE)
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
