# Worker threads of the conversion jobs; frame hooks (custom hook, frame-hook modules, previews), used by the output step.
target_sources(quintor_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConvertThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Deinterlace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameHooks.cpp
)
