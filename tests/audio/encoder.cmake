# The encoder pipe against the real lame and small fake encoders (no sound
# server needed).
tw_add_test(test_encoder_pipe GTEST TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_encoder_pipe.cpp
  LIBS tw_audio_encoder)
target_compile_definitions(test_encoder_pipe PRIVATE
  TW_FAKE_ENCODER_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fake")
