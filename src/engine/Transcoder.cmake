# The transcoder core: input and output set-up, stream mapping, the transcoding loop and the output step.
target_sources(quintor_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioVolume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CodecLookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InputOpening.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OutputCreation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OutputStep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketWriting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamMapping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamPreparation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SubtitleOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranscodeLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranscodeRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranscodeState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoFilterChain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoSync.cpp
)
# What users of the transcoder link: it is part of the engine library.
add_library(quintor_transcoder INTERFACE)
target_link_libraries(quintor_transcoder INTERFACE quintor_engine)
