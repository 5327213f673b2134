# Echo and reverb DSP.
add_library(tw_audio_fx STATIC Effects.h Effects.cpp)
target_include_directories(tw_audio_fx PUBLIC ${PROJECT_SOURCE_DIR}/src)
# The reverb's blocks are written for the vectoriser, whose loops of
# run-time length -O2 leaves alone.
target_compile_options(tw_audio_fx PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
