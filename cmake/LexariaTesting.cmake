# lexaria_add_test(<name> SOURCES <files...> LIBRARIES <targets...> [GUI])
# Builds a Qt Test executable and registers it with CTest. GUI tests run on the
# offscreen platform.
function(lexaria_add_test name)
  cmake_parse_arguments(arg "GUI" "" "SOURCES;LIBRARIES" ${ARGN})
  qt_add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${arg_LIBRARIES})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
    TIMEOUT 300)
endfunction()
