/*
 * Finds playable fingerings of a chord by exhaustive search over five-fret windows moving up the
 * neck. For each window the search lists the frets that give a chord tone on each string, tries
 * their combinations recursively and tests each complete shape for sound and playability. The
 * public function then removes shapes contained in others, sorts by position and score, and turns
 * the best into chord objects. String 0 comes first in every fret list. A node budget shared by
 * all windows bounds the work, so a search that exceeds it returns what it has found so far.
 */
#include "chord_voicings.h"

#include "internal/music_codes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <set>
#include <unordered_set>

namespace zoza::chords {

namespace {

using music::powerChord;

struct Shape {
    int score;
    std::vector<int> frets;
    int baseFret;
};

// Fingers a shape needs: one per fretted string, less the strings that a barre
// (the walk of fingerChord) holds beyond its first.
int fingersNeeded(const std::vector<int>& frets)
{
    int fingers = 0;
    std::set<int> distinct;
    for (int fret : frets)
        if (fret >= 1) {
            ++fingers;
            distinct.insert(fret);
        }
    for (int r : distinct) {
        int atR = 0;
        for (int fret : frets) {
            // An open string or a lower fret ends the barre's reach, while an unplayed string does
            // not. For 1 1 2 3 3 1 six strings are fretted; the barre at 1 holds three of them and
            // saves two fingers, and the walks for 2 and 3 stop at the first string, leaving 4.
            if (fret == 0 || (fret >= 1 && fret < r))
                break;
            if (fret == r)
                ++atR;
        }
        if (atR >= 2)
            fingers -= atR - 1;
    }
    return fingers;
}

// The frets of the strings in `playedMask` (up to seven strings, frets below
// 511) in one number, the other strings as unplayed, for sets of shapes.
std::uint64_t shapeKey(const std::vector<int>& frets, unsigned playedMask)
{
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < frets.size(); ++i)
        key |= std::uint64_t((playedMask >> i) & 1 ? frets[i] + 1 : 0) << (9 * i);
    return key;
}

unsigned playedMask(const std::vector<int>& frets)
{
    unsigned mask = 0;
    for (std::size_t i = 0; i < frets.size(); ++i)
        if (frets[i] >= 0)
            mask |= 1u << i;
    return mask;
}

class VoicingSearch {
  public:
    VoicingSearch(const Definition& definition, const std::vector<int>& tuning, int capo, int level,
                  int maxFret, unsigned required)
        : definition(definition), tuning(tuning), capo(capo), maxFret(maxFret), required(required),
          spanLimit(level == 0   ? 3
                    : level == 1 ? 4
                                 : 5),
          strict(level == 0 || level == 1), strings(tuning.size()), frets(strings, -1), candidates(strings)
    {
    }

    std::vector<Shape> run()
    {
        // The last window ends at maxFret: a limit of 12 gives windows 1 to 8. Small limits still
        // get one window.
        const int lastWindow = std::max(1, maxFret - 4);
        for (int window = 1; window <= lastWindow; ++window) {
            base = window;
            for (std::size_t s = 0; s < strings; ++s) {
                // Every string may stay unplayed, and an open string that fits the chord is a
                // candidate in every window.
                candidates[s] = {-1};
                for (int fret = 0; fret <= std::min(window + 4, maxFret); ++fret) {
                    const int pitch = tuning[s] + capo + fret;
                    if ((fret == 0 || fret >= window) && pitch <= 127 &&
                        (required >> music::pitchClass(pitch) & 1))
                        candidates[s].push_back(fret);
                }
            }
            // 999 and 100 stand for no pitch and no fretted string yet; any real value replaces
            // them through min.
            visit(0, 0, 0, 999, 100, 0);
            if (nodes > voicingSearchBudget)
                break;
        }
        // Moves the result out of the object, so a search is run once.
        return std::move(shapes);
    }

  private:
    void visit(std::size_t s, unsigned sounded, int sounding, int lowestPitch, int lowFret, int highFret)
    {
        if (++nodes > voicingSearchBudget)
            return;
        if (s == strings) {
            complete(sounded, sounding, lowestPitch, lowFret, highFret);
            return;
        }
        for (int fret : candidates[s]) {
            frets[s] = fret;
            if (fret < 0) {
                visit(s + 1, sounded, sounding, lowestPitch, lowFret, highFret);
                continue;
            }
            const int pitch = tuning[s] + capo + fret;
            visit(s + 1, sounded | 1u << music::pitchClass(pitch), sounding + 1, std::min(lowestPitch, pitch),
                  fret >= 1 ? std::min(lowFret, fret) : lowFret,
                  fret >= 1 ? std::max(highFret, fret) : highFret);
        }
        frets[s] = -1;
    }

    int pitchAt(std::size_t s) const { return tuning[s] + capo + frets[s]; }

