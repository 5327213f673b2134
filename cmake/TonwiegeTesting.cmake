# Helpers shared by the tests: one CTest entry per test executable.

# Precompiled headers for the window tests (tests/app/CMakeLists.txt).
option(TW_TEST_PCH "Precompile the headers the window tests share" ON)

set(TW_SOUND_SERVER_LAUNCHER ${PROJECT_SOURCE_DIR}/scripts/test-sound-server.sh)
set(TW_PIPEWIRE_SERVER_LAUNCHER ${PROJECT_SOURCE_DIR}/scripts/test-pipewire-server.sh)

# tw_add_test(NAME SOURCES files... [LIBS libs...] [SOUND_SERVER [PIPEWIRE]]
#             [GTEST] [TIMEOUT seconds] [LAUNCHER cmd...])
# One CTest entry per test executable.  SOUND_SERVER runs the executable
# through the private PulseAudio launcher (its own daemon, runtime folder,
# home and config folder), so tests never see the user's sound server.
# PIPEWIRE adds a second entry, NAME_pipewire, that runs the same executable
# against a private PipeWire and its PulseAudio server instead
# (scripts/test-pipewire-server.sh); it counts as skipped where PipeWire is
# not installed.
function(tw_add_test name)
  cmake_parse_arguments(A "SOUND_SERVER;PIPEWIRE;GTEST" "TIMEOUT" "SOURCES;LIBS;LAUNCHER" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} tw_testsupport)
  if(A_GTEST)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  if(TW_TEST_PCH AND tw_apptestsupport IN_LIST A_LIBS)
    target_precompile_headers(${name} REUSE_FROM tw_apptestsupport)
  endif()
  set(cmd $<TARGET_FILE:${name}>)
  if(A_LAUNCHER)
    set(cmd ${A_LAUNCHER} ${cmd})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(environment
      "QT_QPA_PLATFORM=offscreen;TW_SOURCE_DIR=${PROJECT_SOURCE_DIR};TW_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(A_SOUND_SERVER AND A_PIPEWIRE)
    add_test(NAME ${name}_pipewire COMMAND ${TW_PIPEWIRE_SERVER_LAUNCHER} run ${cmd})
    set_tests_properties(${name}_pipewire PROPERTIES TIMEOUT ${A_TIMEOUT}
      ENVIRONMENT "${environment}" SKIP_RETURN_CODE 77)
  endif()
  if(A_SOUND_SERVER)
    set(cmd ${TW_SOUND_SERVER_LAUNCHER} run ${cmd})
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()
