#pragma once
// The format of a recording, in one place: 16-bit signed little-endian PCM,
// stereo, 44100 Hz, written into a WAV file with the 44-byte header of
// WavHeader.h and at the same time encoded into an MP3 of 256 kbit/s.

#include <cstdint>

namespace tw::base {

// Interleaved integer PCM.
struct PcmFormat {
  uint16_t channels = 0;
  uint32_t sampleRateHz = 0;
  uint16_t bitsPerSample = 0;

  // One sample of every channel.
  constexpr uint16_t BlockAlignBytes() const {
    return static_cast<uint16_t>(channels * (bitsPerSample / 8));
  }
  constexpr uint32_t BytesPerSecond() const { return sampleRateHz * BlockAlignBytes(); }
};

inline constexpr uint16_t kWaveFormatPcm = 1;             // WAVE_FORMAT_PCM
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE; // WAVE_FORMAT_EXTENSIBLE

inline constexpr PcmFormat kRecordingFormat{2, 44100, 16};
inline constexpr uint16_t kRecordingChannels = kRecordingFormat.channels;
inline constexpr uint32_t kRecordingSampleRateHz = kRecordingFormat.sampleRateHz;
inline constexpr uint16_t kRecordingBitsPerSample = kRecordingFormat.bitsPerSample;
inline constexpr uint16_t kRecordingBlockAlignBytes = kRecordingFormat.BlockAlignBytes();
inline constexpr uint32_t kRecordingBytesPerSecond = kRecordingFormat.BytesPerSecond();
static_assert(kRecordingBlockAlignBytes == 4 && kRecordingBytesPerSecond == 176400);

// The MP3 the encoder makes of a recording.
inline constexpr int kRecordingMp3BitrateKbps = 256;
inline constexpr int kRecordingMp3SampleRateHz = static_cast<int>(kRecordingSampleRateHz);

} // namespace tw::base
