// The chord diagram of the cursor beat: the chord suggested from the sounding
// notes, the chord dialog and its audition.

#include "beat_dialogs.h"

#include "chord_detection.h"
#include "chord_diagram_dialog.h"
#include "chord_names.h"
#include "chord_voicings.h"
#include "compiled_score.h"
#include "document_access.h"
#include "pitch_spelling.h"
#include "score_page.h"
#include "sequence.h"
#include "shown_chord.h"

#include <algorithm>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

// The chord dialog shows at most this many strings.
constexpr int chordDialogStrings = 7;

// The beat's chord, null when it has none.
Json chordOfBeat(const Json& beat)
{
    // The effect is checked to be an object before the chord is read from it, so a beat with a
    // missing or null effect counts as having no chord. The fallback covers an effect without a
    // chord member.
    const auto effect = beat.find(doc::beat::effect);
    if (effect == beat.end() || !effect->is_object())
        return nullptr;
    return effect->value(doc::beatEffect::chord, Json());
}

// Every chord attached to a beat, over all tracks, measures, voices and
// beats in document order.
Json usedChords(const Json& song)
{
    Json chords = Json::array();
    for (const Json& track : song.at(doc::song::tracks))
        for (const Json& measure : track.at(doc::track::measures))
            for (const Json& voice : measure.at(doc::measure::voices))
                for (const Json& beat : voice.at(doc::voice::beats)) {
                    // Nothing is filtered, so a chord attached to three beats is in the list three
                    // times.
                    if (Json chord = chordOfBeat(beat); !chord.is_null())
                        chords.push_back(std::move(chord));
                }
    return chords;
}

// The open-string pitches the chord dialog works with: the track's own,
// limited to the strings the dialog shows.
std::vector<int> dialogTuning(const zoza::Track& track)
{
    // A copy, so cutting it leaves the compiled track's tuning as it is. An eight-string track
    // keeps its first seven entries.
    std::vector<int> tuning = track.tuning;
    if (tuning.size() > size_t(chordDialogStrings))
        tuning.resize(size_t(chordDialogStrings));
    return tuning;
}

// A missing member, a null and a text all give the fallback; a fractional number loses its
// fraction.
int memberOr(const Json& object, const char* key, int fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<int>() : fallback;
}

// The chord heard together for a second, on the track's channel with its
// program, bank, volume and balance, and a pitch-bend range of 12.
zoza::midi::Sequence chordAuditionSequence(const Json& track, const std::vector<int>& pitches)
{
    using zoza::midi::Event;
    using zoza::midi::shortMessage;
    const Json& c = track.at(doc::track::channel);
    const bool percussion = track.value(doc::track::isPercussionTrack, false);
    // Percussion goes to channel 9 whatever the track stores. Other channels wrap into 0 to 15,
    // negative ones too: 17 gives 1, and -1 gives -1 + 16 = 15.
    const int k = percussion ? 9 : ((memberOr(c, doc::midiChannel::channel, 0) % 16) + 16) % 16;
    zoza::midi::Sequence sequence;
    // The channel goes into the low four bits of the status. The mask keeps data bytes within
    // seven bits, so a value of 128 would wrap to 0.
    auto add = [&](long long tick, int status, int data1, int data2, int order) {
        sequence.events.push_back(
            Event{tick, shortMessage(status | k, data1 & 0x7F, data2 & 0x7F), order, zoza::midi::SourceNone});
    };
    // The bank must precede the program change, because a bank select takes effect only with the
    // next program change. Both have order 0, so their insertion order decides.
    add(0, 0xB0, 0, memberOr(c, doc::midiChannel::bank, 0), 0);
    // Clamped before the mask in add, which would turn -1 into program 127.
    add(0, 0xC0, std::max(0, memberOr(c, doc::midiChannel::instrument, 0)), 0, 0);
    add(0, 0xB0, 7, memberOr(c, doc::midiChannel::volume, 100), 0);
    add(0, 0xB0, 10, memberOr(c, doc::midiChannel::balance, 64), 0);
    // Controllers 101 and 100 select the bend range parameter, 6 and 38 set it to 12 semitones and
    // 0 cents, and the closing pair of 127s deselects it so that later data entry cannot alter it.
    for (const auto& [controller, value] :
         {std::pair{101, 0}, {100, 0}, {6, 12}, {38, 0}, {101, 127}, {100, 127}})
        add(0, 0xB0, controller, value, 0);
    add(0, 0xB0, 11, 127, 1);
    // The data bytes 0 and 64 make 64 * 128 = 8192, the centre position: no bend.
    add(0, 0xE0, 0, 64, 1);
    for (const int pitch : pitches) {
        add(0, 0x90, pitch, 95, 3);
        add(960, 0x80, pitch, 0, 2);
    }
    // The loop above alternates note-ons at 0 with note-offs at 960, so the events need sorting by
    // tick. Stability matters: the setup messages share tick and order and must stay as inserted.
    std::stable_sort(sequence.events.begin(), sequence.events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    sequence.tempoPoints.push_back(zoza::midi::TempoPoint{0, 120});
    sequence.endTick = 960;
    return sequence;
}

} // namespace

