/*
 * Builds the JSON score from a parsed GPIF element tree. importGpif drives the order: song fields
 * and measure headers come first, then a walk over the named bars, voices and beats that refuses
 * unsupported or too large scores before a track is built, then one output track per staff and
 * group of two voices, merged per GPIF track. Tempo, levels and channels are settled on the
 * finished tracks. The document is the shared state: its identifier index resolves references, and
 * its chord reader must be given the track, then the staff, then the string count. Absent elements
 * read as an empty node, so chained lookups fall through to defaults.
 */
#include "internal/import_gpif.h"

#include "chords.h"
#include "default_objects.h"
#include "internal/gpif_stages.h"
#include "load_stops.h"
#include "open_account.h"
#include "tick_grid.h"

#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace zoza::gp {

namespace {

const QString kTracks = QStringLiteral("Tracks");
const QString kBars = QStringLiteral("Bars");
// Shared by the early refusal and by finishTrack, so the same limit gives the same message
// wherever it is met.
const char* const tooManyTracks = "Too many imported tracks";

// Takes its value in 64 bits, so callers can widen a number from the file before adding or
// subtracting and no int wraps ahead of the clamp.
template <typename T>
T clampTo(std::int64_t value, T low, T high)
{
    return T(std::clamp<std::int64_t>(value, low, high));
}

// Keys must equal the trimmed element text exactly; importMasterBars passes over a direction that
// is not listed instead of refusing the score.
const std::map<QString, const char*>& gpifDirectionNames()
{
    static const std::map<QString, const char*> names = {
        {QStringLiteral("Coda"), "Coda"},
        {QStringLiteral("DoubleCoda"), "Double Coda"},
        {QStringLiteral("Segno"), "Segno"},
        {QStringLiteral("SegnoSegno"), "Segno Segno"},
        {QStringLiteral("Fine"), "Fine"},
        {QStringLiteral("DaCapo"), "Da Capo"},
        {QStringLiteral("DaCapoAlFine"), "Da Capo al Fine"},
        {QStringLiteral("DaCapoAlCoda"), "Da Capo al Coda"},
        {QStringLiteral("DaSegno"), "Da Segno"},
        {QStringLiteral("DaSegnoAlFine"), "Da Segno al Fine"},
        {QStringLiteral("DaSegnoAlCoda"), "Da Segno al Coda"},
        {QStringLiteral("DaCoda"), "Da Coda"},
    };
    return names;
}

// Starts from the template, so whatever is not set here keeps its default value. The measure
// headers and tracks are filled in later by importGpif.
json songFrame(const GpifNode& root)
{
    json song = templateFor("Song");
    song["versionTuple"] = json::array({5, 1, 0});
    song["pageSetup"]["headerAndFooter"] = 511;
    song["masterEffect"]["volume"] = 100;
    const GpifNode& score = root.child(QStringLiteral("Score"));
    static const std::pair<const char*, const char*> fields[] = {
        {"Title", "title"},   {"SubTitle", "subtitle"},   {"Artist", "artist"},
        {"Album", "album"},   {"Words", "words"},         {"Music", "music"},
        {"Copyright", "copyright"}, {"Tabber", "tab"},    {"Instructions", "instructions"},
    };
    for (const auto& [element, key] : fields)
        song[key] = toUtf8String(childText(score, element));
    // Only the title has a fallback; the other eight fields may stay empty.
    if (song["title"].get<std::string>().empty())
        song["title"] = "Untitled";
    return song;
}

// Writes one header per master bar and lays the bars end to end in ticks. Throws on a bad bar
// count, meter or key and on a score that grows too long, so later steps can rely on at least one
// header.
void importMasterBars(const GpifNode& masterBars, json& song)
{
    const std::size_t count = masterBars.children.size();
    require(count >= 1 && count <= maxBarCount, "GPIF has an invalid bar count");

    // These four live outside the loop because a bar without a Time or Key element takes over the
    // values of the bar before it. The first bar falls back to 4/4, major, without accidentals.
    int numerator = 4;
    int denominator = 4;
    int keyAccidentals = 0;
    bool keyMinor = false;
    // Kept in 64 bits; the check at the end of the loop bounds it before the next header narrows
    // it to int.
    std::int64_t barStart = firstBarTick;
    json& headers = song["measureHeaders"];
    headers = json::array();

    for (std::size_t i = 0; i < count; ++i) {
        loads::safePoint();
        const GpifNode& bar = masterBars.children[i];
        json header = templateFor("MeasureHeader");
        header["number"] = std::uint64_t(i + 1);
        header["start"] = int(barStart);

        const GpifNode& time = bar.child(QStringLiteral("Time"));
        if (time.exists()) {
            // Empty parts are kept so that malformed text is noticed: "4//4" gives three parts and
            // is refused here, while "4/" gives two, the second reading as 0 and failing the range
            // check below.
            const QStringList parts = time.trimmed().split(QLatin1Char('/'), Qt::KeepEmptyParts);
            require(parts.size() == 2, "Invalid GPIF time signature");
            numerator = toIntOr(parts[0], 0);
            denominator = toIntOr(parts[1], 0);
        }
        // Checked for inherited meters too. The last term admits powers of two only: 8 & 7 is 0
        // and passes, 6 & 5 is 4 and fails. A denominator of at least 1 also keeps the tick
        // division below valid.
        require(numerator >= 1 && numerator <= 128 && denominator >= 1 && denominator <= 128
                        && (denominator & (denominator - 1)) == 0,
                    "Invalid GPIF meter");
        header["timeSignature"]["numerator"] = numerator;
        header["timeSignature"]["denominator"]["value"] = denominator;
        header["timeSignature"]["beams"] = json::array({2, 2, 2, 2});

        const GpifNode& key = bar.child(QStringLiteral("Key"));
        if (key.exists()) {
            keyAccidentals = toIntOr(childText(key, "AccidentalCount"), 0);
            keyMinor = childText(key, "Mode") == QLatin1String("Minor");
        }
        // An unreadable count has already become 0 and passes as no accidentals; a readable one
        // outside the range, such as 8, refuses the score.
        require(keyAccidentals >= -7 && keyAccidentals <= 7, "Invalid GPIF key signature");
        header["keySignature"]["value"] = json::array({keyAccidentals, keyMinor ? 1 : 0});

        header["hasDoubleBar"] = bar.child(QStringLiteral("DoubleBar")).exists();

        const GpifNode& repeat = bar.child(QStringLiteral("Repeat"));
        header["isRepeatOpen"] = repeat.attribute(QStringLiteral("start")) == QLatin1String("true");
        if (repeat.attribute(QStringLiteral("end")) == QLatin1String("true")) {
            // The file counts the plays in total, the header the returns: a count of 2, which is
            // also the default, is stored as 1, and a count of 0 gives -1, clamped to 0.
            const std::int64_t plays = toIntOr(repeat.attribute(QStringLiteral("count")), 2);
            header["repeatClose"] = clampTo<int>(plays - 1, 0, 255);
        }

        // A bit mask with the first ending in the lowest bit: "1 3" gives 1 | 4 = 5. Numbers
        // outside 1 to 8 and unreadable tokens are passed over.
        int alternatives = 0;
        for (const QString& token : splitWhitespace(childText(bar, "AlternateEndings"))) {
            const int v = toIntOr(token, 0);
            if (v >= 1 && v <= 8)
                alternatives |= 1 << (v - 1);
        }
        header["repeatAlternative"] = alternatives;

        for (const GpifNode& direction : bar.child(QStringLiteral("Directions")).children) {
            const auto it = gpifDirectionNames().find(direction.trimmed());
            if (it == gpifDirectionNames().end())
                continue;
            json sign = templateFor("DirectionSign");
            sign["name"] = it->second;
            // A header has one place for a target and one for a jump, so a later direction of the
            // same sort in a bar replaces the earlier one.
            header[direction.name == QLatin1String("Target") ? "direction" : "fromDirection"] = std::move(sign);
        }

        const QString feel = childText(bar, "TripletFeel");
        // Any other text, a missing element included, means no triplet feel.
        header["tripletFeel"]["value"] = feel == QLatin1String("Triplet8th")    ? 1
                                         : feel == QLatin1String("Triplet16th") ? 2
                                                                                : 0;

        const GpifNode& section = bar.child(QStringLiteral("Section"));
        if (section.exists()) {
            json marker = templateFor("Marker");
            // The rehearsal letter is used only when the section has no text; the two are not
            // joined.
            QString title = childText(section, "Text");
            if (title.isEmpty())
                title = childText(section, "Letter");
            marker["title"] = toUtf8String(title);
            header["marker"] = std::move(marker);
        }

        headers.push_back(std::move(header));

        // Multiplying before dividing keeps the rounding to one step, and the 64-bit operand keeps
        // the product from overflowing.
        const std::int64_t barTicks = std::int64_t(numerator) * ticksPerWhole / denominator;
        // The end of the bar, not only its start, must lie before the last tick, so the final bar
        // is held to the limit as well.
        require(barStart < lastScoreTick - barTicks, ReadFailureKind::TooLarge,
                "GPIF timeline exceeds limit");
        barStart += barTicks;
    }
    // The song's own key is that of its first bar, which exists because an empty bar list was
    // refused above.
    song["key"] = headers[0]["keySignature"];
}

// Turns a mixer value of 0 to 1 into one of sixteen steps, rounding down: 0.8 * 16 = 12.8 becomes
// 12, and 0.5 becomes 8. The index is not checked here, so the caller must have tested the list's
// length. Unreadable and infinite values take the fallback.
double level(const QStringList& tokens, int index, double fallback)
{
    bool ok = false;
    double value = tokens[index].toDouble(&ok);
    if (!ok || !std::isfinite(value))
        value = fallback;
    return std::clamp(std::trunc(value * 16.0), 0.0, 16.0);
}

// One conversion of a GPIF track into an output track. The pointers lead into the document's tree
// and own nothing.
struct TrackPass
{
    const GpifNode* gpifTrack = nullptr;
    // The track's own node when the track lists no staves, so properties are then looked up on the
    // same element twice.
    const GpifNode* staffNode = nullptr;
    // Set for a single pass per GPIF track, so that its lyrics are not offered again by its other
    // staves and voice groups.
    bool firstOfGpifTrack = false;
};

// Takes the first of three elements that is present. With none of them it returns the empty node,
// and callers then read their defaults.
const GpifNode& midiElementOf(const GpifNode& gpifTrack)
{
    for (const char* name : {"MidiConnection", "GeneralMidi"}) {
        const GpifNode& element = gpifTrack.child(QLatin1String(name));
        if (element.exists())
            return element;
    }
    return gpifTrack.child(QStringLiteral("MIDISettings"));
}

// Any one of three signs is enough: the percussion table, primary channel 9 counted from zero, or
// a drum kit instrument set. The early refusal and the conversion both ask here, so they agree on
// which limits a track falls under.
bool isPercussion(const GpifNode& gpifTrack)
{
    const bool drumKit =
        gpifTrack.child(QStringLiteral("InstrumentSet")).child(QStringLiteral("Type")).trimmed() ==
        QLatin1String("drumKit");
    const GpifNode& midi = midiElementOf(gpifTrack);
    return midi.attribute(QStringLiteral("table")) == QLatin1String("Percussion") ||
           toIntOr(childText(midi, "PrimaryChannel"), 0) == 9 || drumKit;
}

// The song has room for one track's lyrics. The first track with a line that is not empty claims
// them by writing its number, which is at least 1, and a trackChoice other than 0 turns later
// tracks away.
void importLyrics(const GpifNode& gpifTrack, const json& outputTrack, json& song)
{
    json& lyrics = song["lyrics"];
    if (lyrics["trackChoice"] != 0)
        return;
    std::size_t line = 0;
    for (const GpifNode& node : gpifTrack.child(QStringLiteral("Lyrics")).children) {
        // Five lines at most. The counter moves only when a line is stored, so empty lines do not
        // use up a place.
        if (line > 4)
            break;
        if (node.name != QLatin1String("Line"))
            continue;
        const QString text = childText(node, "Text");
        if (text.isEmpty())
            continue;
        // Set only once a line with text is found, so a track whose lines are all empty leaves the
        // lyrics free for a later one.
        lyrics["trackChoice"] = outputTrack["number"];
        // Offsets count bars from 0 and the stored measure from 1. Widening before the addition
        // keeps the largest int from overflowing.
        lyrics["lines"][line]["startingMeasure"] = std::int64_t(toIntOr(childText(node, "Offset"), 0)) + 1;
        lyrics["lines"][line]["lyrics"] = toUtf8String(text);
        ++line;
    }
}

// Flattens the articulations of all elements into one list in document order. An unreadable number
// still takes a place, as 35, so the positions of the entries after it do not shift.
std::vector<int> articulationTable(const GpifNode& gpifTrack)
{
    std::vector<int> notes;
    const GpifNode& elements = gpifTrack.child(QStringLiteral("InstrumentSet")).child(QStringLiteral("Elements"));
    for (const GpifNode& element : elements.children)
        for (const GpifNode& articulation : element.child(QStringLiteral("Articulations")).children)
            notes.push_back(toIntOr(childText(articulation, "OutputMidiNumber"), 35));
    return notes;
}

// Settings of one output track, before its bars are read.
json trackSettings(GpifDocument& document, const TrackPass& pass, json& song)
{
    const GpifNode& gpifTrack = *pass.gpifTrack;
    const GpifNode& staffNode = *pass.staffNode;
    json track = templateFor("Track");
    track["name"] = toUtf8String(childText(gpifTrack, "Name"));
    // Numbers follow from the tracks already in the song, so a track must be appended by
    // finishTrack before the settings of the next are read.
    track["number"] = int(song["tracks"].size()) + 1;

    const GpifNode& midi = midiElementOf(gpifTrack);
    const int primary = toIntOr(childText(midi, "PrimaryChannel"), 0);
    const bool percussion = isPercussion(gpifTrack);
    track["isPercussionTrack"] = percussion;

    const QString playback = childText(gpifTrack, "PlaybackState");
    track["isMute"] = playback == QLatin1String("Mute");
    track["isSolo"] = playback == QLatin1String("Solo");

    // Ports count from 0 in the file and from 1 here: a missing port becomes 1, and 3 or more
    // becomes 4.
    track["port"] = clampTo<int>(std::int64_t(toIntOr(childText(midi, "Port"), 0)) + 1, 1, 4);
    json& channel = track["channel"];
    channel["channel"] = std::clamp(primary, 0, 15);
    // Without a secondary channel the effects share the primary one.
    channel["effectChannel"] = std::clamp(toIntOr(childText(midi, "SecondaryChannel"), primary), 0, 15);
    // Overrides whatever channels the file gave, since a track may count as percussion by its
    // table or instrument set alone.
    if (percussion) {
        channel["channel"] = 9;
        channel["effectChannel"] = 9;
    }
    const GpifNode& soundMidi = gpifTrack.child(QStringLiteral("Sounds"))
                                    .child(QStringLiteral("Sound"))
                                    .child(QStringLiteral("MIDI"));
    // The program of the track's first sound wins, then that of the MIDI element, then a default
    // of 0 for percussion and 24 for the rest.
    const int p1 = toIntOr(childText(midi, "Program"), percussion ? 0 : 24);
    channel["instrument"] = std::clamp(toIntOr(childText(soundMidi, "Program"), p1), 0, 127);
    channel["bank"] = std::clamp(toIntOr(childText(soundMidi, "MSB"), 0), 0, 127);

    const QStringList color = splitWhitespace(childText(gpifTrack, "Color"));
    if (color.size() > 2) {
        track["color"]["r"] = std::clamp(toIntOr(color[0], 0), 0, 255);
        track["color"]["g"] = std::clamp(toIntOr(color[1], 0), 0, 255);
        track["color"]["b"] = std::clamp(toIntOr(color[2], 0), 0, 255);
    }

    const QStringList mixer = splitWhitespace(gpifTrack.child(QStringLiteral("RSE"))
                                                  .child(QStringLiteral("ChannelStrip"))
                                                  .child(QStringLiteral("Parameters"))
                                                  .trimmed());
    // More than twelve entries makes both indexes below valid; a shorter list leaves the
    // template's volume and balance.
    if (mixer.size() > 12) {
        // The sixteen steps are spread over 0 to 128: the fallback 0.8 gives 8 * 12 = 96, and the
        // balance fallback 0.5 gives 8 * 8 = 64.
        channel["volume"] = int(8 * level(mixer, 12, 0.8));
        channel["balance"] = int(8 * level(mixer, 11, 0.5));
    }

    // A staff's own tuning takes precedence over the one of its track; the capo below follows the
    // same rule.
    const GpifNode& staffTuning = staffNode.property(QStringLiteral("Tuning"));
    const GpifNode& tuning = staffTuning.exists() ? staffTuning : gpifTrack.property(QStringLiteral("Tuning"));
    QStringList pitches = splitWhitespace(childText(tuning, "Pitches"));
    // Taken before the pitches may be replaced by six zeros, because the string limit and the
    // tablature setting depend on what the file held, not on the replacement.
    const qsizetype readCount = pitches.size();
    if (percussion || readCount == 0)
        pitches = QStringList(6, QStringLiteral("0"));
    require(readCount <= maxStringCount, ReadFailureKind::Unsupported,
            "GPIF tracks with more than sixteen strings cannot be opened");
    json strings = json::array();
    // The file's order is turned round, so its last pitch becomes string 1: "40 45 50 55 59 64"
    // gives string 1 the pitch 64 and string 6 the pitch 40. GpifChords::find reverses its string
    // numbers to match.
    for (qsizetype i = pitches.size() - 1; i >= 0; --i) {
        bool ok = false;
        const int pitch = pitches[i].toInt(&ok, 10);
        require(ok && pitch >= 0 && pitch <= 127, "Invalid GPIF tuning pitch");
        json string = templateFor("ZororoString");
        string["number"] = int(strings.size()) + 1;
        string["value"] = pitch;
        strings.push_back(std::move(string));
    }
    track["strings"] = std::move(strings);
    // A track without pitches gets six placeholder strings but no tablature, unless it is
    // percussion.
    track["settings"]["tablature"] = readCount != 0 || percussion;

    const GpifNode& staffCapo = staffNode.property(QStringLiteral("CapoFret"));
    const GpifNode& capo = staffCapo.exists() ? staffCapo : gpifTrack.property(QStringLiteral("CapoFret"));
    track["offset"] = std::clamp(toIntOr(childText(capo, "Fret"), 0), 0, 36);
    track["clefTranspose"] = 0;
    track["clefTransposeSecondary"] = 0;

    // Has to follow the strings, since chords are built for their number, and precede the reading
    // of the bars, which may ask for chords.
    document.chords.startOutputTrack(int(track["strings"].size()));
    if (pass.firstOfGpifTrack)
        importLyrics(gpifTrack, track, song);
    return track;
}

// The master track's list decides the order of the output. Only when it is empty are the tracks
// taken in the order they are stored.
QStringList gpifTrackIds(const GpifNode& root)
{
    QStringList ids = splitWhitespace(root.child(QStringLiteral("MasterTrack")).child(kTracks).trimmed());
    if (ids.isEmpty())
        for (const GpifNode& track : root.child(kTracks).children)
            ids.push_back(track.attribute(QStringLiteral("id")));
    require(!ids.isEmpty() && ids.size() <= maxTrackCount, "Invalid GPIF track count");
    return ids;
}

// Finds how many groups of two voices the current column needs. The column must already be moved
// to the staff. A broken bar reference throws here, while the earlier walk passes over it.
int voiceGroupCount(const GpifDocument& document, const GpifBarColumns& barColumn)
{
    int groups = 1;
    const std::size_t masterBars = document.root.child(QStringLiteral("MasterBars")).children.size();
    for (std::size_t i = 0; i < masterBars; ++i) {
        loads::safePoint();
        const QString barId = barColumn.bar(i);
        if (barId == QLatin1String("-1"))
            continue;
        const GpifNode& bar = document.lookup(kBars, barId);
        const QStringList voices = splitWhitespace(bar.child(QStringLiteral("Voices")).trimmed());
        // Positions 0 and 1 form the first group, which is there in any case, so the search begins
        // at 2. For voices "7 -1 9 -1", position 2 gives 2 / 2 + 1 = 2 groups.
        for (qsizetype v = 2; v < voices.size(); ++v)
            if (voices[v] != QLatin1String("-1"))
                groups = std::max(groups, int(v / 2 + 1));
    }
    return groups;
}

// What the bars of a staff give it: its groups of two voices, each an
// output track of its own, the positions of its voices that hold a note the
// output track keeps (a grace note becomes part of the note after it), and
// of those the ones that keep a note whatever the drum-hit limit drops.
struct StaffVoices {
    int groups = 1;
    std::set<qsizetype> played;
    std::set<qsizetype> surelyPlayed;
};

// What the tracks name, read in one walk before any track is built: what
// each staff's bars give it, the staves of the tracks in their order, and
// the beats and notes the output tracks will hold, each naming of a bar, a
// voice or a beat a copy of its own.
struct NamedScore {
    // One flat list over all tracks, in which a track without staves still takes one entry.
    // Readers must step through it by that same count.
    std::vector<StaffVoices> staves;
    // The totals are capped while they are summed, so they stay at or below a quarter of the
    // type's range.
    long long beats = 0;
    long long notes = 0;
    long long textBytes = 0; // of the beats' free texts
};

// The JSON values of a default object, itself included.
long long valueCount(const json& value)
{
    // Containers count themselves as well as their contents: {"a": 1, "b": [2, 3]} gives 1 + 1 +
    // (1 + 2) = 5. Keys are not counted.
    long long count = 1;
    if (value.is_structured())
        for (const json& child : value)
            count += valueCount(child);
    return count;
}

// Refuses, before any track is built, a GPIF track that the conversion would
// refuse only once it had built it (and every track before it): one that
// makes an output track for each staff and group of two voices past the
// song's track limit, or one with notes in more than two voices of its
// staves, which their merge cannot hold. Of a drum track only the voices
// that keep a note whatever the drum-hit limit drops count here; the merge
// refuses the rarer track that keeps more once the limit dropped its hits.
// Identifiers that name nothing are passed over here; the conversion
// refuses them. And refuses an open that could not even hold the values of
// the beats and notes named, as plainly too large to begin building.
void refuseUnsupportedTracks(const GpifDocument& document, const QStringList& trackIds,
                             const NamedScore& named)
{
    const std::vector<StaffVoices>& staves = named.staves;
    // Position in the flat staff list of the current track's first staff.
    std::size_t first = 0;
    for (qsizetype t = 0; t < trackIds.size(); ++t) {
        // An unknown track ends the checks, because the conversion throws when it reaches that
        // same track and never gets to those behind it.
        const GpifNode* gpifTrack = document.find(kTracks, trackIds[t]);
        if (!gpifTrack)
            break;
        // Must count staves as walkNamedScore and importGpif do, with at least one per track;
        // otherwise the position would slip into another track's staves.
        const std::size_t count =
            std::max<std::size_t>(1, gpifTrack->child(QStringLiteral("Staves")).children.size());
        const bool drums = isPercussion(*gpifTrack);
        long long outputTracks = 0;
        // Added up over all staves of the track: notes in positions 0 and 1 of one staff and in
        // position 0 of the next make three, which is refused.
        std::size_t voicesWithNotes = 0;
        for (std::size_t s = first; s < first + count && s < staves.size(); ++s) {
            outputTracks += staves[s].groups;
            voicesWithNotes += (drums ? staves[s].surelyPlayed : staves[s].played).size();
        }
        // Each track before joins the song as one, once its staves are merged.
        require(t + outputTracks <= maxTrackCount, ReadFailureKind::TooLarge, tooManyTracks);
        require(voicesWithNotes <= 2, ReadFailureKind::Unsupported, gpifTooManyVoices);
        first += count;
    }
    // Without an account for the open in progress there is nothing to measure against, and the
    // size is not checked.
    if (const OpenAccount* account = currentOpenAccount()) {
        // Counted once from the templates and kept for later opens.
        static const long long beatValues = valueCount(typeTemplates().at("Beat"));
        static const long long noteValues = valueCount(typeTemplates().at("Note"));
        // Each of the three terms summed below is at most a quarter of the range, so neither a
        // product nor the sum can overflow.
        const long long most = std::numeric_limits<long long>::max() / 4;
        const auto bytes = [most](long long count, long long values) {
            const long long each = values * static_cast<long long>(sizeof(json));
            // Dividing the cap tests the product without computing it. The divisor is above zero,
            // since a template counts at least itself.
            return count > most / each ? most : count * each;
        };
        account->refuseAtLeast(std::min(most, bytes(named.beats, beatValues) +
                                                  bytes(named.notes, noteValues) + named.textBytes));
    }
}

// The voices of a drum staff's bar that keep a note whatever the drum-hit
// limit drops: the limit keeps six hits at each tick of a group's two
// voices, so a note at a tick of six hits or fewer stays. A voice whose
// rhythms cannot be read is left to the conversion.
std::set<qsizetype> surelyKeptDrumVoices(const GpifDocument& document, const GpifNode& bar,
                                         std::map<QString, int>& rhythmTicks)
{
    // Looks a rhythm up once per identifier. The cache belongs to the caller and is shared by all
    // bars, and failures are remembered in it too.
    const auto ticksOf = [&](const QString& rhythmId) -> int {
        const auto known = rhythmTicks.find(rhythmId);
        if (known != rhythmTicks.end())
            return known->second;
        // Zero marks a rhythm that is missing or unreadable. It cannot be mistaken for a length,
        // because gpifDurationTicks returns at least 1.
        int ticks = 0;
        if (const GpifNode* rhythm = document.find(QStringLiteral("Rhythms"), rhythmId)) {
            try {
                ticks = gpifDurationTicks(gpifDuration(*rhythm));
            } catch (const std::runtime_error&) {
                ticks = 0;
            }
        }
        return rhythmTicks.emplace(rhythmId, ticks).first->second;
    };
    const QStringList voiceIds = splitWhitespace(childText(bar, "Voices"));
    // Of each voice, the ticks (from the bar's start) of its beats with notes
    // that stay beats, and their notes.
    std::vector<std::vector<std::pair<std::int64_t, int>>> hits(std::size_t(voiceIds.size()));
    // A voice cut short by an unreadable rhythm has incomplete hits, so it later rules out its
    // whole group rather than only itself.
    std::vector<bool> readable(std::size_t(voiceIds.size()), true);
    for (qsizetype v = 0; v < voiceIds.size(); ++v) {
        const GpifNode* voice = voiceIds[v] == QLatin1String("-1")
                                    ? nullptr
                                    : document.find(QStringLiteral("Voices"), voiceIds[v]);
        if (!voice)
            continue;
        std::int64_t tick = 0;
        for (const QString& beatId : splitWhitespace(childText(*voice, "Beats"))) {
            const GpifNode* beat = document.find(QStringLiteral("Beats"), beatId);
            // Grace beats and unknown beats take no time here: they add no hit and leave the tick
            // where it was.
            if (!beat || beat->child(QStringLiteral("GraceNotes")).exists())
                continue;
            const int ticks = ticksOf(beat->child(QStringLiteral("Rhythm")).attribute(QStringLiteral("ref")));
            if (ticks <= 0) {
                readable[std::size_t(v)] = false;
                break;
            }
            const qsizetype notes = splitWhitespace(childText(*beat, "Notes")).size();
            // A beat without notes is not recorded as a hit, but still moves the tick on.
            if (notes > 0)
                hits[std::size_t(v)].emplace_back(tick, int(notes));
            tick += ticks;
        }
    }
    std::set<qsizetype> kept;
    for (qsizetype group = 0; 2 * group < voiceIds.size(); ++group) {
        const qsizetype pair[2] = {2 * group, 2 * group + 1};
        // Hits of both voices are added up per tick, as the limit applies to the pair. With 4
        // notes in one voice and 3 in the other at tick 0 the sum is 7, so that tick vouches for
        // neither; a lone later hit still can.
        std::map<std::int64_t, int> atTick;
        bool known = true;
        for (const qsizetype v : pair)
            if (v < voiceIds.size()) {
                known = known && readable[std::size_t(v)];
                for (const auto& [tick, notes] : hits[std::size_t(v)])
                    atTick[tick] += notes;
            }
        // With one voice unreadable the sums could be too low, so no voice of the group is claimed
        // as kept.
        if (!known)
            continue;
        for (const qsizetype v : pair)
            if (v < voiceIds.size())
                for (const auto& [tick, notes] : hits[std::size_t(v)])
                    if (atTick[tick] <= 6) {
                        // A single tick within the limit settles the voice.
                        kept.insert(v);
                        break;
                    }
    }
    return kept;
}

// Walks what the tracks name, once: every master bar's bar of every staff,
// each bar's voices and their beats, each counted once per identifier. A
// file may name one bar in every master bar and one beat in every voice,
// and each naming becomes a copy of its own.
NamedScore walkNamedScore(const GpifDocument& document, const GpifNode& masterBars,
                          const QStringList& trackIds)
{
    // Laid out in the order of the bar columns: the staves of the first track, then those of the
    // next. An unknown track is given one entry.
    std::vector<bool> drumStaff; // of each staff
    for (qsizetype t = 0; t < trackIds.size(); ++t) {
        const GpifNode* track = document.find(kTracks, trackIds[t]);
        const std::size_t staves =
            track ? std::max<std::size_t>(1, track->child(QStringLiteral("Staves")).children.size()) : 1;
        drumStaff.insert(drumStaff.end(), staves, track && isPercussion(*track));
    }
    const std::size_t columns = drumStaff.size();

    struct Named {
        long long beats = 0;
        long long notes = 0;
        long long keptNotes = 0; // on beats that are no grace notes
        long long textBytes = 0;
    };
    // Totals per voice identifier. A voice named many times is read once, while its totals are
    // added again for each naming.
    std::map<QString, Named> voices;
    const auto voiceNamed = [&](const QString& id) -> const Named& {
        const auto known = voices.find(id);
        if (known != voices.end())
            return known->second;
        Named named;
        if (const GpifNode* voice = document.find(QStringLiteral("Voices"), id))
            for (const QString& beatId : splitWhitespace(childText(*voice, "Beats"))) {
                // Counted even if the identifier leads to no beat; notes and text need the beat
                // itself.
                ++named.beats;
                const GpifNode* beat = document.find(QStringLiteral("Beats"), beatId);
                const long long notes = beat ? splitWhitespace(childText(*beat, "Notes")).size() : 0;
                named.notes += notes;
                // Counted in UTF-16 units, each of which becomes at least one byte of UTF-8.
                if (beat)
                    named.textBytes += beat->child(QStringLiteral("FreeText")).text.size();
                if (beat && !beat->child(QStringLiteral("GraceNotes")).exists())
                    named.keptNotes += notes;
            }
        return voices.emplace(id, named).first->second;
    };
    // A bar's voices as a staff takes them.
    struct BarVoices {
        Named named;
        int groups = 1;
        std::vector<qsizetype> played;
        // Kept apart from an empty set, which is a real answer: asked, and no voice is sure to
        // keep a note.
        std::optional<std::set<qsizetype>> surelyKept; // of a drum staff's bar, once asked
    };
    std::map<QString, BarVoices> bars;
    std::map<QString, int> rhythmTicks;
    // Returns a reference that can be written to, since the kept drum voices are filled in later.
    // Elements of a std::map stay in place as others are added, so the reference holds.
    const auto barVoices = [&](const QString& id) -> BarVoices& {
        const auto known = bars.find(id);
        if (known != bars.end())
            return known->second;
        BarVoices bar;
        if (const GpifNode* node = document.find(kBars, id)) {
            const QStringList voiceIds = splitWhitespace(childText(*node, "Voices"));
            for (qsizetype v = 0; v < voiceIds.size(); ++v) {
                if (voiceIds[v] == QLatin1String("-1"))
                    continue;
                const Named& voice = voiceNamed(voiceIds[v]);
                bar.named.beats += voice.beats;
                bar.named.notes += voice.notes;
                bar.named.textBytes += voice.textBytes;
                // The same formula as in voiceGroupCount: a voice at position 3 needs 3 / 2 + 1 =
                // 2 groups.
                bar.groups = std::max(bar.groups, int(v / 2 + 1));
                // Positions are added in rising order, which the std::includes test further down
                // needs.
                if (voice.keptNotes > 0)
                    bar.played.push_back(v);
            }
        }
        return bars.emplace(id, std::move(bar)).first->second;
    };

    NamedScore score;
    score.staves.resize(columns);
    const long long most = std::numeric_limits<long long>::max() / 4;
    for (std::size_t i = 0; i < masterBars.children.size(); ++i) {
        loads::safePoint();
        const QStringList barIds = splitWhitespace(masterBars.children[i].child(kBars).trimmed());
        // A master bar may name fewer bars than there are staves, or more; only the columns
        // present in both are read.
        const std::size_t named = std::min<std::size_t>(columns, std::size_t(barIds.size()));
        for (std::size_t c = 0; c < named; ++c) {
            if (barIds[qsizetype(c)] == QLatin1String("-1"))
                continue;
            BarVoices& bar = barVoices(barIds[qsizetype(c)]);
            // Capping after each addition keeps the running total far from overflow, however often
            // a bar is named.
            score.beats = std::min(most, score.beats + bar.named.beats);
            score.notes = std::min(most, score.notes + bar.named.notes);
            score.textBytes = std::min(most, score.textBytes + bar.named.textBytes);
            StaffVoices& staff = score.staves[c];
            staff.groups = std::max(staff.groups, bar.groups);
            staff.played.insert(bar.played.begin(), bar.played.end());
            // Whether a drum staff's voices keep their notes is asked only
            // of the bars that give it a voice not known to keep one.
            if (drumStaff[c] && staff.surelyPlayed.size() < staff.played.size() &&
                !std::includes(staff.surelyPlayed.begin(), staff.surelyPlayed.end(), bar.played.begin(),
                               bar.played.end())) {
                // Reached only when the bar has played voices, so its node was found before and
                // this lookup cannot fail. The answer is stored with the bar and serves its later
                // namings.
                if (!bar.surelyKept)
                    bar.surelyKept = surelyKeptDrumVoices(
                        document, document.lookup(kBars, barIds[qsizetype(c)]), rhythmTicks);
                staff.surelyPlayed.insert(bar.surelyKept->begin(), bar.surelyKept->end());
            }
        }
    }
    return score;
}

// Applies the limit that suits the kind of track and then moves the track into the song. The
// caller's object is spent afterwards, so this must be the last step of a pass.
void finishTrack(GpifDocument& document, json& track, json& tracks)
{
    if (track["isPercussionTrack"].get<bool>())
        limitSimultaneousDrumHits(document, track);
    else
        fitTrackStrings(document, track);
    // Counts the tracks really present, including the current GPIF track's staves and voice groups
    // that are not merged yet.
    require(tracks.size() < maxTrackCount, ReadFailureKind::TooLarge, tooManyTracks);
    tracks.push_back(std::move(track));
}

} // namespace

