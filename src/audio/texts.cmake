# Duration and size texts, part of tw_audio.
target_sources(tw_audio PRIVATE DurationText.h DurationText.cpp)
# The recording's WAV header, part of tw_audio.
target_sources(tw_audio PRIVATE WavHeader.h WavHeader.cpp)
