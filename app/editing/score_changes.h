#pragma once

// An edit of parts of the score document, for commands that change a few
// measures, measure headers, members of a track or of the song: the draft
// copies each part it is asked for from the document, the command changes
// the copies, and the commit (MainWindow::commitChanges) records and puts
// back only those parts. Nothing else of the document is copied or compared.

#include "zoza_json.h"

#include <map>
#include <string>
#include <utility>

namespace zoza::editing {

// The new values of the changed parts of a score document.
struct ScoreChanges
{
    std::map<std::string, zoza::Json> song;                  // members of "song" but "tracks" and "measureHeaders"
    std::map<int, zoza::Json> headers;                       // measure headers, by bar
    std::map<int, std::map<std::string, zoza::Json>> tracks; // members of track objects but "measures", by track
    std::map<std::pair<int, int>, zoza::Json> measures;      // measures, by (track, bar)

    bool empty() const { return song.empty() && headers.empty() && tracks.empty() && measures.empty(); }
};

class ScoreDraft
{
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
