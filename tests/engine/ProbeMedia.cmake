# The engine tests read the generated probe media (tests/media).
add_dependencies(engine_tests probe_media)
target_compile_definitions(engine_tests PRIVATE QUINTOR_PROBE_MEDIA_DIR="${QUINTOR_PROBE_MEDIA_DIR}")
