# The previewer window of the conversion jobs.
add_library(quintor_previewer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Previewer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewWindow.cpp
)
target_include_directories(quintor_previewer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quintor_previewer PUBLIC quintor_engine Qt6::Widgets)
set_target_properties(quintor_previewer PROPERTIES AUTOMOC ON)
