# The conversion component, its threads and the frame hooks: real conversions of small generated media.
set(COMPONENT_MEDIA_DIR ${CMAKE_CURRENT_BINARY_DIR}/component_media CACHE INTERNAL "Media of the component tests")
quintor_test_media(component_media ${CMAKE_CURRENT_LIST_DIR}/make_component_media.sh ${COMPONENT_MEDIA_DIR} "Making the component test media")

add_executable(component_tests
  ${CMAKE_CURRENT_LIST_DIR}/ComponentTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConvertThreadTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameHooksTest.cpp
)
target_link_libraries(component_tests PRIVATE quintor_component GTest::gtest_main)
target_compile_definitions(component_tests PRIVATE QUINTOR_VHOOK_DIR="${QUINTOR_VHOOK_DIR}"
                                                   QUINTOR_COMPONENT_MEDIA_DIR="${COMPONENT_MEDIA_DIR}")
add_dependencies(component_tests vhook_invert vhook_drawbox component_media)
set(COMPONENT_TEST_ENVIRONMENT "")
if(QUINTOR_TSAN)
  set(COMPONENT_TEST_ENVIRONMENT "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
endif()
gtest_discover_tests(component_tests PROPERTIES LABELS engine ENVIRONMENT "${COMPONENT_TEST_ENVIRONMENT}"
                     DISCOVERY_TIMEOUT 60)
