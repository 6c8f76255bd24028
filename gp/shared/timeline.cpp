/*
 * Turns note lengths and time signatures into ticks and writes the resulting start ticks into a
 * score document. Durations read from JSON and those generated for the rest catalogue go through
 * the same arithmetic helper. Recomputing the timeline walks the headers once with a running
 * 64-bit position and retimes that bar in every track as it passes. A time signature change edits
 * the headers first and then repeats the walk, since every later start depends on the bar lengths
 * before it. Edits are made in place, so an exception can leave the document partly updated.
 */
#include "timeline.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <tuple>

#include "bounded_readers.h"
#include "default_objects.h"
#include "field_readers.h"
#include "score_limits.h"

namespace zoza {

namespace {


[[noreturn]] void timelineTooLong()
{
    throw std::runtime_error("Score timeline exceeds its supported length.");
}

// Guards the narrowing casts below: the arithmetic is done in 64 bits, where the products cannot
// overflow, and is cast to int only after passing this test.
bool fitsInt(std::int64_t v)
{
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

// The tick length of a duration from its parts, step by step as 32-bit integer
// arithmetic would do it; a step that divides by zero or leaves the 32-bit range
// has no meaningful length and is refused rather than wrapped.
int ticksOf(int value, bool dotted, int times, int enters)
{
    if (value == 0)
        throw std::runtime_error("Invalid duration");
    // An eighth in a 3:2 triplet gives 3840 / 8 = 480, times 2 = 960, divided by 3 = 320. A value
    // above 3840 truncates to 0 ticks here.
    std::int64_t t = ticksPerWhole / value;
    if (dotted)
        t += t / 2;
    t *= times;
    if (!fitsInt(t))
        throw std::runtime_error("Invalid duration");
    if (enters == 0)
        throw std::runtime_error("Invalid duration");
    // Dividing last keeps the most precision: a dotted 128th in 13:8 is 45 * 8 / 13 = 27, while 45
    // / 13 * 8 would give 24.
    t /= enters;
    // Needed even after a division, because the lowest int divided by -1 is one more than an int
    // can hold.
    if (!fitsInt(t))
        throw std::runtime_error("Invalid duration");
    return static_cast<int>(t);
}

} // namespace

int durationTicks(const json& duration)
{
    // Members are read in this order so that a malformed duration fails on the
    // first member that is wrong.
    const int value = readUnboundedInt(duration.at("value"));
    // Tested before the other members are read, so a zero value is reported as such even when
    // "isDotted" or "tuplet" is missing.
    if (value == 0)
        throw std::runtime_error("Invalid duration");
    const bool dotted = duration.at("isDotted").get<bool>();
    const json& tuplet = duration.at("tuplet");
    const int times = readUnboundedInt(tuplet.at("times"));
    const int enters = readUnboundedInt(tuplet.at("enters"));
    return ticksOf(value, dotted, times, enters);
}

int measureTicks(const json& header)
{
    const json& timeSignature = header.at("timeSignature");
    const int numerator = readUnboundedInt(timeSignature.at("numerator"));
    const int denominator = readUnboundedInt(timeSignature.at("denominator").at("value"));
    if (denominator == 0)
        throw std::runtime_error("Invalid time signature");
    // The product is formed in 64 bits and divided afterwards, so 6/8 gives 6 * 3840 / 8 = 2880,
    // and a denominator that does not divide 3840 is truncated once for the bar rather than once
    // per unit.
    const std::int64_t ticks = static_cast<std::int64_t>(numerator) * ticksPerWhole / denominator;
    if (!fitsInt(ticks))
        throw std::runtime_error("Invalid time signature");
    return static_cast<int>(ticks);
}

void retimeBeats(json& measure, std::int64_t measureStart)
{
    json& voices = measure["voices"];
    for (json& voice : voices) {
        std::int64_t position = measureStart; // every voice starts at the bar's start
        json& beats = voice["beats"];
        for (json& beat : beats) {
            // Tested before the start is written and for empty beats too, so a voice may end past
            // the limit only if no beat follows.
            if (position > lastScoreTick)
                timelineTooLong();
            beat["start"] = position;
            const int status = readUnboundedInt(beat.at("status").at("value"));
            // An empty beat takes no time: it shares its start with the next beat.
            if (status != 0)
                position += durationTicks(beat.at("duration"));
        }
    }
}

void recomputeTimeline(json& document)
{
    json& song = document.at("song");
    json& headers = song.at("measureHeaders");
    std::int64_t position = firstBarTick;
    std::size_t i = 0;
    for (json& header : headers) {
        header["number"] = static_cast<std::int64_t>(i) + 1;
        header["start"] = position;
        for (json& track : song.at("tracks")) {
            json& measures = track.at("measures");
            // Only too few measures are refused; measures beyond the last header are neither
            // visited nor renumbered.
            if (!measures.is_array() || i >= measures.size())
                throw std::runtime_error("Inconsistent bar count");
            json& measure = measures[i];
            measure["headerIndex"] = static_cast<std::int64_t>(i);
            retimeBeats(measure, position);
        }
        // Added after the tracks are done, so the header and all its measures share one start. Two
        // 4/4 bars start at 960 and 4800.
        position += measureTicks(header);
        // The end of every bar, the last one included, must lie on the tick line.
        if (position > lastScoreTick)
            timelineTooLong();
        ++i;
    }
}

void setTimeSignature(json& document, int first, int last, int numerator, int denominator)
{
    json& headers = document.at("song").at("measureHeaders");
    // A 64-bit counter lets the loop end even when last is the largest int.
    for (std::int64_t n = first; n <= last; ++n) {
        // Cast to an unsigned index, -1 would become a huge number; this test lets the error quote
        // the index as it was given.
        if (n < 0)
            throw json::out_of_range::create(401, "array index " + std::to_string(n) + " is out of range",
                                             &headers);
        setHeaderTimeSignature(headers.at(static_cast<std::size_t>(n)), numerator, denominator);
    }
    // Runs for an empty range as well, so starts and numbers are refreshed even when no header was
    // changed.
    recomputeTimeline(document);
}

void setHeaderTimeSignature(json& header, int numerator, int denominator)
{
    json& timeSignature = header.at("timeSignature");
    timeSignature["numerator"] = numerator;
    // A copy of the template replaces the whole denominator, so a dot or tuplet on the old one
    // does not survive.
    json fresh = atDuration(typeTemplates());
    fresh["value"] = denominator;
    timeSignature["denominator"] = std::move(fresh);
    timeSignature["beams"] = json::array({2, 2, 2, 2});
}

namespace {

// Identifies a catalogue entry without its "times", which tupletTimesFor derives from enters.
struct CatalogueChoice
{
    int value;
    bool dotted;
    int enters;
};

// For every length that several durations share, the one that rest filling
// takes: these choices are part of how scores have always been filled and are
// kept exactly as they are.
constexpr CatalogueChoice kPreferred[] = {
    {1, true, 1},    {1, true, 9},    {1, true, 10},   {1, true, 11},   {1, true, 12},
    {1, true, 13},   {1, false, 9},   {1, true, 7},    {1, false, 5},   {2, true, 1},
    {1, false, 11},  {1, false, 12},  {1, false, 13},  {2, true, 10},   {1, false, 7},
    {2, true, 11},   {2, true, 6},    {2, true, 13},   {2, false, 9},   {2, true, 7},
    {2, false, 5},   {4, true, 1},    {2, false, 11},  {2, false, 12},  {2, false, 13},
    {4, true, 10},   {2, false, 7},   {4, true, 11},   {4, true, 12},   {4, true, 13},
    {4, false, 9},   {4, true, 7},    {4, false, 10},  {8, true, 1},    {4, false, 11},
    {4, false, 12},  {4, false, 13},  {8, true, 10},   {4, false, 7},   {8, true, 11},
    {8, true, 12},   {8, true, 13},   {8, false, 9},   {8, true, 7},    {8, false, 5},
    {16, true, 1},   {8, false, 11},  {8, false, 3},   {8, false, 13},  {16, true, 10},
    {8, false, 7},   {16, true, 11},  {16, false, 1},  {16, true, 13},  {16, false, 9},
    {16, true, 7},   {16, false, 10}, {32, true, 1},   {16, false, 11}, {16, false, 12},
    {16, false, 13}, {32, true, 10},  {16, false, 7},  {32, true, 11},  {32, true, 6},
    {32, true, 13},  {32, false, 9},  {32, true, 7},   {32, false, 5},  {64, true, 1},
    {32, false, 11}, {32, false, 12}, {32, false, 13}, {64, true, 10},  {32, false, 7},
    {64, true, 11},  {64, true, 12},  {64, true, 13},  {64, false, 9},  {64, true, 7},
    {64, false, 10}, {128, true, 1},  {64, false, 11}, {64, false, 12}, {64, false, 13},
    {64, false, 7},  {128, true, 11}, {128, true, 3},  {128, true, 13}, {128, false, 9},
    {128, true, 7},  {128, false, 10}, {128, false, 11}, {128, false, 12}, {128, false, 13},
    {128, false, 7},
};

bool isPreferred(int value, bool dotted, int enters)
{
    return std::any_of(std::begin(kPreferred), std::end(kPreferred), [&](const CatalogueChoice& c) {
        return c.value == value && c.dotted == dotted && c.enters == enters;
    });
}

// For the enters used in the catalogue this is the largest power of two not above it: 5 to 7 give
// 4, and 9 to 13 give 8. The case of 3 needs its own test, or it would fall into the 4 group.
int tupletTimesFor(int enters)
{
    if (enters == 1)
        return 1;
    if (enters == 3)
        return 2;
    if (enters <= 7)
        return 4;
    return 8;
}

std::vector<DurationEntry> buildCatalogue()
{
    struct Built
    {
        DurationEntry entry;
        bool preferred;
        // Position in generation order, which settles ties between equal lengths.
        int order;
    };
    std::vector<Built> built;
    // 8 values, plain or dotted, with 10 tuplet settings each make 160 entries.
    built.reserve(160);
    const json& base = atDuration(typeTemplates());
    int order = 0;
    for (const int value : {1, 2, 4, 8, 16, 32, 64, 128}) {
        for (const bool dotted : {false, true}) {
            for (const int enters : {1, 3, 5, 6, 7, 9, 10, 11, 12, 13}) {
                const int times = tupletTimesFor(enters);
                json duration = base;
                duration["value"] = value;
                duration["isDotted"] = dotted;
                duration["tuplet"]["enters"] = enters;
                duration["tuplet"]["times"] = times;
                const int ticks = ticksOf(value, dotted, times, enters);
                built.push_back({{ticks, std::move(duration)}, isPreferred(value, dotted, enters), order++});
            }
        }
    }
    // Longest first, then the preferred entry, then generation order. Length 3840 comes from the
    // plain whole and from the dotted whole with enters 3, 6 or 12; kPreferred names the last, so
    // it leads. The others stay in the list, but a walk that takes each entry as often as it fits
    // never reaches them, since what remains is already shorter. std::sort is not stable, so
    // without the order key ties could fall either way.
    std::sort(built.begin(), built.end(), [](const Built& a, const Built& b) {
        return std::make_tuple(-a.entry.first, !a.preferred, a.order)
            < std::make_tuple(-b.entry.first, !b.preferred, b.order);
    });
    std::vector<DurationEntry> catalogue;
    catalogue.reserve(built.size());
    for (Built& b : built)
        catalogue.push_back(std::move(b.entry));
    return catalogue;
}

} // namespace

const std::vector<DurationEntry>& durationCatalogue()
{
    // If building throws, the static stays uninitialised and the next call tries again. Once
    // built, the returned reference stays valid until the program's statics are destroyed.
    static const std::vector<DurationEntry> catalogue = buildCatalogue();
    return catalogue;
}

} // namespace zoza
