# The batch: job set-up shared with the command line (no Qt), and the main window's batch controller.
add_library(quintor_batch STATIC ${CMAKE_CURRENT_LIST_DIR}/BatchJobs.cpp)
target_include_directories(quintor_batch PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quintor_batch PUBLIC quintor_appcore quintor_formats quintor_component quintor_dvd)

if(QUINTOR_BUILD_GUI)
  target_sources(quintor_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/BatchController.cpp)
  target_link_libraries(quintor_app PUBLIC quintor_batch)
endif()
