/*
 * Maps a server port to the engine's recording input type bits. InputTypeForPort trusts the port
 * type the server reports and reads the port's name only when that type is unknown. The name is
 * then lowercased and searched for ALSA words in a fixed order of precedence.
 */
#include "PulsePortTypes.h"

#include "AudioEngine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <pulse/def.h>
#include <string>

namespace tw::audio {

namespace {

// Several server types fold into one engine type, and any type not listed here gives
// BASS_INPUT_TYPE_UNDEF.
uint32_t TypeFromPortType(int portType) {
  switch (portType) {
  case PA_DEVICE_PORT_TYPE_MIC:
  case PA_DEVICE_PORT_TYPE_HEADSET:
  case PA_DEVICE_PORT_TYPE_HANDSFREE:
    return BASS_INPUT_TYPE_MIC;
  case PA_DEVICE_PORT_TYPE_LINE:
    return BASS_INPUT_TYPE_LINE;
  case PA_DEVICE_PORT_TYPE_SPDIF:
  case PA_DEVICE_PORT_TYPE_HDMI:
    return BASS_INPUT_TYPE_DIGITAL;
  case PA_DEVICE_PORT_TYPE_ANALOG:
    return BASS_INPUT_TYPE_ANALOG;
  case PA_DEVICE_PORT_TYPE_AUX:
    return BASS_INPUT_TYPE_AUX;
  case PA_DEVICE_PORT_TYPE_PHONE:
  case PA_DEVICE_PORT_TYPE_HANDSET:
    return BASS_INPUT_TYPE_PHONE;
  case PA_DEVICE_PORT_TYPE_SPEAKER:
    return BASS_INPUT_TYPE_SPEAKER;
  default:
    return BASS_INPUT_TYPE_UNDEF;
  }
}

uint32_t TypeFromPortName(std::string_view portName) {
  std::string name(portName);
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Checked in this order: "analog-input-mic" is a microphone before it is
  // analog, and "hdmi" or "iec958" say digital whatever else the name holds.
  struct Word {
    const char *word;
    uint32_t type;
  };
  static constexpr std::array<Word, 10> kWords{{
      {"iec958", BASS_INPUT_TYPE_DIGITAL},
      {"spdif", BASS_INPUT_TYPE_DIGITAL},
      {"hdmi", BASS_INPUT_TYPE_DIGITAL},
      {"digital", BASS_INPUT_TYPE_DIGITAL},
      {"mic", BASS_INPUT_TYPE_MIC},
      {"headset", BASS_INPUT_TYPE_MIC},
      {"line", BASS_INPUT_TYPE_LINE},
      {"aux", BASS_INPUT_TYPE_AUX},
      {"phone", BASS_INPUT_TYPE_PHONE},
      {"analog", BASS_INPUT_TYPE_ANALOG},
  }};
  // "headphone" contains "phone" but is an output: never an input type.
  if (name.find("headphone") != std::string::npos)
    return BASS_INPUT_TYPE_UNDEF;
  // The first word found wins, so "analog-input-linein" is a line input although it also holds
  // "analog".
  for (const Word &w : kWords)
    if (name.find(w.word) != std::string::npos)
      return w.type;
  return BASS_INPUT_TYPE_UNDEF;
}

} // namespace

uint32_t InputTypeForPort(int portType, std::string_view portName) {
  // A known type that TypeFromPortType does not map still gives UNDEF, and the name is not read in
  // that case.
  if (portType != PA_DEVICE_PORT_TYPE_UNKNOWN)
    return TypeFromPortType(portType);
  return TypeFromPortName(portName);
}

} // namespace tw::audio
