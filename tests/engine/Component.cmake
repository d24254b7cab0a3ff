# The conversion component, its threads and the frame hooks: real conversions of small generated media.
add_executable(component_tests
  ${CMAKE_CURRENT_LIST_DIR}/ConvertThreadTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameHooksTest.cpp
)
target_link_libraries(component_tests PRIVATE quintor_engine GTest::gtest_main)
target_compile_definitions(component_tests PRIVATE QUINTOR_VHOOK_DIR="${QUINTOR_VHOOK_DIR}")
add_dependencies(component_tests vhook_invert vhook_drawbox)
gtest_discover_tests(component_tests PROPERTIES LABELS engine DISCOVERY_TIMEOUT 60)
