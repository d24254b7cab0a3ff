add_executable(previewer_tests ${CMAKE_CURRENT_LIST_DIR}/PreviewerTest.cpp)
target_link_libraries(previewer_tests PRIVATE quintor_previewer Qt6::Test GTest::gtest)
gtest_discover_tests(previewer_tests PROPERTIES LABELS windows ENVIRONMENT QT_QPA_PLATFORM=offscreen
                     DISCOVERY_TIMEOUT 60)
