# The transcoder tests: real conversions of small media made with the ffmpeg tool at build time.
set(TRANSCODE_MEDIA_DIR ${CMAKE_CURRENT_BINARY_DIR}/transcode_media)
quintor_test_media(transcode_media ${CMAKE_CURRENT_LIST_DIR}/make_transcode_media.sh ${TRANSCODE_MEDIA_DIR} "Making the transcoder test media")

add_executable(transcode_tests
  ${CMAKE_CURRENT_LIST_DIR}/OutputStepUnitsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranscodeCommandTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranscodeEdgeTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranscodeMatrixTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoOutputTest.cpp
)
target_link_libraries(transcode_tests PRIVATE quintor_transcoder quintor_sample_dvd GTest::gtest_main)
target_compile_definitions(transcode_tests PRIVATE QUINTOR_TRANSCODE_MEDIA_DIR="${TRANSCODE_MEDIA_DIR}"
                                                   QUINTOR_CLI_PATH="$<TARGET_FILE:quintordvd-cli>")
add_dependencies(transcode_tests transcode_media sample_dvd quintordvd-cli)
gtest_discover_tests(transcode_tests PROPERTIES LABELS engine DISCOVERY_TIMEOUT 60)
