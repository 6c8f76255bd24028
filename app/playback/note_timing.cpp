// Note timing and articulation: which pitch each written note sounds, when it
// starts and stops and how loud it is, with ties, let ring, palm mute,
// staccato, dead and ghost notes, grace notes, strokes and slides into the
// next note.

#include <algorithm>
#include <cmath>

#include "internal/track_compiler_internal.h"
#include "open_account.h"

namespace zoza::midi {

// Halfway values move away from zero whatever rounding mode is set: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double x)
{
    return int(std::lround(x));
}

// A grace note lasts the given fraction of a whole note, but at most half its beat, so the main
// note keeps at least the other half. For a beat of 100 ticks the limit is 50. A duration of zero
// or less counts as 1, which avoids dividing by zero.
long long graceLength(long long beatLength, int graceDuration)
{
    // Halving a beat of 0 or 1 tick would leave no length at all.
    if (beatLength < 4)
        return 1;
    return std::max(1LL, std::min(beatLength / 2, (long long)ticksPerWhole / std::max(1, graceDuration)));
}

namespace {

constexpr int voiceCount = 2;
constexpr int stringSlots = 17; // strings 1..16

// Index of a note per (voice, string), -1 when none.
class NoteSlots {
  public:
    NoteSlots() { clear(); }
    // Out of range reads the same as empty, and set() drops such an index, so callers need only
    // test for a negative result. A note outside these ranges can still play, but no tie or cut
    // will find it.
    int get(int voice, int string) const { return valid(voice, string) ? slots_[voice][string] : -1; }
    void set(int voice, int string, int index)
    {
        if (valid(voice, string))
            slots_[voice][string] = index;
    }
    void clear()
    {
        for (auto& v : slots_)
            v.fill(-1);
    }
    void clearVoice(int voice)
    {
        if (voice >= 0 && voice < voiceCount)
            slots_[voice].fill(-1);
    }

  private:
    static bool valid(int voice, int string)
    {
        return voice >= 0 && voice < voiceCount && string >= 0 && string < stringSlots;
    }
    std::array<std::array<int, stringSlots>, voiceCount> slots_;
};

// One note in the time line of its voice and string. The pointers lead into the track, which must
// stay unchanged during the walk.
struct LineEntry {
    int beatStart = 0; // score tick
    const zoza::Beat* beat = nullptr;
    const zoza::Note* note = nullptr;
};

// Semitones from the open string up to the harmonic touched at a fret. Frets repeat by octave: 19
// folds to 7 and gives 19, while 12 folds to 0 and takes the default octave.
int naturalHarmonicInterval(int fret)
{
    if (fret < 0)
        return 12;
    switch (fret % 12) {
    case 2:
        return 36;
    case 3:
        return 31;
    case 4:
        return 28;
    case 5:
        return 24;
    case 6:
        return 12;
    case 7:
        return 19;
    case 8:
        return 12;
    case 9:
        return 28;
    default:
        return 12;
    }
}

// Turns one track into playback notes in a single forward pass. prepare() indexes the whole score,
// then walkBar() goes through the bars in list order and hands each note to tieNote() or
// playNote(). Ties and let ring reach back to earlier notes through indexes, not pointers, because
// the notes vector grows. Use a walker for one run only: prepare() appends to its tables without
// emptying them.
class TrackWalker {
  public:
    TrackWalker(const zoza::Track& track, const TrackSettings& settings, const TimeBase& time,
                TrackPlayback& playback, Sequence& sequence)
        : track_(track), settings_(settings), time_(time), playback_(playback), notes_(playback.notes),
          sequence_(sequence)
    {
    }

    void run()
    {
        // Must come first: the walk needs the end of the track for let ring, and the sorted lines
        // and rests to find the target of a slide.
        prepare();
        // A note of the score becomes one to play (a grace note one more):
        // the list is made once, not doubled again and again as it grows.
        std::size_t notes = 0;
        for (const zoza::Bar& bar : track_.bars)
            for (const zoza::Beat& beat : bar.beats)
                notes += beat.notes.size();
        notes_.reserve(notes_.size() + notes);
        for (const zoza::Bar& bar : track_.bars) {
            // A safe point of an open that compiles its sequence.
            checkOpenAccount();
            walkBar(bar);
        }
    }

