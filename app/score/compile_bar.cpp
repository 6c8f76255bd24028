/*
 * Turns one JSON measure and the header it points to into a Bar with its beats and notes, checking
 * ranges as it reads and throwing on values it cannot accept. compileBar reads the header fields,
 * then walks the voices; compileBeat appends each beat to the bar's single beat list, and
 * compileNote builds the notes of that beat. Each voice also gathers an exact length, which is
 * compared with the bar's length at the end. A throw abandons the whole bar, since the result is a
 * local value until it is returned.
 */
#include "compile_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "internal/compile_readers.h"
#include "field_readers.h"
#include "require.h"

namespace zoza {

using json = zoza::Json;
using namespace zoza::compile;

namespace {

// Arrays count their elements and objects their members; other values are not
// collections and are not limited here.
bool exceeds(const json& collection, std::size_t limit)
{
    return (collection.is_array() || collection.is_object()) && collection.size() > limit;
}

// Walking a beat's members is a chain of dependent loads that waits on memory
// for almost every member. A document's beats usually lie one after the other
// in memory, each beginning with its member table, so the memory between the
// next beat's table and the one after it is fetched ahead while this beat
// compiles. Prefetching never faults; when the beats are not laid out so, the
// range is skipped and nothing changes but the timing.
void prefetchBetween(const json& next, const json& afterNext)
{
    // get_ref throws when the value has another type, so both beats must be known to be objects
    // before their tables are addressed.
    if (!next.is_object() || !afterNext.is_object())
        return;
    const auto from = reinterpret_cast<std::uintptr_t>(&next.get_ref<const json::object_t&>());
    const auto to = reinterpret_cast<std::uintptr_t>(&afterNext.get_ref<const json::object_t&>());
    // The order test comes first because the subtraction is unsigned: with `to` below `from` it
    // would wrap to a huge span. The cap keeps the loop below to at most 512 prefetches of 64
    // bytes each.
    constexpr std::uintptr_t kMaxSpan = 32 * 1024;
    if (to <= from || to - from > kMaxSpan)
        return;
    for (std::uintptr_t p = from; p < to; p += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(p));
}

// Returns null for an absent key, and also for a value that is not an object, because find gives
// end() there. The pointer refers into the document and is valid only while that document stays
// unchanged.
const json* member(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A member present and not null.
const json* presentMember(const json& object, const char* key)
{
    const json* m = member(object, key);
    return m && !m->is_null() ? m : nullptr;
}

// Absent, null and values of another type all give null, so callers keep their defaults in each of
// these cases.
const json* objectMember(const json& object, const char* key)
{
    const json* m = member(object, key);
    return m && m->is_object() ? m : nullptr;
}

void compileGrace(const json& graceObject, Note& note)
{
    Grace grace;
    grace.fret = readBoundedIntFromMinusOne(graceObject.at("fret"), 255);
    grace.velocity = readBoundedIntFromZero(atVelocity(graceObject), 127);
    grace.duration = readBoundedIntFromOne(graceObject.at("duration"), 128);
    // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 12 & 11 is 8
    // and fails.
    if ((grace.duration & (grace.duration - 1)) != 0)
        fail("Invalid grace duration");
    grace.transition =
        static_cast<GraceTransition>(readBoundedIntFromZero(graceObject.at("transition").at("value"), 3));
    grace.isDead = optionalBool(graceObject, "isDead", false);
    grace.isOnBeat = optionalBool(graceObject, "isOnBeat", false);
    note.grace = grace;
}

// Members read from a note and from its effect, in the order of their keys.
enum NoteKey { NDurationPercent, NEffect, NString, NSwapAccidentals, NType, NValue, NVelocity };
// The NoteKey enumerators index the result of findMembers, so this list must keep the same order
// as the enum. The assertion below tests the sorting alone; a new key has to be added at the same
// place in both. The other key tables in this namespace follow the same rule.
constexpr MemberKeys<7> kNoteKeys = {"durationPercent", "effect", "string", "swapAccidentals",
                                     "type", "value", "velocity"};
static_assert(keysAreSorted(kNoteKeys));

enum NoteEffectKey {
    NeAccentuatedNote, NeBend, NeGhostNote, NeGrace, NeHammer, NeHarmonic, NeHeavyAccentuatedNote,
    NeLeftHandFinger, NeLetRing, NePalmMute, NeRightHandFinger, NeSlides, NeStaccato, NeTremoloPicking,
    NeTrill, NeVibrato
};
// The `flag` helper in compileNote also takes the key's name from this table by its enumerator, so
// a misplaced entry would pair a member with the wrong name.
constexpr MemberKeys<16> kNoteEffectKeys = {
    "accentuatedNote", "bend", "ghostNote", "grace", "hammer", "harmonic", "heavyAccentuatedNote",
    "leftHandFinger", "letRing", "palmMute", "rightHandFinger", "slides", "staccato", "tremoloPicking",
    "trill", "vibrato"};
static_assert(keysAreSorted(kNoteEffectKeys));

// Builds a note from its JSON object. The octave comes from the beat, and stringCount is the
// highest string number accepted.
Note compileNote(const json& noteObject, Octave octave, int stringCount)
{
    Note note;
    note.octave = octave;
    const auto n = findMembers(noteObject, kNoteKeys);

    // Read in 64 bits and checked before narrowing, so that a number such as 4294967297 is
    // rejected and does not turn into string 1. The fret below is handled the same way, with -1 as
    // its lowest value.
    const std::int64_t string = readInt64(requiredMember(n[NString], noteObject, "string"));
    if (string < 1 || string > stringCount)
        fail("Score value out of bounds");
    note.string = static_cast<int>(string);

    const std::int64_t fret = readInt64(requiredMember(n[NValue], noteObject, "value"));
    if (fret < -1 || fret > 255)
        fail("Score value out of bounds");
    note.fret = static_cast<int>(fret);

    note.type = enumOf<NoteType>(requiredMember(n[NType], noteObject, "type"));
    note.velocity = readBoundedIntFromZero(requiredMember(n[NVelocity], noteObject, "velocity"), 127);

    const json& effect = requiredMember(n[NEffect], noteObject, "effect");
    const auto e = findMembers(effect, kNoteEffectKeys);
    auto flag = [&](NoteEffectKey key) { return toBool(requiredMember(e[key], effect, kNoteEffectKeys[key].data())); };
    note.ghostNote = flag(NeGhostNote);
    note.hammer = flag(NeHammer);
    note.letRing = flag(NeLetRing);
    note.palmMute = flag(NePalmMute);
    note.vibrato = flag(NeVibrato);
    note.accentuatedNote = flag(NeAccentuatedNote);
    note.heavyAccentuatedNote = flag(NeHeavyAccentuatedNote);
    note.leftHandFinger = enumInt(requiredMember(e[NeLeftHandFinger], effect, "leftHandFinger"));
    note.rightHandFinger = enumInt(requiredMember(e[NeRightHandFinger], effect, "rightHandFinger"));
    note.staccato = optionalBool(e[NeStaccato], effect, false);
    // A null bend passes this test too, and bendPoints answers it with an empty list.
    if (e[NeBend])
        note.bend = bendPoints(*e[NeBend]);

    // A null harmonic leaves the note's harmonic fields at their defaults. An object without a
    // type or fret gets type 1 and fret 12.
    if (const json* harmonic = e[NeHarmonic]; harmonic && harmonic->is_object()) {
        note.harmonicType = static_cast<HarmonicType>(optionalInt(*harmonic, "type", 1));
        note.harmonicFret = optionalInt(*harmonic, "fret", 12);
        if (const json* pitch = objectMember(*harmonic, "pitch"))
            note.harmonicPitch = optionalInt(*pitch, "value", 0);
        if (const json* harmonicOctave = objectMember(*harmonic, "octave"))
            note.harmonicOctave = enumInt(*harmonicOctave);
    }

    if (const json* trill = e[NeTrill]; trill && trill->is_object()) {
        note.trillFret = optionalInt(*trill, "fret", 0);
        // A trill always has a speed; one without "duration" is malformed.
        note.trillDuration = optionalInt(trill->at("duration"), "value", 16);
    }

    if (const json* tremolo = e[NeTremoloPicking]; tremolo && !tremolo->is_null()) {
        // Null means no tremolo picking, but any other value that is not an object is an error,
        // raised with the JSON library's own exception type so that callers can catch it like the
        // library's other type errors.
        if (!tremolo->is_object())
            throw json::type_error::create(
                305, std::string("cannot use operator[] with a string argument with ") + tremolo->type_name(),
                tremolo);
        note.tremoloPicking = readUnboundedInt(tremolo->at("duration").at("value"));
        if (note.tremoloPicking != 8 && note.tremoloPicking != 16 && note.tremoloPicking != 32)
            fail("Invalid tremolo picking duration");
    }

    note.swapAccidentals = optionalBool(n[NSwapAccidentals], noteObject, false);

    // Booleans are converted by hand because the library's conversion to double refuses them. True
    // becomes 1.0; false becomes 0.0 and is then rejected by the range check.
    if (const json* percent = n[NDurationPercent])
        note.durationPercent = percent->is_boolean() ? (percent->get<bool>() ? 1.0 : 0.0) : percent->get<double>();
    // NaN compares false with everything and would slip past both bounds, hence the isfinite test.
    // The check also covers the default kept when the member is absent.
    if (!std::isfinite(note.durationPercent) || note.durationPercent <= 0.0 || note.durationPercent > 1000.0)
        fail("Invalid note sound duration");

    if (const json* grace = e[NeGrace]; grace && !grace->is_null())
        compileGrace(*grace, note);

    // Iterating a JSON null visits nothing, so a null list gives a note without slides.
    for (const json& slide : requiredMember(e[NeSlides], effect, "slides"))
        note.slides.push_back(enumOf<SlideType>(slide));
    return note;
}

enum BeatKey { BDisplay, BDuration, BEffect, BNotes, BOctave, BStart, BStatus, BText };
constexpr MemberKeys<8> kBeatKeys = {"display", "duration", "effect", "notes",
                                     "octave",  "start",    "status", "text"};
static_assert(keysAreSorted(kBeatKeys));

enum DurationKey { DurIsDotted, DurTuplet, DurValue };
constexpr MemberKeys<3> kDurationKeys = {"isDotted", "tuplet", "value"};
static_assert(keysAreSorted(kDurationKeys));

enum BeatEffectKey {
    BeChord, BeFadeIn, BeHasRasgueado, BeMixTableChange, BePickStroke, BeSlapEffect, BeStroke, BeTremoloBar,
    BeVibrato
};
constexpr MemberKeys<9> kBeatEffectKeys = {"chord",      "fadeIn",     "hasRasgueado", "mixTableChange", "pickStroke",
                                           "slapEffect", "stroke",     "tremoloBar",   "vibrato"};
static_assert(keysAreSorted(kBeatEffectKeys));

enum DisplayKey { DBeamDirection, DBreakBeam, DBreakSecondary, DForceBeam, DForceBracket };
constexpr MemberKeys<5> kDisplayKeys = {"beamDirection", "breakBeam", "breakSecondary", "forceBeam", "forceBracket"};
static_assert(keysAreSorted(kDisplayKeys));

// One beat of voice `voice`, built in place at the end of `beats`; adds its
// exact length to `exactLength` and marks the voice used when the beat takes
// time.
void compileBeat(const json& beatObject, int voice, int stringCount, double& exactLength, bool& used,
                 std::vector<Beat>& beats)
{
    // The reference stays valid because nothing in this function adds to `beats` again; growing
    // the vector could move the beat.
    Beat& beat = beats.emplace_back();
    beat.voice = voice;
    const auto b = findMembers(beatObject, kBeatKeys);
    beat.start = readBoundedIntFromZero(requiredMember(b[BStart], beatObject, "start"), lastScoreTick);
    beat.status = enumOf<BeatStatus>(requiredMember(b[BStatus], beatObject, "status"));

    const json& duration = requiredMember(b[BDuration], beatObject, "duration");
    const auto d = findMembers(duration, kDurationKeys);
    beat.durationValue = readBoundedIntFromOne(requiredMember(d[DurValue], duration, "value"), 128);
    beat.isDotted = toBool(requiredMember(d[DurIsDotted], duration, "isDotted"));
    const json& tuplet = requiredMember(d[DurTuplet], duration, "tuplet");
    beat.tupletEnters = readBoundedIntFromOne(tuplet.at("enters"), 128);
    beat.tupletTimes = readBoundedIntFromOne(tuplet.at("times"), 128);

    // An empty beat adds no length and does not mark the voice used, though its remaining fields
    // are still read. For an eighth in a triplet (enters 3, times 2) the sum grows by 2/3 of an
    // eighth, so three of them make a quarter.
    if (beat.status != BeatStatus::Empty) {
        // The exact length, so that tuplets that fill a bar are not reported as
        // mismatched through the truncation of their tick lengths.
        double q = double(ticksPerWhole) / beat.durationValue;
        if (beat.isDotted)
            q *= 1.5;
        exactLength += beat.tupletTimes * q / beat.tupletEnters;
        used = true;
    }
    // The tick length is worked out in whole numbers. The multiplication by `times` has to precede
    // the division by `enters`, as 2 / 3 taken first would be 0.
    int ticks = ticksPerWhole / beat.durationValue;
    if (beat.isDotted)
        ticks += ticks / 2;
    beat.durationTicks = ticks * beat.tupletTimes / beat.tupletEnters;

    beat.octave = enumOf<Octave>(requiredMember(b[BOctave], beatObject, "octave"));
    if (const json& text = requiredMember(b[BText], beatObject, "text"); !text.is_null())
        beat.text = toText(text);

    const json& effect = requiredMember(b[BEffect], beatObject, "effect");
    const auto e = findMembers(effect, kBeatEffectKeys);
    beat.slapEffect = enumOf<SlapEffect>(requiredMember(e[BeSlapEffect], effect, "slapEffect"));
    beat.pickStroke = enumOf<StrokeDirection>(requiredMember(e[BePickStroke], effect, "pickStroke"));
    beat.vibrato = optionalBool(e[BeVibrato], effect, false);
    beat.fadeIn = optionalBool(e[BeFadeIn], effect, false);
    beat.hasRasgueado = optionalBool(e[BeHasRasgueado], effect, false);
    if (e[BeTremoloBar])
        beat.tremoloBar = bendPoints(*e[BeTremoloBar]);

    if (const json* stroke = e[BeStroke]; stroke && stroke->is_object()) {
        beat.strokeDirection = enumOf<StrokeDirection>(stroke->at("direction"));
        beat.strokeValue = optionalInt(*stroke, "value", 16);
    }

    // The mix table is read in two places: here the object is kept and its wah values are taken,
    // and further down its tempo is read, where an object without a "tempo" key is an error.
    if (const json* mix = e[BeMixTableChange]; mix && mix->is_object()) {
        beat.mixTableChange = *mix;
        if (const json* wah = objectMember(*mix, "wah")) {
            beat.wahValue = optionalInt(*wah, "value", -1);
            beat.wahDisplay = optionalBool(*wah, "display", false);
        }
    }

    // The display object as a whole may be absent, leaving the defaults. Once present, it may omit
    // only "breakSecondary" and "forceBracket", which fall back to 0 and false.
    if (const json* display = b[BDisplay]) {
        const auto m = findMembers(*display, kDisplayKeys);
        beat.beamDirection = enumOf<VoiceDirection>(requiredMember(m[DBeamDirection], *display, "beamDirection"));
        beat.breakSecondary = optionalInt(m[DBreakSecondary], *display, 0);
        beat.breakBeam = toBool(requiredMember(m[DBreakBeam], *display, "breakBeam"));
        beat.forceBeam = toBool(requiredMember(m[DForceBeam], *display, "forceBeam"));
        beat.forceBracket = optionalBool(m[DForceBracket], *display, false);
    }

    if (const json& chord = requiredMember(e[BeChord], effect, "chord"); !chord.is_null()) {
        beat.chordName = toText(chord.at("name"));
        beat.chord = chord;
    }

    if (const json& mix = requiredMember(e[BeMixTableChange], effect, "mixTableChange"); !mix.is_null()) {
        // A null tempo means that the change does not touch the tempo, and mixTempo keeps its
        // default.
        if (const json& tempo = mix.at("tempo"); !tempo.is_null())
            beat.mixTempo = readUnboundedInt(tempo.at("value"));
    }

    // The count is checked before reserving, so the document cannot make the vector ask for more
    // room than maxNotesPerBeat notes.
    const json& notes = requiredMember(b[BNotes], beatObject, "notes");
    if (exceeds(notes, maxNotesPerBeat))
        fail("Too many notes in beat");
    if (notes.is_array())
        beat.notes.reserve(notes.size());
    // The notes take over beat.octave, so this has to come after the octave has been read above.
    for (const json& note : notes)
        beat.notes.push_back(compileNote(note, beat.octave, stringCount));
}

} // namespace

// Reads a curve's points, for note bends and the tremolo bar alike. A curve that is not an object
// or has no "points" gives an empty list, and fields missing from a point become 0 or false.
std::vector<BendPoint> bendPoints(const json& curve)
{
    std::vector<BendPoint> points;
    if (!curve.is_object())
        return points;
    const json* list = member(curve, "points");
    if (!list)
        return points;
    for (const json& p : *list) {
        BendPoint point;
        point.position = optionalInt(p, "position", 0);
        point.value = optionalInt(p, "value", 0);
        point.vibrato = optionalBool(p, "vibrato", false);
        points.push_back(point);
    }
    // The sort is stable so that points sharing a position keep their document order: with values
    // 0 and then 4 both at position 6, the curve still jumps from 0 to 4 and not back.
    std::stable_sort(points.begin(), points.end(),
                     [](const BendPoint& a, const BendPoint& b) { return a.position < b.position; });
    return points;
}

// Compiles one measure of a track; barCount bounds the header index, and stringCount is passed
// down to check the notes.
Bar compileBar(const json& measure, const json& measureHeaders, int stringCount, int barCount)
{
    Bar bar;
    if (measure.is_object()) {
        if (const json* lineBreak = member(measure, "lineBreak"))
            bar.lineBreak = static_cast<LineBreak>(readBoundedIntFromZero(lineBreak->at("value"), 2));
    }
    // The measure names its header by index, and the time signature, key, repeats and directions
    // are all taken from that header.
    bar.headerIndex = readBoundedIntFromZero(measure.at("headerIndex"), barCount - 1);
    const json& header = measureHeaders.at(static_cast<std::size_t>(bar.headerIndex));

    const json& timeSignature = header.at("timeSignature");
    bar.numerator = readBoundedIntFromOne(timeSignature.at("numerator"), 128);
    bar.denominator = readBoundedIntFromOne(timeSignature.at("denominator").at("value"), 128);
    bar.start = readBoundedIntFromZero(header.at("start"), lastScoreTick);
    // Multiplied before dividing, since 3 / 4 in whole numbers would be 0.
    bar.length = bar.numerator * ticksPerWhole / bar.denominator;
    bar.isRepeatOpen = toBool(header.at("isRepeatOpen"));
    bar.repeatClose = readBoundedIntFromMinusOne(header.at("repeatClose"), 255);
    bar.repeatAlternative = readBoundedIntFromZero(header.at("repeatAlternative"), 255);
    bar.hasDoubleBar = toBool(header.at("hasDoubleBar"));
    const json& key = header.at("keySignature").at("value");
    bar.keySignature = readBoundedInt(key.at(0), -7, 7);
    bar.keyMinor = readBoundedIntFromZero(key.at(1), 1);
    const json& marker = header.at("marker");
    bar.hasMarker = !marker.is_null();
    // An absent direction and a null one are treated alike: the text stays at its default.
    if (const json* direction = presentMember(header, "direction"))
        bar.direction = optionalText(*direction, "name", std::string());
    if (const json* fromDirection = presentMember(header, "fromDirection"))
        bar.fromDirection = optionalText(*fromDirection, "name", std::string());
    bar.tripletFeel = enumOf<TripletFeel>(header.at("tripletFeel"));
    for (const json& beam : timeSignature.at("beams"))
        bar.beams.push_back(readBoundedIntFromZero(beam, 128));
    if (bar.hasMarker)
        bar.markerTitle = toText(marker.at("title"));

    // This limit also keeps `v` below maxVoiceCount where it indexes voiceLength and voiceUsed.
    const json& voices = measure.at("voices");
    if (exceeds(voices, maxVoiceCount))
        fail("Unsupported voice count");
    int v = 0;
    for (const json& voice : voices) {
        const json& beats = voice.at("beats");
        if (exceeds(beats, maxBeatsPerVoice))
            fail("Too many beats in bar");
        double exactLength = 0.0;
        bool used = false;
        if (beats.is_array()) {
            // All voices share one beat list, one after the other: with 4 beats in the first voice
            // and 2 in the second, the second voice holds entries 4 and 5. Each beat's `voice`
            // tells them apart.
            bar.beats.reserve(bar.beats.size() + beats.size());
            const auto& list = beats.get_ref<const json::array_t&>();
            for (std::size_t i = 0; i < list.size(); ++i) {
                // Looking ahead needs two more beats, so with 4 beats only the first two
                // iterations prefetch.
                if (i + 2 < list.size())
                    prefetchBetween(list[i + 1], list[i + 2]);
                compileBeat(list[i], v, stringCount, exactLength, used, bar.beats);
            }
        } else {
            for (const json& beat : beats)
                compileBeat(beat, v, stringCount, exactLength, used, bar.beats);
        }
        bar.voiceLength[v] = exactLength;
        bar.voiceUsed[v] = used;
        // The sum is in floating point, so a small tolerance absorbs the rounding of tuplets. An
        // unused voice is not compared, and a single used voice that is too long or too short
        // marks the whole bar.
        if (used && std::fabs(exactLength - static_cast<double>(bar.length)) > 0.01)
            bar.durationMismatch = true;
        ++v;
    }
    return bar;
}

} // namespace zoza
