// Note effects: bends, tremolo bar, vibrato, trills, slides and grace glides
// as MIDI pitch bend (on a channel of their own while they sound) or, when no
// channel is free, as semitone steps; fade-in as expression; tremolo picking
// and trills as repeated attacks.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "internal/track_compiler_internal.h"

namespace zoza::midi {

// Keeps the busy times of each port and channel as half-open intervals that neither overlap nor
// touch, which isFree relies on. With [0, 100) and [200, 300) stored, adding [100, 200) steps back
// to the first, absorbs both and stores [0, 300). Empty intervals and channels out of range are
// ignored.
void BusyIntervals::add(int port, int channel, long long start, long long end)
{
    if (start >= end || port < 0 || port > 3 || channel < 0 || channel > 15)
        return;
    auto& set = intervals_[port][channel];
    // Merge with every interval that overlaps or touches [start, end).
    auto it = set.upper_bound(start);
    if (it != set.begin()) {
        auto prev = std::prev(it);
        if (prev->second >= start)
            it = prev;
    }
    while (it != set.end() && it->first <= end) {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        it = set.erase(it);
    }
    set.emplace(start, end);
}

// Since stored intervals are disjoint, the last one starting before `end` also reaches furthest,
// so one comparison is enough. A note ending at tick 480 leaves the channel free for one starting
// at 480. An invalid port or channel counts as not free.
bool BusyIntervals::isFree(int port, int channel, long long start, long long end) const
{
    if (port < 0 || port > 3 || channel < 0 || channel > 15)
        return false;
    const auto& set = intervals_[port][channel];
    // The only candidate is the last interval starting before `end`.
    auto it = set.lower_bound(end);
    if (it == set.begin())
        return true;
    --it;
    return !(it->first < end && it->second > start);
}

namespace {

bool contains(const std::vector<SlideType>& values, SlideType v)
{
    return std::find(values.begin(), values.end(), v) != values.end();
}

// Finds the last segment starting at or before the tick, which needs segments sorted by start; a
// tick on a boundary belongs to the later segment. A tick before the first segment takes the
// first, and a note without segments stands for itself.
const PlaybackNote& segmentAt(const PlaybackNote& note, long long tick)
{
    if (note.segments.empty())
        return note;
    auto it = std::upper_bound(note.segments.begin(), note.segments.end(), tick,
                               [](long long t, const PlaybackNote& s) { return t < s.start; });
    if (it == note.segments.begin())
        return note.segments.front();
    return *(it - 1);
}

// A bend or tremolo-bar curve at position h (0..12), in semitones.
double curveAt(const std::vector<zoza::BendPoint>& points, double h)
{
    if (points.empty())
        return 0.0;
    // The last point whose position is at most h; the first before it.
    std::size_t at = 0;
    bool before = true;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].position <= h) {
            at = i;
            before = false;
        }
    }
    // Point values are in half semitones and are halved on return. Between (0, value 0) and (6,
    // value 4), h = 3 gives value 2, which is 1 semitone. Outside the points the nearest value
    // holds.
    double value = 0.0;
    const zoza::BendPoint& p = points[at];
    if (before) {
        value = points.front().value;
    } else if (at + 1 < points.size()) {
        const zoza::BendPoint& q = points[at + 1];
        const double span = double(q.position - p.position);
        value = span > 0 ? p.value + (q.value - p.value) * (h - p.position) / span : double(q.value);
    } else {
        value = p.value;
    }
    if (p.vibrato)
        value += 0.5 * std::sin(2.0 * std::numbers::pi * h);
    return value * 0.5;
}

// The time one pitch of a trill lasts before it changes to the other. The result is at least 1, so
// callers can divide by it and step loops with it.
long long trillPeriod(int trillDuration)
{
    return trillDuration < 2 ? ticksPerWhole : std::max(1, ticksPerWhole / trillDuration);
}

