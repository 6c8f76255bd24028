/*
 * Follows the chord of running music by combining two sources: a hint taken from the score at the
 * tick, and the major or minor triad that best fits slowly fading energies per pitch class. Each
 * step updates the energies, picks one candidate from the two sources and then decides whether it
 * may replace the current chord. Doubtful changes wait in a single pending slot until they have
 * lasted long enough. All memory lies in the caller's state, so steps must be fed in rising tick
 * order; going back restarts the recognition.
 */
#include "chord_recognition.h"

#include "internal/music_codes.h"
#include "tick_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

namespace zoza {

namespace {

using music::majorTriad;
using music::minorTriad;
using music::pitchClass;
using music::powerChord;
using music::suspendedFourth;

int bit(int value)
{
    return 1 << pitchClass(value);
}

bool isTriad(int type)
{
    return type == majorTriad || type == minorTriad;
}

RecognizedChord currentOf(const ChordRecognizerState& state)
{
    return {state.currentRoot, state.currentType, state.currentValid};
}

void clearPending(ChordRecognizerState& state)
{
    state.pendingActive = false;
    state.pendingSince = 0;
}

void setCurrent(ChordRecognizerState& state, const RecognizedChord& chord)
{
    state.currentRoot = chord.root;
    state.currentType = chord.type;
    state.currentValid = true;
}

// True once the same candidate has waited `wait` ticks; a new candidate
// starts waiting.
bool confirmed(ChordRecognizerState& state, const RecognizedChord& candidate, std::int64_t tick,
               std::int64_t wait)
{
    if (!state.pendingActive || state.pendingRoot != candidate.root || state.pendingType != candidate.type) {
        state.pendingActive = true;
        state.pendingRoot = candidate.root;
        state.pendingType = candidate.type;
        state.pendingSince = tick;
        return false;
    }
    return tick - state.pendingSince >= wait;
}

// Cuts the energy of silent pitch classes to a tenth on a chord change, so that the tones of the
// old chord do not keep outscoring the new one.
void quietSilent(ChordRecognizerState& state, int sounding)
{
    for (int pc = 0; pc < 12; ++pc)
        if (!(sounding >> pc & 1))
            state.energy[pc] *= 0.1;
}

// A candidate on another root than the current chord.
void changeRoot(ChordRecognizerState& state, const RecognizedChord& candidate, const ChordObservation& input,
                int sounding, std::int64_t tick)
{
    const int soundingCount = std::popcount(unsigned(sounding));
    const int currentMask = chordTypeMask(state.currentRoot, state.currentType);
    // A single pitch class that belongs to the current chord is taken as part of it, for example
    // one note of an arpeggio.
    if (soundingCount == 1 && (sounding & currentMask) == sounding) {
        clearPending(state);
        return;
    }
    // The candidate's root is well founded when it is the lowest note or sounds with its third or
    // fifth.
    const bool strong =
        (input.lowestPitch <= 127 && pitchClass(input.lowestPitch) == pitchClass(candidate.root)) ||
        (input.supportedRoots & bit(candidate.root));
    // A weakly founded root gives way as long as any tone of the current chord still sounds.
    if (!strong && (sounding & currentMask)) {
        clearPending(state);
        return;
    }
    // Two or more pitch classes are evidence enough for an immediate change; a single one must
    // last half a quarter note first.
    if (soundingCount >= 2) {
        quietSilent(state, sounding);
        setCurrent(state, candidate);
        clearPending(state);
        return;
    }
    if (confirmed(state, candidate, tick, ticksPerQuarter / 2)) {
        quietSilent(state, sounding);
        setCurrent(state, candidate);
        clearPending(state);
    }
}

} // namespace

void ChordRecognizerState::reset()
{
    std::fill(std::begin(energy), std::end(energy), 0.0);
    currentValid = false;
    pendingActive = false;
    lastTick = -1;
    lastSegment = -1;
    pendingSince = 0;
    silentSince = -1;
}

int chordTypeMask(int root, int type)
{
    // Tones wrap around the octave: root 9 with type 4 gives 9, 12 and 16, thus bits 9, 0 and 4.
    const int r = pitchClass(root);
    auto tones = [r](std::initializer_list<int> intervals) {
        int mask = 0;
        for (int interval : intervals)
            mask |= bit(r + interval);
        return mask;
    };
    switch (type) {
    case 14:
        return tones({0, 7});
    case 9:
        return tones({0, 5, 7});
    case 12:
        return tones({0, 3, 6});
    case 13:
        return tones({0, 4, 8});
    case 4:
    case 7:
        return tones({0, 3, 7});
    case 5:
        return tones({0, 3, 7, 10});
    case 6:
        return tones({0, 3, 7, 11});
    case 1:
        return tones({0, 4, 7, 10});
    case 2:
        return tones({0, 4, 7, 11});
    // Types without a case of their own are judged by the major triad.
    default:
        return tones({0, 4, 7});
    }
}

RecognizedChord recognizeChord(ChordRecognizerState& state, std::int64_t tick, const ChordObservation& input,
                               RecognizedChord hint, std::int64_t segment)
{
    // 1. Time: a jump back or a long gap starts over.
    double dt = 0;
    // A restart leaves dt at 0, as does the very first step, so neither decays nor accumulates
    // energy. Resetting the last segment also keeps the restart from counting as a bar change.
    if (state.lastTick >= 0 && (tick < state.lastTick || tick - state.lastTick > 2 * ticksPerQuarter)) {
        std::fill(std::begin(state.energy), std::end(state.energy), 0.0);
        state.currentValid = false;
        state.pendingActive = false;
        state.lastSegment = -1;
        state.pendingSince = 0;
        state.silentSince = -1;
    } else if (state.lastTick >= 0) {
        dt = double(tick - state.lastTick);
    }
    state.lastTick = tick;

    // 2. Decay, 3. bar change.
    const double decay = std::pow(0.5, dt / 720);
    for (double& e : state.energy)
        e *= decay;
    // At a bar line, tones that do not sound lose most of their energy, since the harmony often
    // changes there.
    if (segment != state.lastSegment && state.lastSegment >= 0)
        for (int pc = 0; pc < 12; ++pc)
            if (input.weight[pc] <= 0)
                state.energy[pc] *= 0.35;
    state.lastSegment = segment;

    int sounding = 0;
    for (int pc = 0; pc < 12; ++pc)
        if (input.weight[pc] > 0)
            sounding |= 1 << pc;

    // 4. Silence holds the chord for a quarter note.
    if (sounding == 0) {
        // The first silent tick only starts the clock. The chord stays until more than a quarter
        // note has passed; then its root and type are still returned, but marked invalid.
        if (state.silentSince < 0) {
            state.silentSince = tick;
        } else if (tick - state.silentSince > ticksPerQuarter) {
            state.currentValid = false;
            state.pendingActive = false;
            state.pendingSince = 0;
            return {state.currentRoot, state.currentType, false};
        }
        return currentOf(state);
    }

    // 5. Accumulation.
    state.silentSince = -1;
    // Energy grows with the time since the last step, reaching the full rate at 400 ticks: after
    // 200 ticks a weight of 1 adds 0.5. Weights and energies are both capped at 2, so a long or
    // dense sound cannot dominate for good.
    const double f = std::min(dt / 400, 1.0);
    for (int pc = 0; pc < 12; ++pc)
        if (input.weight[pc] > 0)
            state.energy[pc] = std::min(state.energy[pc] + std::min(input.weight[pc], 2.0) * f, 2.0);

    // 6. A suspended fourth without its qualification counts as a power chord.
    if (hint.valid && hint.type == suspendedFourth && !(input.suspendedFourthRoots & bit(hint.root)))
        hint.type = powerChord;

    // 7. The best major or minor triad.
    auto sounds = [&](int pc) { return (sounding >> pitchClass(pc) & 1) != 0; };
    // Sounding tones get a fixed bonus, so a chord is found on the first step, when all energies
    // are still 0.
    auto S = [&](int pc) { return state.energy[pitchClass(pc)] + (sounds(pc) ? 1.6 : 0.0); };
    auto F = [&](int pc) { return state.energy[pitchClass(pc)] + (sounds(pc) ? 1.1 : 0.0); };
    RecognizedChord triad;
    double bestScore = -1e12;
    for (int r = 0; r < 12; ++r)
        for (int type : {majorTriad, minorTriad}) {
            const int third = r + (type == majorTriad ? 4 : 3);
            // Root and third must both be present, sounding or remembered, and at least one triad
            // tone must sound now. This lets an arpeggio form a triad without reviving one from
            // memory alone.
            if (S(r) < 0.3 || S(third) < 0.3 || !(sounds(r) || sounds(third) || sounds(r + 7)))
                continue;
            const int mask = chordTypeMask(r, type);
            double penalty = 0;
            for (int pc = 0; pc < 12; ++pc)
                if (!(mask >> pc & 1))
                    penalty += (sounds(pc) ? 2.1 : 0.0) + 1.4 * state.energy[pc];
            // Tones outside the triad count against it. On a first step with C, E and G, C major
            // scores 4 + 3.2 + 0.66 = 7.86, while E minor gets 7.2 less 3.36 for the foreign C,
            // which is 3.84.
            const double score = 2.5 * S(third) + 2 * S(r) + 0.6 * F(r + 7) - 1.6 * penalty;
            if (score > bestScore) {
                bestScore = score;
                triad = {r, type, true};
            }
        }

    // 8. The candidate.
    RecognizedChord candidate;
    if (triad.valid) {
        // A hint with a fuller quality than a power chord wins over the triad. A power chord hint
        // yields when it shares the triad's root or only one pitch class sounds.
        if (hint.valid && hint.type != powerChord)
            candidate = hint;
        else if (std::popcount(unsigned(sounding)) == 1 || !hint.valid || hint.root == triad.root)
            candidate = triad;
        else
            candidate = hint;
    } else if (hint.valid) {
        candidate = hint;
    } else {
        return currentOf(state);
    }
    candidate.valid = true;

    // 9. Decision.
    if (!state.currentValid) {
        // With nothing to hold, a suspended fourth is first shown as a power chord and put in the
        // pending slot, so it must still last a quarter note to appear.
        if (candidate.type == suspendedFourth) {
            setCurrent(state, {candidate.root, powerChord, true});
            state.pendingActive = true;
            state.pendingRoot = candidate.root;
            state.pendingType = suspendedFourth;
            state.pendingSince = tick;
        } else {
            setCurrent(state, candidate);
            clearPending(state);
        }
        return currentOf(state);
    }
    const bool sameRoot = candidate.root == state.currentRoot;
    // Agreement with the current chord empties the pending slot, so an interrupted candidate has
    // to start its wait again.
    if (sameRoot && candidate.type == state.currentType) {
        clearPending(state);
    } else if (candidate.type == powerChord) {
        // A bare fifth does not take away a known third: under C major, C and G alone keep C
        // major.
        if (isTriad(state.currentType) &&
            (sounding & ~chordTypeMask(state.currentRoot, state.currentType)) == 0)
            clearPending(state);
        else if (!sameRoot)
            changeRoot(state, candidate, input, sounding, tick);
    } else if (candidate.type == suspendedFourth) {
        if (confirmed(state, candidate, tick, ticksPerQuarter)) {
            if (sameRoot) {
                setCurrent(state, candidate);
                clearPending(state);
            } else {
                // The wait of a quarter note already covers the half quarter that changeRoot may
                // ask of the same candidate, so that test passes at once; its other tests still
                // apply.
                changeRoot(state, candidate, input, sounding, tick);
            }
        }
    } else if (sameRoot && isTriad(state.currentType) &&
               (candidate.type == 1 || candidate.type == 2 || candidate.type == 5 || candidate.type == 6)) {
        // A seventh over the current triad may be a passing note, so it has to last a quarter
        // note.
        if (confirmed(state, candidate, tick, ticksPerQuarter)) {
            setCurrent(state, candidate);
            clearPending(state);
        }
    } else if (sameRoot) {
        // Other changes of quality on the same root apply at once, such as a power chord gaining
        // its third.
        setCurrent(state, candidate);
        clearPending(state);
    } else {
        changeRoot(state, candidate, input, sounding, tick);
    }
    return currentOf(state);
}

} // namespace zoza
