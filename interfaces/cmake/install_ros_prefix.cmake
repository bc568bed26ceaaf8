# Run by `cmake --install` after the message packages were copied from the build's prefix
# (TARNWICK_BUILD_ROS_PREFIX) into the install prefix: paths that named the build's prefix now
# name the install prefix, and setup.sh is written for the install prefix.
# Also set by the caller: TARNWICK_PROVIDER_PREFIXES, TARNWICK_SETUP_TEMPLATE.
set(_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

# The packages' CMake config and local_setup files name the prefix they were installed to.
file(GLOB _text_files "${_root}/share/*/cmake/*Config.cmake" "${_root}/share/*/local_setup.*")
foreach(_file IN LISTS _text_files)
  file(READ "${_file}" _text)
  string(REPLACE "${TARNWICK_BUILD_ROS_PREFIX}" "${CMAKE_INSTALL_PREFIX}" _new_text "${_text}")
  if(NOT _new_text STREQUAL _text)
    file(WRITE "${_file}" "${_new_text}")
  endif()
endforeach()

# The packages' libraries find each other through $ORIGIN; the build's lib directory in their
# run path is dropped (a shorter run path is written in place).
file(GLOB _libraries "${_root}/lib/*.so")
foreach(_library IN LISTS _libraries)
  file(READ_ELF "${_library}" RUNPATH _runpath CAPTURE_ERROR _error)
  string(FIND "${_runpath}" "${TARNWICK_BUILD_ROS_PREFIX}" _at)
  if(_error OR _at EQUAL -1)
    continue()
  endif()
  string(REPLACE ":" ";" _entries "${_runpath}")
  set(_new_entries "")
  foreach(_entry IN LISTS _entries)
    if(_entry STREQUAL "${TARNWICK_BUILD_ROS_PREFIX}/lib")
      set(_entry "$ORIGIN")
    endif()
    list(APPEND _new_entries "${_entry}")
  endforeach()
  list(REMOVE_DUPLICATES _new_entries)
  string(REPLACE ";" ":" _new_runpath "${_new_entries}")
  file(RPATH_SET FILE "${_library}" NEW_RPATH "${_new_runpath}")
endforeach()

# The prefixes: the install prefix, then those that provided packages the build did not make.
set(TARNWICK_ROS_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(TARNWICK_ROS_AMENT_PREFIX_PATH "${CMAKE_INSTALL_PREFIX}" ${TARNWICK_PROVIDER_PREFIXES})
list(REMOVE_DUPLICATES TARNWICK_ROS_AMENT_PREFIX_PATH)
string(REPLACE ";" ":" TARNWICK_ROS_AMENT_PREFIX_PATH "${TARNWICK_ROS_AMENT_PREFIX_PATH}")
message(STATUS "Installing: ${_root}/setup.sh")
configure_file("${TARNWICK_SETUP_TEMPLATE}" "${_root}/setup.sh" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_root}/setup.sh")