  private:
    // Score tick to sequence tick: minStart lands on leadIn. With leadIn 100 and minStart 20,
    // score tick 50 becomes 130.
    long long timeline(long long scoreTick) const { return time_.leadIn + scoreTick - time_.minStart; }

    // Strings count from 1, tuning entries from 0. Percussion notes are kept away from here, since
    // their frets are not positions on a string.
    int openString(int string) const { return track_.tuning.at(std::size_t(string - 1)); }

    // Frets count from the nut and the capo is a floor: with a capo at 3, fret 0 sounds as 3 and
    // fret 5 stays 5. A negative fret, as a dead note may have, becomes the capo or 0.
    int effectiveFret(int string, int fret) const
    {
        const int capo = track_.offset;
        // The short fifth string of a banjo begins at the fifth fret, so a capo below that does
        // not reach it.
        if (track_.isBanjoTrack && track_.stringCount == 5 && string == 5 && capo < 5)
            return std::max(0, fret);
        return std::max(std::max(capo, 0), fret);
    }

    int fretPitch(int string, int fret) const { return openString(string) + effectiveFret(string, fret); }

    int notePitch(const zoza::Note& note) const
    {
        // On a percussion track the fret is the MIDI key itself, so tuning, capo and harmonics do
        // not apply.
        if (track_.isPercussionTrack)
            return note.fret;
        const int tuning = openString(note.string);
        const int fret = note.fret;
        const int eff = effectiveFret(note.string, fret);
        switch (note.harmonicType) {
        case HarmonicType::None:
            return tuning + eff;
        case HarmonicType::Natural:
            // Without a capo the fret cancels out, leaving the open string plus the interval: open
            // 40 at fret 5 gives 40 + 24 = 64. A capo above the fret adds the difference.
            return tuning + eff - fret + naturalHarmonicInterval(fret);
        case HarmonicType::Artificial: {
            const int base = tuning + eff;
            // Finds the first pitch at or above the base with the wanted pitch class, then adds
            // octaves. The second modulo is for negative remainders: base 45 and harmonicPitch 4
            // give -41, then -5, then 7, so 52.
            return base + (((note.harmonicPitch - base) % 12) + 12) % 12 + 12 * note.harmonicOctave;
        }
        case HarmonicType::Tapped:
            // Only the tapped fret decides the pitch; the fretted one plays no part.
            return tuning + effectiveFret(note.string, note.harmonicFret) + 12;
        default: // pinch, semi and any other kind
            return tuning + eff + 12;
        }
    }

    // The trill's other note and a slide's target ignore the banjo rule.
    int plainCapoPitch(int string, int fret) const { return openString(string) + track_.offset + fret; }

    // Can only shorten a note, so a late cut never revives one that has already ended. An empty
    // slot's -1 is accepted and does nothing.
    void cut(int index, long long tick)
    {
        if (index >= 0)
            notes_[index].end = std::min(notes_[index].end, tick);
    }

    void prepare()
    {
        // Gives a track without bars a valid end.
        trackEnd_ = time_.leadIn;
        std::size_t noteCount = 0;
        for (const zoza::Bar& bar : track_.bars) {
            trackEnd_ = std::max(trackEnd_, timeline((long long)bar.start + bar.length));
            for (const zoza::Beat& beat : bar.beats) {
                noteCount += beat.notes.size();
                const int voice = beat.voice;
                // The tables have room for two voices only. Beats of other voices get no line,
                // which nextOnLine() relies on.
                if (voice < 0 || voice >= voiceCount)
                    continue;
                if (beat.status == BeatStatus::Rest)
                    restStarts_[voice].push_back(beat.start);
                for (const zoza::Note& note : beat.notes)
                    lines_[lineKey(voice, note.string)].push_back(LineEntry{beat.start, &beat, &note});
            }
        }
        if (playback_.audible)
            notes_.reserve(notes_.size() + noteCount);
        // nextOnLine() searches both tables by bisection, so they must be sorted. The stable sort
        // below keeps notes with equal starts in score order.
        for (auto& starts : restStarts_)
            std::sort(starts.begin(), starts.end());
        for (auto& [key, line] : lines_)
            std::stable_sort(line.begin(), line.end(), [](const LineEntry& a, const LineEntry& b) {
                return a.beatStart < b.beatStart;
            });
    }

