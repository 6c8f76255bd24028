// Removing and moving tracks.

#include "editing_bar_completion.h"

#include "document_access.h"

#include <algorithm>

namespace zoza::editing {

int applyTrackListCommand(json& document, int track, const QString& id)
{
    json& song = document.at(doc::document::song);
    json& tracks = song.at(doc::song::tracks);
    const int count = int(tracks.size());
    if (track < 0 || track >= count)
        return -1;

    const bool remove = id == QLatin1String("Track_Remove");
    int other = -1;
    int newTrack = -1;
    if (remove) {
        if (count <= 1)
            return -1;
        tracks.erase(std::size_t(track));
        newTrack = std::min(track, count - 2);
    } else {
        other = id == QLatin1String("Track_MoveUp") ? track - 1 : track + 1;
        if (other < 0 || other >= count)
            return -1;
        std::swap(tracks[std::size_t(track)], tracks[std::size_t(other)]);
        newTrack = other;
    }

    const auto lyrics = song.find(doc::song::lyrics);
    if (lyrics != song.end() && lyrics->is_object()) {
        const int choice = lyrics->value(doc::lyrics::trackChoice, 0);
        if (choice > 0) {
            const int lyricsTrack = choice - 1;
            int newChoice = choice;
            if (remove)
                newChoice = track == lyricsTrack ? 0 : track < lyricsTrack ? lyricsTrack : choice;
            else
                newChoice = track == lyricsTrack ? other + 1 : other == lyricsTrack ? track + 1 : choice;
            (*lyrics)[doc::lyrics::trackChoice] = newChoice;
        }
    }

    for (std::size_t i = 0; i < tracks.size(); ++i)
        tracks[i][doc::track::number] = int(i) + 1;
    return newTrack;
}

} // namespace zoza::editing
