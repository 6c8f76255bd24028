#include "app/score/compile_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "app/score/compile_readers.h"
#include "gp/shared/field_readers.h"

namespace zoza {

using nlohmann::json;
using namespace zoza::compile;

namespace {

constexpr int kMaxTick = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

// Arrays count their elements and objects their members; other values are not
// collections and are not limited here.
bool exceeds(const json& collection, std::size_t limit)
{
    return (collection.is_array() || collection.is_object()) && collection.size() > limit;
}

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
    if ((grace.duration & (grace.duration - 1)) != 0)
        fail("Invalid grace duration");
    grace.transition = readBoundedIntFromZero(graceObject.at("transition").at("value"), 3);
    grace.isDead = optionalBool(graceObject, "isDead", false);
    grace.isOnBeat = optionalBool(graceObject, "isOnBeat", false);
    note.grace = grace;
}

Note compileNote(const json& noteObject, int octave, int stringCount)
{
    Note note;
    note.octave = octave;

    const std::int64_t string = readInt64(noteObject.at("string"));
    if (string < 1 || string > stringCount)
        fail("Score value out of bounds");
    note.string = static_cast<int>(string);

    const std::int64_t fret = readInt64(noteObject.at("value"));
    if (fret < -1 || fret > 255)
        fail("Score value out of bounds");
    note.fret = static_cast<int>(fret);

    note.type = enumInt(noteObject.at("type"));
    note.velocity = readBoundedIntFromZero(atVelocity(noteObject), 127);

    const json& effect = noteObject.at("effect");
    note.ghostNote = toBool(effect.at("ghostNote"));
    note.hammer = toBool(effect.at("hammer"));
    note.letRing = toBool(effect.at("letRing"));
    note.palmMute = toBool(effect.at("palmMute"));
    note.vibrato = toBool(effect.at("vibrato"));
    note.accentuatedNote = toBool(effect.at("accentuatedNote"));
    note.heavyAccentuatedNote = toBool(effect.at("heavyAccentuatedNote"));
    note.leftHandFinger = enumInt(effect.at("leftHandFinger"));
    note.rightHandFinger = enumInt(effect.at("rightHandFinger"));
    note.staccato = optionalBool(effect, "staccato", false);
    if (const json* bend = member(effect, "bend"))
        note.bend = bendPoints(*bend);

    if (const json* harmonic = objectMember(effect, "harmonic")) {
        note.harmonicType = optionalInt(*harmonic, "type", 1);
        note.harmonicFret = optionalInt(*harmonic, "fret", 12);
        if (const json* pitch = objectMember(*harmonic, "pitch"))
            note.harmonicPitch = optionalInt(*pitch, "value", 0);
        if (const json* harmonicOctave = objectMember(*harmonic, "octave"))
            note.harmonicOctave = enumInt(*harmonicOctave);
    }

    if (const json* trill = objectMember(effect, "trill")) {
        note.trillFret = optionalInt(*trill, "fret", 0);
        // A trill always has a speed; one without "duration" is malformed.
        note.trillDuration = optionalInt(trill->at("duration"), "value", 16);
    }

    if (const json* tremolo = presentMember(effect, "tremoloPicking")) {
        if (!tremolo->is_object())
            throw json::type_error::create(
                305, std::string("cannot use operator[] with a string argument with ") + tremolo->type_name(),
                tremolo);
        note.tremoloPicking = readUnboundedInt(tremolo->at("duration").at("value"));
        if (note.tremoloPicking != 8 && note.tremoloPicking != 16 && note.tremoloPicking != 32)
            fail("Invalid tremolo picking duration");
    }

    note.swapAccidentals = optionalBool(noteObject, "swapAccidentals", false);

    if (const json* percent = member(noteObject, "durationPercent"))
        note.durationPercent = percent->is_boolean() ? (percent->get<bool>() ? 1.0 : 0.0) : percent->get<double>();
    if (!std::isfinite(note.durationPercent) || note.durationPercent <= 0.0 || note.durationPercent > 1000.0)
        fail("Invalid note sound duration");

    if (const json* grace = presentMember(effect, "grace"))
        compileGrace(*grace, note);

    for (const json& slide : effect.at("slides"))
        note.slides.push_back(enumInt(slide));
    return note;
}

// One beat of voice `voice`; adds its exact length to `exactLength` and marks
// the voice used when the beat takes time.
Beat compileBeat(const json& beatObject, int voice, int stringCount, double& exactLength, bool& used)
{
    Beat beat;
    beat.voice = voice;
    beat.start = readBoundedIntFromZero(beatObject.at("start"), kMaxTick);
    beat.status = enumInt(beatObject.at("status"));

    const json& duration = beatObject.at("duration");
    beat.durationValue = readBoundedIntFromOne(duration.at("value"), 128);
    beat.isDotted = toBool(duration.at("isDotted"));
    const json& tuplet = duration.at("tuplet");
    beat.tupletEnters = readBoundedIntFromOne(tuplet.at("enters"), 128);
    beat.tupletTimes = readBoundedIntFromOne(tuplet.at("times"), 128);

    if (beat.status != 0) {
        // The exact length, so that tuplets that fill a bar are not reported as
        // mismatched through the truncation of their tick lengths.
        double q = 3840.0 / beat.durationValue;
        if (beat.isDotted)
            q *= 1.5;
        exactLength += beat.tupletTimes * q / beat.tupletEnters;
        used = true;
    }
    int ticks = 3840 / beat.durationValue;
    if (beat.isDotted)
        ticks += ticks / 2;
    beat.durationTicks = ticks * beat.tupletTimes / beat.tupletEnters;

    beat.octave = enumInt(beatObject.at("octave"));
    if (const json& text = beatObject.at("text"); !text.is_null())
        beat.text = toText(text);

    const json& effect = beatObject.at("effect");
    beat.slapEffect = enumInt(effect.at("slapEffect"));
    beat.pickStroke = enumInt(effect.at("pickStroke"));
    beat.vibrato = optionalBool(effect, "vibrato", false);
    beat.fadeIn = optionalBool(effect, "fadeIn", false);
    beat.hasRasgueado = optionalBool(effect, "hasRasgueado", false);
    if (const json* tremoloBar = member(effect, "tremoloBar"))
        beat.tremoloBar = bendPoints(*tremoloBar);

    if (const json* stroke = objectMember(effect, "stroke")) {
        beat.strokeDirection = enumInt(stroke->at("direction"));
        beat.strokeValue = optionalInt(*stroke, "value", 16);
    }

    if (const json* mix = objectMember(effect, "mixTableChange")) {
        beat.mixTableChange = *mix;
        if (const json* wah = objectMember(*mix, "wah")) {
            beat.wahValue = optionalInt(*wah, "value", -1);
            beat.wahDisplay = optionalBool(*wah, "display", false);
        }
    }

    if (const json* display = member(beatObject, "display")) {
        beat.beamDirection = enumInt(display->at("beamDirection"));
        beat.breakSecondary = optionalInt(*display, "breakSecondary", 0);
        beat.breakBeam = toBool(display->at("breakBeam"));
        beat.forceBeam = toBool(display->at("forceBeam"));
        beat.forceBracket = optionalBool(*display, "forceBracket", false);
    }

    if (const json& chord = effect.at("chord"); !chord.is_null()) {
        beat.chordName = toText(chord.at("name"));
        beat.chord = chord;
    }

    if (const json& mix = atMixTableChange(effect); !mix.is_null()) {
        if (const json& tempo = mix.at("tempo"); !tempo.is_null())
            beat.mixTempo = readUnboundedInt(tempo.at("value"));
    }

    const json& notes = beatObject.at("notes");
    if (exceeds(notes, maxNotesPerBeat))
        fail("Too many notes in beat");
    if (notes.is_array())
        beat.notes.reserve(notes.size());
    for (const json& note : notes)
        beat.notes.push_back(compileNote(note, beat.octave, stringCount));
    return beat;
}

} // namespace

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
    std::stable_sort(points.begin(), points.end(),
                     [](const BendPoint& a, const BendPoint& b) { return a.position < b.position; });
    return points;
}

