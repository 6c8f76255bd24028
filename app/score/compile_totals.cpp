/*
 * Keeps running beat and note counts over successive bars and throws once either passes its limit;
 * reaching a limit exactly is accepted.
 */
#include "internal/compile_totals.h"

#include <stdexcept>

#include "compile_score.h"

namespace zoza::compile {

void ScoreTotals::add(const Bar& bar)
{
    for (const Beat& beat : bar.beats) {
        if (++m_beats > maxScoreBeats)
            throw std::runtime_error("Beat limit exceeded");
        m_notes += beat.notes.size();
        if (m_notes > maxScoreNotes)
            throw std::runtime_error("Note limit exceeded");
    }
}

} // namespace zoza::compile