double slideInOut(long long s, long long e, const std::vector<SlideType>& slides, long long t)
{
    int inOffset = 0;
    int outSemis = 0;
    for (SlideType v : slides) {
        if (v == SlideType::InFromBelow)
            inOffset = -2;
        else if (v == SlideType::InFromAbove)
            inOffset = 2;
        else if (v == SlideType::OutDownwards)
            outSemis = -12;
        else if (v == SlideType::OutUpwards)
            outSemis = 12;
    }
    // Integer division turns both slides into semitone steps. The slide in spends at most 480
    // ticks on its two steps; the slide out reaches a full octave on the note's last tick. For a
    // note of 961 ticks, sliding in from below gives -2 at tick 0, -1 at 240 and 0 at 480, and
    // sliding out downwards gives -6 at 480 and -12 at 960.
    const long long d = t - s;
    long long q = 0;
    long long l = 0;
    if (d > 0) {
        q = std::min(2LL, 2 * d / std::max(1LL, std::min(e - s - 1, 480LL)));
        l = std::min(12LL, 12 * d / std::max(1LL, e - s - 1));
    }
    return double(inOffset) * double(2 - q) / 2.0 + double(outSemis) * double(l) / 12.0;
}

bool hasSlideIn(const std::vector<SlideType>& slides)
{
    return contains(slides, SlideType::InFromBelow) || contains(slides, SlideType::InFromAbove);
}

bool hasSlideOut(const std::vector<SlideType>& slides)
{
    return contains(slides, SlideType::OutDownwards) || contains(slides, SlideType::OutUpwards);
}

// The fraction of a stepped slide that passes before its first step. Longer slides begin to move
// earlier: 2 semitones wait for 0.9 of the time, 10 for 0.5, and 14 or more for 0.3.
double slideStepG(int f)
{
    return std::clamp(1.0 - 0.05 * f, 0.3, 0.9);
}

int sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Adds the exact ticks where pitchOffsetAt moves a stepped slide by one semitone, as even sampling
// could send a step late. Its formula must stay the inverse of the one there. With 3 steps over
// 1000 ticks the gate is 0.85, so the steps fall at 850, 925 and 1000, each limited to the note's
// last tick.
void addSteppedSlideTicks(std::vector<long long>& ticks, const PlaybackNote& x, long long lastTick)
{
    if (x.slideKind < 4)
        return;
    const int f = std::abs(x.slideTarget - x.pitch);
    const long long span = x.slideEnd - x.start;
    auto add = [&](long long t) { ticks.push_back(std::min(t, lastTick)); };
    if (f == 1) {
        add(x.start + (long long)std::ceil(0.8 * double(span) - 1e-9));
    } else if (f >= 2) {
        const double g = slideStepG(f);
        for (int i = 0; i < f; ++i)
            add(x.start + (long long)std::ceil((i * (1.0 - g) / (f - 1) + g) * double(span) - 1e-9));
    }
    add(x.slideEnd);
}

void addSlideTicks(std::vector<long long>& ticks, const PlaybackNote& x)
{
    if (x.start >= x.end || !hasSlideInOrOut(x.slides))
        return;
    // These ticks are the step points of slideInOut, rounded up to the first tick where its
    // integer division gives the next step. With len = 100 the first slide-out step is (100 + 11)
    // / 12 = 9, because 12 * 8 / 100 is still 0. A change to either function needs the same change
    // in the other.
    const long long w = std::min(480LL, x.end - x.start - 1);
    ticks.push_back(x.start);
    if (hasSlideIn(x.slides)) {
        ticks.push_back(x.start + (w + 1) / 2);
        ticks.push_back(x.start + w);
    }
    if (hasSlideOut(x.slides)) {
        const long long len = x.end - x.start - 1;
        for (long long k = 1; k <= 12; ++k)
            ticks.push_back(x.start + (k * len + 11) / 12);
    }
}