    // The factor keeps the voices apart for strings below 100000: voice 1, string 3 gives 100003.
    static long long lineKey(int voice, int string) { return (long long)voice * 100000 + string; }

    // Emptying the slots keeps later cuts off these notes. They stay in sounding_, where a tie can
    // still find them.
    void cutRingingOfVoice(int voice, long long tick)
    {
        for (int s = 0; s < stringSlots; ++s) {
            const int index = ringing_.get(voice, s);
            if (index >= 0) {
                cut(index, tick);
                ringing_.set(voice, s, -1);
            }
        }
    }

    void walkBar(const zoza::Bar& bar)
    {
        const long long barStart = timeline(bar.start);
        const long long barEnd = timeline((long long)bar.start + bar.length);

        for (int voice = 0; voice < voiceCount; ++voice) {
            bool sounds = false;
            for (const zoza::Beat& beat : bar.beats)
                if (beat.voice == voice && beat.status != BeatStatus::Empty &&
                    (!beat.notes.empty() || beat.status == BeatStatus::Rest))
                    sounds = true;
            // A voice with neither notes nor a rest in this bar stops ringing at the barline. A
            // normal beat without notes does not count as content.
            if (!sounds)
                cutRingingOfVoice(voice, barStart);
        }
        // What came before in the list does not carry over a jump: ringing stops, and a tie at the
        // start of this bar finds nothing to extend.
        if (bar.reachedByJump) {
            for (int voice = 0; voice < voiceCount; ++voice)
                cutRingingOfVoice(voice, barStart);
            sounding_.clear();
        }
        // Done before the audible check, so a silent track still counts towards the length of the
        // sequence.
        sequence_.endTick = std::max(sequence_.endTick, barEnd);
        if (!playback_.audible)
            return;

        // The beats by start, those starting together in bar order: a bar
        // holds few beats, mostly in order already, so they are sorted by
        // insertion into a list the walk keeps.
        std::vector<const zoza::Beat*>& beats = barBeats_;
        beats.clear();
        for (const zoza::Beat& beat : bar.beats) {
            std::size_t at = beats.size();
            beats.push_back(&beat);
            // The comparison is strict so that beats with equal starts keep their order. For
            // starts 0, 20, 10 only the 20 moves up.
            for (; at > 0 && beats[at - 1]->start > beat.start; --at)
                beats[at] = beats[at - 1];
            beats[at] = &beat;
        }

        const long long barLimit = (long long)bar.start + bar.length;
        for (const zoza::Beat* beat : beats) {
            // A beat starting at or after the end of its bar is dropped, whatever it holds.
            if (beat->start >= barLimit)
                continue;
            BeatTimes times;
            times.barStart = barStart;
            times.barEnd = barEnd;
            // Unlike timeline(), this moves a beat from before minStart up to leadIn.
            times.start = time_.leadIn + std::max(0LL, (long long)beat->start - time_.minStart);
            times.length = beat->durationTicks;
            // Only the end is held to the bar; the length stays whole for the effects that take a
            // share of it. A beat at 1800 of length 240 in a bar ending at 1920 has its natural
            // end at 1920, yet half its length is still 120.
            times.naturalEnd = std::min(barEnd, times.start + times.length);
            if (beat->status == BeatStatus::Rest) {
                cutRingingOfVoice(beat->voice, times.start);
                // Without this a tie after the rest would stretch the old note across it.
                sounding_.clearVoice(beat->voice);
            } else if (beat->status == BeatStatus::Normal) {
                for (const zoza::Note& note : beat->notes) {
                    if (note.type == NoteType::Tied)
                        tieNote(*beat, note, times);
                    else
                        playNote(*beat, note, times);
                }
            }
        }
    }

