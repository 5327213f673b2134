# Speed of the echo and reverb DSP as a multiple of real time.
add_executable(bench_effects ${CMAKE_CURRENT_SOURCE_DIR}/bench_effects.cpp)
target_link_libraries(bench_effects PRIVATE tw_audio_fx)
