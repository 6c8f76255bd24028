/*
 * Copies one measure out of the score's document, so callers can edit it freely; a missing track
 * or bar throws.
 */
#include "score_session.h"

#include "compiled_score.h"
#include "document_access.h"

namespace zoza::window {

namespace doc = zoza::doc;

zoza::Json ScoreSession::currentMeasure(int track, int bar) const
{
    return score->document.at(doc::document::song)
        .at(doc::song::tracks)
        .at(size_t(track))
        .at(doc::track::measures)
        .at(size_t(bar));
}

} // namespace zoza::window
