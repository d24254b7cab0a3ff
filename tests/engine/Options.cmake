# The option table, its handlers, presets, targets and the job option records.
add_executable(options_tests
  ${CMAKE_CURRENT_LIST_DIR}/OptionsTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionTableTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PresetsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionFuzzTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobOptionsTest.cpp
)
target_link_libraries(options_tests PRIVATE quintor_engine GTest::gtest_main)
gtest_discover_tests(options_tests PROPERTIES LABELS engine)
