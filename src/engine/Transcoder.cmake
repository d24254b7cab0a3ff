# The transcoder core: input and output set-up, stream mapping, the transcoding loop and the output step.
add_library(quintor_transcoder STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AudioVolume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoFilterChain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoSync.cpp
)
target_include_directories(quintor_transcoder PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quintor_transcoder PUBLIC quintor_engine)