std::vector<long long> sampleTicks(const PlaybackNote& n)
{
    std::vector<long long> ticks;
    const long long length = n.end - n.start;
    const long long lastTick = n.end - 1;
    // Notes of 500 ticks or more get a sample about every 20 ticks, capped at 2048, which is just
    // what 40960 / 20 gives; shorter ones get 24 divisions. Very short notes repeat ticks, and the
    // unique call below removes them.
    const long long count = length >= 40960 ? 2048 : (length >= 500 ? length / 20 : 24);
    ticks.reserve(std::size_t(count + 16));
    // The last sample would fall on n.end, where the channel is reset, so it is held to the tick
    // before.
    for (long long k = 0; k <= count; ++k)
        ticks.push_back(std::min(n.start + k * length / count, lastTick));
    auto addTrill = [&](const PlaybackNote& x) {
        if (x.trillPitch < 0)
            return;
        const long long p = trillPeriod(x.trillDuration);
        for (long long t = x.start + p; t < x.end; t += p)
            ticks.push_back(t);
    };
    if (n.segments.empty()) {
        // Its trill changes fall on the uniform ticks.
        addSteppedSlideTicks(ticks, n, lastTick);
        addSlideTicks(ticks, n);
    } else {
        for (const PlaybackNote& s : n.segments) {
            ticks.push_back(s.start);
            addSteppedSlideTicks(ticks, s, lastTick);
            addSlideTicks(ticks, s);
            addTrill(s);
        }
    }
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    return ticks;
}

bool fadesIn(const PlaybackNote& n)
{
    if (n.fadeIn)
        return true;
    for (const PlaybackNote& s : n.segments)
        if (s.fadeIn)
            return true;
    return false;
}

