add_test(NAME cli_transcode_background
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/transcode_background_test.sh $<TARGET_FILE:quintordvd-cli> ${COMPONENT_MEDIA_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/transcode_background_work)
set_tests_properties(cli_transcode_background PROPERTIES LABELS cli)
add_dependencies(cli_test_media component_media)