    void complete(unsigned sounded, int sounding, int lowestPitch, int lowFret, int highFret)
    {
        const bool power = definition.type == powerChord;
        // The required set is never empty, so from here on at least one string sounds and first,
        // last and lowestPitch hold real values.
        if ((sounded & required) != required)
            return;
        if (sounding < (power ? 3 : std::min(int(strings), 4)))
            return;
        if (music::pitchClass(lowestPitch) != music::pitchClass(definition.bass))
            return;
        const bool fretted = lowFret != 100;
        // The limit itself is excluded: at level 0, with limit 3, frets 1 to 3 pass and 1 to 4 do
        // not. Open strings do not count towards the stretch.
        if (fretted && highFret - lowFret >= spanLimit)
            return;

        std::size_t first = strings, last = 0;
        for (std::size_t s = 0; s < strings; ++s)
            if (frets[s] >= 0) {
                first = std::min(first, s);
                last = s;
            }
        if (power) {
            // A power chord is root, fifth and octave on three neighbouring strings, the root on
            // the last: pitch 40 needs 47 and 52 on the strings before it.
            if (sounding != 3 || last != first + 2)
                return;
            const int p = pitchAt(last);
            if (pitchAt(first + 1) != p + 7 || pitchAt(first) != p + 12)
                return;
        }
        // The two easier levels allow no unplayed string between played ones, and in windows above
        // 5 an open string only as the last played one.
        if (strict) {
            for (std::size_t s = first; s <= last; ++s)
                if (frets[s] < 0)
                    return;
            if (base > 5)
                for (std::size_t s = 0; s < strings; ++s)
                    if (frets[s] == 0 && s != last)
                        return;
        }
        // Two neighbouring strings must not sound the same pitch.
        for (std::size_t s = 0; s + 1 < strings; ++s)
            if (frets[s] >= 0 && frets[s + 1] >= 0 && pitchAt(s) == pitchAt(s + 1))
                return;
        // Windows overlap, so a shape is taken where its lowest fret starts the window. Frets 3 to
        // 6 also fit window 2 but wait for window 3. Window 1 takes whatever fits it, and the last
        // window takes shapes starting higher, which have no window of their own.
        if (!(base == 1 || lowFret == base || (base == maxFret - 4 && maxFret - 4 > 1)))
            return;
        if (fingersNeeded(frets) > 4)
            return;
        // Recorded only after all other tests, so a shape refused in one window can still be
        // accepted in a later one, and the first window to accept it sets its base fret.
        if (!recorded.insert(shapeKey(frets, playedMask(frets))).second)
            return;

        int unplayed = 0, sum = 0;
        for (int fret : frets) {
            if (fret < 0)
                ++unplayed;
            else
                sum += fret;
        }
        const int high = fretted ? highFret : 0;
        const int low = fretted ? lowFret : 0;
        // Lower is better: unplayed strings, high positions and wide stretches cost most. Frets 0
        // 1 0 2 3 and one unplayed string give 12 + 15 - 2 + 6 = 31.
        shapes.push_back({12 * unplayed + 5 * high - 2 * low + sum, frets, base});
    }

    const Definition& definition;
    const std::vector<int>& tuning;
    const int capo;
    const int maxFret;
    const unsigned required;
    const int spanLimit;
    const bool strict;
    // Must stay declared before frets and candidates, since members are initialised in declaration
    // order and both take their size from it.
    const std::size_t strings;
    std::vector<int> frets;
    std::vector<std::vector<int>> candidates;
    std::unordered_set<std::uint64_t> recorded;
    std::vector<Shape> shapes;
    unsigned long long nodes = 0;
    int base = 1;
};

// Drops every shape that another shape contains: equal on every string the
// shape plays, and playing at least one string more.
void dropSubShapes(std::vector<Shape>& shapes)
{
    std::unordered_set<std::uint64_t> contained; // proper restrictions of every shape
    for (const Shape& shape : shapes) {
        const unsigned played = playedMask(shape.frets);
        // Steps through the proper, non-empty subsets of the played strings from the largest down:
        // 101 gives 100, then 001, then stops at 0.
        for (unsigned subset = (played - 1) & played; subset != 0; subset = (subset - 1) & played)
            contained.insert(shapeKey(shape.frets, subset));
    }
    std::erase_if(shapes, [&](const Shape& shape) {
        return contained.count(shapeKey(shape.frets, playedMask(shape.frets))) != 0;
    });
}

} // namespace

std::vector<json> voicings(const Definition& definition, const std::vector<int>& tuning, int capo, int level,
                           int maxFret)
{
    const std::array<int, 7> intervals = chordIntervals(definition);
    unsigned required = 0;
    for (std::size_t slot = 0; slot < 7; ++slot)
        if (intervals[slot] >= 0 && !definition.omissions[slot])
            required |= 1u << music::pitchClass(definition.root + intervals[slot]);
    // More than seven strings would not fit into a shape key, and a chord with more distinct tones
    // than strings cannot be sounded in full.
    if (required == 0 || tuning.empty() || tuning.size() > 7 || std::popcount(required) > int(tuning.size()))
        return {};

    std::vector<Shape> shapes = VoicingSearch(definition, tuning, capo, level, maxFret, required).run();
    // Power chord shapes all play exactly three strings, so none can contain another.
    if (definition.type != powerChord)
        dropSubShapes(shapes);
    std::stable_sort(shapes.begin(), shapes.end(), [](const Shape& a, const Shape& b) {
        return a.baseFret != b.baseFret ? a.baseFret < b.baseFret : a.score < b.score;
    });

    std::vector<json> chords;
    for (const Shape& shape : shapes) {
        // The limit applies after sorting, so the lowest positions are the ones kept.
        if (chords.size() >= voicingLimit)
            break;
        json chord = newChordObject(int(tuning.size()));
        writeDefinition(chord, definition);
        chord["strings"] = shape.frets;
        // The frets must already be in the object, which is all that fingerChord receives. The
        // first fret is written afterwards, so the window found by the search is the value that
        // stands.
        fingerChord(chord);
        chord["firstFret"] = shape.baseFret;
        chords.push_back(std::move(chord));
    }
    return chords;
}

} // namespace zoza::chords
