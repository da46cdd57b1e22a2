# SPDX-License-Identifier: AGPL-3.0-or-later
# lexaria_add_test(<name> SOURCES <files...> LIBRARIES <targets...> [GUI] [WINDOW_MANAGER])
# Builds a Qt Test executable and registers it with CTest. GUI tests run on the
# offscreen platform; WINDOW_MANAGER tests on a virtual X screen under openbox
# (label window-manager; skipped when Xvfb or openbox is missing).
function(lexaria_add_test name)
  cmake_parse_arguments(arg "GUI;WINDOW_MANAGER" "" "SOURCES;LIBRARIES" ${ARGN})
  qt_add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${arg_LIBRARIES})
  if(arg_WINDOW_MANAGER)
    lexaria_add_window_manager_test(${name} $<TARGET_FILE:${name}>)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
    TIMEOUT 300)
endfunction()

# lexaria_add_window_manager_test(<name> <command> [<argument>...])
# Registers a command that runs on a virtual X screen under openbox.
function(lexaria_add_window_manager_test name)
  add_test(NAME ${name}
    COMMAND sh "${PROJECT_SOURCE_DIR}/cmake/run-under-window-manager.sh" ${ARGN})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_LOGGING_RULES=qt.qpa.*=false;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/x11-leaks.supp"
    LABELS window-manager SKIP_RETURN_CODE 77 TIMEOUT 300
    # xvfb-run -a can hand two tests started at once the same display.
    RESOURCE_LOCK window-manager)
endfunction()
