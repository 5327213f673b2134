# CPU cost of a recording through the engine with the real encoder attached;
# run against a sound server by run-benchmarks.sh.
add_executable(bench_record ${CMAKE_CURRENT_SOURCE_DIR}/bench_record.cpp)
target_link_libraries(bench_record PRIVATE tw_audio)
