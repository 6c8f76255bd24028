/*
 * Builds, reads and rewrites chords held as JSON objects. Editing a chord's harmony runs in a
 * circle: its members are read into a Definition, the Definition yields the semitones of seven
 * chord degrees, and these decide which degrees are marked absent when it is written back. Fingers
 * and barres follow a separate path, worked out from the frets in "strings" alone, so neither path
 * updates the other's members. Nothing is kept between calls; the JSON object carries all the
 * state.
 */
#include "chords.h"

#include "bounded_readers.h"

#include <algorithm>
#include <set>
#include <vector>

namespace zoza::chords {

json enumObject(const std::string& name, int value)
{
    return json{{"$enum", name}, {"value", value}};
}

json pitchClassObject(int pitchClass, bool sharp)
{
    // The remainder of a negative number is negative in C++, so 12 is added before the second one:
    // -1 gives -1, then 11.
    const int n = ((pitchClass % 12) + 12) % 12;
    int just = n;
    int accidental = 0;
    if (n == 1 || n == 3 || n == 6 || n == 8 || n == 10) {
        accidental = sharp ? 1 : -1;
        // The same pitch is spelled from either neighbour: 1 is 0 raised when sharp, 2 lowered
        // when flat. The values here run from 1 to 10, so the neighbour stays within 0 to 11.
        just = sharp ? n - 1 : n + 1;
    }
    return json{{"$type", "PitchClass"},
                {"value", n},
                {"just", just},
                {"accidental", accidental},
                {"intonation", sharp ? "sharp" : "flat"}};
}

json newChordObject(int stringCount)
{
    json chord = json::object();
    chord["$type"] = "Chord";
    chord["length"] = stringCount;
    chord["newFormat"] = true;
    chord["sharp"] = true;
    chord["add"] = false;
    chord["name"] = "C";
    chord["firstFret"] = 1;
    chord["strings"] = json::array();
    for (int i = 0; i < stringCount; ++i)
        chord["strings"].push_back(-1);
    chord["barres"] = json::array();
    chord["omissions"] = json(std::vector<bool>(7, false));
    chord["fingerings"] = json::array();
    chord["show"] = true;
    chord["root"] = pitchClassObject(0, true);
    chord["bass"] = pitchClassObject(0, true);
    chord["type"] = enumObject("ChordType", 0);
    chord["extension"] = enumObject("ChordExtension", 0);
    for (const char* key : {"tonality", "fifth", "ninth", "eleventh"})
        chord[key] = enumObject("ChordAlteration", 0);
    // Fingerings and omissions have seven entries whatever the string count.
    for (int i = 0; i < 7; ++i)
        chord["fingerings"].push_back(enumObject("Fingering", -2));
    return chord;
}

// Starting from the full template keeps every key present; the members that define the harmony
// become null and the strings stay at -1.
json namedChordObject(const std::string& name, int stringCount)
{
    json chord = newChordObject(stringCount);
    chord["newFormat"] = false;
    chord["name"] = name;
    chord["firstFret"] = 0;
    for (const char* key : {"sharp", "root", "type", "extension", "bass", "tonality", "add", "fifth", "ninth",
                            "eleventh", "show"})
        chord[key] = nullptr;
    chord["omissions"] = json::array();
    chord["fingerings"] = json::array();
    return chord;
}

namespace {

// Serves pitch classes and enums alike, as both keep their number under "value". A missing or null
// member gives the fallback, but a "value" that is present and not a number or boolean raises a
// type error.
int enumeratedOr(const json& chord, const char* key, int fallback)
{
    const auto it = chord.find(key);
    if (it == chord.end() || !it->is_object())
        return fallback;
    // A number beyond the int range fails instead of converting undefinedly.
    const auto value = it->find("value");
    return value == it->end() ? fallback : readUnboundedInt(*value);
}

int alterationStep(int code)
{
    return code == 1 ? -1 : code == 2 ? 1 : 0;
}

} // namespace

Definition readDefinition(const json& chord)
{
    Definition definition;
    if (!chord.is_object())
        return definition;
    definition.sharp = chord.value("sharp", true);
    definition.add = chord.value("add", false);
    definition.root = enumeratedOr(chord, "root", 0);
    // Needs the root read first: a chord without a bass takes its root as bass.
    definition.bass = enumeratedOr(chord, "bass", definition.root);
    definition.type = enumeratedOr(chord, "type", 0);
    definition.extension = enumeratedOr(chord, "extension", 0);
    definition.tonality = enumeratedOr(chord, "tonality", 0);
    definition.fifth = enumeratedOr(chord, "fifth", 0);
    definition.ninth = enumeratedOr(chord, "ninth", 0);
    definition.eleventh = enumeratedOr(chord, "eleventh", 0);
    const auto omissions = chord.find("omissions");
    // Entries past the seventh are ignored, and a shorter array leaves the remaining flags at
    // their defaults.
    if (omissions != chord.end() && !omissions->is_null()) {
        if (!omissions->is_array())
            omissions->get<std::vector<bool>>(); // raises the JSON library's type error
        else
            for (std::size_t i = 0; i < 7 && i < omissions->size(); ++i)
                definition.omissions[i] = (*omissions)[i].get<bool>();
    }
    return definition;
}

// Each slot holds semitones above the root within one octave, or -1 for an absent degree, in the
// order root, third, fifth, seventh, ninth, eleventh, thirteenth. Type 0 with extension 2 and no
// add gives 0, 4, 7, 10, 2, 5, -1.
std::array<int, 7> chordIntervals(const Definition& d)
{
    struct Shape { int third, fifth, seventh; bool familyA; };
    // Indexed by the chord type, so a new row also needs the bound below raised. familyA marks
    // exactly the rows without a seventh.
    static constexpr Shape shapes[] = {
        {4, 7, -1, true},  {4, 7, 10, false}, {4, 7, 11, false}, {4, 7, 9, false},  {3, 7, -1, true},
        {3, 7, 10, false}, {3, 7, 11, false}, {3, 7, 9, false},  {2, 7, -1, true},  {5, 7, -1, true},
        {2, 7, 10, false}, {5, 7, 10, false}, {3, 6, 9, false},  {4, 8, -1, true},  {-1, 7, -1, true},
    };
    const Shape& shape = d.type >= 0 && d.type <= 14 ? shapes[d.type] : shapes[0];
    std::array<int, 7> degreeSlots{0, shape.third, shape.fifth, shape.seventh, -1, -1, -1};

    // This range also keeps the index 3 + extension below within slots 4 to 6.
    if (d.extension >= 1 && d.extension <= 3) {
        if (d.add) {
            if (d.extension == 1)
                degreeSlots[4] = 2;
            else if (d.extension == 2)
                degreeSlots[5] = 5;
            else
                degreeSlots[6] = 9;
        } else {
            // An extension that is not an added note brings the lower degrees along, but a seventh
            // the type already has stays: type 2 keeps its 11.
            if (shape.familyA)
                degreeSlots[3] = 10;
            degreeSlots[4] = 2;
            if (d.extension >= 2)
                degreeSlots[5] = 5;
            if (d.extension == 3)
                degreeSlots[6] = 9;
        }
        int& highest = degreeSlots[3 + d.extension];
        highest = ((highest + alterationStep(d.tonality)) % 12 + 12) % 12;
    }
    degreeSlots[2] = (shape.fifth + alterationStep(d.fifth) + 12) % 12;
    // Runs after the extension, so an explicit ninth or eleventh replaces what tonality made of
    // that slot, and fills it even without an extension.
    if (d.ninth != 0)
        degreeSlots[4] = d.ninth == 1 ? 1 : d.ninth == 2 ? 3 : 2;
    if (d.eleventh != 0)
        degreeSlots[5] = d.eleventh == 1 ? 4 : d.eleventh == 2 ? 6 : 5;
    return degreeSlots;
}

void writeDefinition(json& chord, const Definition& d)
{
    chord["newFormat"] = true;
    chord["sharp"] = d.sharp;
    chord["root"] = pitchClassObject(d.root, d.sharp);
    chord["bass"] = pitchClassObject(d.bass, d.sharp);
    chord["type"] = enumObject("ChordType", d.type);
    chord["extension"] = enumObject("ChordExtension", d.extension);
    chord["add"] = d.add;
    chord["tonality"] = enumObject("ChordAlteration", d.tonality);
    chord["fifth"] = enumObject("ChordAlteration", d.fifth);
    chord["ninth"] = enumObject("ChordAlteration", d.ninth);
    chord["eleventh"] = enumObject("ChordAlteration", d.eleventh);
    // A flag is set for a degree left out on request or one the chord lacks; a plain type 0 sets
    // the last four. Once read back the two cases look alike, so a definition whose extension then
    // changes still carries the old flags.
    const std::array<int, 7> degreeSlots = chordIntervals(d);
    json omissions = json::array();
    for (std::size_t i = 0; i < 7; ++i)
        omissions.push_back(d.omissions[i] || degreeSlots[i] < 0);
    chord["omissions"] = std::move(omissions);
}

void fingerChord(json& chord)
{
    const std::vector<int> frets = chord["strings"].get<std::vector<int>>();
    chord["barres"] = json::array();
    chord["fingerings"] = json::array();

    int lowest = -1;
    for (int fret : frets)
        if (fret >= 1 && fret <= 99 && (lowest < 0 || fret < lowest))
            lowest = fret;
    // Frets 5 and 7 start the diagram at 5; a lowest fret under 4, or none, starts it at 1.
    chord["firstFret"] = lowest >= 4 ? lowest : 1;

    std::set<int> distinct;
    for (int fret : frets)
        if (fret >= 1)
            distinct.insert(fret);
    // Strings on the same fret share a finger, numbered by the fret's rank: frets 1, 2 and 3 get
    // 1, 2 and 3, and a fifth distinct fret still gets 4. Only valid for frets in the set.
    auto fingerOf = [&](int fret) {
        const int rank = int(std::distance(distinct.begin(), distinct.find(fret)));
        return std::min(rank + 1, 4);
    };
    for (std::size_t i = 0; i < 7; ++i) {
        const bool fretted = i < frets.size() && frets[i] >= 1;
        chord["fingerings"].push_back(enumObject("Fingering", fretted ? fingerOf(frets[i]) : -2));
    }

    // Scans from the first string until one sounds below the fret; muted strings and higher frets
    // do not stop it. Frets 5, 5, 3, 3 give a barre at 3 from string 4 to 1 and one at 5 from
    // string 2 to 1.
    for (int fret : distinct) {
        int count = 0;
        int last = -1;
        for (std::size_t i = 0; i < frets.size(); ++i) {
            if (frets[i] >= 0 && frets[i] < fret)
                break; // open, or fretted below the barre
            if (frets[i] == fret) {
                ++count;
                last = int(i);
            }
        }
        // The size is tested before adding, so at most five barres are kept, the lowest frets
        // first.
        if (count >= 2 && chord["barres"].size() <= 4)
            chord["barres"].push_back(json{{"$type", "Barre"}, {"fret", fret}, {"start", last + 1}, {"end", 1}});
    }
}

} // namespace zoza::chords
