# The engine contract and its PulseAudio implementation; the library that the
# rest of the program links.
add_library(tw_audio STATIC
  AudioEngine.h
  PulseAudioEngine.h PulseAudioEngine.cpp
  PulseConnection.h PulseConnection.cpp
  PulseDeviceCatalogue.h PulseDeviceCatalogue.cpp
  PulseChannels_p.h PulseChannels.cpp
  PulsePortTypes.h PulsePortTypes.cpp
  PulseHandles_p.h WavFileReader_p.h)
target_include_directories(tw_audio PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tw_audio PUBLIC tw_audio_fx tw_audio_level tw_audio_encoder Threads::Threads
                      PRIVATE PkgConfig::PULSE)
