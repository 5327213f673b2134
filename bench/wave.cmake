# Saving and appending a large recording, timed against cp/cat + sync by
# bench/run-wave-bench.sh.  Not a test: no CTest entry.
add_executable(bench_wave ${CMAKE_CURRENT_LIST_DIR}/bench_wave.cpp)
target_link_libraries(bench_wave PRIVATE tw_files tw_testsupport)
