#pragma once

// What a score read from a file may cost in memory. A file may describe far
// more than it holds: a GPIF names its bars, voices and beats by id and may
// name the same ones again and again, and a GP5 beat of a few bytes becomes a
// beat object of some fifty values. Within the score limits, a file of a few
// kilobytes could so ask for gigabytes. The readers count what the document
// will hold, from the counts they read, before they build it, and refuse a
// score past the budget as too large.

#include <cstdint>

namespace zoza {

// The budget of a document read from a file, in JSON values (each about
// importBytesPerValue bytes while it is read). A score shaped like the largest
// that users open, nine tracks of 2,000 bars with chords, effects and lyrics,
// holds some 7.3 million: the budget is twice that, less on a machine whose
// memory a quarter of would not hold it, but never less than that score.
inline constexpr long long largeRealScoreValues = 7500000;
inline constexpr long long importBytesPerValue = 45;
long long importDocumentBudget();
// The same from a given amount of physical memory (0: not known).
long long importDocumentBudgetFor(unsigned long long physicalBytes);

// Counts the values of one document as a reader is about to build them.
class ImportBudget {
  public:
    explicit ImportBudget(long long limit = importDocumentBudget());

    // Bars of tracks (a measure each) and the song's bar headers.
    void addMeasures(long long count);
    void addBarHeaders(long long count);
    void addBeats(long long count);
    void addNotes(long long count);

    long long values() const { return values_; }
    long long limit() const { return limit_; }

  private:
    void add(long long values);

    long long limit_;
    long long values_ = 0;
};

} // namespace zoza
