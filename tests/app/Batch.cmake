# The batch, the progress window and the output settings dialog.
target_sources(app_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BatchTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgressWindowTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsDialogTest.cpp
)
