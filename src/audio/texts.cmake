# Duration and size texts, part of tw_audio.
target_sources(tw_audio PRIVATE DurationText.h DurationText.cpp)
