# The PulseAudio engine, against the private test sound server.
foreach(part devices record playback)
  tw_add_test(test_engine_${part}
    SOURCES test_engine_${part}.cpp test_engine_support.h
    LIBS tw_audio PkgConfig::PULSE
    GTEST SOUND_SERVER TIMEOUT 240)
endforeach()
