// Beat effect, bend, grace note, harmonic and chord blocks.

#include <string_view>

#include "internal/codec_helpers.h"
#include "gp5_stream.h"
#include "default_objects.h"

namespace zoza::gp {

// Member keys are passed as views: a member already present is found without
// building a key string.
using namespace std::string_view_literals;

using namespace detail;

namespace {

// The note value of a stroke speed code.
int strokeValue(int code)
{
    // Codes 1 to 6 map to 128 down to 4, so code 3 gives 1 << 5 = 32. The two clamps keep the
    // shift amount between 2 and 8 whatever byte the file holds. beatEffect does the inverse when
    // writing with 8 - floorLog2(value), which turns 32 back into 3.
    if (code < 0)
        return 128;
    if (code > 6)
        return 4;
    return 1 << (8 - code);
}

json bendPoint(std::int64_t position, std::int64_t value, bool vibrato)
{
    json point = templateFor("BendPoint");
    point["position"sv] = position;
    point["value"sv] = value;
    point["vibrato"sv] = vibrato;
    return point;
}

// The members a chord of only a name, a first fret and frets leaves empty.
constexpr const char* kFullChordOnly[] = {"sharp", "root",  "type",     "extension", "bass", "tonality",
                                          "add",   "fifth", "ninth",    "eleventh",  "show"};

// Called from both directions of chord: before the full block is written for a chord not marked
// newFormat, and after reading a full block that turned out to hold nothing more than a name and
// frets. Scalars become null and lists become empty arrays, so both routes leave the same shape.
void clearFullChordMembers(json& chord)
{
    for (const char* name : kFullChordOnly)
        chord[std::string_view(name)] = nullptr;
    for (const char* name : {"barres", "omissions", "fingerings"})
        chord[std::string_view(name)] = json::array();
}

// Whether a chord read from a full block says nothing beyond its name, first
// fret and frets: no spelling, root, type, alterations, barres, omissions,
// fingerings or shown diagram. This is the block the writer makes of such a
// chord.
bool saysOnlyNameAndFrets(const json& chord)
{
    // Every member is fetched with at(), which throws when it is missing, so this may run only
    // after chord has filled in the whole block.
    for (const char* name : {"sharp", "add", "show"}) {
        if (chord.at(name) != false)
            return false;
    }
    for (const char* name : {"root", "bass", "type", "extension", "tonality", "fifth", "ninth", "eleventh"}) {
        if (intAt(chord, name) != 0)
            return false;
    }
    if (!chord.at("barres").empty())
        return false;
    // The writer stores 1 for each omission slot it has no entry for, so a list of all true
    // carries no information. A single false means the file did say something.
    for (const json& omitted : chord.at("omissions")) {
        if (omitted != true)
            return false;
    }
    // -2 is what the writer puts in a finger slot it has no entry for, so that value alone counts
    // as unsaid.
    for (const json& finger : chord.at("fingerings")) {
        if (intValue(finger) != -2)
            return false;
    }
    return true;
}

} // namespace

// One routine serves both directions. The flag bytes come first, and each set bit announces a
// block that follows in fixed order: slap, tremolo bar, stroke, pick stroke. The flags are tested
// again after passing through int8, so a bit set without its block, or a block without its bit,
// would shift everything after it.
void Gp5Stream::beatEffect(json& effect, json& noteEffect)
{
    int flags1 = 0;
    int flags2 = 0;
    if (writing()) {
        static const json& strokeDefaults = typeTemplates().at("BeatStroke");
        if (memberFlag(effect, "vibrato"))
            flags1 |= 0x02;
        if (memberFlag(effect, "fadeIn"))
            flags1 |= 0x10;
        if (intAt(effect, "slapEffect") != 0)
            flags1 |= 0x20;
        // A stroke equal to the template default is left out of the file; the reader then simply
        // keeps the stroke that the effect already has.
        const json* stroke = findMember(effect, "stroke");
        if (!stroke || !sameValue(*stroke, strokeDefaults))
            flags1 |= 0x40;
        if (memberFlag(effect, "hasRasgueado"))
            flags2 |= 0x01;
        if (intAt(effect, "pickStroke") != 0)
            flags2 |= 0x02;
        if (!isNullOrAbsent(effect, "tremoloBar"))
            flags2 |= 0x04;
    }
    flags1 = int8(flags1, false);
    // Version 3 has no second flag byte. Leaving flags2 at 0 keeps the later blocks from consuming
    // bytes that are not there.
    flags2 = major >= 4 ? int8(flags2, false) : 0;
    if (reading()) {
        effect["vibrato"sv] = (flags1 & 0x02) != 0;
        effect["fadeIn"sv] = (flags1 & 0x10) != 0;
        // In version 3 these bits belong to the beat as a whole but describe notes, so they go to
        // noteEffect instead of effect. When both harmonic bits are set, the natural one wins. The
        // writer never sets these bits, since it only produces version 5.
        if (major == 3) {
            noteEffect["vibrato"sv] = (flags1 & 0x01) != 0;
            if (flags1 & 0x04)
                noteEffect["harmonic"sv] = templateFor("NaturalHarmonic");
            else if (flags1 & 0x08)
                noteEffect["harmonic"sv] = templateFor("ArtificialHarmonic");
        }
    }

    if (flags1 & 0x20) {
        const int slap = int8(writing() ? intValue(effect.at("slapEffect")) : 0, true);
        if (reading())
            setEnumValue(effect["slapEffect"sv], slap);
        // Version 3 follows the slap byte with an int32 in every case, so it must be consumed even
        // when slap is nonzero and the amount goes unused. With slap 0 the block is a tremolo bar:
        // an amount of 100 becomes a curve from 0 to -4 at position 6 and back to 0 at position
        // 12.
        if (major == 3) {
            const int amount = int32(0, true);
            if (slap == 0) {
                json bar = templateFor("BendEffect");
                setEnumValue(bar["type"sv], 6);
                bar["value"sv] = amount;
                bar["points"sv] = json::array({bendPoint(0, 0, false),
                                             bendPoint(6, roundToInt(-static_cast<double>(amount) / 25.0), false),
                                             bendPoint(12, 0, false)});
                effect["tremoloBar"sv] = std::move(bar);
            }
        }
    }
    if (major >= 4 && (flags2 & 0x04))
        bendEffect(slot(effect, "tremoloBar"sv));

    if (flags1 & 0x40) {
        json& stroke = slot(effect, "stroke"sv);
        int first = 0;
        int second = 0;
        if (writing()) {
            const int direction = intAt(stroke, "direction");
            const int value = intAt(stroke, "value");
            // Value 16 gives 8 - 4 = 4, which strokeValue turns back into 16. Value 0 has no
            // logarithm and is given code 0. The later clamp to plus or minus 1 << 20 makes the
            // narrowing to int harmless.
            const std::int64_t code = value == 0 ? 0 : 8 - floorLog2(value);
            if (direction == 1)
                first = static_cast<int>(std::max<std::int64_t>(std::min<std::int64_t>(code, 1 << 20), -(1 << 20)));
            else if (direction == 2)
                second = static_cast<int>(std::max<std::int64_t>(std::min<std::int64_t>(code, 1 << 20), -(1 << 20)));
        }
        // Both bytes are present whenever the stroke flag is set, one per direction, and the
        // unused one is 0. The writer puts direction 1 in the first byte and direction 2 in the
        // second, matching the version 5 order used below.
        first = int8(first, true);
        second = int8(second, true);
        if (reading()) {
            int direction = 0;
            int value = 0;
            // GP3 and GP4 files keep the two directions in the other order.
            const int down = major == 5 ? 2 : 1;
            const int up = major == 5 ? 1 : 2;
            // The second byte is looked at first, so it decides when a file has both filled. With
            // both at 0, the direction and the value are stored as 0.
            if (second != 0) {
                direction = down;
                value = strokeValue(second);
            } else if (first != 0) {
                direction = up;
                value = strokeValue(first);
            }
            setEnumValue(stroke["direction"sv], direction);
            stroke["value"sv] = value;
        }
    }
    if (major >= 4) {
        if (reading())
            effect["hasRasgueado"sv] = (flags2 & 0x01) != 0;
        // The rasgueado bit has no block of its own, while the pick stroke bit is followed by one
        // signed byte, the last of this effect.
        if (flags2 & 0x02) {
            const int pickStroke = int8(writing() ? intValue(effect.at("pickStroke")) : 0, true);
            if (reading())
                setEnumValue(effect["pickStroke"sv], pickStroke);
        }
    }
}

// Shared by every bend-shaped block, including the tremolo bar of beatEffect. The layout is type,
// value, point count, then position, value and vibrato for each point. A read bend with no points
// ends up as null, so callers must be ready for a member that was announced but came out empty.
void Gp5Stream::bendEffect(json& bend)
{
    if (reading()) {
        bend = templateFor("BendEffect");
        bend["points"sv] = json::array();
    }
    const int type = int8(writing() ? intValue(bend.at("type")) : 0, true);
    if (reading())
        setEnumValue(bend["type"sv], type);
    int32Field(bend, "value");
    const std::size_t pointsToWrite = writing() ? sizeAt(bend, "points") : 0;
    // The size is capped before the conversion so that it cannot wrap into a small or negative
    // number; 4096 is the limit handed to count.
    const int n = count(static_cast<std::int64_t>(std::min<std::size_t>(pointsToWrite, 1u << 30)), 4096);
    json points = json::array();
    for (int i = 0; i < n; ++i) {
        std::int64_t position = 0;
        std::int64_t value = 0;
        bool vibrato = false;
        if (writing()) {
            const json& point = bend.at("points").at(static_cast<std::size_t>(i));
            // The file uses a finer scale than the tree: position 12 is stored as 60 and value 4
            // as 100. Reading divides and rounds, so a stored position of 62 becomes 12. The
            // products are formed in 64 bits so that large members cannot overflow int.
            position = std::int64_t(intAt(point, "position")) * 5;
            value = std::int64_t(intAt(point, "value")) * 25;
            vibrato = memberFlag(point, "vibrato");
        }
        position = int32(position, true);
        value = int32(value, true);
        vibrato = int8(vibrato ? 1 : 0, false) != 0;
        if (reading())
            points.push_back(bendPoint(roundToInt(static_cast<double>(position) / 5.0),
                                       roundToInt(static_cast<double>(value) / 25.0), vibrato));
    }
    if (reading()) {
        if (n == 0)
            bend = nullptr;
        else
            bend["points"sv] = std::move(points);
    }
}

// The order of fields depends on the version. Version 5 has fret, dynamic, transition, duration
// and flags; older files have fret, dynamic, duration and then transition, which is why the older
// transition is read near the end.
void Gp5Stream::graceEffect(json& grace)
{
    const bool gp5 = major == 5;
    if (reading())
        grace = templateFor("GraceEffect");
    // The fret is a signed byte before version 5 because -1 marks a dead note there. Version 5
    // reads it unsigned and has a flag for dead notes.
    const int fret = int8(writing() ? intValue(grace.at("fret")) : 0, !gp5);
    // Velocity is kept in steps of 16: 95 gives 96 / 16 = 6, and reading returns 6 * 16 - 1 = 95.
    // A velocity between steps is rounded down, so 100 also comes back as 95.
    const int dynamic = int8(writing() ? (std::int64_t(intAt(grace, "velocity")) + 1) / 16 : 0, false);
    const int transition = gp5 ? int8(writing() ? intValue(grace.at("transition")) : 0, false) : 0;
    // Duration 32 is stored as 7 - 5 = 2 and read back as 1 << 5 = 32. The check below keeps the
    // shift in the reading part from going negative; code 7 is the longest, a duration of 1.
    const int code = int8(writing() ? 7 - floorLog2(intAt(grace, "duration")) : 0, false);
    require(code <= 7, "Invalid grace duration");
    int flags = 0;
    if (gp5) {
        if (writing())
            flags = (memberFlag(grace, "isDead") ? 0x01 : 0) | (memberFlag(grace, "isOnBeat") ? 0x02 : 0);
        flags = int8(flags, false);
    }
    if (!reading())
        return;
    grace["fret"sv] = fret;
    grace["velocity"sv] = dynamic * 16 - 1;
    if (gp5)
        setEnumValue(grace["transition"sv], transition);
    grace["duration"sv] = 1 << (7 - code);
    if (gp5) {
        grace["isDead"sv] = (flags & 0x01) != 0;
        grace["isOnBeat"sv] = (flags & 0x02) != 0;
    } else {
        setEnumValue(grace["transition"sv], int8(0, true));
        grace["isDead"sv] = fret == -1;
        grace["isOnBeat"sv] = false;
        // A dead grace note of an older file is stored with fret -1, which a
        // GP5 file cannot hold; its fret is meaningless, so keep it as 0.
        if (fret == -1)
            grace["fret"sv] = 0;
    }
}

// pitch matters only for files before version 5, where an artificial harmonic is stored as a code
// relative to the note it sits on. Version 5 stores the harmonic's own pitch and octave after the
// type.
void Gp5Stream::harmonic(json& harmonic, int pitch)
{
    const bool gp5 = major == 5;
    const int type = int8(writing() ? intValue(harmonic.at("type")) : 0, true);
    if (reading()) {
        // These three codes carry no further bytes. For a note of pitch 40, code 15 gives pitch 47
        // in octave 1, code 17 gives pitch 40 in octave 2, and code 22 gives pitch 40 in octave 1.
        if (!gp5 && (type == 15 || type == 17 || type == 22)) {
            harmonic = templateFor("ArtificialHarmonic");
            harmonic["pitch"sv] = gp5PitchClass(type == 15 ? pitch + 7 : pitch, 100, "");
            harmonic["octave"sv] = enumObject("Octave", type == 17 ? 2 : 1);
            return;
        }
        static constexpr const char* kTypes[5] = {"NaturalHarmonic", "ArtificialHarmonic", "TappedHarmonic",
                                                  "PinchHarmonic", "SemiHarmonic"};
        // The range check guards the table index, as type 1 is the first entry. It runs only on
        // reading.
        require(type >= 1 && type <= 5, "Invalid harmonic type");
        harmonic = templateFor(kTypes[type - 1]);
    }
    // Only types 2 and 3 have extra bytes, and only in version 5. The other types end after the
    // type byte.
    if (gp5 && type == 2) {
        int just = 0;
        int accidental = 0;
        int octave = 0;
        if (writing()) {
            require(!isNullOrAbsent(harmonic, "pitch") && !isNullOrAbsent(harmonic, "octave"),
                    "Artificial harmonic requires pitch and octave");
            const json& pitchClass = harmonic.at("pitch");
            just = intValue(pitchClass.at("just"));
            accidental = intValue(pitchClass.at("accidental"));
            octave = intValue(harmonic.at("octave"));
        }
        just = int8(just, false);
        accidental = int8(accidental, true);
        octave = int8(octave, false);
        if (reading()) {
            harmonic["pitch"sv] = gp5PitchClass(just, accidental, "");
            harmonic["octave"sv] = enumObject("Octave", octave);
        }
    }
    if (gp5 && type == 3)
        int8Field(harmonic, "fret", false);
}

// The first byte selects the layout: 0 is the short one, which returns early, and anything else is
// the full block. Members are read straight into a template chord, and the last step decides
// whether a full block should be reported as a short chord.
void Gp5Stream::chord(json& chord, int stringCount)
{
    const bool gp3 = major == 3;
    if (reading()) {
        chord = templateFor("Chord");
        chord["strings"sv] = json::array();
        for (int k = 0; k < stringCount; ++k)
            chord["strings"sv].push_back(-1);
        chord["length"sv] = stringCount;
    }
    // The file has a fixed number of fret slots whatever the instrument. Reading always consumes
    // all of them and keeps the first stringCount: four strings in a seven-slot block drop three
    // values. Writing fills slots beyond the chord's strings with -1, the same value reading
    // starts from.
    auto fretSlots = [&](int slotCount) {
        for (int k = 0; k < slotCount; ++k) {
            int fret = -1;
            if (writing()) {
                const json* strings = findMember(chord, "strings");
                if (strings && strings->is_array() && std::size_t(k) < strings->size())
                    fret = intValue((*strings)[k]);
            }
            fret = int32(fret, true);
            if (reading() && k < stringCount)
                chord["strings"sv][k] = fret;
        }
    };
    // GP3 stores the chord's small numbers as int32, later versions as one byte.
    auto number = [&](std::int64_t value) { return gp3 ? int32(value, true) : int8(value, false); };

    // Files hold a chord of only a name and frets in the short layout up to
    // version 4, and in the full block, its other fields empty, from version 5
    // on; other readers of version 5 files know only the full block. Both are
    // read; the full block is always written.
    if (writing()) {
        const json& format = chord.at("newFormat");
        if (format.is_null() || !format.get<bool>())
            clearFullChordMembers(chord);
        int8(1, false);
    } else if (int8(0, false) == 0) {
        chord["newFormat"sv] = false;
        intByteTextField(chord, "name");
        // A first fret of 0 means no frets follow, so the strings keep the -1 they were given
        // above.
        if (int32Field(chord, "firstFret") != 0)
            fretSlots(6);
        return;
    }

    // Read ahead of the pitches because it decides whether root and bass are spelled with sharps
    // or flats.
    const bool sharp = boolField(chord, "sharp");
    reserved(3);
    const std::string intonation = sharp ? "sharp" : "flat";
    const int root = number(writing() ? intAt(chord, "root") : 0);
    const int type = number(writing() ? intAt(chord, "type") : 0);
    const int extension = number(writing() ? intAt(chord, "extension") : 0);
    // Bass and tonality are int32 in every version, unlike their neighbours, so they bypass
    // number.
    const int bass = int32(writing() ? intAt(chord, "bass") : 0, true);
    const int tonality = int32(writing() ? intAt(chord, "tonality") : 0, true);
    if (reading()) {
        chord["root"sv] = gp5PitchClass(root, 100, intonation);
        chord["type"sv] = enumObject("ChordType", type);
        chord["extension"sv] = enumObject("ChordExtension", extension);
        chord["bass"sv] = gp5PitchClass(bass, 100, intonation);
        chord["tonality"sv] = enumObject("ChordAlteration", tonality);
    }
    boolField(chord, "add");
    textField(chord, "name", 1, kGp5ChordNameLength);
    for (const char* alteration : {"fifth", "ninth", "eleventh"}) {
        const int value = number(writing() ? intAt(chord, alteration) : 0);
        if (reading())
            chord[alteration] = enumObject("ChordAlteration", value);
    }
    int32Field(chord, "firstFret");
    fretSlots(gp3 ? 6 : 7);

    const int slotCount = gp3 ? 2 : 5;
    std::size_t barresToWrite = 0;
    if (writing()) {
        barresToWrite = sizeAt(chord, "barres");
        require(barresToWrite <= 5, "Invalid chord barre count");
    }
    const int barreCount = number(static_cast<std::int64_t>(barresToWrite));
    // A barre beyond the available slots would have no fret, start or end in the file, so the
    // count is checked before the columns are read.
    require(barreCount >= 0 && barreCount <= slotCount, "Invalid chord barre count");
    json barres = json::array();
    for (int k = 0; k < barreCount; ++k)
        barres.push_back(templateFor("Barre"));
    // Barres are stored by column: all frets, then all starts, then all ends. Each column has
    // every slot, used or not, so a version 5 chord with two barres still takes 15 bytes here.
    for (const char* part : {"fret", "start", "end"}) {
        for (int k = 0; k < slotCount; ++k) {
            int value = 0;
            if (writing() && k < barreCount)
                value = intAt(chord.at("barres").at(static_cast<std::size_t>(k)), part);
            value = gp3 ? int32(value, true) : int8(value, false);
            if (reading() && k < barreCount)
                barres[k][part] = value;
        }
    }
    if (reading())
        chord["barres"sv] = std::move(barres);

    json& omissions = chord["omissions"sv];
    for (std::size_t k = 0; k < 7; ++k) {
        int omitted = 1;
        if (writing() && omissions.is_array() && k < omissions.size())
            omitted = (!omissions[k].is_null() && omissions[k].get<bool>()) ? 1 : 0;
        omitted = int8(omitted, false);
        if (reading()) {
            // Grows the list up to index k, so the assignment below works whatever length the
            // template's list has.
            while (omissions.size() <= k)
                omissions.push_back(false);
            omissions[k] = omitted != 0;
        }
    }
    reserved(1);
    if (!gp3) {
        json& fingerings = chord["fingerings"sv];
        // Built in both directions but stored only on reading; when writing, the chord keeps its
        // own list.
        json read = json::array();
        for (std::size_t k = 0; k < 7; ++k) {
            int finger = -2;
            if (writing() && fingerings.is_array() && k < fingerings.size())
                finger = intValue(fingerings[k]);
            finger = int8(finger, true);
            read.push_back(enumObject("Fingering", finger));
        }
        if (reading())
            fingerings = std::move(read);
        boolField(chord, "show");
    } else if (reading()) {
        // GP3 chords carry no fingerings and no show flag; a GP5 file stores
        // "none" for them, which reads back as this.
        json fingerings = json::array();
        for (int k = 0; k < 7; ++k)
            fingerings.push_back(enumObject("Fingering", -2));
        chord["fingerings"sv] = std::move(fingerings);
        chord["show"sv] = false;
    }
    if (reading()) {
        // Must stay last, since it looks at every member read above. It lets a name-and-frets
        // chord that was written as a full block come back in the form the short layout gives.
        const bool nameOnly = saysOnlyNameAndFrets(chord);
        chord["newFormat"sv] = !nameOnly;
        if (nameOnly)
            clearFullChordMembers(chord);
    }
}

} // namespace zoza::gp
