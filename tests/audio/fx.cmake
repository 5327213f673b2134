# Echo and reverb DSP: pure computation, no sound server needed.
tw_add_test(test_effects GTEST
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_effects.cpp
  LIBS tw_audio_fx)
