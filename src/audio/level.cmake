# Peak and RMS of a recording, measured on the recording thread (no libpulse).
add_library(tw_audio_level STATIC LevelMeter.h LevelMeter.cpp)
target_include_directories(tw_audio_level PUBLIC ${PROJECT_SOURCE_DIR}/src)