// The note's pitch curve relative to its own pitch over its ticks. Two notes
// with equal signatures (a bent chord) can share one channel. Offsets are
// compared to six decimals.
std::string signature(const PlaybackNote& n)
{
    std::string text;
    text.reserve(16 * (4 + 5 * n.segments.size() + 25));
    // Numbers go in as fixed-width raw bytes, so neighbouring fields cannot run together. Start
    // and end are included as they are, but pitches are relative to the note, which lets chord
    // notes of different pitch match.
    auto put = [&](long long v) { text.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(n.start);
    put(n.end);
    put(fadesIn(n) ? 1 : 0);
    for (const PlaybackNote& s : n.segments) {
        put(s.start);
        put(s.end);
        put(s.pitch - n.pitch);
        put(s.slideTarget >= 0 ? s.slideTarget - n.pitch : -999);
        put(s.fadeIn ? 1 : 0);
    }
    const long long length = n.end - n.start;
    for (long long k = 0; k <= 24; ++k)
        put(std::llround(pitchOffsetAt(n, n.start + k * length / 24) * 1e6));
    return text;
}

Event event(long long tick, int status, int data1, int data2, int order)
{
    return Event{tick, shortMessage(status, data1, data2), order, SourceNone};
}

void addRpnRange(std::vector<Event>& events, long long tick, int channel, int range, int order)
{
    // Selects registered parameter 0, pitch bend sensitivity, sets it to `range` semitones and 0
    // cents, then deselects it with 127/127 so that later data entry cannot alter the range. The
    // six events share one tick and order value and must keep this sequence.
    const int cc = 0xB0 | channel;
    events.push_back(event(tick, cc, 101, 0, order));
    events.push_back(event(tick, cc, 100, 0, order));
    events.push_back(event(tick, cc, 6, range, order));
    events.push_back(event(tick, cc, 38, 0, order));
    events.push_back(event(tick, cc, 101, 127, order));
    events.push_back(event(tick, cc, 100, 127, order));
}

void addPitchBend(std::vector<Event>& events, long long tick, int channel, int value, int order)
{
    // A bend has 14 bits, sent low seven first, so the centre 8192 goes out as 0 and 64. A full
    // upward bend computes to 16384 and has to be clamped.
    value = std::clamp(value, 0, 16383);
    events.push_back(event(tick, 0xE0 | channel, value & 0x7F, value >> 7, order));
}

// Scales an offset to the bend range around the centre: 2 semitones at range 12 give 1365 + 8192 =
// 9557. The range must match the one last set on the channel, or the pitch comes out wrong.
int bendValue(double semitones, int range)
{
    return roundHalfAway(8192.0 * semitones / range) + 8192;
}

void fullNoteEvents(const PlaybackNote& n, int c, std::vector<Event>& events)
{
    const long long length = n.end - n.start;
    // The range starts at 12, the value addChannelSetup gives a channel, and grows to fit the
    // curve. Sampling 97 points can miss a peak between them, so the segments below add an
    // estimate from their own values.
    int range = 12;
    for (long long k = 0; k <= 96; ++k)
        range = std::max(range, int(std::ceil(std::fabs(pitchOffsetAt(n, n.start + k * length / 96)))));
    for (const PlaybackNote& s : n.segments) {
        double bend = 0.0;
        for (const zoza::BendPoint& p : s.bendPoints)
            bend = std::max(bend, std::fabs(0.5 * p.value));
        for (const zoza::BendPoint& p : s.tremoloBarPoints)
            bend += std::fabs(0.5 * p.value);
        double d = std::abs(s.pitch - n.pitch);
        if (s.slideTarget >= 0)
            d = std::max(d, double(std::abs(s.slideTarget - n.pitch)));
        if (s.trillPitch >= 0)
            d = std::max(d, double(std::abs(s.trillPitch - s.pitch)));
        // The 4.0 exceeds what wide vibrato (1), vibrato in both curves (0.25 each) and a slide in
        // (2) add together. A 4-semitone bend with a slide target 7 semitones away gives 4 + 4 + 7
        // = 15.
        range = std::max(range, int(std::ceil(4.0 + bend + d)));
    }
    range = std::min(range, 127);

    addRpnRange(events, n.start, c, range, OrderController);
    const bool fade = fadesIn(n);
    for (long long t : sampleTicks(n)) {
        addPitchBend(events, t, c, bendValue(pitchOffsetAt(n, t), range), OrderController);
        if (fade) {
            const PlaybackNote& x = segmentAt(n, t);
            // In a fading segment expression rises from 0 at its start to 127 at its last tick;
            // over 961 ticks, tick 480 gives 63.5, rounded to 64. Other segments of the same note
            // get 127, so they do not stay quiet after a fade.
            int expression = 127;
            if (x.fadeIn)
                expression = std::clamp(
                    roundHalfAway(double(t - x.start) * 127.0 / double(std::max(1LL, x.end - x.start - 1))), 0,
                    127);
            events.push_back(event(t, 0xB0 | c, 11, expression, OrderController));
        }
    }
    // Another note may take this channel from n.end on, since its busy interval ends there, so
    // bend, expression and range all return to their standing values.
    addPitchBend(events, n.end, c, 8192, OrderSetup);
    if (fade)
        events.push_back(event(n.end, 0xB0 | c, 11, 127, OrderSetup));
    addRpnRange(events, n.end, c, 12, OrderSetup);
}

void simpleNoteEvents(const PlaybackNote& n, int c, std::vector<Event>& events)
{
    if (n.slideTarget >= 0) {
        const int d = n.slideTarget - n.pitch;
        // The bend range must span the whole slide. Up to 12 semitones it equals the standing
        // range, so only a slide of 13 or more has to restore it at the end.
        const int range = std::max(12, std::abs(d));
        const long long length = n.end - n.start;
        addRpnRange(events, n.start, c, range, OrderController);
        for (int k = 0; k <= 24; ++k) {
            double offset = double(k * d) / 24.0;
            if (n.slideKind == 1)
                offset = roundHalfAway(offset); // a slide moves in semitone steps
            addPitchBend(events, std::min(n.end - 1, n.start + k * length / 24), c, bendValue(offset, range),
                         OrderController);
        }
        addPitchBend(events, n.end, c, 8192, OrderSetup);
        if (std::abs(d) >= 13)
            addRpnRange(events, n.end, c, 12, OrderSetup);
    } else {
        // Slides in and out never exceed 12 semitones, so they use the standing range without
        // setting it.
        addSlidePitchBends(events, c, n.start, n.end, n.slides);
    }
}

long long repeatPeriod(const PlaybackNote& n)
{
    // A trill takes precedence over tremolo picking; with neither, the period is the note's length
    // and gives a single attack. The trill quotient can be 0 for a very large duration, so callers
    // raise it to at least 1.
    if (n.trillPitch >= 0)
        return ticksPerWhole / std::max(1, n.trillDuration);
    if (n.tremoloPicking != 0)
        return std::max(1, ticksPerWhole / n.tremoloPicking);
    return std::max(1LL, n.end - n.start);
}

void addEdges(std::vector<NoteEdge>& edges, long long from, long long to, int pitch, int velocity, int channel)
{
    edges.push_back(NoteEdge{from, pitch, velocity, +1, channel});
    edges.push_back(NoteEdge{to, pitch, 0, -1, channel});
}

void noteEdges(const PlaybackNote& n, bool pitchBend, int channel, std::vector<NoteEdge>& edges)
{
    // `pitchBend` tells that the bend curve already carries the trill. The key then stays the same
    // on every attack, as changing it too would apply the trill twice.
    const long long mb = std::max(1LL, repeatPeriod(n));
    bool segmentTremolo = false;
    for (const PlaybackNote& s : n.segments)
        if (s.tremoloPicking >= 1)
            segmentTremolo = true;
    // Once one segment has tremolo picking, each segment is attacked separately, those without
    // picking once for their full length. Otherwise the note is struck by its own period and the
    // segments' pitch changes are left to the bend curve.
    if (!n.segments.empty() && segmentTremolo) {
        for (const PlaybackNote& s : n.segments) {
            if (s.start >= s.end)
                continue;
            const long long period =
                s.tremoloPicking >= 1 ? std::max(1, ticksPerWhole / s.tremoloPicking) : s.end - s.start;
            const long long trill = trillPeriod(s.trillDuration);
            long long t = s.start;
            do {
                int pitch = s.pitch;
                if (s.trillPitch >= 0 && !pitchBend && ((t - s.start) / trill) % 2 != 0)
                    pitch = s.trillPitch;
                const long long attack = t;
                t += period;
                addEdges(edges, attack, std::min(s.end, t), pitch, n.velocity, channel);
            } while (t < s.end);
        }
        return;
    }
    // A negative naturalEnd means that none is set. With start 0, naturalEnd 480, end 1920 and a
    // period of 240, the attacks are at 0 and 240; the first is released at 240, the second at
    // 1920.
    const long long limit = (n.naturalEnd >= 0 && n.naturalEnd <= n.end) ? n.naturalEnd : n.end;
    for (long long t = n.start; t < limit;) {
        int pitch = n.pitch;
        if (n.trillPitch >= 0 && !pitchBend && ((t - n.start) / mb) % 2 != 0)
            pitch = n.trillPitch;
        const long long attack = t;
        t += mb;
        // A let-ring note repeats only within its written length and rings
        // on after its last attack.
        const long long release = (n.naturalEnd >= 0 && t >= n.naturalEnd) ? n.end : std::min(t, n.end);
        addEdges(edges, attack, release, pitch, n.velocity, channel);
    }
}

// Semitone steps with new attacks on the track's own channel.
void chromaticEdges(const PlaybackNote& n, int channel, std::vector<NoteEdge>& edges)
{
    // Walks the curve tick by tick and closes the current stretch when the rounded pitch changes,
    // a repeat period ends or the note ends. A glide from 60 to 62 over 100 ticks gives 60 for 0
    // to 25, 61 for 25 to 75 and 62 for 75 to 100. An empty note gives no edges.
    const long long mb = std::max(1LL, repeatPeriod(n));
    auto pitchAt = [&](long long u) { return n.pitch + roundHalfAway(pitchOffsetAt(n, u)); };
    long long from = n.start;
    int before = pitchAt(n.start);
    for (long long u = n.start + 1; u <= n.end; ++u) {
        const int current = u == n.end ? before : pitchAt(u);
        if (u == n.end || current != before || (u - n.start) % mb == 0) {
            addEdges(edges, from, u, std::clamp(before, 0, 127), n.velocity, channel);
            from = u;
        }
        before = current;
    }
}

} // namespace

