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
// What a score costs is what its document holds, with what the reader holds
// beside it while it builds (a GPIF's XML and element tree): the same music
// costs the same whether its file names one beat from many bars or writes
// every beat out, and whatever its format. Two limits bound it:
// - the machine's: a quarter of what the process may take, whatever the file;
// - the file's, so that a small file never builds gigabytes: any file may
//   build importBaseBytes, and each of its bytes importBytesPerFileByte more.
//   Real archives name one beat from many voices and bars and compress what
//   they write out, and their long scores take up to some three kilobytes
//   for each byte of the file (nine tracks of 2,000 bars of one-note eighths,
//   sharing their beats in 180 KB, take 600 MB); a GP3-5 file, whose every
//   beat and note takes bytes of its own, about one. A file that repeats one
//   bar, beat, text or element thousands of times asks for more, and no file
//   under 256 KB builds a gigabyte.

#include <cstdint>
#include <string>

namespace zoza {

// Bytes of document while it is read, for each JSON value.
inline constexpr long long importBytesPerValue = 45;
// What any file may build, and what each of its bytes may add.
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

    // Bars of tracks (a measure each) and the song's bar headers.
    void addMeasures(long long count);
    void addBarHeaders(long long count);
    void addBeats(long long count);
    void addNotes(long long count);
    // Chord objects (a beat's chord, copied with the beat).
    void addChords(long long count);
    // `copies` copies of a text of `bytes` bytes.
    void addText(long long bytes, long long copies = 1);
    // What the reader holds of its own while it builds the document.
    void addBytes(long long bytes);

    // Refuses the score when what is counted passes the limit: check() once
    // the whole score is counted, naming what it would need, checkSoFar()
    // when only a part of it is.
    void check() const;
    void checkSoFar() const;

    long long bytes() const { return bytes_; }
    long long limit() const { return limit_; }

  private:
    void addValues(long long count, long long each);
    [[noreturn]] void refuse(const std::string& need) const;

    long long fileBytes_;
    long long limit_;
    bool machineLimits_; // the machine's limit is the smaller
    Counting counting_;
    long long bytes_ = 0;
};

} // namespace zoza
