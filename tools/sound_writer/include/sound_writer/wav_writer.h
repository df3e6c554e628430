// Writer of RIFF WAVE files as the engine's WAV decoder reads them: "fmt "
// first after the RIFF header, then "fact" (ADPCM), then "data". PCM at 16
// or 24 bits, IMA/DVI ADPCM (tag 17) and Microsoft ADPCM (tag 2) with our
// own encoders.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sound_writer {

enum class WavEncoding { kPcm16, kPcm24, kImaAdpcm, kMsAdpcm };

struct WavOptions {
    WavEncoding encoding = WavEncoding::kPcm16;
    int32_t channels = 1;
    int32_t sampleRate = 32000;
    // ADPCM block size in bytes (0: 256 per channel, as sox writes them).
    int32_t blockAlign = 0;
    // Extra chunks written before "data" (each a 4-character id and bytes),
    // and before "fmt " (a file the engine must walk to find its format).
    std::vector<std::pair<std::string, std::vector<uint8_t>>> extraChunks;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> leadingChunks;
};

// `samples` are interleaved 16-bit frames; 24-bit PCM writes each as its
// high two bytes under a low byte of 0x80 (so the engine's truncation shows).
std::vector<uint8_t> WriteWav(const std::vector<int16_t>& samples, const WavOptions& options);

}  // namespace sound_writer
