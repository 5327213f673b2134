# The level meter on its own (no sound server needed).
tw_add_test(test_level_meter GTEST
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_level_meter.cpp
  LIBS tw_audio_level)
# Levels through the engine, on real-time sources of known amplitude
# (scripts/test-signal-source.sh) on the private test sound server.
tw_add_test(test_engine_level
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_engine_level.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/test_engine_support.h
          ${CMAKE_CURRENT_SOURCE_DIR}/SignalSource.h
  LIBS tw_audio
  GTEST SOUND_SERVER TIMEOUT 240)
