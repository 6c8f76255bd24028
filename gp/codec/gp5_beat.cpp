// Beat and note blocks, with the note effects.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "internal/codec_helpers.h"
#include "gp5_stream.h"
#include "default_objects.h"
#include "score_limits.h"
#include "zoza_json_image.h"

namespace zoza::gp {

// Member keys are passed as views: a member already present is found without
// building a key string.
using namespace std::string_view_literals;

using namespace detail;

namespace {

// Slide types in the bit order of the GP5 slide mask.
constexpr int kSlideBits[6] = {1, 2, 3, 4, -1, -2};

// Turns the 0 that gp5TupletTimes gives for an unsupported number into a failure: 3 gives 2, while
// 8 fails.
int tupletTimes(int enters)
{
    const int times = gp5TupletTimes(enters);
    require(times != 0, "Unsupported tuplet");
    return times;
}

// Seven is the most that the note mask in beat() has room for: string s takes bit 7 - s, so
// strings 1 to 7 take bits 6 to 0. Null strings give 0, and writing any note then fails the string
// check there.
int stringCountOf(const json& track)
{
    const json& strings = track.at("strings");
    return strings.is_null() ? 0 : static_cast<int>(std::min<std::size_t>(strings.size(), 7));
}

const json& noteEffectDefaults()
{
    static const json& defaults = typeTemplates().at("NoteEffect");
    return defaults;
}

// JSON equality of a beat effect, with its "chord" and "mixTableChange" taken
// as null, to the default beat effect; without copying the effect.
bool isDefaultBeatEffect(const json& effect)
{
    static const json& defaults = typeTemplates().at("BeatEffect");
    if (!effect.is_object())
        return false;
    // Counts the members that were compared, so that a member the effect lacks is noticed too: the
    // loop alone would pass an empty object.
    std::size_t others = 0;
    for (auto it = effect.begin(); it != effect.end(); ++it) {
        if (it.key() == "chord" || it.key() == "mixTableChange")
            continue;
        ++others;
        const auto expected = defaults.find(it.key());
        if (expected == defaults.end() || !sameValue(*expected, it.value()))
            return false;
    }
    // The 2 stands for the "chord" and "mixTableChange" of the default effect, which the loop
    // leaves out of the count.
    return others + 2 == defaults.size();
}

} // namespace

// The second number of a tuplet follows from the first, for instance 3 in the time of 2, 6 in the
// time of 4 or 12 in the time of 8. Numbers outside the three groups, such as 4, 8 and 14, give 0.
int gp5TupletTimes(int enters)
{
    if (enters == 3)
        return 2;
    if (enters >= 5 && enters <= 7)
        return 4;
    if (enters >= 9 && enters <= 13)
        return 8;
    return 0;
}

// Serves both directions with one sequence of stream calls, so the order of the calls is the file
// layout. A value passed to int8 and the like matters only when writing, and what comes back
// drives the code after it in either direction. The flags byte comes first because it decides
// which optional blocks follow. State that outlives the call is noteCount, for the limit, and
// lastFrets, for tied notes.
void Gp5Stream::beat(json& beat, int voice, std::int64_t start, const json& track)
{
    // Writing reads the beat where it stands (the caller's, often the score
    // document's own): nothing under it may change, not even to its normal form.
    struct InPlace {
        // The former value is put back on every way out, an exception included, so a failed write
        // does not leave the stream in this mode.
        bool& flag;
        bool was;
        InPlace(bool& f, bool on) : flag(f), was(f) { flag = on; }
        ~InPlace() { flag = was; }
    } inPlace(inPlace_, writing());
    const bool gp5 = major == 5;
    int flags = 0;
    if (writing()) {
        const json& duration = beat.at("duration");
        if (memberFlag(duration, "isDotted"))
            flags |= 0x01;
        const json& effect = beat.at("effect");
        if (!isNullOrAbsent(effect, "chord"))
            flags |= 0x02;
        if (!isNullOrAbsent(beat, "text"))
            flags |= 0x04;
        // A chord or mix table change alone does not set this bit, since isDefaultBeatEffect
        // disregards both; they have the bits 0x02 and 0x10 of their own.
        if (!isDefaultBeatEffect(effect))
            flags |= 0x08;
        if (!isNullOrAbsent(effect, "mixTableChange"))
            flags |= 0x10;
        static const json& tupletDefaults = typeTemplates().at("Tuplet");
        const json* tuplet = findMember(duration, "tuplet");
        // A tuplet equal to the default is left out of the file, so tupletTimes is not asked about
        // it when writing.
        if (!tuplet || !sameValue(*tuplet, tupletDefaults))
            flags |= 0x20;
        // Status 1 is the implied one: it is not stored, and reading fills it in below when the
        // bit is clear.
        if (intValue(beat.at("status")) != 1)
            flags |= 0x40;
    }
    flags = int8(flags, false);

    json& status = slot(beat, "status"sv);
    if (flags & 0x40) {
        const int stored = int8(writing() ? intValue(status) : 0, false);
        if (reading())
            setEnumValue(status, stored);
    } else if (reading()) {
        setEnumValue(status, 1);
    }

    json& duration = slot(beat, "duration"sv);
    // The code is the power of two less 2: a value of 1 gives -2, 4 gives 0, 32 gives 3 and 128
    // gives 5. The range check must come before the shift below, where a code under -2 would mean
    // a negative shift count.
    const int code = int8(writing() ? floorLog2(intAt(duration, "value")) - 2 : 0, true);
    require(code >= -2 && code <= 5, "Invalid note duration");
    if (reading()) {
        duration["value"sv] = 1 << (code + 2);
        duration["isDotted"sv] = (flags & 0x01) != 0;
    }
    if (flags & 0x20) {
        json& tuplet = slot(duration, "tuplet"sv);
        const int enters = int32(writing() ? intAt(tuplet, "enters") : 0, true);
        const int times = tupletTimes(enters);
        // Only the first number is stored; any other second number would
        // read back as another rhythm.
        require(reading() || intAt(tuplet, "times") == times, "Unsupported tuplet");
        if (reading()) {
            tuplet["enters"sv] = enters;
            tuplet["times"sv] = times;
        }
    }

    const int stringCount = stringCountOf(track);
    json& effect = slot(beat, "effect"sv);
    if (flags & 0x02) {
        if (reading()) {
            chord(effect["chord"sv], stringCount);
        } else {
            // The chord block normalises the chord it writes.
            json own = slot(effect, "chord"sv);
            chord(own, stringCount);
        }
    }
    if (flags & 0x04)
        intByteTextField(beat, "text");
    // The note effect every note of the beat starts from; only GP3 beat
    // effects change it, so only those read one (null: the default).
    json noteEffect;
    if (flags & 0x08) {
        // Starts from a full copy of the defaults, so that the notes can take the result over as
        // their whole effect. For other versions it stays null.
        if (reading() && major == 3)
            noteEffect = noteEffectDefaults();
        beatEffect(effect, noteEffect);
    }
    if (flags & 0x10) {
        if (reading()) {
            mixTableChange(effect["mixTableChange"sv]);
        } else {
            // A copy again, so that the beat being written stays as it is whatever mixTableChange
            // does to its argument.
            json own = slot(effect, "mixTableChange"sv);
            mixTableChange(own);
        }
    }

    int mask = 0;
    if (writing()) {
        for (const json& n : beat.at("notes")) {
            const int s = intValue(n.at("string"));
            // Keeps the shift count between 0 and 6 and refuses a note on a string that the loop
            // below would not visit.
            require(s >= 1 && s <= stringCount, "Invalid note string");
            // Notes on strings 1 and 6 set bits 6 and 1, which makes the mask 64 + 2 = 66.
            mask |= 1 << (7 - s);
        }
    }
    mask = int8(mask, false);
    // Taken from the status settled above. A beat with status 0 may have notes, but their frets
    // are not remembered for later ties.
    const bool sounding = intValue(beat.at("status")) != 0;
    // Reading fills the beat's own notes array; nothing is added to the beat
    // itself while the reference is held.
    json* notes = nullptr;
    if (reading()) {
        notes = &beat["notes"sv];
        if (notes->is_array())
            notes->clear();
        else
            *notes = json::array();
        // One place for each bit set in the mask, so that the array need not grow while the notes
        // are added.
        notes->get_ref<json::array_t&>().reserve(static_cast<std::size_t>(std::popcount(static_cast<unsigned>(mask))));
    }
    // Notes are stored in rising string order, whatever their order in the beat. When reading, a
    // bit for a string that the track does not have is passed over.
    for (int s = 1; s <= stringCount; ++s) {
        if (!(mask & (1 << (7 - s))))
            continue;
        // The count runs on from beat to beat and is checked before the note is built, so an
        // oversized file stops here.
        ++noteCount;
        require(noteCount <= maxScoreNotes, ReadFailureKind::TooLarge, "Note limit exceeded");
        static const JsonImage& noteImage = templateImage("Note");
        json fresh;
        json* n = &fresh;
        if (reading()) {
            fresh = noteImage.copy();
            // The template already holds the default effect; it is replaced only when the beat
            // effect really changed something.
            if (!noteEffect.is_null() && !sameValue(noteEffect, noteEffectDefaults()))
                fresh["effect"sv] = noteEffect;
            fresh["string"sv] = s;
        } else {
            // The note is written where it stands; writing only reads it.
            for (json& candidate : beat.at("notes")) {
                if (intValue(candidate.at("string")) == s) {
                    n = &candidate;
                    break;
                }
            }
        }
        note(*n, track, voice, s);
        // Must come after note(): a tied note looks up the fret of the earlier note in this same
        // place. The entries are separate for each voice and string.
        if (reading() && sounding)
            lastFrets[voice][s] = intValue(n->at("value"));
        if (reading())
            notes->push_back(std::move(fresh));
    }
    // The start is not in the file; it is the one the caller passed in.
    if (reading())
        beat["start"sv] = start;

    if (gp5) {
        json& display = slot(beat, "display"sv);
        int word = 0;
        if (writing()) {
            // A default display sets none of its bits: its members are then
            // not looked up one by one.
            static const json& displayDefaults = typeTemplates().at("BeatDisplay");
            const bool plainDisplay = sameValue(display, displayDefaults);
            const int beamDirection = plainDisplay ? 0 : intAt(display, "beamDirection");
            // The octave belongs to the beat and not to its display, so it is looked up even when
            // the display is the default one.
            const int octave = intAt(beat, "octave");
            const int bracket = plainDisplay ? 0 : intAt(display, "tupletBracket");
            if (!plainDisplay && memberFlag(display, "breakBeam"))
                word |= 0x0001;
            if (beamDirection == 2)
                word |= 0x0002;
            if (!plainDisplay && memberFlag(display, "forceBeam"))
                word |= 0x0004;
            if (beamDirection == 1)
                word |= 0x0008;
            if (octave == 1)
                word |= 0x0010;
            // The octave bits do not follow the octave numbers: 3 has 0x0020 and 2 has 0x0040. The
            // reading side below must keep the same pairs.
            if (octave == 3)
                word |= 0x0020;
            if (octave == 2)
                word |= 0x0040;
            if (octave == 4)
                word |= 0x0100;
            if (bracket == 1)
                word |= 0x0200;
            if (bracket == 2)
                word |= 0x0400;
            // This bit announces the extra byte after the word, which carries the number itself.
            if (!plainDisplay && intAt(display, "breakSecondary") != 0)
                word |= 0x0800;
            if (!plainDisplay && memberFlag(display, "breakSecondaryTuplet"))
                word |= 0x1000;
            if (!plainDisplay && memberFlag(display, "forceBracket"))
                word |= 0x2000;
        }
        word = int16(word, true);
        if (reading()) {
            display["breakBeam"sv] = (word & 0x0001) != 0;
            display["forceBeam"sv] = (word & 0x0004) != 0;
            display["breakSecondaryTuplet"sv] = (word & 0x1000) != 0;
            display["forceBracket"sv] = (word & 0x2000) != 0;
            // Where a file sets two bits that exclude each other, the one tested first wins:
            // 0x0008 before 0x0002 here, and 0x0400 before 0x0200 for the bracket. A word of
            // 0x0048 means beam direction 1 and, further down, octave 2.
            setEnumValue(display["beamDirection"sv], (word & 0x0008) ? 1 : (word & 0x0002) ? 2 : 0);
            setEnumValue(display["tupletBracket"sv], (word & 0x0400) ? 2 : (word & 0x0200) ? 1 : 0);
        }
        if (word & 0x0800) {
            const int breakSecondary = int8(writing() ? intAt(display, "breakSecondary") : 0, false);
            if (reading())
                display["breakSecondary"sv] = breakSecondary;
        }
        // After the last use of `display`: setting the octave may add a member to the beat.
        if (reading()) {
            const int octave = (word & 0x0100) ? 4 : (word & 0x0040) ? 2 : (word & 0x0020) ? 3 : (word & 0x0010) ? 1 : 0;
            setEnumValue(beat["octave"sv], octave);
        }
    }
}

void Gp5Stream::note(json& note, const json& track, int voice, int string)
{
    const bool gp5 = major == 5;
    // Bit 0x20 is set from the start, so every written note carries its type and its fret.
    int flags = 0x20;
    if (writing()) {
        const json& effect = note.at("effect");
        const double percent = note.at("durationPercent").get<double>();
        // Written as a negated comparison so that a NaN counts as different from 1 and sets the
        // bit.
        if (!(std::fabs(percent - 1.0) < 0.001))
            flags |= 0x01;
        // Most notes have the default effect, whose members set none of
        // these flags: its members are then not looked up one by one.
        const bool plainEffect = sameValue(effect, noteEffectDefaults());
        if (!plainEffect && memberFlag(effect, "heavyAccentuatedNote"))
            flags |= 0x02;
        if (!plainEffect && memberFlag(effect, "ghostNote"))
            flags |= 0x04;
        // Set for any effect that is not the default, even one that differs only in an accent or a
        // finger. noteEffects then still writes its flag bytes, which may be zero.
        if (!plainEffect)
            flags |= 0x08;
        // A velocity of 95 is the implied one and is not stored; without the bit, reading leaves
        // the velocity that the note already has.
        if (intAt(note, "velocity") != 95)
            flags |= 0x10;
        if (!plainEffect && memberFlag(effect, "accentuatedNote"))
            flags |= 0x40;
        if (!plainEffect && (intAt(effect, "leftHandFinger") != -1 || intAt(effect, "rightHandFinger") != -1))
            flags |= 0x80;
    }
    flags = int8(flags, false);
    if (reading()) {
        json& effect = note["effect"sv];
        effect["ghostNote"sv] = (flags & 0x04) != 0;
        effect["accentuatedNote"sv] = (flags & 0x40) != 0;
        if (gp5)
            effect["heavyAccentuatedNote"sv] = (flags & 0x02) != 0;
    }

    int type = 0;
    if (flags & 0x20) {
        type = int8(writing() ? intValue(note.at("type")) : 0, false);
        if (reading())
            setEnumValue(note["type"sv], type);
    }
    // These two bytes carry nothing that is kept, but they must be passed over when the bit is
    // set, or everything after them would be read from the wrong place.
    if (!gp5 && (flags & 0x01)) {
        int8(0, true);
        int8(0, true);
    }
    if (flags & 0x10) {
        // Dynamic n stands for velocity 16n - 1: 95 gives 96 / 16 = 6, and 6 reads back as 95. The
        // sum is taken in 64 bits, so adding 1 cannot overflow.
        const int dynamic = int8(writing() ? (std::int64_t(intAt(note, "velocity")) + 1) / 16 : 0, true);
        if (reading())
            note["velocity"sv] = dynamic * 16 - 1;
    }
    if (flags & 0x20) {
        // A note of type 2 is written with fret 0, because reading does not use its stored fret
        // but takes the last one on the same voice and string.
        int fret = int8(writing() ? (type == 2 ? 0 : intValue(note.at("value"))) : 0, true);
        if (reading()) {
            if (type == 2)
                fret = lastFrets[voice][string];
            // Frets outside 0 to 99 are treated by version: a stored 120 becomes 0 in version 5
            // and 99 in older ones, while -1 becomes 0 in both.
            if (gp5)
                fret = (fret < 0 || fret > 99) ? 0 : fret;
            else
                fret = fret < 0 ? 0 : (fret > 99 ? 99 : fret);
            note["value"sv] = fret;
        }
    }
    if (flags & 0x80) {
        json& effect = slot(note, "effect"sv);
        // One bit covers both hands, so both bytes are present as soon as either finger is set, in
        // this order.
        for (const char* hand : {"leftHandFinger", "rightHandFinger"}) {
            const int finger = int8(writing() ? intValue(effect.at(hand)) : 0, true);
            if (reading())
                setEnumValue(effect[std::string_view(hand)], finger);
        }
    }
    if (gp5) {
        if (flags & 0x01) {
            const double percent = float64(writing() ? note.at("durationPercent").get<double>() : 0.0);
            if (reading())
                note["durationPercent"sv] = percent;
        }
        const int second = int8(writing() && memberFlag(note, "swapAccidentals") ? 0x02 : 0, false);
        if (reading())
            note["swapAccidentals"sv] = (second & 0x02) != 0;
    }
    // Taken only after the note's own members are read: adding one (a
    // velocity the note lacked) moves the others.
    json& effect = slot(note, "effect"sv);
    if (flags & 0x08)
        noteEffects(note, effect, track, string);

    // Runs last because both cases need the note's fret, which must have been read, and the
    // harmonic that noteEffects left in the effect.
    if (!gp5 && reading()) {
        json& harmonic = effect["harmonic"sv];
        if (harmonic.is_object()) {
            const std::string harmonicType = harmonic.value("$type", "");
            if (harmonicType == "TappedHarmonic") {
                // A tapped harmonic is placed 12 frets above the fretted note: fret 5 gives 17.
                harmonic["fret"sv] = intValue(note["value"sv]) + 12;
            } else if (harmonicType == "ArtificialHarmonic" &&
                       (harmonic["pitch"sv].is_null() || harmonic["octave"sv].is_null())) {
                // Older files name an artificial harmonic without its pitch; a
                // GP5 file must carry one, so take it as the harmonic an octave
                // above the fretted note, as those files' own artificial
                // harmonics sound.
                // Only the pitch class is kept; the sum is taken wide because
                // a file's tuning and offset are whole 32-bit numbers.
                const json& strings = track.at("strings");
                // Strings are numbered from 1 and the array from 0. A string value of 64 with fret
                // 5 and offset 0 gives 69, and 69 % 12 is pitch class 9.
                const std::int64_t pitch =
                    std::int64_t(intAt(strings.at(static_cast<std::size_t>(string - 1)), "value")) +
                    intValue(note["value"sv]) + intAt(track, "offset");
                harmonic["pitch"sv] = gp5PitchClass(static_cast<int>(pitch % 12), 100, "");
                harmonic["octave"sv] = enumObject("Octave", 1);
            }
        }
    }
}

// Two flag bytes come first and the blocks they announce follow in a fixed order, which must stay
// the same for reading and writing. note() has to settle the fret before it calls this, because
// the harmonic's pitch is worked out from it.
void Gp5Stream::noteEffects(json& note, json& effect, const json& track, int string)
{
    int flags1 = 0;
    int flags2 = 0;
    if (writing()) {
        if (!isNullOrAbsent(effect, "bend"))
            flags1 |= 0x01;
        if (memberFlag(effect, "hammer"))
            flags1 |= 0x02;
        if (memberFlag(effect, "letRing"))
            flags1 |= 0x08;
        if (!isNullOrAbsent(effect, "grace"))
            flags1 |= 0x10;
        if (memberFlag(effect, "staccato"))
            flags2 |= 0x01;
        if (memberFlag(effect, "palmMute"))
            flags2 |= 0x02;
        if (!isNullOrAbsent(effect, "tremoloPicking"))
            flags2 |= 0x04;
        if (sizeAt(effect, "slides") != 0)
            flags2 |= 0x08;
        if (!isNullOrAbsent(effect, "harmonic"))
            flags2 |= 0x10;
        if (!isNullOrAbsent(effect, "trill"))
            flags2 |= 0x20;
        if (memberFlag(effect, "vibrato"))
            flags2 |= 0x40;
    }
    flags1 = int8(flags1, false);
    // Version 3 has only the first byte. With flags2 at 0, every block that depends on the second
    // one is skipped.
    flags2 = major >= 4 ? int8(flags2, false) : 0;
    if (reading()) {
        effect["hammer"sv] = (flags1 & 0x02) != 0;
        effect["letRing"sv] = (flags1 & 0x08) != 0;
        if (major >= 4) {
            effect["staccato"sv] = (flags2 & 0x01) != 0;
            effect["palmMute"sv] = (flags2 & 0x02) != 0;
            // A vibrato that the effect already has is kept even when the bit is clear.
            effect["vibrato"sv] = (flags2 & 0x40) != 0 || effect.value("vibrato", false);
        }
    }

    if (flags1 & 0x01)
        bendEffect(slot(effect, "bend"sv));
    if (flags1 & 0x10)
        graceEffect(slot(effect, "grace"sv));
    if (flags2 & 0x04) {
        // The template supplies the members that the file does not store; only the duration value
        // is filled in afterwards.
        if (reading())
            effect["tremoloPicking"sv] = templateFor("TremoloPickingEffect");
        json& duration = slot(slot(effect, "tremoloPicking"sv), "duration"sv);
        // Codes 1 to 3 stand for the duration values 8, 16 and 32: 16 gives 4 - 2 = 2, and 1 << (2
        // + 2) is 16 again.
        const int code = int8(writing() ? floorLog2(intAt(duration, "value")) - 2 : 0, true);
        require(code >= 1 && code <= 3, "Invalid tremolo picking");
        if (reading())
            duration["value"sv] = 1 << (code + 2);
    }
    // In version 3 a slide is a single bit of the first flag byte and carries no type, so it is
    // taken as type 1.
    if (major == 3 && reading() && (flags1 & 0x04))
        effect["slides"sv] = json::array({enumObject("SlideType", 1)});
    if (flags2 & 0x08) {
        if (major == 4) {
            // A byte outside the six slide types cannot be written again;
            // only a damaged file has one, and it is dropped on reading so
            // that the score can still be saved.
            const int type = int8(0, true);
            const bool known = std::find(std::begin(kSlideBits), std::end(kSlideBits), type) != std::end(kSlideBits);
            effect["slides"sv] = known ? json::array({enumObject("SlideType", type)}) : json::array();
        } else {
            // Each slide type has the bit of its place in kSlideBits: types 2 and -1 take bits 1
            // and 4, so the mask is 2 + 16 = 18. Reading 18 gives 2 and then -1, in table order
            // and not in order of type, which is one reason why slides are sorted before songs are
            // compared.
            int mask = 0;
            if (writing()) {
                for (const json& slide : effect.at("slides")) {
                    const int type = intValue(slide);
                    for (int bit = 0; bit < 6; ++bit) {
                        if (kSlideBits[bit] == type)
                            mask |= 1 << bit;
                    }
                }
            }
            mask = int8(mask, false);
            if (reading()) {
                json slides = json::array();
                for (int bit = 0; bit < 6; ++bit) {
                    if (mask & (1 << bit))
                        slides.push_back(enumObject("SlideType", kSlideBits[bit]));
                }
                effect["slides"sv] = std::move(slides);
            }
        }
    }
    if (flags2 & 0x10) {
        int pitch = 0;
        // The pitch is worked out only when reading; when writing, harmonic is given 0.
        if (reading()) {
            const json& strings = track.at("strings");
            pitch = intAt(strings.at(static_cast<std::size_t>(string - 1)), "value") + intValue(note["value"sv]) +
                    intAt(track, "offset");
        }
        harmonic(slot(effect, "harmonic"sv), pitch);
    }
    if (flags2 & 0x20) {
        if (reading())
            effect["trill"sv] = templateFor("TrillEffect");
        json& trill = slot(effect, "trill"sv);
        int8Field(trill, "fret", true);
        json& duration = slot(trill, "duration"sv);
        // The offset is 3 here and not 2 as for the other durations: periods 1 to 4 stand for the
        // values 16, 32, 64 and 128. A value of 32 gives 5 - 3 = 2, and 1 << (2 + 3) is 32 again.
        const int period = int8(writing() ? floorLog2(intAt(duration, "value")) - 3 : 0, true);
        require(period >= 1 && period <= 4, "Invalid trill period");
        if (reading())
            duration["value"sv] = 1 << (period + 3);
    }
}

} // namespace zoza::gp
