# Worker threads of the conversion jobs; frame hooks (custom hook, frame-hook modules, previews), used by the output step.
target_sources(quintor_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConvertThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Deinterlace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameHooks.cpp
)

# The conversion component and its jobs, on the transcoder core.
add_library(quintor_component STATIC ${CMAKE_CURRENT_LIST_DIR}/FFmpegComponent.cpp)
target_include_directories(quintor_component PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quintor_component PUBLIC quintor_transcoder)
