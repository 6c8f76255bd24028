#pragma once

// What a score read from a file may cost in memory. A file may describe far
// more than it holds: a GPIF names its bars, voices and beats by id and may
// name the same ones again and again, each naming a copy of its own with its
// texts, and a compressed archive may hold texts of a megabyte in a few bytes.
// Within the score limits, a file of a few kilobytes could so ask for
// gigabytes. The readers count what the document will hold, from the counts
// and text lengths they read, before they build it, and refuse a score past
// the budget as too large.
//
// What a score costs is what the program holds at the peak of opening it,
// its own base included: the reader's document, with what the reader holds
// beside it while it builds (a GPIF's XML and element tree) or, once the
// reader has let go of that, what the program builds from the document: the
// compiled score, the window's first layout of its largest track, the copy
// of the compiled score that playback takes and the sequence compiled from
// that copy, all held together once the open is done. The same music costs
// the same whether its file names one beat from many bars or writes every
// beat out, and whatever its format. Every object a score holds is counted
// by what it costs in each of these, found by measuring the open of scores
// made of that object. Two limits bound it:
// - the machine's: what the score takes beside the program's own base may
//   be a quarter of what the process may take, whatever the file (the base
//   is there before any score is opened, and a machine whose share is below
//   it must still open scores);
// - the file's, on the whole program, so that a small file never takes
//   the program past a gigabyte: with any file the program may take
//   importAnyFileBytes, whatever its size and however well it compresses;
//   past that the file's own size must justify the cost: importBaseBytes
//   and importBytesPerFileByte for each of its bytes. Real archives name one
//   beat from many voices and bars and compress what they write out, and
//   their long scores take up to some three kilobytes for each byte of the
//   file; a GP3-5 file, whose every beat and note takes bytes of its own,
//   about one. No file under 256 KB takes the program past
//   importAnyFileBytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zoza_json_fwd.h"

namespace zoza {

// What the program holds before it opens a score: its code, the toolkit's
// and the window's.
inline constexpr long long importProgramBytes = 87LL << 20;
// Bytes of document for each JSON value as the readers build it: the values
// of a beat (objects within objects) take more, those of a note fewer.
inline constexpr long long importBytesPerValue = 50;
inline constexpr long long importBytesPerBeatValue = 55;
inline constexpr long long importBytesPerNoteValue = 38;
// What the compiled score holds for each bar of a track, beat and note, and
// for each value of an object a compiled beat keeps a copy of (its chord or
// mix-table change); the playback's copy of the compiled score holds as much
// again.
inline constexpr long long importCompiledBytesPerBar = 320;
inline constexpr long long importCompiledBytesPerBeat = 240;
inline constexpr long long importCompiledBytesPerNote = 160;
inline constexpr long long importCompiledBytesPerCopiedValue = 75;
// What the compiled score holds for each value of a note's or beat's effects
// (a bend's points, a grace note, a harmonic, a trill, tremolo picking,
// slides, a tremolo bar), as the playback's copy does again.
inline constexpr long long importCompiledBytesPerEffectValue = 12;
// What the first layout takes for each beat and note of the track laid out
// (of the largest track, as any may be chosen).
inline constexpr long long importLayoutBytesPerBeat = 96;
inline constexpr long long importLayoutBytesPerNote = 224;
// What the playback holds for each bar it plays (where it is in the score
// and in time, in the sequence and in the window's timing of the page).
inline constexpr long long importSequenceBytesPerPlayedBar = 112;
// The values of the change that playback places in an empty beat of every
// track where it lands by a jump, to set the track's sound and the tempo
// that the score has there again.
inline constexpr long long importRestoreValues = 17;
// What the playback sequence takes for each bar of a track, each note,
// each note whose pitch moves (a bend, a tremolo bar, vibrato, a GPIF
// slide in or out: pitch bends on a channel of its own; a GP3-5 note's
// slide in or out takes little beside all that its file makes it hold),
// each note whose volume swells (a fade-in: moving, with a value of
// expression beside each pitch bend) and each attack that a trill or
// tremolo picking repeats.
inline constexpr long long importSequenceBytesPerBar = 64;
inline constexpr long long importSequenceBytesPerNote = 300;
// Where playback sets the sound again at the bars it lands on by a jump, it
// sends the track's instrument, volume and balance with every note.
inline constexpr long long importSequenceBytesPerRestoredNote = 64;
inline constexpr long long importSequenceBytesPerMovingNote = 2000;
inline constexpr long long importSequenceBytesPerSwelledNote = 1000;
inline constexpr long long importSequenceBytesPerAttack = 96;
// What any file may take the program to, and, past that, what a file may
// take it to for its size.
inline constexpr long long importAnyFileBytes = 1LL << 30;
inline constexpr long long importBaseBytes = 192LL << 20;
inline constexpr long long importBytesPerFileByte = 2560;

// What one score may take on this machine beside the program's own base,
// whatever its file: a quarter of
// the memory the process may take, the smallest of the physical memory, its
// container's limit and its limits of address space and data (of 8 GiB when
// none says). Past it, a score would be refused by the system, or the
// process ended, instead of by the budget with its figures.
long long importMachineBytes();
// Tests stand in for the machine's physical memory (0: the machine's own).
void setPhysicalMemoryForTests(unsigned long long bytes);

class ImportBudget;
// Tests see every whole count that the budget allows, before anything of it
// is built (nullptr: none).
void setImportBudgetAllowedForTests(void (*allowed)(const ImportBudget&));

// The values of a JSON value and of all it holds, itself included, and the
// bytes of all the texts among them.
long long jsonValueCount(const Json& value);
long long jsonTextBytes(const Json& value);

// Counts the bytes of one score as a reader is about to build them, and
// refuses it, as too large, past the smaller of the two limits.
class ImportBudget {
  public:
    enum class Counting {
        // Everything is counted before anything is built, and check() refuses
        // naming what the score would need.
        BeforeBuilding,
        // Counted part by part just before each is built: every addition
        // refuses as soon as the count passes the limit.
        WhileBuilding,
    };

