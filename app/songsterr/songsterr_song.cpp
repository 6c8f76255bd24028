/*
 * Builds a complete score document from a song's metadata and the notation of its tracks. The
 * longest track sets the measure count; headers come first, then each track is converted measure
 * by measure, voice by voice and beat by beat, with a TrackState carrying dynamics and last frets
 * along. Instrument and tempo changes are placed afterwards, since they look up finished beats by
 * position. The timeline is computed last, over the whole document. Damaged optional fields fall
 * back to defaults, while an impossible measure count, time signature or number of channels ends
 * the conversion.
 */
#include "songsterr_song.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>

#include "default_objects.h"
#include "document_access.h"
#include "internal/songsterr_keys.h"
#include "internal/songsterr_notation.h"
#include "new_score.h"
#include "read_failure.h"
#include "songsterr_readers.h"
#include "timeline.h"

namespace zoza {

namespace key = songsterr::key;
namespace word = songsterr::word;

namespace {

constexpr std::size_t maxMeasures = 10000;
// Four ports of fifteen channels, as assignMelodicChannel deals them out; the two must change
// together.
constexpr int maxMelodicTracks = 60;
// Equal to the mark f in songsterrDynamicVelocity; it holds in a voice until the first dynamic
// mark.
constexpr int startVelocity = 95;
// The table is indexed directly by string number, which starts at 1, so entry 0 stays unused.
constexpr std::size_t fretTableStrings = 13;

// The defaults give a song 4/4 until a measure brings a signature.
struct TimeSignature {
    int numerator = 4;
    int denominator = 4;
};

// A value that must be a number: read clamped to 32 bits; anything else
// fails with the JSON library's type error.
int strictInt(const Json& v)
{
    return v.is_number() ? songsterrIntOf(v, 0) : v.get<int>();
}

// A member of a track notation or beat, which must be an object: anything
// else fails with the JSON library's type error.
Json objectMember(const Json& object, const char* name)
{
    // Returns a copy, so a caller must keep it in a variable before taking references into it.
    return object.value(name, Json());
}

const Json* measureAt(const Json& track, std::size_t index)
{
    // Tracks may differ in length; null tells the caller that this one has ended before the index.
    const Json& measures = songsterrArray(track, key::measures);
    return index < measures.size() ? &measures[index] : nullptr;
}

// The longest first measure decides a pickup's signature: n/d for the first
// candidate denominator that makes it a whole count of 1..32 notes.
TimeSignature pickupSignature(const std::vector<Json>& tracks, TimeSignature running)
{
    Fraction longest;
    for (const Json& track : tracks) {
        if (const Json* first = measureAt(track, 0)) {
            const Fraction length = songsterrMeasureLength(*first);
            if (longest < length)
                longest = length;
        }
    }
    // Only a first measure that has content and is shorter than the running signature is a pickup.
    // An empty or full one keeps the running signature.
    if (!(Fraction(0, 1) < longest) || !(longest < Fraction(running.numerator, running.denominator)))
        return running;
    // The song's own denominator is tried first, so half a measure of 4/4 becomes 2/4 and not 1/2.
    // For a length of 3/8 in 4/4, 3/8 * 4 = 3/2 is not whole, nor are the counts for 1, 2 and 4; 8
    // gives 3, hence 3/8.
    for (const int d : {running.denominator, 1, 2, 4, 8, 16, 32, 64}) {
        const Fraction count = longest * Fraction(d, 1);
        if (count.denominator() == 1 && count.numerator() >= 1 && count.numerator() <= 32)
            return {static_cast<int>(count.numerator()), d};
    }
    // No denominator gives a whole count, as with a length of 1/12, so the pickup keeps the song's
    // signature.
    return running;
}

Json measureHeaders(const std::vector<Json>& tracks, std::size_t measureCount)
{
    // One track marked as starting with a pickup is enough for the whole song, since the tracks
    // share their measure headers.
    const bool anacrusis = std::any_of(tracks.begin(), tracks.end(),
                                       [](const Json& t) { return songsterrBool(t, key::anacrusis); });
    Json headers = Json::array();
    // Carried from measure to measure, because the source gives a signature only where it changes;
    // a measure without one repeats the last.
    TimeSignature running;
    for (std::size_t i = 0; i < measureCount; ++i) {
        // The first track with a signature pair for this measure decides. A field of another shape
        // is passed over, and the next track is asked.
        for (const Json& track : tracks) {
            const Json* measure = measureAt(track, i);
            if (!measure || !measure->is_object() || !measure->contains(key::signature))
                continue;
            const Json& pair = measure->at(key::signature);
            if (pair.is_array() && pair.size() == 2) {
                running = {strictInt(pair[0]), strictInt(pair[1])};
                break;
            }
        }
        // A pickup's own signature holds for the pickup only; the next
        // measure goes on in the signature the song was written in.
        const TimeSignature signature = (i == 0 && anacrusis) ? pickupSignature(tracks, running) : running;
        // Checked after the pickup has been worked out and for each measure, so nothing outside
        // 1..64 reaches a header.
        if (signature.numerator < 1 || signature.numerator > 64 || signature.denominator < 1 ||
            signature.denominator > 64)
            fail(ReadFailureKind::Unsupported, "Invalid time signature.");

        Json header = templateFor("MeasureHeader");
        Json& timeSignature = header[doc::measureHeader::timeSignature];
        timeSignature[doc::timeSignature::numerator] = signature.numerator;
        timeSignature[doc::timeSignature::denominator][doc::duration::value] = signature.denominator;

        // A header holds one marker, and the first track with usable text supplies it. The source
        // marker is either the text itself or an object with a text field.
        for (const Json& track : tracks) {
            const Json* measure = measureAt(track, i);
            if (!measure || !measure->is_object() || !measure->contains(key::marker))
                continue;
            const Json& marker = measure->at(key::marker);
            const QString text = (marker.is_string() ? QString::fromStdString(marker.get<std::string>())
                                                     : songsterrString(marker, key::text))
                                     .trimmed();
            // A blank marker does not end the search; a later track may still name the section.
            if (text.isEmpty())
                continue;
            Json m = templateFor("Marker");
            m[doc::marker::title] = fitGp5Text(text, 255);
            header[doc::measureHeader::marker] = std::move(m);
            break;
        }
        headers.push_back(std::move(header));
    }
    return headers;
}

// Port and channel of the m-th melodic track (from 0): fifteen to a port,
// channel 9 left to percussion.
void assignMelodicChannel(Json& track, int m)
{
    // Without this limit the track with index 60 would be given a fifth port.
    if (m >= maxMelodicTracks)
        fail(ReadFailureKind::Unsupported,
             "This Songsterr song needs more than 60 melodic MIDI channels (four ports).");
    // Track 20 gets port 2 and c = 5, hence channel 16 + 5 = 21. Track 9 gets c = 9, which is
    // moved to 10, and track 14 ends on 15, the last channel of the port.
    const int port = m / 15 + 1;
    int c = m % 15;
    if (c > 8)
        ++c;
    track[doc::track::port] = port;
    Json& channel = track[doc::track::channel];
    channel[doc::midiChannel::channel] = 16 * (port - 1) + c;
    channel[doc::midiChannel::effectChannel] = 16 * (port - 1) + c;
}

// A mixer level 0..1 (or a balance -1..1 moved to 0..2) as a channel value:
// steps of 8, at most 120.
int mixerLevel(double x)
{
    // The factor 0.125 turns 0..127 into steps of 8. Level 0.5 gives 7.94, rounded to 8 steps or
    // 64; level 1 gives 16 steps or 128, which the clamp brings down to 120.
    const double steps = std::round(127.0 * x * 0.125);
    return static_cast<int>(std::clamp(8.0 * steps, 0.0, 120.0));
}

// A level that is missing or not a number leaves the template's value in the channel.
void setMixer(Json& channel, const Json& notation)
{
    if (!notation.is_object())
        return;
    const auto volume = notation.find(key::volume);
    if (volume != notation.end() && volume->is_number())
        channel[doc::midiChannel::volume] = mixerLevel(volume->get<double>());
    const auto balance = notation.find(key::balance);
    // Moves -1..1 to 0..1 before scaling: a balance of 0 becomes 0.5 and lands on 64, the middle.
    if (balance != notation.end() && balance->is_number())
        channel[doc::midiChannel::balance] = mixerLevel((1.0 + balance->get<double>()) * 0.5);
}

Json strings(const Json& notation, bool percussion)
{
    const Json& tuning = songsterrArray(notation, key::tuning);
    std::vector<int> values;
    if (percussion) {
        // Percussion strings have no pitch, so only their count matters: six, or seven when the
        // source asks for more than six.
        values.assign(songsterrInt(notation, key::strings, 6) <= 6 ? 6 : 7, 0);
    } else if (!tuning.empty()) {
        // At most seven strings are kept. A tuning entry that is not an integer still takes its
        // place as 0, or the strings after it would shift to wrong numbers.
        for (std::size_t i = 0; i < std::min<std::size_t>(tuning.size(), 7); ++i)
            values.push_back(tuning[i].is_number_integer() ? songsterrIntOf(tuning[i], 0) : 0);
    } else {
        // Without a tuning only the number of strings is known; the clamp leaves at least one and
        // at most seven, each with value 0.
        values.assign(static_cast<std::size_t>(std::clamp(songsterrInt(notation, key::strings, 6), 1, 7)), 0);
    }
    Json result = Json::array();
    for (std::size_t i = 0; i < values.size(); ++i) {
        Json string = templateFor("ZororoString");
        string[doc::zororoString::number] = static_cast<int>(i) + 1;
        string[doc::zororoString::value] = values[i];
        result.push_back(std::move(string));
    }
    return result;
}

// What one track's conversion carries from beat to beat.
struct TrackState {
    bool percussion = false;
    int stringCount = 6;
    // One running velocity per voice. The size 2 matches the two voices that convertMeasure reads,
    // and the voice number is used as an index without a further check.
    std::array<int, 2> velocity = {startVelocity, startVelocity};
    // Indexed by voice, then by string number. It starts at 0, so a tie with no earlier note on
    // its string gets fret 0.
    std::array<std::array<int, fretTableStrings>, 2> lastFret{};
};

int graceTransition(const Json& graceNote)
{
    // The order ranks the marks: a grace note with both a hammer and a slide is written as a
    // hammer, and a bend counts only without the other two.
    if (songsterrBool(graceNote, key::hp))
        return 3; // hammer
    if (!songsterrString(graceNote, key::slide).isEmpty())
        return 1; // slide
    if (graceNote.is_object() && graceNote.contains(key::bend))
        return 2; // bend
    return 0;
}

// Hangs the notes of the grace beats before a main beat on its notes, one
// grace note per string, aimed at the grace note's own string first.
void attachGraceNotes(Json& notes, const std::vector<Json>& graceBeats, bool percussion)
{
    // Shared by all the grace beats before one main beat. A second grace note for the same string
    // must move to another free note or is dropped, as a note holds one grace effect.
    std::set<int> used;
    for (const Json& graceBeat : graceBeats) {
        for (const Json& graceNote : songsterrArray(graceBeat, key::notes)) {
            if (isSongsterrRest(graceNote))
                continue;
            // Strings of converted notes start at 1, so 0 and the -1 of percussion match none of
            // them and lead straight to the search for any free note.
            long long target = 0;
            if (percussion)
                target = -1;
            else if (graceNote.is_object() && graceNote.contains(key::string) &&
                     graceNote.at(key::string).is_number())
                target = static_cast<long long>(songsterrInt(graceNote, key::string, 0)) + 1;
            Json* host = nullptr;
            for (Json& note : notes) {
                const int s = note.at(doc::note::string).get<int>();
                if (s == target && !used.count(s)) {
                    host = &note;
                    break;
                }
            }
            // The wanted string is not played or is already taken, so the first free note in
            // string order is used. With main notes on strings 2 and 4, graces on 4 and then 1 end
            // up on 4 and 2.
            if (!host) {
                for (Json& note : notes) {
                    if (!used.count(note.at(doc::note::string).get<int>())) {
                        host = &note;
                        break;
                    }
                }
            }
            // More grace notes than main notes: the rest is left out. The same happens to graces
            // before a rest, which has no notes to carry them.
            if (!host)
                continue;
            used.insert(host->at(doc::note::string).get<int>());
            Json grace = templateFor("GraceEffect");
            grace[doc::graceEffect::fret] = graceNote.is_object() && graceNote.contains(key::fret)
                                                ? songsterrIntOf(graceNote.at(key::fret), 0)
                                                : 0;
            // Only two lengths are written: 64 for a grace beat of type 64 or above, 32 for the
            // others, including one without a type.
            grace[doc::graceEffect::duration] = songsterrInt(graceBeat, key::type, 0) > 63 ? 64 : 32;
            grace[doc::graceEffect::isDead] = songsterrBool(graceNote, key::dead);
            grace[doc::graceEffect::isOnBeat] =
                songsterrString(graceBeat, key::graceNote) == QLatin1StringView(word::onBeat);
            // The grace sounds at its host's velocity; a dynamic mark of its own is not read.
            grace[doc::graceEffect::velocity] = host->at(doc::note::velocity);
            setEnum(grace[doc::graceEffect::transition], graceTransition(graceNote));
            (*host)[doc::note::effect][doc::noteEffect::grace] = std::move(grace);
        }
    }
}

// Fills the beat in four steps that depend on their order: convert, sort by string, keep one note
// per string, then resolve ties against the last frets.
void convertNotes(Json& beat, const Json& source, TrackState& state, std::size_t voice)
{
    Json notes = Json::array();
    // Counts the notes that are not rests. It goes up even when a note is then dropped, so for
    // percussion the place in the source decides the string.
    int index = 0;
    for (const Json& note : songsterrArray(source, key::notes)) {
        if (isSongsterrRest(note))
            continue;
        Json converted = convertSongsterrNote(note, source, state.percussion, index++, state.stringCount,
                                              state.velocity[voice]);
        if (!converted.is_null())
            notes.push_back(std::move(converted));
    }
    // The sort must be stable: of two notes on one string the earlier in the source has to stay
    // first, because the next loop keeps the first.
    std::stable_sort(notes.begin(), notes.end(), [](const Json& a, const Json& b) {
        return a.at(doc::note::string).get<int>() < b.at(doc::note::string).get<int>();
    });
    Json kept = Json::array();
    for (Json& note : notes) {
        // After sorting, duplicates are neighbours, so comparing with the last kept note is
        // enough.
        if (kept.empty() || kept.back().at(doc::note::string) != note.at(doc::note::string))
            kept.push_back(std::move(note));
    }
    // A tied note sounds the fret last played on its string in this voice.
    for (Json& note : kept) {
        const auto s = static_cast<std::size_t>(note.at(doc::note::string).get<int>());
        if (s >= fretTableStrings)
            continue;
        // A reference, so the untied case below stores the new fret for later beats and measures.
        // Ties only read it: fret 5 followed by two ties gives 5 each time.
        int& last = state.lastFret[voice][s];
        if (enumValue(note.at(doc::note::type)) == 2)
            note[doc::note::value] = last;
        else
            last = note.at(doc::note::value).get<int>();
    }
    // A beat without usable notes is marked as a rest with 2, others are 1. The test must come
    // before the next line, which moves the notes away.
    setEnum(beat[doc::beat::status], kept.empty() ? 2 : 1);
    beat[doc::beat::notes] = std::move(kept);
}

void convertBeatEffects(Json& beat, const Json& source)
{
    // Looked up in place: only its "text" is read.
    if (source.is_object())
        if (const auto textObject = source.find(key::text); textObject != source.end() && textObject->is_object())
            beat[doc::beat::text] = fitGp5Text(songsterrString(*textObject, key::text), 255);

    Json& effect = beat[doc::beat::effect];
    effect[doc::beatEffect::vibrato] =
        songsterrBool(source, key::vibrato) || songsterrBool(source, key::wideVibrato);
    effect[doc::beatEffect::fadeIn] = songsterrBool(source, key::fadeIn);

    // Here up is 1 and down is 2, the reverse of the numbers for the brush direction further
    // below.
    const QString pick = songsterrString(source, key::pickStroke);
    if (pick == QLatin1StringView(word::up))
        setEnum(effect[doc::beatEffect::pickStroke], 1);
    else if (pick == QLatin1StringView(word::down))
        setEnum(effect[doc::beatEffect::pickStroke], 2);

    // The score holds one such technique per beat, so tapping wins over slapping, and slapping
    // over popping.
    if (songsterrBool(source, key::tapping))
        setEnum(effect[doc::beatEffect::slapEffect], 1);
    else if (songsterrBool(source, key::slapping))
        setEnum(effect[doc::beatEffect::slapEffect], 2);
    else if (songsterrBool(source, key::popping))
        setEnum(effect[doc::beatEffect::slapEffect], 3);

    const Json chord = source.is_object() ? source.value(key::chord, Json()) : Json();
    const QString chordText = songsterrString(chord, key::text);
    const Json& beatText = beat[doc::beat::text];
    // The chord name borrows the beat's text field and must not replace text the beat already has.
    const bool hasText = beatText.is_string() && !beatText.get_ref<const std::string&>().empty();
    if (chord.is_object() && !chordText.isEmpty() && !hasText)
        beat[doc::beat::text] = fitGp5Text(chordText, 255);

    if (source.is_object() && source.contains(key::tremoloBar) && source.at(key::tremoloBar).is_object())
        effect[doc::beatEffect::tremoloBar] = convertSongsterrBend(source.at(key::tremoloBar));

    const QString wah = songsterrString(source, key::wahwah);
    // A word other than these two leaves the beat's wah untouched. Open is written as 100, closed
    // as 0.
    if (wah == QLatin1StringView(word::open) || wah == QLatin1StringView(word::closed)) {
        if (effect[doc::beatEffect::mixTableChange].is_null())
            effect[doc::beatEffect::mixTableChange] = templateFor("MixTableChange");
        Json wahEffect = templateFor("WahEffect");
        wahEffect[doc::wahEffect::value] = wah == QLatin1StringView(word::open) ? 100 : 0;
        wahEffect[doc::wahEffect::display] = true;
        // Set before the tempo is handled; beatMixTableChange then finds a wah in place and does
        // not put a template over it.
        effect[doc::beatEffect::mixTableChange][doc::mixTableChange::wah] = std::move(wahEffect);
    }

    const Json tempo = source.is_object() ? source.value(key::tempo, Json()) : Json();
    // A tempo without a bpm is read as 0, which setBeatTempo ignores.
    if (tempo.is_object())
        setBeatTempo(beat, songsterrInt(tempo, key::bpm, 0), true);

    // A brush stroke takes precedence over an arpeggio, and both end up as the same stroke effect.
    // A beat that is not an object reaches objectMember here and fails the conversion.
    const Json stroke = source.is_object() && source.contains(key::brushStroke)
                            ? source.at(key::brushStroke)
                            : objectMember(source, key::arpeggio);
    if (stroke.is_object()) {
        QString direction = songsterrString(stroke, key::direction);
        // The flags on the beat override the stroke's own direction, and with both kinds set the
        // down flags win because they are tested last.
        if (songsterrBool(source, key::upStroke) || songsterrBool(source, key::upArpeggio))
            direction = QLatin1StringView(word::up);
        if (songsterrBool(source, key::downStroke) || songsterrBool(source, key::downArpeggio))
            direction = QLatin1StringView(word::down);
        Json& beatStroke = beat[doc::beat::effect][doc::beatEffect::stroke];
        // Anything but up counts as down, a missing direction included.
        setEnum(beatStroke[doc::beatStroke::direction], direction == QLatin1StringView(word::up) ? 2 : 1);
        beatStroke[doc::beatStroke::value] = 4;
    }
}

// The order matters. The dynamic mark is stored first so that this beat's notes already use it,
// and it stays in force for the voice in later measures. The grace notes come after convertNotes,
// because they are hung on its result.
Json convertMainBeat(const Json& source, TrackState& state, std::size_t voice,
                     const std::vector<Json>& graceBeats)
{
    Json beat = templateFor("Beat");
    beat[doc::beat::duration] = convertSongsterrDuration(source);
    const QString dynamic = songsterrString(source, key::velocity);
    if (const auto velocity = songsterrDynamicVelocity(dynamic))
        state.velocity[voice] = *velocity;
    convertNotes(beat, source, state, voice);
    convertBeatEffects(beat, source);
    attachGraceNotes(beat[doc::beat::notes], graceBeats, state.percussion);
    return beat;
}

// A null source, for a track that has ended, gives a measure with the filler below, so the tracks
// keep equal measure counts.
Json convertMeasure(const Json* source, TrackState& state)
{
    Json measure = templateFor("Measure");
    Json& voices = measure[doc::measure::voices];
    if (source) {
        const Json& sourceVoices = songsterrArray(*source, key::voices);
        // Further voices are ignored: TrackState has room for two.
        for (std::size_t v = 0; v < std::min<std::size_t>(sourceVoices.size(), 2); ++v) {
            // Holds graces until the next main beat of the same voice and measure. Those after the
            // last main beat are discarded, since nothing follows to carry them.
            std::vector<Json> pendingGraces;
            Json& beats = voices[v][doc::voice::beats];
            for (const Json& beat : songsterrArray(sourceVoices[v], key::beats)) {
                if (isSongsterrGraceBeat(beat)) {
                    pendingGraces.push_back(beat);
                    continue;
                }
                beats.push_back(convertMainBeat(beat, state, v, pendingGraces));
                pendingGraces.clear();
            }
        }
    }
    // The first voice must not stay empty, as beatAtPosition finds nothing in an empty one and a
    // change there would be lost. The filler has value 1 and status 0, which sets it apart from
    // the played and rest beats of convertNotes.
    Json& firstBeats = voices[0][doc::voice::beats];
    if (firstBeats.empty()) {
        Json filler = templateFor("Beat");
        filler[doc::beat::duration][doc::duration::value] = 1;
        setEnum(filler[doc::beat::status], 0);
        firstBeats.push_back(std::move(filler));
    }
    return measure;
}

// Instrument changes of a track, on the beats where they happen.
void placeSoundChanges(Json& track, const Json& notation, std::size_t measureCount)
{
    const Json& sounds = songsterrArray(notation, key::sounds);
    const Json automations = objectMember(notation, key::trackAutomations);
    for (const Json& change : songsterrArray(automations, key::trackSoundAutomations)) {
        const int measure = songsterrInt(change, key::measure, -1);
        const int sound = songsterrInt(change, key::soundId, -1);
        // The defaults of -1 make an entry without a measure or sound fail this test. Such entries
        // are skipped one by one, and the other changes still apply.
        if (measure < 0 || sound < 0 || static_cast<std::size_t>(measure) >= measureCount ||
            static_cast<std::size_t>(sound) >= sounds.size())
            continue;
        // An integer position counts ticks here, so 960 means one quarter into the measure;
        // placeTempoChanges reads integers as whole notes.
        const Fraction position = readSongsterrFraction(change, key::position, true);
        Json* beat = beatAtPosition(track[doc::track::measures][static_cast<std::size_t>(measure)], position);
        if (!beat)
            continue;
        Json item = templateFor("MixTableItem");
        item[doc::mixTableItem::value] =
            std::clamp(songsterrInt(sounds[static_cast<std::size_t>(sound)], key::instrumentId, 24), 0, 127);
        // Adds to a wah or tempo already on the beat. Of two instrument changes that land on the
        // same beat, the later in the list stays.
        beatMixTableChange(*beat)[doc::mixTableChange::instrument] = std::move(item);
    }
}

Json convertTrack(const Json& notation, int number, int& melodicCount, std::size_t measureCount)
{
    TrackState state;
    state.percussion = songsterrInt(notation, key::instrumentId, 0) == songsterr::percussionInstrument;

    Json track = templateFor("Track");
    track[doc::track::clefTranspose] = 0;
    track[doc::track::clefTransposeSecondary] = 0;
    track[doc::track::number] = number;
    // The name is the first that is not blank: the track's own, its instrument text, or one made
    // from the program number.
    QString name = songsterrString(notation, key::name).trimmed();
    if (name.isEmpty())
        name = songsterrString(notation, key::instrument).trimmed();
    if (name.isEmpty())
        name = songsterrInstrumentName(notation);
    track[doc::track::name] = fitGp5Text(name, 40);
    track[doc::track::isPercussionTrack] = state.percussion;
    track[doc::track::fretCount] = std::clamp(songsterrInt(notation, key::frets, 24), 1, 99);
    track[doc::track::offset] = songsterrInt(notation, key::capo, 0);

    Json& channel = track[doc::track::channel];
    channel[doc::midiChannel::instrument] =
        state.percussion ? 0 : std::clamp(songsterrInt(notation, key::instrumentId, 24), 0, 127);
    if (state.percussion) {
        // Percussion gets a fixed port and channel and does not use up a melodic number, so drum
        // tracks do not count toward the limit of 60.
        track[doc::track::port] = 1;
        track[doc::track::channel][doc::midiChannel::channel] = 9;
        track[doc::track::channel][doc::midiChannel::effectChannel] = 9;
    } else {
        // The counter belongs to the caller and runs on across tracks; it is what keeps two
        // melodic tracks off the same channel.
        assignMelodicChannel(track, melodicCount++);
    }
    setMixer(track[doc::track::channel], notation);

    track[doc::track::strings] = strings(notation, state.percussion);
    // Must be set before the measures are converted, because convertSongsterrNote drops notes on
    // strings above this count.
    state.stringCount = static_cast<int>(track[doc::track::strings].size());

    Json measures = Json::array();
    // Runs to the song's measure count, not the track's own. The measures must be converted in
    // order, as the state carries dynamics and tied frets across bar lines.
    for (std::size_t i = 0; i < measureCount; ++i)
        measures.push_back(convertMeasure(measureAt(notation, i), state));
    track[doc::track::measures] = std::move(measures);

    // Looks up beats inside the track, so the measures have to be stored first.
    placeSoundChanges(track, notation, measureCount);
    return track;
}

// Tempo changes after the song's first, on the first track's beats.
void placeTempoChanges(Json& firstTrack, const Json& tempoList, std::size_t measureCount)
{
    // Starts at 1 because entry 0 is already the song's tempo in the document.
    for (std::size_t i = 1; i < tempoList.size(); ++i) {
        const Json& change = tempoList[i];
        const int measure = songsterrInt(change, key::measure, -1);
        if (measure < 0 || static_cast<std::size_t>(measure) >= measureCount)
            continue;
        const Fraction position = readSongsterrFraction(change, key::position, false);
        Json* beat =
            beatAtPosition(firstTrack[doc::track::measures][static_cast<std::size_t>(measure)], position);
        // A change without a bpm counts as 120, and one not marked visible is written with its
        // tempo hidden.
        if (beat)
            setBeatTempo(*beat, songsterrInt(change, key::bpm, 120), songsterrBool(change, key::visible));
    }
}

} // namespace

Json convertSongsterrSong(const Json& metadata, const std::vector<Json>& tracks)
{
    if (tracks.empty())
        fail(ReadFailureKind::Unsupported, "This song has no downloadable notation.");

    Json document = newScoreDocument();
    Json& song = document[doc::document::song];
    song[doc::song::title] = fitGp5Text(songsterrString(metadata, key::title), 255);
    song[doc::song::artist] = fitGp5Text(songsterrString(metadata, key::artist), 255);
    song[doc::song::tab] = "";
    song[doc::song::notice] = Json::array();
    song[doc::song::tracks] = Json::array();
    song[doc::song::measureHeaders] = Json::array();

    std::size_t measureCount = 0;
    // The longest track decides, so no track is cut off; shorter ones are filled up by
    // convertMeasure.
    for (const Json& track : tracks)
        measureCount = std::max(measureCount, songsterrArray(track, key::measures).size());
    // Checked before any measure is built, which bounds the work per track. No measures at all
    // counts as damaged, too many as too large.
    if (measureCount < 1 || measureCount > maxMeasures)
        fail(measureCount > maxMeasures ? ReadFailureKind::TooLarge : ReadFailureKind::Damaged,
             "Invalid Songsterr measure count.");

    song[doc::song::measureHeaders] = measureHeaders(tracks, measureCount);

    // Kept as a local copy because tempoList refers into it until the tempo changes are placed.
    // Only the first track's automations are read for the tempo.
    const Json automations = objectMember(tracks.front(), key::automations);
    const Json& tempoList = songsterrArray(automations, key::tempo);
    // Without a tempo list the song keeps the tempo of the new document.
    if (!tempoList.empty())
        song[doc::song::tempo] = songsterrInt(tempoList[0], key::bpm, 120);

    Json converted = Json::array();
    int melodicCount = 0;
    for (std::size_t k = 0; k < tracks.size(); ++k)
        converted.push_back(convertTrack(tracks[k], static_cast<int>(k) + 1, melodicCount, measureCount));
    // Needs the finished beats of the first track and writes to them before they are moved into
    // the song.
    placeTempoChanges(converted[0], tempoList, measureCount);
    song[doc::song::tracks] = std::move(converted);

    // Comes last, when the headers and the beats of each track are in the document.
    recomputeTimeline(document);
    return document;
}

} // namespace zoza
