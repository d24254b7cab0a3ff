# The batch commands: the format catalogue and the conversion of DVD titles with the format profiles.
target_sources(quintordvd-cli PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConvertCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormatsCommand.cpp
)
target_link_libraries(quintordvd-cli PRIVATE quintor_batch quintor_formats)