    ImportBudget(long long fileBytes, Counting counting);

    // The song's bar headers.
    void addBarHeaders(long long count);
    // The order in which playback plays the bars, from the song's bar
    // headers, once they are read and before the bars of the tracks are
    // counted. Where repeats, endings or jumps give the bars an order of
    // their own, playback lays out a copy of every track's bars in that
    // order, a bar as often as it is heard, and compiles its sequence from
    // that copy: what a bar holds is counted as often in both.
    void addPlayOrder(const Json& measureHeaders);
    // What is counted from here on belongs to the bar of that index (of
    // every track): as often as the bar is heard in the playback's copy and
    // sequence. leaveBars: what follows belongs to no bar.
    void enterBar(std::size_t index);
    void leaveBars();
    // Bars of tracks at the bar entered: a measure each, a bar of the
    // compiled score, and the playback's.
    void addMeasures(long long count);
    // Beats and notes of the track of that index (0 to 255) of the score.
    void addBeats(long long count, std::size_t track);
    void addNotes(long long count, std::size_t track);
    // Values of the effects of notes and beats, beyond those of a plain
    // note and beat.
    void addEffectValues(long long count);
    // Values of objects that a beat holds and its compiled beat copies whole:
    // its chord (a chord diagram) and its mix-table change.
    void addCopiedValues(long long count);
    // Notes whose pitch moves while they sound, notes whose volume swells
    // (also counted as moving), and the attacks that trills and tremolo
    // picking repeat, each as the playback plays it.
    void addMovingNotes(long long count);
    void addSwelledNotes(long long count);
    void addRepeatedAttacks(long long count);
    // A beat as a reader built it, of the track of that index: its notes,
    // its effects and its notes', the objects it holds and its texts.
    void addBuiltBeat(const Json& beat, std::size_t track);
    // `copies` copies of a text of `bytes` bytes, each copied again into the
    // compiled score.
    void addText(long long bytes, long long copies = 1);
    // What the reader holds of its own while it builds the document, and
    // lets go of before the score is compiled.
    void addHeld(long long bytes);

    // Refuses the score when what is counted passes the limit: check() once
    // the whole score is counted, naming what it would need, checkSoFar()
    // when only a part of it is.
    void check() const;
    void checkSoFar() const;

    // What the program takes at the peak of opening the score, as counted
    // so far, its own base included, and what the score takes beside that
    // base.
    long long bytes() const;
    long long scoreBytes() const;
    // What reading and compiling the score takes at its peak, as a program
    // without a window or playback does, beside its own base.
    long long libraryBytes() const;
    // What the reader holds of its own.
    long long held() const { return held_; }

  private:
    void addLayout(long long bytes, std::size_t track);
    // Bytes of the compiled score, which the playback copies, and of the
    // sequence.
    void addBuilt(long long compiled, long long sequence);
    // Adds to one of the counts below, saturating, and refuses as soon as the
    // peak passes the limit when counting while building.
    void add(long long& count, long long bytes);
    // Which limit what is counted passes, if any: the machine's share, for
    // what the score takes beside the program, or the file's allowance, for
    // the whole program.
    enum class Passed { None, Machine, File };
    Passed passed() const;
    // Refuses naming the limit passed, with what is needed against it after
    // `need` ("", "at least "), or without a figure (null).
    [[noreturn]] void refuse(const char* need) const;

    // How often what is counted now is held in the playback's copies and
    // its sequence.
    long long compiledCopies() const;
    long long sequenceTimes() const;

    long long fileBytes_;
    long long machine_; // the machine's share for one score
    long long file_;    // the file's allowance for the whole program
    Counting counting_;
    long long document_ = 0;
    long long held_ = 0;
    // What is built from the document: the compiled score, the playback's
    // copy of it and its sequence.
    long long built_ = 0;
    long long compiled_ = 0;
    // Where the bars are heard in an order of their own: how often each bar
    // is heard, and how often playback lands on it by a jump. Empty: every
    // bar is heard once, in order.
    std::vector<long long> plays_;
    std::vector<long long> landings_;
    // Whether a bar swings (triplet feel): playback compiles a copy of its
    // copy with the swung notes moved.
    bool swung_ = false;
    // The bar counted now, if any.
    bool inBar_ = false;
    long long barPlays_ = 1;
    long long barLandings_ = 0;
    // The first layout of each track, and of the largest.
    std::vector<long long> layouts_;
    long long layout_ = 0;
};

} // namespace zoza