bool hasSlideInOrOut(const std::vector<SlideType>& slides)
{
    return hasSlideIn(slides) || hasSlideOut(slides);
}

// The one definition of a note's pitch curve, in semitones from n.pitch: bend values, signatures
// and chromatic steps are all taken from it. It adds up the effects of the segment at the tick,
// and times within that segment count from the segment's start, not the note's.
double pitchOffsetAt(const PlaybackNote& n, long long tick)
{
    const PlaybackNote& x = segmentAt(n, tick);
    const long long a = tick - x.start;
    const double g = std::clamp(double(a) / double(std::max(1LL, x.end - x.start)), 0.0, 1.0);
    const double h = std::clamp(12.0 * g, 0.0, 12.0);

    double offset = double(x.pitch - n.pitch);
    offset += curveAt(x.bendPoints, h);
    offset += curveAt(x.tremoloBarPoints, h);

    // Vibrato grows to full depth over the first 480 ticks: wide vibrato to 1 semitone with a
    // cycle of 240 ticks, the other to a quarter semitone with a cycle of 480.
    const double v = double(std::max(a, 0LL));
    if (x.wideVibrato)
        offset += std::min(1.0, v / 480.0) * std::sin(2.0 * std::numbers::pi * v / 240.0);
    else if (x.vibrato)
        offset += 0.25 * std::min(1.0, v / 480.0) * std::sin(2.0 * std::numbers::pi * v / 480.0);

    if (x.trillPitch >= 0 && (a / trillPeriod(x.trillDuration)) % 2 != 0)
        offset += double(x.trillPitch - x.pitch);

    if (x.start < x.end && hasSlideInOrOut(x.slides))
        offset += slideInOut(x.start, x.end, x.slides, tick);

    if (x.slideTarget >= 0) {
        const int d = x.slideTarget - x.pitch;
        // Kinds below 4 glide evenly and arrive at the segment's end. Kinds from 4 up hold the
        // pitch, then move in semitone steps timed by slideEnd.
        if (x.slideKind < 4) {
            offset += d * g;
        } else if (d != 0) {
            const double f = double(a) / double(std::max(1LL, x.slideEnd - x.start));
            const int steps = std::abs(d);
            if (steps == 1) {
                if (f >= 0.8)
                    offset += sign(d);
            } else {
                const double gate = slideStepG(steps);
                if (f >= gate) {
                    // Spreads the steps over the time after the gate, taking the first one at the
                    // gate itself. With 4 steps the gate is 0.8, so f = 0.9 gives floor(1.5) + 1 =
                    // 2 semitones. The 1e-9 keeps rounding error from delaying a step.
                    const double reached =
                        std::floor((steps - 1) * (std::min(f, 1.0) - gate) / (1.0 - gate) + 1e-9) + 1.0;
                    offset += sign(d) * std::min(double(steps), reached);
                }
            }
        }
    }
    return offset;
}

