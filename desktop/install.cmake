# Run by the install, with the prefix it was given: the links in PREFIX/bin,
# the manager's desktop entry and the autostart entry of the machine's
# session, which name the programs by their installed paths. The autostart
# entry goes where the desktop reads it: for /usr and /usr/local into
# /etc/xdg/autostart, for a prefix in the user's home (~/.local) into the
# user's own autostart folder, for any other prefix (a staging folder) into
# PREFIX/etc/xdg/autostart.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(root "$ENV{DESTDIR}")
if(prefix MATCHES "[\"`$\\\\]")
  message(FATAL_ERROR "The prefix ${prefix} holds a character a desktop entry cannot name")
endif()
set(TARVOX_BIN_DIR "${prefix}/bin")

function(tarvox_installed file)
  message(STATUS "Installing: ${file}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${file}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${root}${TARVOX_BIN_DIR}")
foreach(program tarvox95 tarvoxui tarvoxsim)
  file(RELATIVE_PATH target "${TARVOX_BIN_DIR}" "${prefix}/${TARVOX_PROGRAMS_DIR}/${program}")
  file(CREATE_LINK "${target}" "${root}${TARVOX_BIN_DIR}/${program}" SYMBOLIC)
  tarvox_installed("${root}${TARVOX_BIN_DIR}/${program}")
endforeach()

set(applications "${root}${prefix}/share/applications")
configure_file("${TARVOX_DESKTOP_SOURCE}/tarvox95.desktop.in" "${applications}/tarvox95.desktop"
               @ONLY)
tarvox_installed("${applications}/tarvox95.desktop")

if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
  set(autostart "/etc/xdg/autostart")
elseif(NOT "$ENV{HOME}" STREQUAL "" AND prefix MATCHES "^$ENV{HOME}/")
  if(NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
    set(autostart "$ENV{XDG_CONFIG_HOME}/autostart")
  else()
    set(autostart "$ENV{HOME}/.config/autostart")
  endif()
else()
  set(autostart "${prefix}/etc/xdg/autostart")
endif()
configure_file("${TARVOX_DESKTOP_SOURCE}/tarvoxsim-session.desktop.in"
               "${root}${autostart}/tarvoxsim-session.desktop" @ONLY)
tarvox_installed("${root}${autostart}/tarvoxsim-session.desktop")