    // The times of one beat in sequence ticks, worked out once and shared by all its notes.
    struct BeatTimes {
        long long barStart = 0;
        long long barEnd = 0;
        long long start = 0;
        long long length = 0;
        long long naturalEnd = 0;
    };

    // Three quarters of the beat, at least one tick: 100 gives 75, and 2 gives 1.
    static long long palmMuteLength(long long beatLength)
    {
        return 3 * beatLength < 8 ? 1 : 3 * beatLength / 4;
    }

    // Starts no new note: it lengthens the one last played on this voice and string. If the tied
    // part brings new effects, the note is split into segments, each with its own times and
    // effects.
    void tieNote(const zoza::Beat& beat, const zoza::Note& note, const BeatTimes& times)
    {
        const int index = sounding_.get(beat.voice, note.string);
        if (index < 0)
            return;
        long long newEnd = times.naturalEnd;
        if (note.palmMute)
            newEnd = times.start + palmMuteLength(times.length);
        PlaybackNote& r = notes_[index];
        // Only lengthens, so a let ring note that already reaches the end of the track is not
        // pulled back.
        r.end = std::max(r.end, newEnd);
        if (track_.isPercussionTrack)
            return;

        const PlaybackNote& last = r.segments.empty() ? r : r.segments.back();
        const bool hasTrill = note.trillFret >= 0;
        // Vibrato opens a segment only where the last part lacks it. A bend, tremolo bar, trill,
        // tremolo picking or fade-in opens one each time.
        const bool needsSegment = (note.vibrato && !last.vibrato) || (beat.vibrato && !last.wideVibrato) ||
                                  !note.bend.empty() || !beat.tremoloBar.empty() || hasTrill ||
                                  note.tremoloPicking != 0 || beat.fadeIn;
        if (needsSegment) {
            const bool lastVibrato = last.vibrato;
            const bool lastWide = last.wideVibrato;
            const bool lastFade = last.fadeIn;
            // At the first split, the note so far becomes segment one, ending where the tie
            // begins. Its own segment list is cleared so that segments do not nest.
            if (r.segments.empty()) {
                PlaybackNote first = r;
                first.segments.clear();
                first.end = times.start;
                r.segments.push_back(std::move(first));
            } else {
                r.segments.back().end = times.start;
            }
            // Copying the previous segment carries its effects on; those the tied note brings are
            // then laid over them.
            PlaybackNote s = r.segments.back();
            s.start = times.start;
            s.end = newEnd;
            s.vibrato = lastVibrato || note.vibrato;
            s.wideVibrato = lastWide || beat.vibrato;
            if (!note.bend.empty())
                s.bendPoints = note.bend;
            if (!beat.tremoloBar.empty())
                s.tremoloBarPoints = beat.tremoloBar;
            if (note.tremoloPicking >= 1)
                s.tremoloPicking = note.tremoloPicking;
            if (hasTrill) {
                const int trill = plainCapoPitch(note.string, note.trillFret);
                if (trill < 128) {
                    s.trillPitch = trill;
                    s.trillDuration = note.trillDuration;
                }
            }
            s.fadeIn = lastFade || beat.fadeIn;
            r.segments.push_back(std::move(s));
            r.vibrato = r.vibrato || note.vibrato;
            r.wideVibrato = r.wideVibrato || beat.vibrato;
        } else if (!r.segments.empty()) {
            // Nothing new, so the last segment simply runs on with the tie.
            r.segments.back().end = newEnd;
        }
    }

