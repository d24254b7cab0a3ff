# The transcode command runs its job through the conversion component.
target_sources(quintordvd-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/BackgroundTranscode.cpp)
target_link_libraries(quintordvd-cli PRIVATE quintor_component)
