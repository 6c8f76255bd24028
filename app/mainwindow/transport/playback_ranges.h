#pragma once

// Ranges of the score that playback loops: the bars or beats a range
// selection of the score view covers.

#include <QtGlobal>

class ScorePage;

namespace zoza {
struct Score;
struct Track;
} // namespace zoza

// In score ticks, end excluded: whole bars from the start of the first to the
// end of the last; otherwise from the earlier selected tick to the end of the
// last beat of `track` the selection holds (at least one tick past the later
// selected tick).
struct SelectionRange
{
    qint64 start = 0;
    qint64 end = 0;
    qint64 lastTick = 0; // the later of the two selected ticks
    bool wholeBars = false;
};

SelectionRange selectionRange(const ScorePage& view, const zoza::Track& track);

// The end tick of the first track's last bar; 0 without bars.
qint64 scoreEndTick(const zoza::Score& score);
