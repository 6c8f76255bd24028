// Completing bars with rests.

#include "editing_bar_completion.h"

#include "document_access.h"
#include "effect_targets.h"
#include "rests.h"
#include "score_changes.h"
#include "tick_grid.h"
#include "timeline.h"

#include <cstdint>

namespace zoza::editing {

namespace {

// The scope counts voices from 1 and keeps 0 for both, while voice is an index from 0, so scope 2
// takes index 1.
bool takesVoice(int voiceScope, int voice)
{
    return voiceScope == 0 || voiceScope == voice + 1;
}

// Lays the beats of one voice out again from the bar's start, so that no beat
// keeps the start it had before beats in front of it were removed.
void retimeVoice(json& voice, std::int64_t start)
{
    // retimeBeats works on a whole measure, so the voice is wrapped in a measure of its own and
    // moved back afterwards; the bar's other voice is not touched.
    json single = json::object();
    single[doc::measure::voices] = json::array();
    single[doc::measure::voices].push_back(std::move(voice));
    retimeBeats(single, start);
    voice = std::move(single[doc::measure::voices][0]);
}

void completeVoice(json& voice, int start, int length, int grid)
{
    json& beats = voice[doc::voice::beats];
    if (!beats.is_array())
        beats = json::array();
    std::int64_t filled = 0;
    bool hasBeats = false;
    // Beats of status 0 are empty placeholders: they add no length here and are dropped further
    // down.
    for (const json& beat : beats) {
        if (beatStatusOf(beat) != 0) {
            filled += durationTicks(beat.at(doc::beat::duration));
            hasBeats = true;
        }
    }
    const std::int64_t barEnd = std::int64_t(start) + length;
    // A full or overfull voice leaves here, before any change, so it keeps even its empty beats.
    if (start + filled >= barEnd)
        return;

    json kept = json::array();
    for (json& beat : beats) {
        if (beatStatusOf(beat) != 0)
            kept.push_back(std::move(beat));
    }
    beats = std::move(kept);
    retimeVoice(voice, start);

    // The array is looked up again because retimeVoice has moved the voice out and back.
    json& voiceBeats = voice[doc::voice::beats];
    // The kept beats now lie end to end from the bar's start, so the sum of their lengths tells
    // where the gap begins.
    int end = int(start + filled);
    if (!hasBeats) {
        fillRests(voiceBeats, end, int(barEnd));
        return;
    }
    while (end < barEnd) {
        // The next grid line strictly after end: with start 0 and grid 960, an end of 1200 gives
        // 1920 and an end already on 1920 gives 2880. The bar's end caps it when the bar is no
        // multiple of the grid.
        const std::int64_t gridLine = start + std::int64_t(grid) * ((end - start) / grid + 1);
        fillRests(voiceBeats, end, int(gridLine < barEnd ? gridLine : barEnd));
    }
}

} // namespace

int restGrid(const json& header)
{
    const json& signature = header.at(doc::measureHeader::timeSignature);
    const int numerator = signature.value(doc::timeSignature::numerator, 4);
    const int denominator = valueValue(signature.at(doc::timeSignature::denominator), 4);
    return denominator == 8 && numerator % 3 == 0 ? 3 * zoza::ticksPerQuarter / 2 : zoza::ticksPerQuarter;
}

void completeBarsWithRests(ScoreDraft& draft, const BarCompletion& completion)
{
    const json& headers = draft.document().at(doc::document::song).at(doc::song::measureHeaders);
    for (int track : completion.tracks) {
        const size_t bars = draft.document()
                                .at(doc::document::song)
                                .at(doc::song::tracks)
                                .at(std::size_t(track))
                                .at(doc::track::measures)
                                .size();
        for (int bar = completion.firstBar; bar <= completion.lastBar; ++bar) {
            // Bars outside the score, or past the measures of this track, are skipped instead of
            // failing the whole command.
            if (bar < 0 || std::size_t(bar) >= headers.size() || std::size_t(bar) >= bars)
                continue;
            const json& header = headers[std::size_t(bar)];
            const int start = valueStart(header, 0);
            const int length = measureTicks(header);
            json& measure = draft.measure(track, bar);
            json& voices = measure.at(doc::measure::voices);
            for (int voice = 0; voice < 2 && std::size_t(voice) < voices.size(); ++voice) {
                if (!takesVoice(completion.voiceScope, voice))
                    continue;
                if (voice == 1) {
                    // The second voice is filled only if it already has a beat that is not empty;
                    // a null beats pointer counts as having none.
                    const json* beats = voiceBeats(measure, 1);
                    bool hasBeats = false;
                    for (std::size_t i = 0; beats && i < beats->size() && !hasBeats; ++i)
                        hasBeats = beatStatusOf((*beats)[i]) != 0;
                    if (!hasBeats)
                        continue;
                }
                completeVoice(voices[std::size_t(voice)], start, length, restGrid(header));
            }
        }
    }
}

void completeBarsWithRests(json& document, const BarCompletion& completion)
{
    ScoreDraft draft(document);
    completeBarsWithRests(draft, completion);
    // The changed measures come back keyed by track and bar, and each replaces the measure at that
    // place.
    ScoreChanges changes = draft.take();
    for (auto& [key, measure] : changes.measures)
        trackMeasures(document, key.first)[std::size_t(key.second)] = std::move(measure);
}

} // namespace zoza::editing