// Trills and tremolo picking do not count against a plain note, since noteEdges can play them as
// repeated attacks without a curve.
bool isPlainNote(const PlaybackNote& n)
{
    return n.segments.empty() && n.slideTarget < 0 && !hasSlideInOrOut(n.slides) && n.bendPoints.empty()
        && n.tremoloBarPoints.empty() && !n.vibrato && !n.wideVibrato && !n.fadeIn;
}

void addChannelSetup(std::vector<Event>& events, int channel, int program, int bank, int volume, int pan)
{
    const int cc = 0xB0 | channel;
    // Bank select comes before the program change because a device applies the bank with the next
    // program change. A negative program becomes 0. The bend range ends at 12 semitones, which
    // addSlidePitchBends and slides of up to 12 semitones depend on.
    events.push_back(event(0, cc, 0, bank, OrderSetup));
    events.push_back(event(0, 0xC0 | channel, std::max(0, program), 0, OrderSetup));
    events.push_back(event(0, cc, 7, volume, OrderSetup));
    events.push_back(event(0, cc, 10, pan, OrderSetup));
    events.push_back(event(0, cc, 101, 0, OrderSetup));
    events.push_back(event(0, cc, 100, 0, OrderSetup));
    events.push_back(event(0, cc, 6, 12, OrderSetup));
    events.push_back(event(0, cc, 38, 0, OrderSetup));
    events.push_back(event(0, cc, 101, 127, OrderSetup));
    events.push_back(event(0, cc, 100, 127, OrderSetup));
}

