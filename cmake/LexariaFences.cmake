# SPDX-License-Identifier: AGPL-3.0-or-later
# lexaria_include_fence(<target> PREFIX <folder/> ALLOWED <header or folder/>...)
# Stops the build of <target> when one of its sources includes a header under
# PREFIX other than those ALLOWED (an entry ending in / admits the folder).
# The check runs again whenever a source changes.
function(lexaria_include_fence target)
  cmake_parse_arguments(arg "" "PREFIX" "ALLOWED" ${ARGN})
  get_target_property(_sources ${target} SOURCES)
  list(TRANSFORM _sources PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  set(_script "${PROJECT_SOURCE_DIR}/cmake/include_fence.cmake")
  set(_stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}-include-fence.stamp")
  add_custom_command(OUTPUT "${_stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DFILES=${_sources}" "-DPREFIX=${arg_PREFIX}"
      "-DALLOWED=${arg_ALLOWED}" "-DSTAMP=${_stamp}" -P "${_script}"
    DEPENDS ${_sources} "${_script}"
    COMMENT "Checking what ${target} includes of ${arg_PREFIX}"
    VERBATIM)
  add_custom_target(${target}_include_fence DEPENDS "${_stamp}")
  add_dependencies(${target} ${target}_include_fence)
endfunction()
