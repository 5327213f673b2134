# The encoder process fed through a pipe.
add_library(tw_audio_encoder STATIC EncoderPipe.h ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(tw_audio_encoder PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tw_audio_encoder PUBLIC Threads::Threads)