Bar compileBar(const json& measure, const json& measureHeaders, int stringCount, int barCount)
{
    Bar bar;
    if (measure.is_object()) {
        if (const json* lineBreak = member(measure, "lineBreak"))
            bar.lineBreak = readBoundedIntFromZero(lineBreak->at("value"), 2);
    }
    bar.headerIndex = readBoundedIntFromZero(measure.at("headerIndex"), barCount - 1);
    const json& header = measureHeaders.at(static_cast<std::size_t>(bar.headerIndex));

    const json& timeSignature = header.at("timeSignature");
    bar.numerator = readBoundedIntFromOne(timeSignature.at("numerator"), 128);
    bar.denominator = readBoundedIntFromOne(timeSignature.at("denominator").at("value"), 128);
    bar.start = readBoundedIntFromZero(header.at("start"), kMaxTick);
    bar.length = bar.numerator * 3840 / bar.denominator;
    bar.isRepeatOpen = toBool(header.at("isRepeatOpen"));
    bar.repeatClose = readBoundedIntFromMinusOne(header.at("repeatClose"), 255);
    bar.repeatAlternative = readBoundedIntFromZero(header.at("repeatAlternative"), 255);
    bar.hasDoubleBar = toBool(header.at("hasDoubleBar"));
    const json& key = header.at("keySignature").at("value");
    bar.keySignature = readBoundedInt(key.at(0), -7, 7);
    bar.keyMinor = readBoundedIntFromZero(key.at(1), 1);
    const json& marker = header.at("marker");
    bar.hasMarker = !marker.is_null();
    if (const json* direction = presentMember(header, "direction"))
        bar.direction = optionalText(*direction, "name", std::string());
    if (const json* fromDirection = presentMember(header, "fromDirection"))
        bar.fromDirection = optionalText(*fromDirection, "name", std::string());
    bar.tripletFeel = enumInt(header.at("tripletFeel"));
    for (const json& beam : timeSignature.at("beams"))
        bar.beams.push_back(readBoundedIntFromZero(beam, 128));
    if (bar.hasMarker)
        bar.markerTitle = toText(marker.at("title"));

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
        if (beats.is_array())
            bar.beats.reserve(bar.beats.size() + beats.size());
        for (const json& beat : beats)
            bar.beats.push_back(compileBeat(beat, v, stringCount, exactLength, used));
        bar.voiceLength[v] = exactLength;
        bar.voiceUsed[v] = used;
        if (used && std::fabs(exactLength - static_cast<double>(bar.length)) > 0.01)
            bar.durationMismatch = true;
        ++v;
    }
    return bar;
}

} // namespace zoza
