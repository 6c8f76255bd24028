// A short score played through the built-in software synthesizer, rendered to
// a WAV file: sound where notes sound, silence where none does.

#include "app/playback/player.h"

#include "platform/midi/software_synth.h"

#include "player_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace zoza::midi;
using namespace playertest;

namespace {

struct Wav {
    int channels = 0;
    int rate = 0;
    std::vector<std::int16_t> samples;

    double seconds() const { return channels && rate ? double(samples.size()) / (channels * rate) : 0; }
    double rms(double from, double to) const
    {
        const std::size_t a = std::size_t(std::max(0.0, from) * rate) * std::size_t(channels);
        const std::size_t b = std::min(samples.size(), std::size_t(to * rate) * std::size_t(channels));
        double sum = 0;
        for (std::size_t i = a; i < b; ++i)
            sum += double(samples[i]) * samples[i];
        return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
    }
};

Wav readWav(const std::string& path)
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
    std::memcpy(w.samples.data(), bytes.data() + 44, w.samples.size() * 2);
    return w;
}

} // namespace

TEST(PlayerThroughSynthesizer, NotesSoundAndRestsAreSilent)
{
    const auto path = (std::filesystem::temp_directory_path() / ("zoza-player-synth-" + std::to_string(::getpid()) + ".wav")).string();
    std::filesystem::remove(path);
    zoza::platform::setSoftwareSynthesizerRenderFile(path);
    {
        Player player(false);
        // 120 bpm: a chord for 0.25 s, a rest until 1.5 s, a note until 1.75 s,
        // then nothing until the end at 2.25 s.
        Sequence s = sequenceAt(120, {ev(0, program(0), 0, 2), ev(0, cc(7, 127), 0, 1), ev(0, on(60, 110), 0, 3),
                                      ev(0, on(64, 110), 0, 3), ev(480, off(60)), ev(480, off(64)),
                                      ev(2880, on(67, 110), 0, 3), ev(3360, off(67))},
                                4320);
        player.play(s, {0, -1, -1, -1}, 0, {0, 0, 0, 0}, false);
        ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }, 10s));
        ASSERT_EQ(player.takeError(), "");
    } // the last holder closes the synthesizer, which writes the file
    zoza::platform::setSoftwareSynthesizerRenderFile("");

    const Wav wav = readWav(path);
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.rate, 44100);
    ASSERT_GE(wav.seconds(), 2.2);
    // Windows well inside each stretch.
    const double chord = wav.rms(0.03, 0.22);
    const double note = wav.rms(1.53, 1.72);
    EXPECT_GT(chord, 200.0);
    EXPECT_GT(note, 200.0);
    EXPECT_LT(wav.rms(1.0, 1.45), chord / 30); // the rest, after the chord's release
    EXPECT_LT(wav.rms(wav.seconds() - 0.05, wav.seconds()), note / 30); // stopped: silence
    std::filesystem::remove(path);
}