// Keeps pointers into the tree, not copies, so the tree must outlive the index. The diagram
// collection is read second and replaces a chord of the same identifier.
void GpifChords::index(Items& items, const GpifNode& holder)
{
    for (const char* collection : {"ChordCollection", "DiagramCollection"})
        for (const GpifNode& item :
             holder.property(QLatin1String(collection)).child(QStringLiteral("Items")).children) {
            loads::safePoint();
            ++itemsRead_;
            items.insert_or_assign(item.attribute(QStringLiteral("id")), &item);
        }
}

// Must come before readStaff, which compares its node with the track remembered here. Staff items
// of the previous track are dropped so they cannot answer for this one.
void GpifChords::readTrack(const GpifNode& gpifTrack)
{
    track_ = &gpifTrack;
    trackItems_.clear();
    staffItems_.clear();
    index(trackItems_, gpifTrack);
}

void GpifChords::readStaff(const GpifNode& staffNode)
{
    staffItems_.clear();
    // A track without staves is passed as its own staff; its items are indexed already and need no
    // second reading.
    if (&staffNode != track_)
        index(staffItems_, staffNode);
}

// Chords built so far have the previous track's string count, so they are discarded. Pointers
// handed out by find do not survive this call.
void GpifChords::startOutputTrack(int stringCount)
{
    stringCount_ = stringCount;
    chords_.clear();
}

