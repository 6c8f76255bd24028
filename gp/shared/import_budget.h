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
// What a score costs is what opening it holds at its peak: its document, with
// what the reader holds beside it while it builds (a GPIF's XML and element
// tree) or, once the reader has let go of that, the compiled score and the
// first layout of its largest track, whichever is more. The same music costs
// the same whether its file names one beat from many bars or writes
// every beat out, and whatever its format. Two limits bound it:
// - the machine's: a quarter of what the process may take, whatever the file;
// - the file's, so that a small file never builds gigabytes: any file may
//   build importAnyFileBytes, whatever its size and however well it
//   compresses; past that the file's own size must justify the cost:
//   importBaseBytes and importBytesPerFileByte for each of its bytes. Real
//   archives name one beat from many voices and bars and compress what they
//   write out, and their long scores take up to some three kilobytes for each
//   byte of the file; a GP3-5 file, whose every beat and note takes bytes of
//   its own, about one. No file under 256 KB builds more than
//   importAnyFileBytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zoza {

// Bytes of document for each JSON value as the readers build it: the values
// of a beat (objects within objects) take more, those of a note fewer.
inline constexpr long long importBytesPerValue = 50;
inline constexpr long long importBytesPerBeatValue = 55;
inline constexpr long long importBytesPerNoteValue = 38;
// What the compiled score adds for each bar of a track, beat and note, and
// the first layout for each beat and note of the track laid out (of the
// largest track, as any may be chosen).
inline constexpr long long importCompiledBytesPerBar = 320;
inline constexpr long long importCompiledBytesPerBeat = 240;
inline constexpr long long importCompiledBytesPerNote = 160;
inline constexpr long long importLayoutBytesPerBeat = 96;
inline constexpr long long importLayoutBytesPerNote = 224;
// What any file may build, and, past that, what a file may build for its size.
inline constexpr long long importAnyFileBytes = 1LL << 30;
inline constexpr long long importBaseBytes = 192LL << 20;
inline constexpr long long importBytesPerFileByte = 2560;

// What one score may take on this machine, whatever its file: a quarter of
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

    // Bars of tracks (a measure each, and a bar of the compiled score) and
    // the song's bar headers.
    void addMeasures(long long count);
    void addBarHeaders(long long count);
    // Beats and notes of the track of that index (0 to 255) of the score.
    void addBeats(long long count, std::size_t track);
    void addNotes(long long count, std::size_t track);
    // Chord objects (a beat's chord, copied with the beat).
    void addChords(long long count);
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

    // What opening the score takes at its peak, as counted so far, and what
    // it takes before the first layout (opened without a window).
    long long bytes() const;
    long long bytesBeforeLayout() const;
    long long limit() const { return limit_; }

  private:
    void addValues(long long count, long long values, long long bytesPerValue, long long compiledEach);
    void addLayout(long long bytes, std::size_t track);
    // Adds to one of the counts below, saturating, and refuses as soon as the
    // peak passes the limit when counting while building.
    void add(long long& count, long long bytes);
    [[noreturn]] void refuse(const std::string& need) const;

    long long fileBytes_;
    long long limit_;
    bool machineLimits_; // the machine's limit is the smaller
    Counting counting_;
    long long document_ = 0;
    long long held_ = 0;
    long long compiled_ = 0;
    // The first layout of each track, and of the largest.
    std::vector<long long> layouts_;
    long long layout_ = 0;
};

} // namespace zoza
