// A short score played through the built-in software synthesizer, rendered to
// a WAV file: sound where notes sound, silence where none does.

#include "player.h"

#include "software_synth.h"
#include "wav_rendering.h"

#include "player_test_support.h"
#include "wav_reader.h"
#include "score_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace zoza::midi;
using namespace playertest;
using wavtest::readWav;
using wavtest::Wav;

TEST(PlayerThroughSynthesizer, NotesSoundAndRestsAreSilent)
{
    // A short score: a quarter note opening the first bar, a rest until the
    // third beat of the second, a quarter note there, a rest to the end. The
    // tempo is doubled, as the tempo percentage does, to keep the test short.
    fixtures::ScoreBuilder score(2);
    score.beat(0, 0, 0, 4, {{1, 0}});
    for (int i = 0; i < 3; ++i)
        score.rest(0, 0, 0, 4);
    score.rest(0, 1, 0, 4);
    score.rest(0, 1, 0, 4);
    score.beat(0, 1, 0, 4, {{2, 1}});
    score.rest(0, 1, 0, 4);
    Sequence s = buildSequence(score.compile(), false);
    for (auto& p : s.tempoPoints)
        p.bpm *= 2;
    std::vector<double> onMs, offMs;
    for (const Event& e : s.events) {
        if (e.source != 0 || (e.message & 0xE0) != 0x80)
            continue;
        ((e.message & 0xF0) == 0x90 && (e.message >> 16 & 0x7F) > 0 ? onMs : offMs).push_back(s.millisecondsAt(e.tick) / 1000);
    }
    ASSERT_EQ(onMs.size(), 2u);
    ASSERT_EQ(offMs.size(), 2u);
    const double end = s.millisecondsAt(s.endTick) / 1000;

    const auto path = (std::filesystem::temp_directory_path() / ("zoza-player-synth-" + std::to_string(::getpid()) + ".wav")).string();
    std::filesystem::remove(path);
    zoza::platform::setSoftwareSynthesizerRenderFile(path);
    {
        Player player(false);
        player.play(s, {0, -1, -1, -1}, 0, {0, 0, 0, 0}, false);
        ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }, 10s));
        ASSERT_EQ(player.takeError(), "");
    } // the last holder closes the synthesizer, which writes the file
    zoza::platform::setSoftwareSynthesizerRenderFile("");

    const Wav wav = readWav(path);
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.rate, 44100);
    ASSERT_GE(wav.seconds(), end - 0.05);
    // Windows well inside each stretch.
    const double first = wav.rms(onMs[0] + 0.03, offMs[0] - 0.03);
    const double second = wav.rms(onMs[1] + 0.03, offMs[1] - 0.03);
    EXPECT_GT(first, 200.0);
    EXPECT_GT(second, 200.0);
    EXPECT_LT(wav.rms(offMs[0] + 0.6, onMs[1] - 0.05), first / 30); // the rest, after the release
    EXPECT_LT(wav.rms(wav.seconds() - 0.05, wav.seconds()), second / 30); // stopped: silence
    std::filesystem::remove(path);
}
