#include "presave_checks.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "gp5_stream.h"
#include "default_objects.h"

namespace zoza::gp {

namespace {

struct Place {
    std::size_t track;
    std::size_t bar;
    std::size_t voice;
    std::size_t beat;
    std::string trackName;

    std::string text() const
    {
        return "Track " + std::to_string(track + 1) + " (" + trackName + "), bar " + std::to_string(bar + 1) +
               ", voice " + std::to_string(voice + 1) + ", beat " + std::to_string(beat + 1);
    }

    void fill(json* report, int string) const
    {
        if (report)
            *report = json{{"track", track}, {"bar", bar}, {"voice", voice}, {"beat", beat}, {"string", string}};
    }
};

std::string trackName(const json& track)
{
    const json* name = findMember(track, "name");
    return name ? name->get<std::string>() : std::string();
}

// Calls visit(track, place, beat) for every beat of the song in walk order.
template <typename Visit>
void walkBeats(const json& document, Visit visit)
{
    const json& tracks = document.at("song").at("tracks");
    Place place{};
    for (place.track = 0; place.track < tracks.size(); ++place.track) {
        const json& track = tracks.at(place.track);
        place.trackName = trackName(track);
        (void)track.at("strings");
        const json& measures = track.at("measures");
        for (place.bar = 0; place.bar < measures.size(); ++place.bar) {
            const json& voices = measures.at(place.bar).at("voices");
            for (place.voice = 0; place.voice < voices.size(); ++place.voice) {
                const json& beats = voices.at(place.voice).at("beats");
                for (place.beat = 0; place.beat < beats.size(); ++place.beat)
                    visit(track, place, beats.at(place.beat));
            }
        }
    }
}

// Calls visit(track, place, note) for every note of the song in walk order.
template <typename Visit, typename BeatStart>
void walkNotes(const json& document, BeatStart beatStart, Visit visit)
{
    walkBeats(document, [&](const json& track, const Place& place, const json& beat) {
        beatStart();
        for (const json& note : beat.at("notes"))
            visit(track, place, note);
    });
}

// Characters of UTF-8 text (Windows-1252, in which GP5 stores it, has one byte
// for each).
std::size_t characterCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

void validateNotePitches(const json& document, json* report)
{
    // What the pitch of a note depends on in its track, read at the track's
    // first note (so a track without notes is not read) and kept for the others.
    const json* trackRead = nullptr;
    bool isPercussion = false;
    const json* trackStrings = nullptr;
    walkNotes(
        document, [] {},
        [&](const json& track, const Place& place, const json& note) {
            if (trackRead != &track) {
                const json* percussion = findMember(track, "isPercussionTrack");
                isPercussion = percussion && percussion->get<bool>();
                trackStrings = &track.at("strings");
                trackRead = &track;
            }
            const json& strings = *trackStrings;
            if (intValue(note.at("type")) == 0)
                return;
            const int s = intValue(note.at("string"));
            if (s <= 0 || static_cast<std::size_t>(s) > strings.size())
                return;
            const std::int64_t base =
                isPercussion ? 0
                             : std::int64_t(intValue(strings.at(static_cast<std::size_t>(s - 1)).at("value"))) +
                                   intAt(track, "offset");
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
        });
}

void validateOneNotePerString(const json& document, json* report)
{
    bool used[8] = {};
    const json* trackRead = nullptr;
    std::size_t stringCount = 0;
    walkNotes(
        document, [&] { std::fill(std::begin(used), std::end(used), false); },
        [&](const json& track, const Place& place, const json& note) {
            if (trackRead != &track) {
                stringCount = track.at("strings").size();
                trackRead = &track;
            }
            const int s = intValue(note.at("string"));
            const char* word = nullptr;
            if (s < 1 || s > 7 || static_cast<std::size_t>(s) > stringCount)
                word = "invalid string ";
            else if (used[s])
                word = "multiple notes on string ";
            if (!word) {
                used[s] = true;
                return;
            }
            place.fill(report, s);
            throw std::runtime_error(place.text() + ": " + word + std::to_string(s) +
                                     ". GP5 requires one note per valid string in each beat. The destination was "
                                     "not changed.");
        });
}

void validateGp5Beats(const json& document, json* report)
{
    static const json& tupletDefaults = typeTemplates().at("Tuplet");
    walkBeats(document, [&](const json&, const Place& place, const json& beat) {
        auto refuse = [&](const std::string& problem) {
            place.fill(report, -1);
            throw std::runtime_error(place.text() + ": " + problem + " The destination was not changed.");
        };
        const json* duration = findMember(beat, "duration");
        const json* tuplet = duration ? findMember(*duration, "tuplet") : nullptr;
        if (duration && (!tuplet || *tuplet != tupletDefaults)) {
            const int enters = tuplet ? intAt(*tuplet, "enters") : 0;
            const int times = tuplet ? intAt(*tuplet, "times") : 0;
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
                refuse("the chord name \"" + name->get_ref<const std::string&>() + "\" has " + std::to_string(length) +
                       " characters; GP5 holds at most " + std::to_string(kGp5ChordNameLength) +
                       ". Shorten the chord name before saving.");
        }
    });
}

} // namespace zoza::gp