// Builds a chord the first time it is asked for and answers from the cache after that. The staff's
// items hide the track's items of the same identifier. Returns null for an unknown identifier.
const zoza::Json* GpifChords::find(const QString& id)
{
    const auto known = chords_.find(id);
    if (known != chords_.end())
        return &known->second;
    auto item = staffItems_.find(id);
    if (item == staffItems_.end()) {
        item = trackItems_.find(id);
        if (item == trackItems_.end())
            return nullptr;
    }
    const GpifNode& node = *item->second;
    json chord = zoza::chords::newChordObject(stringCount_);
    chord["name"] = toUtf8String(node.attribute(QStringLiteral("name")));
    const GpifNode& diagram = node.child(QStringLiteral("Diagram"));
    // A chord without a diagram keeps its name but is marked as not shown; its base fret reads as
    // 0 and its first fret as 1.
    chord["show"] = diagram.exists();
    const std::int64_t baseFret = toIntOr(diagram.attribute(QStringLiteral("baseFret")), 0);
    chord["firstFret"] = baseFret + 1;
    json& strings = chord["strings"];
    const std::int64_t size = std::int64_t(strings.size());
    for (const GpifNode& fret : diagram.children) {
        if (fret.name != QLatin1String("Fret"))
            continue;
        // The file numbers strings from 0 at the opposite end: of six strings, string 0 lands at
        // index 5 and string 5 at index 0. Strings outside the chord are skipped. Frets count from
        // the base fret, so fret 1 above base 4 is stored as 5.
        const std::int64_t k = size - toIntOr(fret.attribute(QStringLiteral("string")), 0) - 1;
        if (k >= 0 && k < size)
            strings[std::size_t(k)] = toIntOr(fret.attribute(QStringLiteral("fret")), 0) + baseFret;
    }
    ++chordsBuilt_;
    return &chords_.emplace(id, std::move(chord)).first->second;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The clamp comes before the cast because
// converting a double beyond int's range is undefined.
int roundHalfAway(double value)
{
    // std::round is exact; adding 0.5 first would carry 0.49999999999999994 up to 1.
    return int(std::clamp(std::round(value), -2147483648.0, 2147483647.0));
}

double gpifDouble(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// Expects the tuplet to be filled in even for plain notes, as 1 in 1: without one the product is 0
// and the result 1. The result is at least 1 tick, so a beat with a strange duration still moves
// time forward.
int gpifDurationTicks(const json& duration)
{
    const std::int64_t value = duration.value("value", 0);
    if (value <= 0)
        return 1;
    // Integer division of the whole note; a dot then adds half of the result, so a dotted quarter
    // is a quarter plus an eighth.
    std::int64_t ticks = ticksPerWhole / value;
    if (duration.value("isDotted", false))
        ticks += ticks / 2;
    const json tuplet = duration.value("tuplet", json::object());
    const std::int64_t enters = tuplet.value("enters", 0);
    // Multiplied before dividing, to lose less to rounding: a length of 960 as 3 in the time of 2
    // gives 1920 / 3 = 640.
    ticks *= tuplet.value("times", 0);
    ticks = enters != 0 ? ticks / enters : 0;
    return ticks <= 0 ? 1 : int(std::min<std::int64_t>(ticks, 2147483647));
}

// Needs the document's identifier index to be built, as all references are resolved through it.
// Any refusal is thrown, so a returned score is complete. The document is not const because its
// chord state changes along the way.
json importGpif(GpifDocument& document)
{
    const GpifNode& root = document.root;
    json song = songFrame(root);
    const GpifNode& masterBars = root.child(QStringLiteral("MasterBars"));
    importMasterBars(masterBars, song);
    // Read, never changed, while the tracks are converted; a copy would double
    // the memory of a long score.
    const json& measureHeaders = song["measureHeaders"];

    const QStringList trackIds = gpifTrackIds(root);
    // Has to stand before the loop: it is cheap beside the conversion and spares building tracks
    // that would be refused in the end.
    refuseUnsupportedTracks(document, trackIds, walkNamedScore(document, masterBars, trackIds));

    json& tracks = song["tracks"];
    tracks = json::array();
    GpifBarColumns barColumn(masterBars);
    // Column of the current track's first staff in each master bar's list: after a first track
    // with two staves, in columns 0 and 1, the next track begins at 2.
    int barColumnBase = 0;
    for (const QString& id : trackIds) {
        // Remembers where this GPIF track's output begins, so that the merge leaves the tracks
        // before it alone.
        const std::size_t firstOutput = tracks.size();
        const GpifNode& gpifTrack = document.lookup(kTracks, id);
        const GpifNode& staves = gpifTrack.child(QStringLiteral("Staves"));
        // A track without staves still gets one pass, with the track's own node serving as the
        // staff.
        const int staffPasses = std::max<int>(1, int(staves.children.size()));
        document.chords.readTrack(gpifTrack);
        const std::vector<int> articulations = articulationTable(gpifTrack);
        const std::vector<GpifSoundChange> soundChanges =
            readInstrumentAutomations(gpifTrack, measureHeaders);
        for (int s = 0; s < staffPasses; ++s) {
            const GpifNode& staffNode = staves.children.empty() ? gpifTrack : staves.children[std::size_t(s)];
            document.chords.readStaff(staffNode);
            barColumn.moveTo(barColumnBase + s);
            // Voice groups of a staff share its column, so the column moves once per staff and not
            // once per output track.
            const int groups = voiceGroupCount(document, barColumn);
            for (int g = 0; g < groups; ++g) {
                TrackPass pass{&gpifTrack, &staffNode, s == 0 && g == 0};
                // The settings come first because they create the strings and reset the chords
                // that the bars build on.
                json track = trackSettings(document, pass, song);
                importGpifBars(document, measureHeaders, track, barColumn, g, articulations);
                importInstrumentAutomations(soundChanges, track);
                finishTrack(document, track, tracks);
            }
        }
        // Runs after all staves and voice groups of the track are in place and joins them into
        // one. The early limit check counts earlier tracks as one each for this reason.
        mergeStaffTracks(tracks, firstOutput, gpifTrack);
        // Advances by staves rather than by output tracks, since extra voice groups take no column
        // of their own.
        barColumnBase += staffPasses;
    }

    importTempoAutomations(root, song);
    if (document.isGp8)
        adjustGp8Levels(document, song);
    // Runs on the merged tracks of the whole song, after their channels and levels have been set.
    separateSharedChannels(document, song);

    json score = json::object();
    score["schema"] = "zoza.score";
    score["schemaVersion"] = 2;
    score["sourceVersion"] = "Zororo Pro " + toUtf8String(root.child(QStringLiteral("GPVersion")).trimmed());
    // The song is moved away here, so steps that read or change it belong above this line.
    score["song"] = std::move(song);
    // The key is written only when there are notices, so a reader must allow for its absence.
    if (!document.notices.empty()) {
        json notices = json::array();
        for (const QString& notice : document.notices)
            notices.push_back(toUtf8String(notice));
        score["importNotices"] = std::move(notices);
    }
    return score;
}

} // namespace zoza::gp
