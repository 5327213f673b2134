# Helpers shared by the tests: one CTest entry per test executable.

set(TW_SOUND_SERVER_LAUNCHER ${PROJECT_SOURCE_DIR}/scripts/test-sound-server.sh)

# tw_add_test(NAME SOURCES files... [LIBS libs...] [SOUND_SERVER] [GTEST]
#             [TIMEOUT seconds] [LAUNCHER cmd...])
# One CTest entry per test executable.  SOUND_SERVER runs the executable
# through the private PulseAudio launcher (its own daemon, runtime folder,
# home and config folder), so tests never see the user's sound server.
function(tw_add_test name)
  cmake_parse_arguments(A "SOUND_SERVER;GTEST" "TIMEOUT" "SOURCES;LIBS;LAUNCHER" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} tw_testsupport)
  if(A_GTEST)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  set(cmd $<TARGET_FILE:${name}>)
  if(A_LAUNCHER)
    set(cmd ${A_LAUNCHER} ${cmd})
  endif()
  if(A_SOUND_SERVER)
    set(cmd ${TW_SOUND_SERVER_LAUNCHER} run ${cmd})
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TW_SOURCE_DIR=${PROJECT_SOURCE_DIR};TW_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
