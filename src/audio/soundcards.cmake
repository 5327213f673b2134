# The device catalogue, part of tw_audio (defined in engine.cmake, which is
# included before this fragment).
target_sources(tw_audio PRIVATE VkSoundcards.h VkSoundcards.cpp)
target_link_libraries(tw_audio PUBLIC Qt6::Core)
