/*
 * Moves a recognised chord's root by the display transposition and takes its sharp or flat naming
 * from the written notes.
 */
#include "shown_chord.h"

#include "chord_detection.h"
#include "pitch_spelling.h"

namespace zoza {

chords::Definition shownChord(const Score& score, int track, int root, int type, std::int64_t from,
                              std::int64_t to, bool rangeMode, int transposition)
{
    chords::Definition shown;
    shown.type = type;
    // The % operator keeps the sign: root 1 moved by -3 gives -2, and adding 12 makes it 10.
    shown.root = (((root + transposition) % 12) + 12) % 12;
    shown.bass = shown.root;
    shown.sharp = pitchClassSpelling(score, track, root, from, to, rangeMode,
                                     [](const Track& t, const Note& note, int keySignature) {
                                         return spellPitch(t, note, keySignature).alteration;
                                     });
    return shown;
}

} // namespace zoza
