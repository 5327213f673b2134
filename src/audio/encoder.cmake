# The encoder process fed through a pipe.
add_library(tw_audio_encoder STATIC
  EncoderPipe.h EncoderPipe.cpp
  ChildProcess.h ChildProcess.cpp
  SpscByteRing.h UniqueFd.h)
target_include_directories(tw_audio_encoder PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tw_audio_encoder PUBLIC Threads::Threads)
