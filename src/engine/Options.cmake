# The job's option state, the option table with its handlers, presets, targets and the job option records.
target_sources(quintor_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CustomFFmpeg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JobOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Presets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Targets.cpp
)
