# Duration and size texts, the recording header and the device catalogue.
tw_add_test(test_duration_text GTEST
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_duration_text.cpp
  LIBS tw_audio)
tw_add_test(test_soundcards GTEST SOUND_SERVER
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_soundcards.cpp
  LIBS tw_audio)
