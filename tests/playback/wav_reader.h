/*
 * Loads a WAV file into memory and measures its length and loudness; a file that cannot be read
 * gives an empty Wav of zero seconds.
 */
#pragma once

// Reading back what the rendering software synthesizer wrote: a 16-bit PCM
// WAV file, with the sound level over a stretch of it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wavtest {

struct Wav {
    int channels = 0;
    int rate = 0;
    std::vector<std::int16_t> samples;

    double seconds() const { return channels && rate ? double(samples.size()) / (channels * rate) : 0; }
    double rms(double from, double to) const
    {
        // Times become whole frames before multiplying by the channel count, so the range never
        // starts in the middle of a frame.
        const std::size_t a = std::size_t(std::max(0.0, from) * rate) * std::size_t(channels);
        const std::size_t b = std::min(samples.size(), std::size_t(to * rate) * std::size_t(channels));
        double sum = 0;
        for (std::size_t i = a; i < b; ++i)
            sum += double(samples[i]) * samples[i];
        return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
    }
};

inline Wav readWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    Wav w;
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return w;
    auto u16 = [&](std::size_t at) { return int(std::uint8_t(bytes[at])) | int(std::uint8_t(bytes[at + 1])) << 8; };
    w.channels = u16(22);
    w.rate = u16(24) | u16(26) << 16;
    w.samples.resize((bytes.size() - 44) / 2);
    // Samples are taken from byte 44 on, so the header must be exactly that long. The plain copy
    // relies on a little-endian machine, and an odd last byte is dropped.
    std::memcpy(w.samples.data(), bytes.data() + 44, w.samples.size() * 2);
    return w;
}

} // namespace wavtest
