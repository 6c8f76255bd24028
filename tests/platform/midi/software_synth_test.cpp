#include "midi.h"
#include "software_synth.h"
#include "wav_rendering.h"

#include "support/address_space_limit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace zoza::platform;
using namespace std::chrono_literals;

namespace {

std::vector<std::int16_t> readWavSamples(const std::string& path, int& channels, int& rate)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8
            | std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 44 || std::string(bytes.data(), 4) != "RIFF" || std::string(bytes.data() + 8, 4) != "WAVE")
        return {};
    channels = std::uint8_t(bytes[22]);
    rate = int(u32(24));
    const std::uint32_t size = u32(40);
    std::vector<std::int16_t> samples(std::min<std::size_t>(size, bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

double rms(const std::vector<std::int16_t>& s, double fromSec, double toSec, int channels, int rate)
{
    const std::size_t a = std::size_t(fromSec * rate) * std::size_t(channels);
    const std::size_t b = std::min(s.size(), std::size_t(toSec * rate) * std::size_t(channels));
    double sum = 0;
    for (std::size_t i = a; i < b; ++i)
        sum += double(s[i]) * s[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

} // namespace

TEST(SoftwareSynthesizer, RendersNotesWhereTheyArriveAndSilenceElsewhere)
{
    const auto path = (std::filesystem::temp_directory_path() / ("zoza-synth-platform-" + std::to_string(::getpid()) + ".wav")).string();
    std::filesystem::remove(path);
    setSoftwareSynthesizerRenderFile(path);
    MidiOutHandle h = nullptr;
    ASSERT_EQ(midiOutputOpen(&h, 0), kMidiOk);
    std::this_thread::sleep_for(300ms);
    midiOutputShortMessage(h, 0x000019C0); // program 25
    midiOutputShortMessage(h, 0x00643C90); // C4 on
    std::this_thread::sleep_for(300ms);
    midiOutputShortMessage(h, 0x00003C80);
    midiOutputReset(h);
    std::this_thread::sleep_for(700ms);
    midiOutputClose(h);
    setSoftwareSynthesizerRenderFile("");

    int channels = 0, rate = 0;
    auto samples = readWavSamples(path, channels, rate);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(rate, 44100);
    ASSERT_GT(samples.size(), std::size_t(1.0 * rate * channels));
    // Ranges well inside the quiet and sounding stretches, whatever the
    // scheduling of this test thread.
    EXPECT_EQ(rms(samples, 0.0, 0.25, channels, rate), 0.0);
    const double sounding = rms(samples, 0.32, 0.55, channels, rate);
    EXPECT_GT(sounding, 100.0);
    // The reset silenced the note: only a faint tail of its release remains.
    const double end = double(samples.size()) / (channels * rate);
    EXPECT_LT(rms(samples, end - 0.1, end, channels, rate), sounding / 20);
    std::filesystem::remove(path);
}

TEST(SoftwareSynthesizer, MissingSoundBankIsAnOpenError)
{
    const auto saved = softwareSynthesizerSoundFont();
    setSoftwareSynthesizerSoundFont("/nonexistent/bank.sf2");
    setSoftwareSynthesizerRenderFile((std::filesystem::temp_directory_path() / "zoza-never.wav").string());
    MidiOutHandle h = nullptr;
    EXPECT_EQ(midiOutputOpen(&h, 0), kMidiErrorNoSoundBank);
    EXPECT_EQ(h, nullptr);
    setSoftwareSynthesizerRenderFile("");
    setSoftwareSynthesizerSoundFont(saved);
}

// The sound bank is loaded only where the process may still take all of it
// beside the synthesizer: with less room the synthesizer is not opened, and
// says it lacks the memory, where the library it rests on was asked to load
// the bank and, short of memory, crashed now and then, taking the program
// with it. With the room, it opens.
TEST(SoftwareSynthesizer, ASoundBankIsLoadedOnlyWhereThereIsRoomForIt)
{
    if (!addressSpaceLimitWorks())
        GTEST_SKIP() << "the sanitizer's shadow memory leaves no address space limit to set";
    const std::string bank = softwareSynthesizerSoundFont();
    const auto bankBytes = std::filesystem::file_size(bank);
    EXPECT_TRUE(runsWithinAddressSpace(std::size_t(bankBytes / 2), [&bank] {
        SynthesizerEngine engine;
        return engine.open(bank) == kMidiErrorNoMemory;
    }));
    SynthesizerEngine engine;
    EXPECT_EQ(engine.open(bank), kMidiOk);
}
