/*
 * Turns a string and fret into a staff position and an alteration. spellPitch works out the pitch
 * from tuning, fret and track offset, looks its spelling up in a table that spell fills once, and
 * adds the octave marking last. Percussion notes bypass this and go through spellDrum. tuningShift
 * stands apart: it compares the track's strings with a reference tuning.
 */
#include "pitch_spelling.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace zoza {

namespace {

constexpr int naturalSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

// Drum heads for MIDI notes 31..66 and staff positions for 35..66.
constexpr char drumHeads[] = "^B^BBB^BBBB^B^BaBBUBV`V^BBUBVBB^^^^^";
constexpr unsigned char drumPositions[32] = {31, 31, 35, 35, 35, 35, 32, 39, 33, 31, 34, 39, 36, 37, 39, 38,
                                             39, 39, 39, 36, 35, 37, 39, 35, 39, 30, 29, 33, 34, 32, 30, 29};
// 36 heads for notes 31..66, and the terminating null.
static_assert(sizeof(drumHeads) == 37);

// Rounds toward minus infinity where C++ division truncates, so pitch -1 falls in octave -1, not
// 0.
int floorDiv(int a, int b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Without an octave marking a note is written 7 steps up: pitch 59 has base position 27 and lands
// on 34, the middle line.
int octaveOffset(Octave octaveMarking)
{
    switch (octaveMarking) {
    case Octave::OctaveUp: return 0;
    case Octave::TwoOctavesUp: return -7;
    case Octave::OctaveDown: return 14;
    case Octave::TwoOctavesDown: return 21;
    default: return 7;
    }
}

// The spelling of a sounding pitch before the octave marking: the staff
// position 7 x (octave - 1) + letter, and the alteration.
struct Spelling
{
    int basePosition;
    int alteration;
};

// Tries each letter within a semitone of the pitch and keeps the cheapest. Without a key
// signature, pitch 61 costs 4 as C sharp and 6 as D flat, so it becomes C sharp; swapAccidentals
// exchanges the two costs.
Spelling spell(int pitch, int key, bool swapAccidentals)
{
    const bool preferFlats = (key < 0) != swapAccidentals;
    Spelling best{0, 0};
    int bestCost = -1;
    // The search may cross an octave boundary: pitch 60 can also be the B sharp of the octave
    // below.
    const int lowOctave = floorDiv(pitch - 1, 12);
    const int highOctave = floorDiv(pitch + 1, 12);
    for (int octave = lowOctave; octave <= highOctave; ++octave) {
        for (int letter = 0; letter < 7; ++letter) {
            const int d = pitch - (12 * octave + naturalSemitones[letter]);
            if (d < -1 || d > 1)
                continue;
            const int keyAlteration = keySignatureAccidental(letter, key);
            int cost;
            if (keyAlteration == 0) {
                cost = 4 * std::abs(d);
                if ((d == 1 && preferFlats) || (d == -1 && !preferFlats))
                    cost += 2;
            } else if (d == 0) {
                cost = 2;
            } else if (d == keyAlteration) {
                cost = swapAccidentals ? 4 : 2;
            } else {
                cost = swapAccidentals ? 4 : 6;
            }
            // On a tie the lower letter stays, as it is tried first: with six sharps, pitch 65
            // costs 2 both as E sharp and as F natural, and becomes E sharp.
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                best = {7 * (octave - 1) + letter, d};
            }
        }
    }
    return best;
}

// Spellings of pitches 0..127 for keys -7..7, with and without swapped
// accidentals.
using SpellingTable = std::array<Spelling, 15 * 128 * 2>;

// Filled on the first call. The index ((key + 7) x 128 + pitch) x 2 + swap is repeated in
// spellPitch, and the two must stay alike.
const SpellingTable& spellingTable()
{
    static const SpellingTable table = [] {
        SpellingTable t{};
        for (int key = -7; key <= 7; ++key)
            for (int pitch = 0; pitch < 128; ++pitch)
                for (int swap = 0; swap < 2; ++swap)
                    t[size_t(((key + 7) * 128 + pitch) * 2 + swap)] = spell(pitch, key, swap != 0);
        return t;
    }();
    return table;
}

SpelledNote spellDrum(int midiNote)
{
    SpelledNote result;
    result.position = 35;
    result.percussionHead = 'B';
    if (midiNote >= 31 && midiNote <= 66)
        result.percussionHead = drumHeads[midiNote - 31];
    // Notes 31..34 have a head in the table but no position, and keep 35.
    if (midiNote >= 35 && midiNote <= 66)
        result.position = drumPositions[midiNote - 35];
    return result;
}

} // namespace

