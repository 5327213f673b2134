# Speed of the echo, the reverb and the level meter as a multiple of real time.
add_executable(bench_effects ${CMAKE_CURRENT_SOURCE_DIR}/bench_effects.cpp)
target_link_libraries(bench_effects PRIVATE tw_audio_fx tw_audio_level)
