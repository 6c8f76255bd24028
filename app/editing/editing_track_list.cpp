// Removing and moving tracks.

#include "editing_bar_completion.h"

#include "document_access.h"

#include <algorithm>
#include <numeric>

namespace zoza::editing {

// Returns the index that the affected track position has afterwards, or -1 with `change` untouched
// when the command cannot apply. Ids other than the two compared here move the track down.
int trackListCommand(const json& document, int track, const QString& id, TrackListChange& change)
{
    const json& song = document.at(doc::document::song);
    const int count = int(song.at(doc::song::tracks).size());
    if (track < 0 || track >= count)
        return -1;

    std::vector<int> from(static_cast<size_t>(count), 0);
    std::iota(from.begin(), from.end(), 0);
    int newTrack = -1;
    if (id == QLatin1String("Track_Remove")) {
        if (count <= 1)
            return -1;
        // `from[i]` is the old index of the track now at position i: with four tracks, removing
        // track 1 leaves {0, 2, 3}, and moving it up gives {1, 0, 2, 3}.
        from.erase(from.begin() + track);
        // The last index after a removal is count - 2, so removing track 3 of 4 yields 2.
        newTrack = std::min(track, count - 2);
    } else {
        const int other = id == QLatin1String("Track_MoveUp") ? track - 1 : track + 1;
        if (other < 0 || other >= count)
            return -1;
        std::swap(from[size_t(track)], from[size_t(other)]);
        newTrack = other;
    }
    change = {};
    change.from = std::move(from);
    followTrackList(song, change.from, change);
    return newTrack;
}

int applyTrackListCommand(json& document, int track, const QString& id)
{
    TrackListChange change;
    const int newTrack = trackListCommand(document, track, id, change);
    if (newTrack >= 0)
        applyTrackListChange(document, std::move(change));
    return newTrack;
}

} // namespace zoza::editing