int keySignatureAccidental(int letter, int keySignature)
{
    static constexpr int sharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};
    static constexpr int flatOrder[7] = {6, 2, 5, 1, 4, 0, 3};
    if (keySignature == 0)
        return 0;
    // Keys beyond seven accidentals count as seven, which keeps the loop inside the order arrays.
    const int count = std::min(std::abs(keySignature), 7);
    const int* order = keySignature > 0 ? sharpOrder : flatOrder;
    for (int i = 0; i < count; ++i)
        if (order[i] == letter)
            return keySignature > 0 ? 1 : -1;
    return 0;
}

SpelledNote spellPitch(const Track& track, const Note& note, int keySignature)
{
    if (track.isPercussionTrack)
        return spellDrum(note.fret);

    // A compiled note always lies on one of the track's strings; should one
    // not, it is spelled from an open pitch of 0 rather than read out of range.
    const size_t stringIndex = size_t(note.string - 1);
    const int open = (note.string >= 1 && stringIndex < track.tuning.size()) ? track.tuning[stringIndex] : 0;
    int fret = std::max(note.fret, 0);
    const bool banjoFifthString =
        track.isBanjoTrack && track.stringCount == 5 && note.string == 5 && track.offset <= 4;
    // Frets count from the nut, and the offset is the lowest that can sound: with an offset of 2,
    // fret 0 becomes 2 while fret 5 stays 5.
    if (fret < track.offset && !banjoFifthString)
        fret = track.offset;
    // The shift comes after the clamp, so the pitch can still leave 0..127; such pitches are
    // spelled directly instead of read from the table.
    const int pitch = std::clamp(open + fret, 0, 127) + track.notationShift;

    Spelling s;
    if (keySignature >= -7 && keySignature <= 7 && pitch >= 0 && pitch < 128)
        s = spellingTable()[size_t(((keySignature + 7) * 128 + pitch) * 2 + (note.swapAccidentals ? 1 : 0))];
    else
        s = spell(pitch, keySignature, note.swapAccidentals);

    SpelledNote result;
    result.position = s.basePosition + octaveOffset(note.octave);
    result.alteration = s.alteration;
    result.deadNote = note.type == NoteType::Dead;
    return result;
}

int tuningShift(const Track& track)
{
    const int strings = int(track.tuning.size());
    if (track.isPercussionTrack || strings == 0)
        return 0;
    std::vector<int> reference;
    if (strings > 5) {
        reference = {64, 59, 55, 50, 45, 40};
        while (int(reference.size()) < strings)
            reference.push_back(reference.back() - 5);
    } else {
        reference = {43, 38, 33, 28, 23};
    }
    std::map<int, int> counts;
    for (int i = 0; i < strings; ++i)
        ++counts[track.tuning[size_t(i)] - reference[size_t(i)]];
    // At least two thirds of the strings must differ by the same amount, which only one difference
    // can reach. Six strings all a semitone low give 1; with just the lowest string dropped, five
    // differences are 0 and so is the result.
    for (const auto& [difference, count] : counts)
        if (count * 3 >= strings * 2)
            return -difference;
    return 0;
}

} // namespace zoza
