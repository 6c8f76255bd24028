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
// The budget follows what the file's bytes can describe and what the machine
// holds. In a GP3-5 file every beat, note and text takes bytes of its own:
// the densest beat of two bytes builds some fifty values, about a kilobyte of
// document. So a file may describe up to importBytesPerFileByte bytes of
// document for each of its bytes, besides a fixed allowance that lets any
// small file through; shared references and compression may multiply within
// that, and no further. A real archive, whose beats and notes are mostly
// written out, stays well inside it. Whatever the file, a document may take
// no more than a quarter of the machine's physical memory.

#include <cstdint>
#include <string>

namespace zoza {

// Bytes of document while it is read, for each JSON value.
inline constexpr long long importBytesPerValue = 45;
// What any file may cost, and what each of its bytes may add.
inline constexpr long long importBaseBytes = 160LL << 20;
inline constexpr long long importBytesPerFileByte = 1024;

// The budget in bytes of a document read from a file of `fileBytes` bytes on a
// machine of `physicalBytes` of memory (0: not known, taken as 8 GiB).
long long importDocumentBudgetFor(long long fileBytes, unsigned long long physicalBytes);
// The same on this machine.
long long importDocumentBudget(long long fileBytes);

// Counts the bytes of one document as a reader is about to build them.
class ImportBudget {
  public:
    explicit ImportBudget(long long limit);

    // Bars of tracks (a measure each) and the song's bar headers.
    void addMeasures(long long count);
    void addBarHeaders(long long count);
    void addBeats(long long count);
    void addNotes(long long count);
    // Chord objects (a beat's chord, copied with the beat).
    void addChords(long long count);
    // `copies` copies of a text of `bytes` bytes.
    void addText(long long bytes, long long copies = 1);

    long long bytes() const { return bytes_; }
    long long limit() const { return limit_; }

  private:
    void addValues(long long count, long long each);
    void add(long long bytes);

    long long limit_;
    long long bytes_ = 0;
};

} // namespace zoza
