// The piano roll's clipboard payload (copy, paste, malformed content, growing
// the score) and the placement check of drawn and resized notes.

#include "piano_roll_fixture.h"

#include "system_clipboard.h"

#include <QKeyEvent>

using namespace prfx;

namespace {

// Bar 0: a quarter rest, then E4 (palm muted), F#4 and G#4 as eighths at
// 1920, 2400 and 2880, then rests. Bar 1 empty.
json threeNotes()
{
    // Built apart from the others so that one note carries an effect: a copy holding only pitch
    // and length would then fail the whole-note comparison.
    json n1 = note(1, 0);
    n1["effect"]["palmMute"] = true;
    // 960 + 3 × 480 + 480 + 960 = 3840 ticks, which fills the bar exactly, so bar 1 starts at 960
    // + 3840 = 4800.
    return document({{{beat(4), beat(8, {n1}), beat(8, {note(1, 2)}), beat(8, {note(1, 4)}), beat(8), beat(4)}, {}},
                      {{}, {}}});
}

// One well-formed clipboard entry with an explicit null note. Tests damage a single field of it,
// so that field alone can be the cause of a refusal.
json payloadEntry(qint64 delta, int pitch, int length)
{
    return {{"deltaTick", delta}, {"pitch", pitch}, {"length", length}, {"note", nullptr}};
}

} // namespace

TEST(PianoRollClipboard, CopyAndPasteRoundTrip)
{
    CanvasHarness h(threeNotes());
    PianoRollCanvas& c = *h.canvas;
    ASSERT_EQ(c.items.size(), 3u);
    int refreshed = 0;
    c.selectionChanged = [&] { ++refreshed; };
    c.selectAll();
    c.copySelection();
    // One notification covers both calls.
    EXPECT_EQ(refreshed, 1);

    const zoza::ClipboardCache& clip = zoza::readClipboard();
    ASSERT_EQ(clip.kind, "piano");
    ASSERT_TRUE(clip.payload.is_array());
    ASSERT_EQ(clip.payload.size(), 3u);
    const json& song = h.score->document["song"];
    const json& beats = song["tracks"][0]["measures"][0]["voices"][0]["beats"];
    // Offsets count from the earliest copied note: 1920, 2400 and 2880 become 0, 480 and 960.
    const int deltas[] = {0, 480, 960};
    const int pitches[] = {64, 66, 68};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(clip.payload[i]["deltaTick"], deltas[i]);
        EXPECT_EQ(clip.payload[i]["pitch"], pitches[i]);
        EXPECT_EQ(clip.payload[i]["length"], 480);
        // Beat 0 is the leading rest, so copied note i sits in beat i + 1.
        EXPECT_EQ(clip.payload[i]["note"], beats[i + 1]["notes"][0]) << "the whole note object";
    }

    // Paste at 4800: the owner sees the pasted pairs pending and locked.
    QList<qint64> pendingSeen;
    bool lockedSeen = false;
    // This replaces the harness's recorder, so it has to fill h.lists itself. The pending fields
    // are sampled here because they are reset by the time paste() returns.
    c.notesEdited = [&](const QList<PianoRollEdit>& edits) {
        h.lists.push_back(edits);
        pendingSeen = c.pendingSelection;
        lockedSeen = c.pendingSelectionLocked;
    };
    c.selection.clear();
    c.cursorTick = 4800;
    c.paste();
    ASSERT_EQ(h.lists.size(), 1u);
    const QList<PianoRollEdit>& pasted = h.lists[0];
    ASSERT_EQ(pasted.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pasted[i].kind, PianoRollEdit::AddNote);
        EXPECT_EQ(pasted[i].targetTick, 4800 + deltas[i]);
        EXPECT_EQ(pasted[i].tick, 4800 + deltas[i]);
        EXPECT_EQ(pasted[i].targetBar, 1);
        EXPECT_EQ(pasted[i].targetPitch, pitches[i]);
        EXPECT_EQ(pasted[i].length, 480);
        // A pasted note has no source beat yet, hence -1, while tick and targetTick both hold the
        // destination.
        EXPECT_EQ(pasted[i].beat, -1);
        EXPECT_EQ(pasted[i].noteJson, beats[i + 1]["notes"][0]);
    }
    EXPECT_TRUE(lockedSeen);
    EXPECT_EQ(pendingSeen.size(), 3);
    // Pending keys hold the pitch in the upper 32 bits and the tick in the lower ones, so E4 at
    // 4800 is (64 << 32) | 4800.
    EXPECT_TRUE(pendingSeen.contains((qint64(64) << 32) | 4800));
    EXPECT_FALSE(c.pendingSelectionLocked);
    EXPECT_TRUE(c.pendingSelection.isEmpty());
}

