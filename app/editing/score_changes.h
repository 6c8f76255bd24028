#pragma once

// An edit of parts of the score document, for commands that change a few
// measures, measure headers, members of a track or of the song: the draft
// copies each part it is asked for from the document, the command changes
// the copies, and the commit (the window's CommitPath::commitChanges)
// records and puts back only those parts. Nothing else of the document is copied or compared.

#include "zoza_json.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zoza::editing {

// The new values of the changed parts of a score document.
struct ScoreChanges {
    std::map<std::string, zoza::Json> song; // members of "song" but "tracks" and "measureHeaders"
    std::map<int, zoza::Json> headers;      // measure headers, by bar
    std::map<int, std::map<std::string, zoza::Json>>
        tracks;                                         // members of track objects but "measures", by track
    std::map<std::pair<int, int>, zoza::Json> measures; // measures, by (track, bar)

    bool empty() const { return song.empty() && headers.empty() && tracks.empty() && measures.empty(); }
};

// A change of the track list: tracks removed, added or reordered, every
// track numbered by its place again, and the song members that follow the
// tracks (the lyrics' track, the clipboard's tracks). Nothing else of the
// document changes.
struct TrackListChange {
    std::vector<int> from;                  // for each place after: the track's place before, -1 when added
    std::map<int, zoza::Json> added;        // the added tracks' objects, by place after
    std::map<std::string, zoza::Json> song; // new values of song members but "tracks" and "measureHeaders"
};

// A range of bars replaced in every track: bars first..first+count-1 give
// way to the bars given by their headers and, per track, one measure each
// (their numbers, starts and header indexes are set by the commit), and the
// song members that follow the bars (lyrics lines, the clipboard range) take
// new values. The bars after the range move in time; nothing else changes.
struct BarRangeChange {
    int first = 0;
    int count = 0;
    std::vector<zoza::Json> headers;
    std::vector<std::vector<zoza::Json>> measures; // per track, one per header
    std::map<std::string, zoza::Json> song;        // members but "tracks" and "measureHeaders"
};

// Puts `items` in the order `from` gives (for each place after: the place
// before, or -1 for the item `incoming` holds at that place after); the
// items no place takes go to `outgoing`, by their place before.
template <class Items, class T = typename Items::value_type>
void rearrange(Items& items, const std::vector<int>& from, std::map<int, T>& incoming,
               std::map<int, T>& outgoing)
{
    Items result;
    result.reserve(from.size());
    std::vector<bool> taken(items.size(), false);
    for (size_t place = 0; place < from.size(); ++place) {
        if (from[place] < 0) {
            result.push_back(std::move(incoming.at(int(place))));
            incoming.erase(int(place));
        } else {
            result.push_back(std::move(items.at(size_t(from[place]))));
            taken[size_t(from[place])] = true;
        }
    }
    for (size_t place = 0; place < items.size(); ++place)
        if (!taken[place])
            outgoing.insert_or_assign(int(place), std::move(items[place]));
    items = std::move(result);
}

// The lyrics of `song` kept on their track through a change of the track
// list (`from` as in TrackListChange), when that changes them: a removed
// lyrics track leaves them without one.
void followTrackList(const zoza::Json& song, const std::vector<int>& from, TrackListChange& change);

// A track list change made on a whole document (the forms the commands
// without a history use): `change.added` is used up.
void applyTrackListChange(zoza::Json& document, TrackListChange change);

class ScoreDraft {
  public:
    // The document must outlive the draft and stay as it is meanwhile.
    explicit ScoreDraft(const zoza::Json& document);

    // The part as the edit leaves it: a copy of the document's on first use
    // (std::out_of_range for a part the document does not hold; a song or
    // track member it lacks starts null).
    zoza::Json& song(const std::string& key);
    zoza::Json& header(int bar);
    zoza::Json& track(int track, const std::string& key);
    zoza::Json& measure(int track, int bar);

    // The part as the edit sees it: the draft's copy when there is one,
    // else the document's.
    const zoza::Json& headerAt(int bar) const;
    const zoza::Json& trackAt(int track, const std::string& key) const;
    const zoza::Json& measureAt(int track, int bar) const;

    const zoza::Json& document() const { return source; }
    // The measures changed so far, by (track, bar).
    const std::map<std::pair<int, int>, zoza::Json>& changedMeasures() const { return parts.measures; }

    // The parts that differ from the document's, moved out of the draft.
    ScoreChanges take();

  private:
    const zoza::Json& source;
    ScoreChanges parts;
};

// The document's present values of the parts a change replaces.
ScoreChanges presentValues(const zoza::Json& document, const ScoreChanges& changes);

// The track objects of a document without their measures, for an edit of
// members of several tracks at once; and the members of such edited
// objects that differ from the document's, into a draft.
zoza::Json trackProperties(const zoza::Json& document);
void takeTrackProperties(ScoreDraft& draft, const zoza::Json& tracks);

} // namespace zoza::editing