    void playNote(const zoza::Beat& beat, const zoza::Note& note, const BeatTimes& times)
    {
        const bool percussion = track_.isPercussionTrack;
        const bool dead = note.type == NoteType::Dead;
        // A dead note may lack a fret on a pitched track, because effectiveFret() supplies one. In
        // percussion the fret is the key, so it is required.
        const bool plays =
            (note.type != NoteType::None && note.fret >= 0) || (dead && note.fret < 0 && !percussion);
        if (!plays)
            return;
        const int pitch = notePitch(note);
        // Outside the MIDI range the note is dropped before anything is cut, so earlier notes on
        // the string are left as they were.
        if (pitch < 0 || pitch > 127)
            return;

        const int voice = beat.voice;
        const int string = note.string;
        const bool hasGrace = note.grace.has_value();
        const long long g = hasGrace ? graceLength(times.length, note.grace->duration) : 0;

        // 1. The attack cuts whatever rings on this string, in either voice.
        long long attack = times.start;
        // A grace note before the beat is the real attack, so ringing must stop there and not at
        // the beat.
        if (hasGrace && !note.grace->isOnBeat)
            attack = std::max(0LL, times.start - g);
        for (int v = 0; v < voiceCount; ++v) {
            const int ringIndex = ringing_.get(v, string);
            if (ringIndex >= 0) {
                cut(ringIndex, attack);
                ringing_.set(v, string, -1);
            }
        }

        // 2. Velocity.
        int velocity = note.velocity;
        if (note.ghostNote)
            velocity = velocity * 63 / 100;
        // At least 1, because a MIDI note-on with velocity 0 means note-off. A ghost note at 100
        // has become 63.
        velocity = std::clamp(velocity, 1, 127);

        // Read now, since step 9 puts the new note in this slot and step 12 still needs the old
        // one.
        const int previous = sounding_.get(voice, string);

        // 3. Grace note.
        long long mainStart = times.start;
        if (hasGrace) {
            const zoza::Grace& grace = *note.grace;
            long long graceStart = 0;
            if (grace.isOnBeat) {
                graceStart = times.start;
                // On the beat, the grace note takes its time from the main note: start 960, length
                // 100 and g 50 put the main note at 1010. It still starts before the natural end.
                mainStart = std::min(times.naturalEnd - 1, times.start + g);
            } else {
                graceStart = std::max(0LL, times.start - g);
                mainStart = times.start;
            }
            const int gracePitch = percussion ? grace.fret : fretPitch(string, grace.fret);
            // Step 1 cut only ringing notes; this also ends an ordinary one that would overlap the
            // grace note.
            cut(sounding_.get(voice, string), graceStart);
            // A grace note out of range or with no time before the main note is left out, and the
            // main note plays on its own. This happens at tick 0, where nothing can come earlier.
            if (gracePitch >= 0 && gracePitch <= 127 && graceStart < mainStart) {
                PlaybackNote gn;
                gn.start = graceStart;
                gn.pitch = gracePitch;
                gn.velocity = std::clamp(grace.velocity, 1, 127);
                gn.slideKind = static_cast<int>(grace.transition);
                if (grace.isDead) {
                    gn.end = std::min(mainStart, graceStart + 96);
                } else {
                    const bool glides = !percussion && !dead &&
                                        (grace.transition == GraceTransition::Slide ||
                                         grace.transition == GraceTransition::Bend) &&
                                        gracePitch != pitch;
                    gn.slideTarget = glides ? pitch : -1;
                    gn.end = mainStart;
                    // A hammered main note starts one tick before the grace note ends, bar
                    // permitting, and at three quarters of its velocity: 100 becomes 75.
                    if (grace.transition == GraceTransition::Hammer) {
                        gn.end = std::min(times.barEnd, mainStart + 1);
                        velocity = 3 * velocity < 8 ? 1 : 3 * velocity / 4;
                    }
                }
                notes_.push_back(std::move(gn));
            }
        }

        // 4. Length.
        long long end = 0;
        // A dead note sounds for at most 96 ticks. For others durationPercent is a plain factor:
        // length 480 at 0.5 gives 240, held to between one tick and the end of the bar.
        if (dead)
            end = std::min(times.naturalEnd, mainStart + 96);
        else
            end = std::min(times.barEnd,
                           times.start + std::max<long long>(
                                             1, std::llround(double(times.length) * note.durationPercent)));

        // 5. Let ring.
        const bool rings =
            note.type == NoteType::Normal && !percussion && (note.letRing || settings_.autoLetRing);
        // A provisional end. The next attack on the string, a rest or empty bar in the voice, or a
        // jump cuts it back through ringing_.
        if (rings)
            end = trackEnd_;
        // 6. Staccato, 7. palm mute.
        if (note.staccato)
            end = std::min(end, mainStart + (times.length < 4 ? 1 : times.length / 2));
        if (note.palmMute)
            end = std::min(end, mainStart + palmMuteLength(times.length));

        // 8. Stroke: spread the attacks of a chord over a fraction of the beat.
        if (beat.strokeDirection != StrokeDirection::None && beat.notes.size() >= 2) {
            std::vector<int> strings;
            for (const zoza::Note& n : beat.notes)
                if (n.type == NoteType::Normal)
                    strings.push_back(n.string);
            std::sort(strings.begin(), strings.end());
            // Down begins at the highest string number, up at the lowest.
            if (beat.strokeDirection == StrokeDirection::Down)
                std::reverse(strings.begin(), strings.end());
            const long long n = (long long)strings.size();
            const auto found = std::find(strings.begin(), strings.end(), string);
            // A note that is not of normal type is missing from the list and usually comes after
            // all the others.
            const long long position = found == strings.end() ? n : (long long)(found - strings.begin());
            long long spread = 1;
            const int v = beat.strokeValue;
            if (v >= 2) {
                const long long c = ticksPerWhole / (3LL * v);
                // The spread is at most a quarter of the beat, so a beat of 80 ticks allows 20.
                if (c > 1)
                    spread = times.length < 8 ? 1 : std::min(c, times.length / 4);
            } else {
                spread = times.length < 8 ? 1 : std::min((long long)ticksPerWhole / 3, times.length / 4);
            }
            // Positions share the spread evenly: four strings over 30 ticks start at 0, 10, 20 and
            // 30. Only the start moves, and it stays before the end.
            mainStart = std::min(end - 1, mainStart + position * spread / std::max(1LL, n - 1));
        }

        // 9. The main note.
        PlaybackNote pn;
        pn.start = mainStart;
        // Guarantees at least one tick, even if the limits above left the end at or before the
        // start.
        pn.end = std::max(mainStart + 1, end);
        pn.pitch = pitch;
        pn.velocity = velocity;
        pn.tremoloPicking = note.tremoloPicking;
        if (!dead && !percussion)
            pn.slides = note.slides;

        // 10. Pitch effects of a normal note.
        const bool normalPitched = note.type == NoteType::Normal && !percussion;
        if (normalPitched) {
            pn.bendPoints = note.bend;
            pn.tremoloBarPoints = beat.tremoloBar;
            pn.vibrato = note.vibrato;
            pn.wideVibrato = beat.vibrato;
            pn.fadeIn = beat.fadeIn;
            if (note.trillFret >= 0) {
                const int trill = plainCapoPitch(string, note.trillFret);
                if (trill < 128) {
                    pn.trillPitch = trill;
                    pn.trillDuration = note.trillDuration;
                }
            }
        }

        // 11. Slide or hammer into the next note of the same string.
        if (normalPitched) {
            auto hasSlide = [&](SlideType type) {
                return std::find(note.slides.begin(), note.slides.end(), type) != note.slides.end();
            };
            const bool shift = hasSlide(SlideType::Shift);
            const bool legato = hasSlide(SlideType::Legato);
            if (shift || legato || note.hammer) {
                const LineEntry* next = nextOnLine(beat, string);
                if (next) {
                    if (shift || legato) {
                        const int target = plainCapoPitch(string, next->note->fret);
                        if (target < 128) {
                            pn.slideTarget = target;
                            // Legato wins when both slides are set.
                            pn.slideKind = legato ? 5 : 4;
                            pn.legatoSlide = legato;
                            pn.slideEnd = times.naturalEnd;
                        }
                    }
                    if (legato || note.hammer)
                        pn.end = std::max(pn.end, std::min(trackEnd_, times.naturalEnd + 1));
                }
            }
        }

        // 12. A legato slide from the previous note on this string carries on into this one.
        if (!hasGrace && note.type == NoteType::Normal && previous >= 0) {
            const PlaybackNote& p = notes_[previous];
            // The old slide must arrive exactly where this note starts, so a stroke that delays
            // the note breaks the link. Step 1 may have cut the old note to this very tick, which
            // still passes.
            if (p.legatoSlide && p.slideEnd == mainStart && p.end >= mainStart)
                pn.slidFrom = previous;
        }

        // The end of a ringing note no longer tells where its beat stops, so that is kept
        // separately.
        if (rings)
            pn.naturalEnd = times.naturalEnd;
        notes_.push_back(std::move(pn));
        const int index = int(notes_.size()) - 1;
        // Any note played here can be tied to, but only a ringing one goes into ringing_ to be cut
        // later.
        sounding_.set(voice, string, index);
        if (rings)
            ringing_.set(voice, string, index);
    }