void addSlidePitchBends(std::vector<Event>& events, int channel, long long start, long long end,
                        const std::vector<SlideType>& slides)
{
    // A temporary note carries just the fields addSlideTicks reads, so the slide needs no full
    // note. The bend values assume a range of 12: an offset of -2 gives -1365 + 8192 = 6827.
    PlaybackNote x;
    x.start = start;
    x.end = end;
    x.slides = slides;
    std::vector<long long> ticks;
    addSlideTicks(ticks, x);
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    for (long long t : ticks)
        addPitchBend(events, t, channel, roundHalfAway(slideInOut(start, end, slides, t) * 8192.0 / 12.0) + 8192,
                     OrderController);
    addPitchBend(events, end, channel, 8192, OrderSetup);
}

NoteSound chooseNoteSound(const PlaybackNote& n, CompileState& state, const TrackContext& track)
{
    const int c0 = track.channel;
    const bool full = !n.segments.empty() || n.slideKind >= 4 || !n.bendPoints.empty()
        || !n.tremoloBarPoints.empty() || n.vibrato || n.wideVibrato || fadesIn(n);
    const bool simple = !full && (n.slideTarget >= 0 || hasSlideInOrOut(n.slides));
    if (!full && !simple)
        return NoteSound{false, false, c0, false};

    // The cache is keyed by port and track channel too: notes of another
    // track or port with the same curve must not sound on this channel.
    std::string key = signature(n);
    const long long where[2] = {track.portIndex, c0};
    key.append(reinterpret_cast<const char*>(where), sizeof where);
    auto cached = state.channelCache.find(key);
    // A note with the same curve joins the first one's channel without a busy test, which would
    // fail because the first note reserved that time. A cached -1 is reused as well, so matching
    // chord notes all fall back to semitone steps; they are not followers.
    if (cached != state.channelCache.end())
        return NoteSound{true, full, cached->second, cached->second >= 0};
    int channel = -1;
    // The track's own channel is tried first, then its effect channel. Channel 9 is left out,
    // being the percussion channel in General MIDI. The winner is reserved at once, so a later
    // note with another curve cannot bend it during the same ticks.
    for (int candidate : {c0, track.settings->effectChannel}) {
        if (candidate == 9 || candidate < 0 || candidate >= 16 || n.start >= n.end)
            continue;
        if (state.busy.isFree(track.portIndex, candidate, n.start, n.end)) {
            state.busy.add(track.portIndex, candidate, n.start, n.end);
            channel = candidate;
            break;
        }
    }
    state.channelCache.emplace(std::move(key), channel);
    return NoteSound{true, full, channel, false};
}

std::size_t curveEventBound(const PlaybackNote& n, const NoteSound& sound)
{
    if (!sound.curve || sound.channel < 0 || sound.follower)
        return 0;
    // A slide's few steps (simpleNoteEvents: its range set and reset, and
    // 25 pitch bends, or the ticks of a slide in or out), or a curve sampled
    // along the note (fullNoteEvents).
    if (!sound.sampled)
        return 40;
    return std::size_t(std::min(4096LL, (n.end - n.start) / 20 + 64));
}

int renderNote(const PlaybackNote& n, const NoteSound& sound, TrackContext& track, std::vector<Event>& events,
               std::vector<NoteEdge>& edges)
{
    const int c0 = track.channel;
    if (!sound.curve) {
        noteEdges(n, false, c0, edges);
        return c0;
    }
    const int channel = sound.channel;
    // With no channel free, the curve becomes new attacks on the track's own channel, which needs
    // no bend and leaves its other notes undisturbed.
    if (channel < 0) {
        chromaticEdges(n, c0, edges);
        return c0;
    }
    // Each channel is set up once per track, when a curve first uses it; the setup events lie at
    // tick 0, wherever the note is.
    if (!track.channelSetUp[channel]) {
        track.channelSetUp[channel] = true;
        addChannelSetup(events, channel, track.track->instrument, track.settings->bank, track.settings->volume,
                        track.settings->balance);
    }
    // A pitch bend moves the whole channel, so a follower adds only its attacks and releases;
    // sending the curve again would repeat every bend.
    if (!sound.follower) {
        if (sound.sampled)
            fullNoteEvents(n, channel, events);
        else
            simpleNoteEvents(n, channel, events);
    }
    noteEdges(n, true, channel, edges);
    return channel;
}

} // namespace zoza::midi