TEST(PianoRollClipboard, PasteKeepsTheDisplayedPitch)
{
    CanvasHarness from(threeNotes());
    // The first note sounds as 64 and is displayed as 66. The payload carries 66, and the second
    // canvas, with no transposition, takes it as the sounding pitch.
    from.canvas->displayTransposition = 2;
    from.canvas->rebuildNotes();
    from.canvas->selectAll();
    from.canvas->copySelection();

    CanvasHarness to(threeNotes());
    to.canvas->cursorTick = 4800;
    to.canvas->paste();
    ASSERT_EQ(to.lists.size(), 1u);
    EXPECT_EQ(to.lists[0][0].targetPitch, 66) << "two semitones above the copied note's sound";
}

TEST(PianoRollClipboard, MalformedPayloadsPasteNothing)
{
    CanvasHarness h(threeNotes());
    h.canvas->cursorTick = 4800;
    json tooMany = json::array();
    // Each entry is valid by itself, so only the count of 4097 can get this payload refused.
    for (int i = 0; i < 4097; ++i)
        tooMany.push_back(payloadEntry(0, 60, 240));
    json withoutPitch = json::array({payloadEntry(0, 60, 240)});
    withoutPitch[0].erase("pitch");
    json textLength = json::array({payloadEntry(0, 60, 240)});
    textLength[0]["length"] = "240";
    // Each row breaks one rule. In the second, a good entry precedes one of length 0: a single bad
    // entry rejects the whole payload. Pitch 128 is one above the MIDI maximum, and the last row
    // has valid entries under another kind.
    struct { const char* kind; json payload; } cases[] = {
        {"piano", tooMany},
        {"piano", json::array({payloadEntry(0, 60, 240), payloadEntry(0, 62, 0)})},
        {"piano", withoutPitch},
        {"piano", textLength},
        {"piano", json::array({payloadEntry(0, 128, 240)})},
        {"piano", json::array({payloadEntry(-1, 60, 240)})},
        {"piano", json::array({payloadEntry(qint64(1) << 30, 60, 240)})},
        {"piano", json::array({payloadEntry(0, 60, 131073)})},
        {"piano", json::array({json::array()})},
        {"piano", json::array()},
        {"piano", json::object()},
        {"notes", json::array({payloadEntry(0, 60, 240)})},
    };
    for (const auto& row : cases) {
        zoza::writeClipboard(row.kind, row.payload);
        h.canvas->paste();
    }
    EXPECT_TRUE(h.lists.empty());
    EXPECT_TRUE(h.single.empty());

    // The same entry, well formed and without "note", pastes.
    zoza::writeClipboard("piano", json::array({{{"deltaTick", 0}, {"pitch", 60}, {"length", 240}}}));
    // Same canvas and cursor as the refused rows, which shows that their payloads, not the
    // position, kept them from pasting.
    h.canvas->paste();
    ASSERT_EQ(h.lists.size(), 1u);
    EXPECT_TRUE(h.lists[0][0].noteJson.is_null());
}

TEST(PianoRollClipboard, PasteGrowsTheScoreBarByBar)
{
    CanvasHarness h(document({{{}, {}}}));
    int bars = 1;
    int limit = 10;
    // Runs in the middle of paste(). install() destroys the old score and rebuilds the items, so
    // paste() must not hold on to either across this call. Refused calls are counted too.
    h.canvas->appendBar = [&] {
        ++h.appendCalls;
        if (bars >= limit)
            return false;
        h.install(document(std::vector<Voices>(std::size_t(++bars), Voices{})));
        return true;
    };
    // Notes 0, 1 and 2.5 bars after the cursor in bar 0.
    zoza::writeClipboard("piano", json::array({payloadEntry(0, 60, 240), payloadEntry(3840, 62, 240),
                                               payloadEntry(9600, 64, 240)}));
    h.canvas->cursorTick = 960;
    h.canvas->paste();
    // The latest start is 960 + 9600 = 10560. One bar ends at 4800, two at 8640 and three at
    // 12480, so two bars are added.
    EXPECT_EQ(h.appendCalls, 2) << "until the latest start (10560) lies inside three bars";
    ASSERT_EQ(h.lists.size(), 1u);
    ASSERT_EQ(h.lists[0].size(), 3);
    EXPECT_EQ(h.lists[0][2].targetBar, 2);

    // An owner that stops growing: the paste covers what fits.
    limit = 3;
    h.lists.clear();
    // The starts are now 4800, 8640 and 14400, but the three bars end at 12480. The one further
    // request is refused, paste() stops asking, and the third note is dropped.
    h.canvas->cursorTick = 4800;
    h.canvas->paste();
    ASSERT_EQ(h.lists.size(), 1u);
    ASSERT_EQ(h.lists[0].size(), 2);
    EXPECT_EQ(h.lists[0][1].targetTick, 4800 + 3840);
    EXPECT_EQ(h.appendCalls, 3);
    EXPECT_EQ(bars, 3);
}

