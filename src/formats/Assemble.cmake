# Profile values and option assembly (engine half, shared by the program and the command line).
target_sources(quintor_formats PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AssembleOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormatProfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NumberText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureShape.cpp
)
target_link_libraries(quintor_formats PUBLIC quintor_engine quintor_dvd)

# The output settings dialog, on the shared picker.
if(QUINTOR_BUILD_GUI)
  target_sources(quintor_formats_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SettingsDialog.cpp)
endif()