    // The note that a slide or hammer-on leads into: the next note on this
    // string and voice, directly after this beat, with no rest between.
    const LineEntry* nextOnLine(const zoza::Beat& beat, int string) const
    {
        auto it = lines_.find(lineKey(beat.voice, string));
        if (it == lines_.end())
            return nullptr;
        const auto& line = it->second;
        // Skips every note that starts with this beat and lands on the first later one.
        auto next = std::upper_bound(line.begin(), line.end(), beat.start,
                                     [](int start, const LineEntry& e) { return start < e.beatStart; });
        if (next == line.end())
            return nullptr;
        // Indexing by voice relies on the lookup above: only voices 0 and 1 have lines.
        const auto& rests = restStarts_[beat.voice];
        auto rest = std::upper_bound(rests.begin(), rests.end(), beat.start);
        // A rest starting on the same tick as the next note also breaks the connection.
        if (rest != rests.end() && *rest <= next->beatStart)
            return nullptr;
        // The notes must touch exactly: a beat at 960 of length 480 connects only to a note at
        // 1440.
        if ((long long)beat.start + beat.durationTicks != next->beatStart)
            return nullptr;
        if (next->note->type != NoteType::Normal)
            return nullptr;
        return &*next;
    }

    const zoza::Track& track_;
    const TrackSettings& settings_;
    const TimeBase& time_;
    TrackPlayback& playback_;
    // Only append during the walk: both slot tables and slidFrom hold positions in this vector,
    // which reordering or removal would make wrong.
    std::vector<PlaybackNote>& notes_;
    Sequence& sequence_;

    long long trackEnd_ = 0;
    // The last note played per voice and string, kept after it ends so that a tie can lengthen it.
    NoteSlots sounding_;
    NoteSlots ringing_;
    // Score ticks, like the starts in lines_, so the two can be compared directly.
    std::array<std::vector<int>, voiceCount> restStarts_;
    std::vector<const zoza::Beat*> barBeats_;
    std::map<long long, std::vector<LineEntry>> lines_;
};

} // namespace

// Appends the track's notes to playback.notes, a grace note just before its main note, and raises
// sequence.endTick where needed. The walker is temporary, so no ties or ringing carry over from
// one call to the next.
void walkTrack(const zoza::Track& track, const TrackSettings& settings, const TimeBase& time,
               TrackPlayback& playback, Sequence& sequence)
{
    TrackWalker(track, settings, time, playback, sequence).run();
}

} // namespace zoza::midi