TEST(PianoRollClipboard, PlacementCheck)
{
    // Existing notes from 960 for a whole bar: a note on string 6, normal or dead.
    auto withNote = [](int string, int fret, int type) {
        return document({{{beat(1, {note(string, fret, type)})}, {}}, {{}, {}}});
    };
    // Type 1 is a normal note and 3 a dead one. Fret 8 on string 6 is pitch 48, also playable at
    // fret 3 of string 5, which frees string 6 for E2.
    struct { int string, fret, type; int pitch; bool placeable; const char* why; } cases[] = {
        {6, 0, 1, 40, false, "E2 under E2: both need string 6"},
        {6, 0, 1, 45, true, "A2 under E2: string 5"},
        {6, 8, 1, 40, true, "a normal C3 on string 6 can move to string 5"},
        {6, 8, 3, 40, false, "a dead note keeps its own string"},
        {6, 8, 3, 45, true, "and only that one"},
    };
    for (const auto& row : cases) {
        CanvasHarness h(withNote(row.string, row.fret, row.type));
        // Tick 1920 lies inside the existing note (960 to 4800). The final -1 means that no
        // existing item is being resized.
        EXPECT_EQ(h.canvas->canPreviewNote(1920, row.pitch, 240, -1), row.placeable) << row.why;
        // The note ends at 4800, and a note starting on that very tick does not overlap it.
        EXPECT_TRUE(h.canvas->canPreviewNote(4800, row.pitch, 240, -1)) << "after the note ends: " << row.why;
    }

    CanvasHarness h(withNote(6, 0, 1));
    PianoRollCanvas& c = *h.canvas;
    EXPECT_FALSE(c.canPreviewNote(900, 45, 240, -1)) << "before the first bar";
    // 960 + 2 × 3840 = 8640: the end of the last bar is exclusive.
    EXPECT_FALSE(c.canPreviewNote(8640, 45, 240, -1)) << "at the end";
    EXPECT_FALSE(c.canPreviewNote(1920, 45, 0, -1));
    EXPECT_FALSE(c.canPreviewNote(1920, 30, 240, -1)) << "no string reaches it";
    EXPECT_TRUE(c.canPreviewNote(1920, 45, 240, -1));
    // The cache holds the latest query, here the accepted one just above.
    EXPECT_EQ(c.previewCache.tick, 1920);
    EXPECT_TRUE(c.previewCache.result);
}

TEST(PianoRollClipboard, ResizingDoesNotCollideWithItselfOrItsTies)
{
    // E2 for a half, tied on for a half into bar 0's second half, then bar 1.
    CanvasHarness h(document({{{beat(2, {note(6, 0)}), beat(2, {note(6, 0, 2)})}, {}}, {{}, {}}}));
    PianoRollCanvas& c = *h.canvas;
    ASSERT_EQ(c.items.size(), 1u);
    // The tied half is merged into the first item: 1920 + 1920 = 3840.
    ASSERT_EQ(c.items[0].length, 3840);
    // Item 0 is the note being resized, so neither it nor its tied part counts as an obstacle. The
    // new end, 960 + 5760 = 6720, lies in bar 1.
    EXPECT_TRUE(c.canPreviewNote(960, 40, 5760, 0));
    EXPECT_FALSE(c.canPreviewNote(960, 40, 5760, -1)) << "as a new note it collides";

    json drums = document({{{}, {}}});
    drums["song"]["tracks"][0]["isPercussionTrack"] = true;
    CanvasHarness kit(drums);
    // Pitch 36 is below the lowest open string (40), yet a percussion track accepts it.
    EXPECT_TRUE(kit.canvas->canPreviewNote(960, 36, 240, -1));
}

// More notes than a paste takes are not copied, and a cut of them deletes
// nothing: the notes could never be pasted back.
TEST(PianoRollClipboard, ASelectionBeyondThePasteBoundIsNeitherCopiedNorCut)
{
    std::vector<json> sixteenths;
    for (int i = 0; i < 16; ++i)
        sixteenths.push_back(beat(16, {note(1, i % 5)}));
    // 257 bars of 16 notes give 4112, while 256 bars would give exactly 4096 and not pass the
    // bound.
    CanvasHarness h(document(std::vector<Voices>(257, Voices{sixteenths, {}})));
    PianoRollCanvas& c = *h.canvas;
    ASSERT_GT(c.items.size(), 4096u);
    // A known payload placed beforehand shows that the refused copy and cut leave the clipboard as
    // it was.
    const json kept = json::array({payloadEntry(0, 64, 480)});
    zoza::writeClipboard("piano", kept);

    c.selectAll();
    EXPECT_FALSE(c.copySelection());
    EXPECT_EQ(zoza::readClipboard().payload, kept);
    QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
    QApplication::sendEvent(&c, &cut);
    // Edits can arrive through either callback, so both records must stay empty.
    EXPECT_TRUE(h.lists.empty());
    EXPECT_TRUE(h.single.empty());
    EXPECT_EQ(zoza::readClipboard().payload, kept);
}
