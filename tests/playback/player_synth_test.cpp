// A short score played through the built-in software synthesizer, rendered to
// a WAV file: sound where notes sound, silence where none does.

#include "player.h"

#include "software_synth.h"
#include "wav_rendering.h"

#include "player_test_support.h"
#include "wav_reader.h"
#include "score_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    // Where in the file the notes and the end of the run reached the
    // synthesizer, however long the run took to begin.
    std::vector<double> onAt, offAt;
    double stopAt = -1;
    for (const zoza::platform::RenderedMessage& m : zoza::platform::lastRenderedMessages()) {
        const std::uint32_t status = m.message & 0xF0, velocity = m.message >> 16 & 0x7F;
        if (m.reset && stopAt < 0)
            stopAt = m.seconds;
        else if (status == 0x90 && velocity > 0)
            onAt.push_back(m.seconds);
        else if (status == 0x80 || status == 0x90)
            offAt.push_back(m.seconds);
    }
    ASSERT_EQ(onAt.size(), 2u);
    ASSERT_EQ(offAt.size(), 2u);

    const Wav wav = readWav(path);
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.rate, 44100);
    ASSERT_GT(wav.seconds(), stopAt);
    ASSERT_GT(stopAt, offAt[1]);
    // Windows well inside each stretch.
    const double first = wav.rms(onAt[0] + 0.03, offAt[0] - 0.03);
    const double second = wav.rms(onAt[1] + 0.03, offAt[1] - 0.03);
    EXPECT_GT(first, 200.0);
    EXPECT_GT(second, 200.0);
    EXPECT_LT(wav.rms(offAt[0] + 0.6, onAt[1] - 0.05), first / 30); // the rest, after the release
    EXPECT_LT(wav.rms(stopAt + 0.005, wav.seconds()), second / 30); // stopped: silence
    std::filesystem::remove(path);
}

// Play from a late bar on the software synthesizer: once the player has set
// the channels up, every channel's pitch-bend range is what the whole
// sequence left there, inside a wide bend tied over the bar line and after
// it, not the synthesizer's own default.
TEST(PlayerThroughSynthesizer, PlayFromALateBarSetsThePitchBendRangeTheSequenceLeft)
{
    // A whole note bent by 14 semitones in bar 1, tied through bar 2.
    fixtures::ScoreBuilder score(4);
    for (int bar : {0, 3})
        for (int i = 0; i < 4; ++i)
            score.beat(0, bar, 0, 4, {{2, 3}});
    score.beat(0, 1, 0, 1, {{1, 5}})["notes"][0]["effect"]["bend"] =
        fixtures::bend({{0, 0}, {6, 28}, {12, 28}});
    score.beat(0, 2, 0, 1, {{1, 5, 2}});
    const zoza::Score compiled = score.compile();
    Sequence s = buildSequence(compiled, false);
    for (auto& p : s.tempoPoints)
        p.bpm *= 8;

    zoza::platform::SynthesizerEngine oracle, device;
    // From bar 2, inside the bend, and from the second beat of bar 3, after it.
    for (const int bar : {2, 3}) {
        SCOPED_TRACE("from bar " + std::to_string(bar));
        const zoza::Bar& at = compiled.tracks[0].bars[std::size_t(bar)];
        const long long start = s.timelineTick(bar == 2 ? at.start : at.beats[1].start, 0);
        ASSERT_EQ(oracle.open(zoza::platform::softwareSynthesizerSoundFont()), zoza::platform::kMidiOk);
        ASSERT_EQ(device.open(zoza::platform::softwareSynthesizerSoundFont()), zoza::platform::kMidiOk);
        std::size_t scheduled = 0; // controllers and pitch bends the run sends from the start on
        for (const Event& e : s.events) {
            if ((e.message & 0xE0) == 0x80)
                continue;
            if (e.tick < start)
                oracle.send(e.message & 0xFFFFFF);
            else
                ++scheduled;
        }

        zoza::platform::RecordingDevice recorder;
        Player player(false);
        player.play(s, {recorder.deviceId(), -1, -1, -1}, start, {0, 0, 0, 0}, false);
        ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }, 10s));
        std::vector<std::uint32_t> setUp;
        for (const std::uint32_t m : messagesOf(recorder))
            if ((m & 0xE0) != 0x80)
                setUp.push_back(m);
        ASSERT_GE(setUp.size(), scheduled);
        setUp.resize(setUp.size() - scheduled); // what the player sent before the sequence takes over
        for (const std::uint32_t m : setUp)
            device.send(m);

        int widest = 0;
        for (int channel = 0; channel < 16; ++channel)
            widest = std::max(widest, oracle.pitchBendRange(channel));
        EXPECT_EQ(widest > 12, bar == 2) << "the wide range holds only inside the bend";
        for (int channel = 0; channel < 16; ++channel)
            EXPECT_EQ(device.pitchBendRange(channel), oracle.pitchBendRange(channel))
                << "channel " << channel;
    }
}

