# The engine contract and its PulseAudio implementation; the library that the
# rest of the program links.
add_library(tw_audio STATIC AudioEngine.h ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(tw_audio PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tw_audio PUBLIC tw_audio_fx tw_audio_encoder Threads::Threads
                      PRIVATE PkgConfig::PULSE)