namespace zoza::window {

std::optional<zoza::chords::Definition> BeatDialogs::chordAt(qint64 from, qint64 to, bool range) const
{
    if (!host.session.score)
        return std::nullopt;
    return zoza::chordAt(*host.session.score, from, to, range);
}

int BeatDialogs::displayTransposition(const ScoreSession& session, const Preferences& preferences, int track)
{
    const std::shared_ptr<zoza::Score>& score = session.score;
    if (!score || track < 0 || size_t(track) >= score->tracks.size())
        return 0;
    const zoza::Track& compiled = score->tracks[size_t(track)];
    if (compiled.isPercussionTrack)
        return 0;
    // The fixed preference replaces the shift derived from the tuning; the two are not added.
    return preferences.fixedTransposition ? preferences.transpositionSemitones : zoza::tuningShift(compiled);
}

void BeatDialogs::auditionChord(const Json& track, const std::vector<int>& pitches)
{
    host.stopPreview();
    host.playPreview(chordAuditionSequence(track, pitches), host.trackOutputDevice(track));
}

void BeatDialogs::chordDiagramCommand(const QString& id)
{
    BeatContext context = makeBeatContext(id);
    const Json used = usedChords(context.song());
    Json chord = chordOfBeat(context.beat);

    const int trackIndex = context.at.track;
    const zoza::Track& compiled = host.session.score->tracks.at(size_t(trackIndex));
    const Json& track = context.song().at(doc::song::tracks).at(size_t(trackIndex));
    const std::vector<int> tuning = dialogTuning(compiled);
    const int offset = memberOr(track, doc::track::offset, 0);
    const int fretCount = memberOr(track, doc::track::fretCount, 24);
    const int transposition = displayTransposition(host.session, host.preferences, trackIndex);

    // Only a beat without a chord gets a suggestion. When nothing is recognised or no shape fits,
    // the chord stays null and the dialog opens with that.
    if (chord.is_null()) {
        const auto [from, to, range] = host.scoreView.cursorOrSelectionTicks();
        if (std::optional<zoza::chords::Definition> found = chordAt(from, to, range)) {
            const std::vector<Json> shapes = zoza::chords::voicings(*found, tuning, offset, 0, fretCount);
            if (!shapes.empty()) {
                chord = shapes.front();
                // The shape is built from the chord found, while the definition and name written
                // into it come from the shown chord, which takes the display transposition into
                // account.
                const zoza::chords::Definition shown =
                    zoza::shownChord(*host.session.score, trackIndex, found->root, found->type, from, to,
                                     range, transposition);
                zoza::chords::writeDefinition(chord, shown);
                chord[doc::chord::name] = zoza::chordDisplayName(shown).toStdString();
            }
        }
    }

    ChordDiagramDialog dialog(chord, compiled.stringCount, host.parent, tuning, offset, used, host.settingsPath,
                              fretCount, transposition);
    const Json& song = context.song();
    // The track is looked up at each audition, through a reference that has to stay valid until
    // exec() returns.
    dialog.audition = [this, &song, trackIndex](const std::vector<int>& pitches) {
        auditionChord(song.at(doc::song::tracks).at(size_t(trackIndex)), pitches);
    };
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Runs on cancel as well, so an audition does not outlast the dialog.
    host.stopPreview();
    bool changed = false;
    // A cleared chord on a beat that had none is no edit.
    if (accepted && (!dialog.result.is_null() || !chordOfBeat(context.beat).is_null())) {
        // A null result is stored as null, which chordOfBeat() reads as no chord.
        context.beat[doc::beat::effect][doc::beatEffect::chord] = dialog.result;
        changed = true;
    }
    finishBeatCommand(context, id, changed);
}

} // namespace zoza::window