// A loop over a bar whose last note is bent up a whole tone and held to the
// loop end, where the sequence releases the bend: when the next pass begins,
// the synthesizer's pitch wheel on the bend's channel is centred again, as
// the sequence has it at the loop start, not left a tone sharp.
TEST(PlayerThroughSynthesizer, ALoopsReturnOverAHeldBendCentresThePitchWheel)
{
    fixtures::ScoreBuilder score(3);
    score.beat(0, 0, 0, 1, {{2, 3}});
    score.beat(0, 1, 0, 2, {{2, 5}});
    score.beat(0, 1, 0, 2, {{2, 3}})["notes"][0]["effect"]["bend"] =
        fixtures::bend({{0, 0}, {3, 4}, {12, 4}});
    score.beat(0, 2, 0, 1, {{2, 3}});
    const zoza::Score compiled = score.compile();
    Sequence s = buildSequence(compiled, false);
    for (auto& p : s.tempoPoints)
        p.bpm *= 4; // a bar of half a second
    s.baseTempoPoints = s.tempoPoints;
    s.loopEnabled = true;
    s.loopStart = s.timelineTick(compiled.tracks[0].bars[1].start, 0);
    s.loopEnd = s.timelineTick(compiled.tracks[0].bars[2].start, 0);
    int channel = -1;
    std::uint32_t first = 0; // the note that begins each pass
    for (const Event& e : s.events) {
        const int wheel = int((e.message >> 8) & 0x7F) | int((e.message >> 16) & 0x7F) << 7;
        if ((e.message & 0xF0) == 0xE0 && e.tick > s.loopStart && e.tick < s.loopEnd && wheel != 8192)
            channel = int(e.message & 0x0F);
        if (first == 0 && e.tick == s.loopStart && (e.message & 0xF0) == 0x90)
            first = e.message & 0xFFFFFF;
    }
    ASSERT_GE(channel, 0) << "no bend inside the loop";
    ASSERT_NE(first, 0u);

    zoza::platform::RecordingDevice recorder;
    {
        Player player(false);
        player.play(s, {recorder.deviceId(), -1, -1, -1}, s.loopStart, {0, 0, 0, 0}, false);
        ASSERT_TRUE(
            eventually([&] { return player.loopCount() >= 1 && countOf(recorder.messages(), first) >= 2; }));
    }
    zoza::platform::SynthesizerEngine synthesizer;
    ASSERT_EQ(synthesizer.open(zoza::platform::softwareSynthesizerSoundFont()), zoza::platform::kMidiOk);
    const std::vector<std::uint32_t> heard = messagesOf(recorder);
    const auto secondPass = std::find(std::find(heard.begin(), heard.end(), first) + 1, heard.end(), first);
    ASSERT_NE(secondPass, heard.end());
    int heldBend = 8192;
    for (auto m = heard.begin(); m != secondPass; ++m) {
        synthesizer.send(*m);
        if ((*m & 0xFF) == (0xE0u | unsigned(channel)) && synthesizer.pitchBend(channel) != 8192)
            heldBend = synthesizer.pitchBend(channel);
    }
    EXPECT_GT(heldBend, 8192) << "the first pass did not bend";
    EXPECT_EQ(synthesizer.pitchBend(channel), 8192);
}

// A start in the middle of a sequence after a run of another one stopped
// inside its fade and bend on an effect channel, with a range of 12 entered
// there: once the player has set the channels up and the sequence has sent
// what it sets at the start, the synthesizer holds on every channel the
// range, the pitch wheel, the volume and the expression of a synthesizer fed
// the new sequence from its first tick.
TEST(PlayerThroughSynthesizer, AStartAfterAnotherSequenceKeepsNoneOfItsBendRangeOrFade)
{
    const Sequence before = generatedPiece(3, true), after = generatedPiece(4, false);
    constexpr long long start = 4800;
    zoza::platform::RecordingDevice recorder;
    Player player(false);
    player.play(before, {recorder.deviceId(), -1, -1, -1}, 0, {0, 0, 0, 0}, false);
    ASSERT_TRUE(recorder.waitFor([](const auto& ms) { return countOf(ms, cc(11, 8, 1)) == 1; }, 5s));
    player.stop();
    const auto first = recorder.messages();
    recorder.clear();
    player.play(after, {recorder.deviceId(), -1, -1, -1}, start, {0, 0, 0, 0}, false);
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }, 10s));

    zoza::platform::SynthesizerEngine device, oracle;
    ASSERT_EQ(device.open(zoza::platform::softwareSynthesizerSoundFont()), zoza::platform::kMidiOk);
    ASSERT_EQ(oracle.open(zoza::platform::softwareSynthesizerSoundFont()), zoza::platform::kMidiOk);
    for (const auto& m : first) {
        if (m.reset)
            device.silence();
        else
            device.send(m.message);
    }
    ASSERT_EQ(device.pitchBendRange(1), 12);
    ASSERT_NE(device.pitchBend(1), 8192);
    // What the player sent before the sequence takes over, and what the
    // sequence sets at the start itself.
    const std::vector<std::uint32_t> heard = settingsOf(messagesOf(recorder));
    const std::size_t fromAfterStart = settingsFrom(after, start + 1).size();
    ASSERT_GE(heard.size(), fromAfterStart);
    const std::size_t upToStart = heard.size() - fromAfterStart;
    for (std::size_t i = 0; i < upToStart; ++i)
        device.send(heard[i]);
    for (const Event& e : after.events)
        if (e.tick <= start && (e.message & 0xE0) != 0x80)
            oracle.send(e.message & 0xFFFFFF);

    for (int channel = 0; channel < 16; ++channel) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        EXPECT_EQ(device.pitchBendRange(channel), oracle.pitchBendRange(channel));
        EXPECT_EQ(device.pitchBend(channel), oracle.pitchBend(channel));
        for (const int controller : {7, 10, 11, 64})
            EXPECT_EQ(device.controller(channel, controller), oracle.controller(channel, controller))
                << "controller " << controller;
    }
}
