/*
 * Walks a score document once, before it is saved, and looks for what GP5 cannot hold: pitches
 * outside the MIDI range, invalid or doubly used strings, and unsupported tuplets or overlong
 * chord names. The three checks run side by side, and each keeps its first refusal, an exception
 * with the place it concerns, in its own outcome. Nothing is thrown during construction for such a
 * refusal; it surfaces when raise() is called on that outcome. The same walk notes whether a beat
 * has an unaligned mix event and, on request, whether notes are in canonical order, and publishes
 * these answers only when enough of the score was read.
 */
#include "presave_checks.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>

#include "comparison.h"
#include "default_objects.h"
#include "gp5_stream.h"
#include "shown_text.h"

namespace zoza::gp {

namespace {

// The position of the walk, used as its loop counters. All indexes count from zero; text() adds
// one for the reader, while fill() reports them unchanged.
struct Place {
    std::size_t track;
    std::size_t bar;
    std::size_t voice;
    std::size_t beat;
    std::string trackName; // as far as a page shows it

    std::string text() const
    {
        return "Track " + std::to_string(track + 1) + " (" + trackName + "), bar " + std::to_string(bar + 1) +
               ", voice " + std::to_string(voice + 1) + ", beat " + std::to_string(beat + 1);
    }

    // `string` is the one-based string number, or -1 when the problem concerns the whole beat.
    // Without a report nothing is filled.
    void fill(json* report, int string) const
    {
        if (report)
            *report =
                json{{"track", track}, {"bar", bar}, {"voice", voice}, {"beat", beat}, {"string", string}};
    }
};

// A score text as a message quotes it: as far as a page shows it.
std::string quoted(const std::string& text)
{
    return shownText(text).toStdString();
}

std::string trackName(const json& track)
{
    // A track without a name gives an empty text, but a name that is not a string raises the JSON
    // library's type error.
    const json* name = findMember(track, "name");
    return name ? quoted(name->get<std::string>()) : std::string();
}

// Characters of UTF-8 text (Windows-1252, in which GP5 stores it, has one byte
// for each).
std::size_t characterCount(const std::string& text)
{
    // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 only continue a
    // character. The two bytes C3 A9 of "é" count as one.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Each check looks at one beat, or one note of it, and throws (after filling
// the report) at the first it refuses.
class PitchCheck {
  public:
    void note(const json& track, const Place& place, const json& note, json* report)
    {
        // The track is recognised by its address, so its data is read again only when the walk
        // reaches another track. This relies on the document staying unchanged and in place during
        // the walk.
        if (trackRead_ != &track) {
            const json* percussion = findMember(track, "isPercussionTrack");
            isPercussion_ = percussion && percussion->get<bool>();
            trackStrings_ = &track.at("strings");
            trackRead_ = &track;
        }
        const json& strings = *trackStrings_;
        // Notes of type 0 have no pitch to check. A string number outside the track is passed over
        // below as well, since StringCheck refuses it.
        if (intValue(note.at("type")) == 0)
            return;
        const int s = intValue(note.at("string"));
        if (s <= 0 || static_cast<std::size_t>(s) > strings.size())
            return;
        // On a percussion track the fret is itself the MIDI pitch, so tuning and offset do not
        // count. Elsewhere string 64 with offset 2 gives 66, and fret 62 would make 128, one too
        // many. The sum is made in 64 bits so that extreme values cannot overflow.
        const std::int64_t base =
            isPercussion_ ? 0
                          : std::int64_t(intValue(strings.at(static_cast<std::size_t>(s - 1)).at("value"))) +
                                intAt(track, "offset");
        // Returns quietly when the pitch fits. A negative fret counts as 0 for the pitch, though
        // the message quotes it as it stands.
        auto throwPitchRangeError = [&](int fret, bool isGraceNote) {
            const std::int64_t pitch = base + std::max(fret, 0);
            if (pitch >= 0 && pitch <= 127)
                return;
            place.fill(report, s);
            throw std::runtime_error(place.text() + ", string " + std::to_string(s) + ": " +
                                     (isGraceNote ? "grace-note fret " : "fret ") + std::to_string(fret) +
                                     " produces MIDI pitch " + std::to_string(pitch) +
                                     ", outside the supported range of 0\u2013127. Correct this note before "
                                     "saving. The destination file was not changed.");
        };
        throwPitchRangeError(intValue(note.at("value")), false);
        const json* effect = findMember(note, "effect");
        const json* grace = effect ? findMember(*effect, "grace") : nullptr;
        if (grace && grace->is_object())
            throwPitchRangeError(intAt(*grace, "fret"), true);
    }

  private:
    // What the pitch of a note depends on in its track, read at the track's
    // first note (so a track without notes is not read) and kept for the others.
    const json* trackRead_ = nullptr;
    bool isPercussion_ = false;
    const json* trackStrings_ = nullptr;
};

// Remembers which strings the current beat has used, so beatStart() must run before the notes of
// each beat; otherwise a string used in the last beat would be refused in the next.
class StringCheck {
  public:
    void beatStart() { std::fill(std::begin(used_), std::end(used_), false); }

    void note(const json& track, const Place& place, const json& note, json* report)
    {
        if (trackRead_ != &track) {
            stringCount_ = track.at("strings").size();
            trackRead_ = &track;
        }
        const int s = intValue(note.at("string"));
        const char* word = nullptr;
        // This range test must come first: it keeps `s` within 1 to 7 before it indexes `used_`,
        // whose element 0 stays unused.
        if (s < 1 || s > 7 || static_cast<std::size_t>(s) > stringCount_)
            word = "invalid string ";
        else if (used_[s])
            word = "multiple notes on string ";
        if (!word) {
            used_[s] = true;
            return;
        }
        place.fill(report, s);
        throw std::runtime_error(place.text() + ": " + word + std::to_string(s) +
                                 ". GP5 requires one note per valid string in each beat. The destination was "
                                 "not changed.");
    }

  private:
    bool used_[8] = {};
    const json* trackRead_ = nullptr;
    std::size_t stringCount_ = 0;
};

void checkGp5Beat(const Place& place, const json& beat, json* report)
{
    static const json& tupletDefaults = typeTemplates().at("Tuplet");
    auto refuse = [&](const std::string& problem) {
        place.fill(report, -1);
        throw std::runtime_error(place.text() + ": " + problem + " The destination was not changed.");
    };
    const json* duration = findMember(beat, "duration");
    const json* tuplet = duration ? findMember(*duration, "tuplet") : nullptr;
    // A tuplet equal to the default is accepted without the table. A duration that lacks a tuplet
    // goes on with 0:0 and is refused, since 0 implies no second number.
    if (duration && (!tuplet || !sameValue(*tuplet, tupletDefaults))) {
        const int enters = tuplet ? intAt(*tuplet, "enters") : 0;
        const int times = tuplet ? intAt(*tuplet, "times") : 0;
        // Only the first number is stored, so the second must be the one reading would supply: 5:4
        // passes, while 5:3 is refused because it would come back as 5:4.
        const int implied = gp5TupletTimes(enters);
        if (implied == 0 || implied != times)
            refuse("Unsupported tuplet " + std::to_string(enters) + ":" + std::to_string(times) +
                   ". GP5 holds only the tuplets 3:2, 5:4, 6:4, 7:4 and 9:8 to 13:8.");
    }
    const json* effect = findMember(beat, "effect");
    const json* chord = effect ? findMember(*effect, "chord") : nullptr;
    const json* name = chord ? findMember(*chord, "name") : nullptr;
    if (name && name->is_string()) {
        const std::size_t length = characterCount(name->get_ref<const std::string&>());
        if (length > std::size_t(kGp5ChordNameLength))
            refuse("the chord name \"" + quoted(name->get_ref<const std::string&>()) + "\" has " +
                   std::to_string(length) + " characters; GP5 holds at most " +
                   std::to_string(kGp5ChordNameLength) + ". Shorten the chord name before saving.");
    }
}

} // namespace

// Does the whole walk. `readOrder` asks for the note order as well; without it that answer is not
// determined.
SongChecks::SongChecks(const json& document, bool readOrder)
{
    PitchCheck pitchCheck;
    StringCheck stringCheck;
    // Runs one check on one beat or note, unless it has already refused;
    // what it throws is kept with the report it filled.
    const auto run = [](Outcome& outcome, const auto& check) {
        if (outcome.error)
            return;
        // Local to each run, so it stays null when the check throws without filling a report, for
        // example on a JSON type error.
        json place;
        try {
            check(&place);
        } catch (...) {
            outcome.error = std::current_exception();
            outcome.place = std::move(place);
        }
    };
    const auto allRefused = [this] { return pitches_.error && strings_.error && beats_.error; };
    bool walkedAll = false;
    bool unaligned = false;
    // Starts true only when the order was asked for, and once false stays false, so the remaining
    // beats skip that test.
    bool canonical = readOrder;
    try {
        const json& tracks = document.at("song").at("tracks");
        Place place{};
        // The walk stops early only when all three checks have refused, tested per track and per
        // bar; one or two refusals leave it running for the others.
        for (place.track = 0; place.track < tracks.size() && !allRefused(); ++place.track) {
            const json& track = tracks.at(place.track);
            place.trackName = trackName(track);
            (void)track.at("strings");
            const json& measures = track.at("measures");
            for (place.bar = 0; place.bar < measures.size() && !allRefused(); ++place.bar) {
                const json& voices = measures.at(place.bar).at("voices");
                for (place.voice = 0; place.voice < voices.size(); ++place.voice) {
                    const json& beats = voices.at(place.voice).at("beats");
                    for (place.beat = 0; place.beat < beats.size(); ++place.beat) {
                        const json& beat = beats.at(place.beat);
                        unaligned = unaligned || hasUnalignedMixEvent(beat);
                        run(beats_, [&](json* report) { checkGp5Beat(place, beat, report); });
                        // With both note checks settled the notes need not be read; the beat check
                        // above still goes on.
                        if (pitches_.error && strings_.error)
                            continue;
                        stringCheck.beatStart();
                        const json* notes = nullptr;
                        try {
                            notes = &beat.at("notes");
                        } catch (...) {
                            // Missing notes fail the two note checks with the same exception,
                            // unless they refused earlier, while the beat check can continue with
                            // the next beat.
                            const std::exception_ptr missing = std::current_exception();
                            run(pitches_, [&](json*) { std::rethrow_exception(missing); });
                            run(strings_, [&](json*) { std::rethrow_exception(missing); });
                            continue;
                        }
                        if (canonical) {
                            try {
                                canonical = notesInCanonicalOrder(*notes);
                            } catch (...) {
                                // An order that cannot be determined counts as not canonical and
                                // does not fail a check.
                                canonical = false;
                            }
                        }
                        for (const json& note : *notes) {
                            run(pitches_, [&](json* report) { pitchCheck.note(track, place, note, report); });
                            run(strings_,
                                [&](json* report) { stringCheck.note(track, place, note, report); });
                        }
                    }
                }
            }
        }
        walkedAll = !allRefused();
    } catch (...) {
        // The walk itself failed: every check that had not refused yet fails there.
        const std::exception_ptr error = std::current_exception();
        for (Outcome* outcome : {&pitches_, &strings_, &beats_}) {
            if (!outcome->error)
                outcome->error = error;
        }
    }
    // A walk that broke off or stopped early may have missed beats, so the answer is published
    // only after a complete one.
    if (walkedAll)
        unalignedMixEvent_ = unaligned;
    // The notes of every beat were read when the pitch check passed.
    if (readOrder && !pitches_.error)
        inCanonicalOrder_ = canonical;
}

bool hasUnalignedMixEvent(const json& beat)
{
    const json* effect = findMember(beat, "effect");
    const json* change = effect ? findMember(*effect, "mixTableChange") : nullptr;
    const json* offset = change ? findMember(*change, "_gpifOffset") : nullptr;
    // The kind is tested first because intValue raises a type error for strings and arrays; such
    // an offset simply counts as none.
    return offset && (offset->is_boolean() || offset->is_number()) && intValue(*offset) != 0;
}

// Does nothing when the check passed. Otherwise it rethrows the original exception, type and
// message included, and leaves the report untouched if no place was recorded, as when the walk
// itself failed.
void SongChecks::Outcome::raise(json* report) const
{
    if (!error)
        return;
    if (report && !place.is_null())
        *report = place;
    std::rethrow_exception(error);
}

} // namespace zoza::gp
