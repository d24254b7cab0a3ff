# quintor_discover_qt_tests(TARGET [LABELS ...] [ENVIRONMENT ...] [TIMEOUT seconds])
# Registers every test function of a Qt Test executable as a ctest case of its own, named
# "TARGET:FUNCTION" after what "TARGET -functions" lists, so that a failure names its function. The list
# is taken when the executable is built.
set(QUINTOR_QT_TEST_LIST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QtTestList.cmake)

function(quintor_discover_qt_tests target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${target}_qt_test_settings.cmake)
  set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}_qt_tests.cmake)
  set(environment QT_QPA_PLATFORM=offscreen ${ARG_ENVIRONMENT})
  file(CONFIGURE OUTPUT ${settings} CONTENT "set(TARGET [=[${target}]=])
set(LABELS [=[${ARG_LABELS}]=])
set(ENVIRONMENT [=[${environment}]=])
set(TIMEOUT [=[${ARG_TIMEOUT}]=])
")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXECUTABLE=$<TARGET_FILE:${target}> -D SETTINGS=${settings} -D OUTPUT=${list}
            -P ${QUINTOR_QT_TEST_LIST_SCRIPT}
    BYPRODUCTS ${list}
    VERBATIM)
  # Before the executable is built, ctest shows one case that says so.
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_qt_include.cmake)
  file(CONFIGURE OUTPUT ${include} CONTENT "if(EXISTS [=[${list}]=])
  include([=[${list}]=])
else()
  add_test([=[${target}_NOT_BUILT]=] [=[${target}_NOT_BUILT]=])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
