// The "Export MIDI" dialog: per-track defaults from solo, mute and program,
// the "Always" boxes, the drum-map box and the choices it hands back.

#include "midi_export_dialog.h"

#include "compile_score.h"
#include "new_score.h"
#include "shell/shell_test_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using zoza::midiExport::ExportMidiDialog;
using zoza::midiExport::ExportMidiOptions;

// Tracks with the given programs; `solo` and `mute` per track, and whether
// the last track is a percussion track.
zoza::Score scoreOf(const std::vector<int>& programs, const std::vector<bool>& solo, const std::vector<bool>& mute,
                    bool drums)
{
    // Starts from a new document and replaces its tracks with one per entry of `programs`. `solo`
    // and `mute` are indexed without a check, so they must be at least as long as `programs`.
    zoza::Json doc = zoza::newScoreDocument();
    // A copy, not a reference: the next statement replaces the array this track lives in.
    const zoza::Json base = doc["song"]["tracks"][0];
    doc["song"]["tracks"] = zoza::Json::array();
    for (size_t i = 0; i < programs.size(); ++i) {
        zoza::Json t = base;
        // Track numbers count from 1, while the channels below count from 0.
        t["number"] = int(i) + 1;
        t["name"] = "T" + std::to_string(i + 1);
        t["channel"]["instrument"] = programs[i];
        t["channel"]["channel"] = t["channel"]["effectChannel"] = int(i);
        t["isSolo"] = bool(solo[i]);
        t["isMute"] = bool(mute[i]);
        // The last track moves to channel 9 but keeps its program, so program 0 in the first test
        // belongs to the drum track.
        if (drums && i + 1 == programs.size()) {
            t["isPercussionTrack"] = true;
            t["channel"]["channel"] = t["channel"]["effectChannel"] = 9;
        }
        doc["song"]["tracks"].push_back(t);
    }
    return zoza::compileScore(std::move(doc));
}

std::vector<bool> ticks(const ExportMidiDialog& d)
{
    return d.exportTicks();
}

TEST(ExportMidiDialog, TrackDefaultsFollowSoloMuteAndPrograms)
{
    ensureTestApplication("Zoza Zororo");
    // Track by track: 25 is plain, 33 is solo, 32 is both solo and muted, and 0 is the percussion
    // track.
    const zoza::Score soloed = scoreOf({25, 33, 32, 0}, {false, true, true, false}, {false, false, true, false}, true);
    ExportMidiOptions options;
    options.alwaysShreddage = true;
    options.alwaysCleanCC = true;
    ExportMidiDialog d(soloed, options, nullptr);
    // One solo track is enough to leave out every track that is not solo, so tracks 0 and 3 drop
    // out; track 2 is solo but its mute wins.
    EXPECT_EQ(ticks(d), (std::vector<bool>{false, true, false, false})); // solo and not muted only
    // Programs 25 and 33 qualify and 32 does not; the percussion row is not capable either. This
    // list decides which rows the "Always" box may tick.
    EXPECT_EQ(d.zororoCapable, (std::vector<bool>{true, true, false, false}));
    EXPECT_TRUE(d.tracks[0].zororo->isChecked());
    EXPECT_FALSE(d.tracks[2].zororo->isChecked());
    EXPECT_FALSE(d.tracks[3].zororo->isEnabled());
    // Unlike the guitar box, the clean box is ticked on the percussion row too.
    EXPECT_TRUE(d.tracks[3].clean->isChecked());
    EXPECT_FALSE(d.tracks[3].split->isChecked());
    EXPECT_TRUE(d.drumMapBox->isEnabled());
    EXPECT_EQ(d.drumMapBox->itemText(0), "General MIDI");
    EXPECT_EQ(d.chosenDrumMap(), nullptr);

    // Toggling an "Always" box rewrites the rows at once in both directions, but ticking it again
    // still passes over track 2, which is not capable.
    d.alwaysShreddage->setChecked(false);
    EXPECT_FALSE(d.tracks[0].zororo->isChecked());
    d.alwaysShreddage->setChecked(true);
    EXPECT_TRUE(d.tracks[1].zororo->isChecked());
    EXPECT_FALSE(d.tracks[2].zororo->isChecked());
    d.alwaysSplitProgramChanges->setChecked(true);
    EXPECT_TRUE(d.tracks[2].split->isChecked());
    // The percussion row's guitar box is ticked by no rule and counts only enabled.
    d.tracks[3].zororo->setChecked(true);
    // Row 3 is now checked but disabled, so its guitar flag must come out false; reading the check
    // mark alone would set it.
    const auto flags = d.trackFlags();
    EXPECT_TRUE(flags[0].guitar && flags[0].split && flags[0].clean);
    EXPECT_FALSE(flags[3].guitar);

    // Track 1 was the only one ticked for export, so clearing it leaves nothing to export and OK
    // goes off; ticking any row, here the drums, brings it back.
    d.tracks[1].exportBox->setChecked(false);
    EXPECT_FALSE(d.okButton->isEnabled());
    d.tracks[3].exportBox->setChecked(true);
    EXPECT_TRUE(d.okButton->isEnabled());

    // The choices reflect the boxes as they stand now: the split option was off at the start and
    // was switched on above.
    const ExportMidiOptions chosen = d.chosenOptions();
    EXPECT_TRUE(chosen.alwaysShreddage && chosen.alwaysSplitProgramChanges && chosen.alwaysCleanCC);
    EXPECT_TRUE(chosen.includeMarkers);
    // An empty name stands for the "General MIDI" entry, matching the null map checked earlier.
    EXPECT_TRUE(chosen.drumMap.isEmpty());
}

TEST(ExportMidiDialog, NoSoloAndNoDrums)
{
    ensureTestApplication("Zoza Zororo");
    // With no solo track, mute alone decides: track 0 is muted and left out, track 1 is exported.
    const zoza::Score plain = scoreOf({0, 24}, {false, false}, {true, false}, false);
    ExportMidiOptions options;
    options.drumMap = "gone.txt"; // no longer there: "General MIDI"
    ExportMidiDialog d(plain, options, nullptr);
    EXPECT_EQ(ticks(d), (std::vector<bool>{false, true}));
    // Without a percussion track there is nothing to map, so the box is disabled.
    EXPECT_FALSE(d.drumMapBox->isEnabled());
    EXPECT_EQ(d.drumMapBox->currentIndex(), 0);
    EXPECT_FALSE(d.tracks[1].zororo->isChecked());
}

} // namespace
