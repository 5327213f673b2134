# Echo and reverb DSP.
add_library(tw_audio_fx STATIC Effects.h Effects.cpp)
target_include_directories(tw_audio_fx PUBLIC ${PROJECT_SOURCE_DIR}/src)
