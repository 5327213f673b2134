#pragma once
// Which kind of recording input a server port is, in the engine's input type
// bits (BASS_INPUT_TYPE_*).  Only real hardware has ports; virtual sources
// (null sinks' monitors, sine sources) have none and count as untyped.

#include <cstdint>
#include <string_view>

namespace tw::audio {

// `portType` is the server's pa_device_port_type_t value.  Servers older than
// the port types (or drivers that leave them unset) report "unknown"; then
// the port's name is read for the usual ALSA words ("analog-input-mic",
// "iec958-stereo-input", ...).  Returns BASS_INPUT_TYPE_UNDEF (0) when neither
// tells.
uint32_t InputTypeForPort(int portType, std::string_view portName);

} // namespace tw::audio
