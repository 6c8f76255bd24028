#pragma once

// The running totals of beats and notes over a whole score, tested after each
// compiled bar against the score model's limits.

#include <cstdint>

#include "compiled_score.h"

namespace zoza::compile {

class ScoreTotals
{
public:
    // Counts the bar's beats and their notes, beat by beat; fails with
    // std::runtime_error "Beat limit exceeded" or "Note limit exceeded" as soon
    // as a total passes its limit.
    void add(const Bar& bar);

    std::uint64_t beats() const { return m_beats; }
    std::uint64_t notes() const { return m_notes; }

private:
    std::uint64_t m_beats = 0;
    std::uint64_t m_notes = 0;
};

} // namespace zoza::compile
