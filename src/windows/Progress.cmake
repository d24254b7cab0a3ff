# The progress window of a batch, on the conversion component.
target_sources(quintor_windows PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ProgressWindow.cpp)
target_link_libraries(quintor_windows PUBLIC quintor_component)
