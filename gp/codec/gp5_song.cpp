// The whole Zororo Pro 3/4/5 file: header, song information, page setup,
// channels, directions, measure headers, tracks and measures.

#include <algorithm>
#include <string>
#include <string_view>

#include "comparison.h"
#include "default_objects.h"
#include "gp5_stream.h"
#include "internal/codec_helpers.h"
#include "load_stops.h"
#include "score_limits.h"
#include "sha256.h"
#include "tick_grid.h"
#include "zoza_json_image.h"

namespace zoza::gp {

// Member keys are passed as views: a member already present is found without
// building a key string.
using namespace std::string_view_literals;

using namespace detail;

namespace {

// The order matters: the writer picks entries 0 and 1 by index, and entry 1 also decides isV510.
// The remaining entries are only read. A file's header must equal one of these strings exactly.
constexpr const char* kVersions[5] = {
    "FICHIER ZORORO PRO v5.00", "FICHIER ZORORO PRO v5.10", "FICHIER ZORORO PRO v3.00",
    "FICHIER ZORORO PRO v4.00", "FICHIER ZORORO PRO v4.06",
};

// Why a version header that names no known version is refused. Every version
// of the format begins with these words; only a number above the newest
// known one is a newer format, while the early ones and those between known
// versions are simply not read.
ReadFailureKind unknownVersionKind(const std::string& version)
{
    constexpr std::string_view words = "FICHIER ZORORO PRO v";
    if (!version.starts_with(words))
        return ReadFailureKind::NotAScore;
    const std::string number = version.substr(words.size());
    const std::size_t point = number.find('.');
    // Four digits at most keep std::stoi within range, and requiring digits on both sides of the
    // point means it never sees text it would throw on.
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.size() <= 4 &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (point == std::string::npos || !digits(std::string_view(number).substr(0, point)) ||
        !digits(std::string_view(number).substr(point + 1)))
        return ReadFailureKind::OtherVersion;
    // Compared as decimal numbers: v5.2 is above v5.10. Without their
    // trailing zeros, decimal fractions compare as their digits do.
    const int major = std::stoi(number.substr(0, point));
    std::string fraction = number.substr(point + 1);
    // Stripping turns "10" into "1", so 5.10 does not count as newer, while 5.2 and 5.11 do. 5.05
    // compares as "05" and falls below.
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    const bool newer = major > 5 || (major == 5 && fraction > "1");
    return newer ? ReadFailureKind::NewerVersion : ReadFailureKind::OtherVersion;
}

struct Direction {
    const char* name;
    const char* member;
};
// The position in this table is the position in the file: entry d names the sign whose bar number
// is the d-th of 19 stored values. Reordering the entries would attach signs to the wrong bars.
// The member tells which field of the measure header receives the sign.
constexpr Direction kDirections[19] = {
    {"Coda", "direction"},
    {"Double Coda", "direction"},
    {"Segno", "direction"},
    {"Segno Segno", "direction"},
    {"Fine", "direction"},
    {"Da Capo", "fromDirection"},
    {"Da Capo al Coda", "fromDirection"},
    {"Da Capo al Double Coda", "fromDirection"},
    {"Da Capo al Fine", "fromDirection"},
    {"Da Segno", "fromDirection"},
    {"Da Segno al Coda", "fromDirection"},
    {"Da Segno al Double Coda", "fromDirection"},
    {"Da Segno al Fine", "fromDirection"},
    {"Da Segno Segno", "fromDirection"},
    {"Da Segno Segno al Coda", "fromDirection"},
    {"Da Segno Segno al Double Coda", "fromDirection"},
    {"Da Segno Segno al Fine", "fromDirection"},
    {"Da Coda", "fromDirection"},
    {"Da Double Coda", "fromDirection"},
};

// This is the order of the six bytes in a channel record, so it must not be sorted or regrouped.
constexpr const char* kChannelValues[6] = {"volume", "balance", "chorus", "reverb", "phaser", "tremolo"};

bool isTuple(const json& value, int a, int b, int c)
{
    return value.is_array() && value.size() == 3 && value[0] == a && value[1] == b && value[2] == c;
}

bool namesDirection(const json& header, const char* member, const char* name)
{
    // A missing member, a non-object or a name that is not a string all count as no match, so the
    // caller can scan headers without checking them first.
    const json* sign = findMember(header, member);
    if (!sign || !sign->is_object())
        return false;
    const auto it = sign->find("name");
    return it != sign->end() && it->is_string() && it->get_ref<const std::string&>() == name;
}

// Beat length as the bar timeline counts it: a whole note / value, plus half when
// dotted, scaled by the tuplet.
std::int64_t beatTicks(const json& duration)
{
    // A duration without a tuplet fails the check below, because enters and times then stay 0; a
    // plain beat needs equal numbers there. A value of 4 that is dotted gives a quarter of
    // ticksPerWhole plus half of that, and 3 enters with 2 times scales it to two thirds.
    // Multiplying before dividing loses less to truncation.
    const int value = intAt(duration, "value");
    const json* tuplet = findMember(duration, "tuplet");
    const int enters = tuplet ? intAt(*tuplet, "enters") : 0;
    const int times = tuplet ? intAt(*tuplet, "times") : 0;
    require(value > 0 && enters > 0 && times > 0, "Invalid duration");
    std::int64_t ticks = ticksPerWhole / value;
    const json* dotted = findMember(duration, "isDotted");
    if (dotted && dotted->is_boolean() && dotted->get<bool>())
        ticks += ticks / 2;
    return ticks * times / enters;
}

// A copy of an object without one member (its bulk, which the caller reads
// in place); a value that is not an object is copied whole.
json membersExcept(const json& object, const char* left)
{
    if (!object.is_object())
        return object;
    json own = json::object();
    own.get_ref<json::object_t&>().reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != left)
            own.get_ref<json::object_t&>().emplace(it.key(), it.value());
    }
    return own;
}

// Whether a voice's only beat is the one empty beat that stands for an empty
// voice: a default beat of status 0 at the start of the bar.
bool isEmptyVoiceBeat(const json& beat, std::int64_t barStart)
{
    static const json& beatDefaults = typeTemplates().at("Beat");
    // Equal sizes plus every key being found in the defaults means the key sets are the same, so
    // no separate check for missing members is needed. Only start may differ from the template,
    // and it must equal the bar's start.
    if (!beat.is_object() || beat.size() != beatDefaults.size())
        return false;
    for (auto it = beat.begin(); it != beat.end(); ++it) {
        const auto expected = beatDefaults.find(it.key());
        if (expected == beatDefaults.end())
            return false;
        if (it.key() == "start" ? it.value() != barStart : !sameValue(it.value(), *expected))
            return false;
    }
    return true;
}

} // namespace

// Handles all 64 records in both directions, whether or not a track uses them, and leaves a
// complete record per index in channels. The tracks come later in the file and refer to these by
// number, so this has to run before them.
void Gp5Stream::channelRecords(const json& song, std::vector<json>& channels)
{
    // Writing: the first track that uses a channel (as its channel or its
    // effect channel) supplies that channel's record.
    std::array<int, 64> supplier;
    supplier.fill(-1);
    if (writing()) {
        const json& tracks = song.at("tracks");
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            const json* channel = findMember(tracks[t], "channel");
            if (!channel)
                continue;
            for (const char* member : {"channel", "effectChannel"}) {
                const int i = intAt(*channel, member);
                // The test for a negative supplier makes the first track win when several share a
                // channel. Numbers outside 0 to 63 are ignored and supply nothing.
                if (i >= 0 && i < 64 && supplier[i] < 0)
                    supplier[i] = static_cast<int>(t);
            }
        }
    }
    static const json& channelDefaults = typeTemplates().at("MidiChannel");
    channels.assign(64, json());
    for (int i = 0; i < 64; ++i) {
        json record;
        if (writing() && supplier[i] >= 0) {
            record = song.at("tracks").at(static_cast<std::size_t>(supplier[i])).at("channel");
        } else {
            record = channelDefaults;
            record["channel"sv] = i;
            record["effectChannel"sv] = i;
        }
        int instrument = int32(writing() ? intAt(record, "instrument") : 0, true);
        // Indices 9, 25, 41 and 57 are the tenth channel of each group of 16. The replacement
        // happens after the value has passed through the stream, so it affects the record kept in
        // memory and not the bytes written.
        if (instrument == -1 && i % 16 == 9)
            instrument = 0;
        record["instrument"sv] = instrument;
        for (const char* name : kChannelValues) {
            std::int64_t byte = 0;
            if (writing()) {
                // Levels are stored in steps of eight: 104 becomes 13 and reads back as 104, while
                // 100 becomes 12 and reads back as 96. A negative stored byte is read as 0.
                const std::int64_t v = intAt(record, name);
                byte = std::min<std::int64_t>(std::max<std::int64_t>((v >> 3) - 1, -128), 127) + 1;
            }
            const int stored = int8(byte, true);
            record[std::string_view(name)] = std::max(stored, 0) * 8;
        }
        reserved(2);
        channels[static_cast<std::size_t>(i)] = std::move(record);
    }
}

// Reads or writes a whole score in one pass. The numbered steps follow the byte layout, so their
// order cannot change. Reading fills song and returns the finished document; writing returns null
// and needs a non-null source, since it is dereferenced at once. Much of song is also rewritten
// while writing, as the field helpers store back what they handled.
json Gp5Stream::song(json& song, const json* source)
{
    // Writing reads the measure headers, tracks and measures of `source` in
    // place; reading builds them in `song`.
    const json& tree = writing() ? *source : song;

    // 1. Version header.
    std::string version;
    // Only an exact 5.0.0 is written as v5.00. Any other tuple, including one from a version 3 or
    // 4 file or a missing one, gives v5.10.
    if (writing())
        version = isTuple(song.value("versionTuple", json()), 5, 0, 0) ? kVersions[0] : kVersions[1];
    version = text(version, 1, 30);
    if (reading()) {
        bool known = false;
        for (const char* candidate : kVersions)
            known = known || version == candidate;
        require(known, unknownVersionKind(version), "Unsupported Zororo Pro version");
        versionKnown = true;
        // The words of the header are in capitals, so the first small v is the one before the
        // number. From here on, major and isV510 decide which fields exist, so they must be set
        // before anything else is read.
        major = version[version.find('v') + 1] - '0';
        isV510 = version.find("5.10") != std::string::npos;
        // v5.10 becomes 5, 1, 0 and v4.06 becomes 4, 0, 6; the remaining versions have zeros after
        // the major number.
        song["versionTuple"sv] = json::array(
            {major, (major == 5 && isV510) ? 1 : 0, version.find("4.06") != std::string::npos ? 6 : 0});
    } else {
        // Writing only ever produces version 5, which is why the branches for older versions below
        // matter to reading alone.
        major = 5;
        isV510 = version == kVersions[1];
        require(isNullOrAbsent(song, "clipboard"), "Clipboard scores cannot be saved as GP5");
    }
    const bool gp5 = major == 5;

    // 2. Information.
    for (const char* name : {"title", "subtitle", "artist", "album", "words"})
        intByteTextField(song, name);
    // Files before version 5 have no separate music field, so the words credit is used for both.
    if (gp5)
        intByteTextField(song, "music");
    else
        song["music"sv] = json(song.at("words"));
    for (const char* name : {"copyright", "tab", "instructions"})
        intByteTextField(song, name);
    const std::size_t noticeToWrite = writing() ? sizeAt(song, "notice") : 0;
    const int noticeLines = count(static_cast<std::int64_t>(std::min<std::size_t>(noticeToWrite, 1u << 30)), 10000);
    json notice = json::array();
    for (int i = 0; i < noticeLines; ++i) {
        std::string line;
        if (writing())
            line = song.at("notice").at(static_cast<std::size_t>(i)).get<std::string>();
        notice.push_back(text(line, 0, 0));
    }
    if (reading())
        song["notice"sv] = std::move(notice);

    // 3. Triplet feel of versions 3 and 4.
    int tripletFeel = 0;
    if (!gp5) {
        // Version 5 overwrites this member with a plain number in step 6. Older files have no page
        // setup, so the value already there is reduced to its number to give the same type.
        json& headerAndFooter = song["pageSetup"sv]["headerAndFooter"sv];
        headerAndFooter = intValue(headerAndFooter);
        // One value covers the whole score in these versions. It is held until step 11, which
        // gives it to every measure header.
        tripletFeel = int8(0, false);
    }

    // 4. Lyrics.
    if (major >= 4) {
        json& lyrics = song["lyrics"sv];
        int32Field(lyrics, "trackChoice");
        // The file has no line count. When reading, the number of lines is whatever song already
        // holds, so the caller must pass a song whose lyric lines are in place.
        const std::size_t lines = writing() ? sizeAt(lyrics, "lines") : lyrics.at("lines").size();
        for (std::size_t i = 0; i < lines; ++i) {
            json& line = lyrics["lines"sv][i];
            int32Field(line, "startingMeasure");
            textField(line, "lyrics", 2, 0);
        }
    }

    // 5. RSE master effect.
    if (isV510) {
        json& master = song["masterEffect"sv];
        int32Field(master, "volume");
        // This int32 is consumed on reading without being kept; it sits between the volume and the
        // equalizer.
        int32(0, true);
        if (reading()) {
            json equalizer = templateFor("RSEEqualizer");
            // The ten zero knobs match the count passed to rseEqualizer below.
            equalizer["knobs"sv] = json::array();
            for (int k = 0; k < 10; ++k)
                equalizer["knobs"sv].push_back(0.0);
            master["equalizer"sv] = std::move(equalizer);
        }
        rseEqualizer(master["equalizer"sv], 10);
    }

    // 6. Page setup and tempo name.
    if (gp5) {
        json& page = song["pageSetup"sv];
        json& size = page["pageSize"sv];
        int32Field(size, "x");
        int32Field(size, "y");
        json& margin = page["pageMargin"sv];
        for (const char* name : {"left", "right", "top", "bottom"})
            int32Field(margin, name);
        std::int64_t proportion = 0;
        if (writing()) {
            // The proportion is a whole number of hundredths; a product that
            // lands a rounding error below a whole number (0.29 × 100) is that
            // number, anything else is truncated.
            const double scaled = page.at("scoreSizeProportion").get<double>() * 100.0;
            const std::int64_t nearest = roundToInt(scaled);
            // 0.29 gives 28.999999999999996, which is close enough to 29 to be taken as 29. 0.297
            // gives 29.7, which is truncated to 29 and not rounded to 30.
            proportion = std::fabs(scaled - static_cast<double>(nearest)) < 1e-6 ? nearest : roundToInt(std::trunc(scaled));
        }
        page["scoreSizeProportion"sv] = int32(proportion, true) / 100.0;
        page["headerAndFooter"sv] = int16(writing() ? intValue(page.at("headerAndFooter")) : 0, true);
        for (const char* name : {"title", "subtitle", "artist", "album", "words", "music", "wordsAndMusic"})
            intByteTextField(page, name);
        std::string first;
        std::string second;
        if (writing()) {
            const std::string copyright = page.at("copyright").get<std::string>();
            // The tree holds one string while the file holds two. The split is at the first line
            // feed, so any later ones stay in the second part. Reading joins the parts the same
            // way.
            const auto lineFeed = copyright.find('\n');
            require(lineFeed != std::string::npos, "GP5 copyright needs two lines");
            first = copyright.substr(0, lineFeed);
            second = copyright.substr(lineFeed + 1);
        }
        first = text(first, 0, 0);
        second = text(second, 0, 0);
        page["copyright"sv] = first + "\n" + second;
        intByteTextField(page, "pageNumber");
        intByteTextField(song, "tempoName");
    }

    // 7. Tempo and key.
    int32Field(song, "tempo");
    if (isV510)
        boolField(song, "hideTempo");
    int keyToWrite = 0;
    if (writing()) {
        const json* key = findMember(song, "key");
        const json* value = key ? findMember(*key, "value") : nullptr;
        // Only the first element of the key pair reaches the file; the second is set to 0 below in
        // both directions.
        keyToWrite = value ? intElement(*value, 0) : 0;
    }
    const int key = gp5 ? int8(keyToWrite, true) : int32(keyToWrite, true);
    json& keyMember = song["key"sv];
    if (!keyMember.is_object())
        keyMember = enumObject("KeySignature", 0);
    keyMember["value"sv] = json::array({key, 0});
    // Padding after the key differs by version: four bytes in version 5, one in version 4 and none
    // in version 3. The value is dropped on reading.
    if (gp5)
        int32(0, true);
    else if (major == 4)
        int8(0, true);

    // 8. MIDI channels.
    std::vector<json> channels;
    channelRecords(tree, channels);

    // 9. Directions and master reverb.
    std::array<int, 19> directions;
    directions.fill(-1);
    if (gp5) {
        for (int d = 0; d < 19; ++d) {
            // Positions count from 1, and -1 stands for a sign that is not used. The scan does not
            // stop at a match, so when several headers name the same sign the last one is stored:
            // signs at indices 3 and 7 give 8.
            int position = -1;
            if (writing()) {
                const json& headers = tree.at("measureHeaders");
                for (std::size_t h = 0; h < headers.size(); ++h) {
                    if (namesDirection(headers[h], "direction", kDirections[d].name) ||
                        namesDirection(headers[h], "fromDirection", kDirections[d].name))
                        position = static_cast<int>(h) + 1;
                }
            }
            // Reading can only remember the number here, because the measure headers it points to
            // do not exist yet. They receive their signs after step 11.
            directions[d] = int16(position, true);
        }
        int32Field(song["masterEffect"sv], "reverb");
    }

    // 10. Counts.
    const int measureCount = count(writing() ? static_cast<std::int64_t>(std::min<std::size_t>(tree.at("measureHeaders").size(), 1u << 30)) : 0, maxBarCount);
    const int trackCount = count(writing() ? static_cast<std::int64_t>(std::min<std::size_t>(tree.at("tracks").size(), 1u << 30)) : 0, maxTrackCount);
    // The product is formed in 64 bits and bounds the number of measures across all tracks, before
    // any of them are built.
    require(measureCount >= 1 && trackCount >= 1 && std::int64_t(measureCount) * trackCount <= 1000000,
            "Invalid score dimensions");

    // 11. Measure headers. Writing takes each header's own copy, normalised
    // there; the bar starts are kept for the measures.
    json* readHeaders = reading() ? &(song["measureHeaders"sv] = json::array()) : nullptr;
    const json& headers = reading() ? *readHeaders : tree.at("measureHeaders");
    if (readHeaders)
        readHeaders->get_ref<json::array_t&>().reserve(static_cast<std::size_t>(measureCount));
    std::vector<std::int64_t> barStarts;
    barStarts.reserve(static_cast<std::size_t>(measureCount));
    std::int64_t start = firstBarTick;
    int endingsSinceOpen = 0; // endings claimed since the last repeat opening
    for (int i = 0; i < measureCount; ++i) {
        loads::safePoint();
        json header = writing() ? headers.at(static_cast<std::size_t>(i)) : templateFor("MeasureHeader");
        if (!gp5)
            setEnumValue(header["tripletFeel"sv], tripletFeel != 0 ? 1 : 0);
        // Each header is given the one before it, already completed when reading, and null for the
        // first.
        measureHeader(header, i > 0 ? &headers[static_cast<std::size_t>(i - 1)] : nullptr, i);
        if (!gp5) {
            const int alternative = intAt(header, "repeatAlternative");
            // In older files the value can include endings claimed by earlier bars. With ending 1
            // already claimed (mask 1), a stored 3 becomes 3 ^ 1 = 2, the second ending alone. A
            // value of 0 is left as it is, because the exclusive or would otherwise copy earlier
            // endings into a bar that has none.
            if (alternative != 0)
                header["repeatAlternative"sv] = alternative ^ endingsSinceOpen;
        }
        require(start <= lastScoreTick, "Score timeline exceeds limit");
        header["start"sv] = start;
        const json& ts = header.at("timeSignature");
        const int numerator = intValue(ts.at("numerator"));
        const int denominator = intValue(ts.at("denominator").at("value"));
        require(numerator > 0 && denominator > 0, "Invalid time signature");
        if (!gp5) {
            // Done after the header's own value has been worked out, since that must see only
            // earlier bars. A bar that opens a repeat starts the collection afresh.
            if (header.value("isRepeatOpen", false))
                endingsSinceOpen = 0;
            else
                endingsSinceOpen |= intAt(header, "repeatAlternative");
        }
        barStarts.push_back(start);
        if (reading())
            readHeaders->push_back(std::move(header));
        // Multiplying first keeps the length exact where it can be: a 3/4 bar lasts three quarters
        // of ticksPerWhole. The start is recorded in barStarts before this, so each bar has its
        // own start and not the next one's.
        start += std::int64_t(numerator) * ticksPerWhole / denominator;
    }
    if (reading()) {
        for (int d = 0; d < 19; ++d) {
            const int p = directions[d];
            if (p <= 0)
                continue;
            // Checked before the position is used as an index; zero and negative positions were
            // passed over as unused.
            require(p <= measureCount, "Direction points outside score");
            json sign = templateFor("DirectionSign");
            sign["name"sv] = kDirections[d].name;
            (*readHeaders)[static_cast<std::size_t>(p - 1)][std::string_view(kDirections[d].member)] = std::move(sign);
        }
    }

    // 12. Tracks. Writing normalises a copy of each track's own members, its
    // measures left out.
    json* readTracks = reading() ? &(song["tracks"sv] = json::array()) : nullptr;
    const json& tracks = reading() ? *readTracks : tree.at("tracks");
    for (int t = 0; t < trackCount; ++t) {
        json own = writing() ? membersExcept(tracks.at(static_cast<std::size_t>(t)), "measures") : templateFor("Track");
        track(own, channels, t);
        if (reading())
            readTracks->push_back(std::move(own));
    }
    // The padding after the tracks is two bytes in v5.00 and one in v5.10.
    if (gp5)
        reserved(2 - (isV510 ? 1 : 0));
    if (reading()) {
        for (json& t : *readTracks) {
            // Until now only the channel number inside the track mattered. The whole member is
            // replaced by the record from step 8, and at() throws if the number points outside the
            // 64 records.
            t["channel"sv] = channels.at(static_cast<std::size_t>(intValue(t["channel"sv]["channel"sv])));
            json& measures = t["measures"sv];
            // With a measure sink the measures are handed over one by one and do not collect here,
            // so there is nothing to reserve for.
            if (measures.is_array() && !measureSink)
                measures.get_ref<json::array_t&>().reserve(static_cast<std::size_t>(measureCount));
        }
    }

    // 13. Measures.
    using FretState = std::array<std::array<std::int32_t, 8>, 2>;
    FretState fresh;
    for (auto& voice : fresh)
        voice.fill(-1);
    // The file goes bar by bar with all tracks inside each bar, so each track needs its own fret
    // state. It is loaded into lastFrets before a measure and saved after it; without the swap,
    // one track would continue from another's frets.
    std::vector<FretState> fretStates(static_cast<std::size_t>(trackCount), fresh);
    const int voiceCount = gp5 ? 2 : 1;
    static const json& beatDefaults = typeTemplates().at("Beat");
    static const JsonImage& beatImage = templateImage("Beat");
    for (int i = 0; i < measureCount; ++i) {
        const std::int64_t barStart = barStarts[static_cast<std::size_t>(i)];
        for (int t = 0; t < trackCount; ++t) {
            loads::safePoint();
            lastFrets = fretStates[static_cast<std::size_t>(t)];
            const json& trackObject = tracks[static_cast<std::size_t>(t)];
            // Writing: a copy of the measure's own members; its beats are
            // copied one at a time.
            const json* source = writing() ? &trackObject.at("measures").at(static_cast<std::size_t>(i)) : nullptr;
            json measure = writing() ? membersExcept(*source, "voices") : templateFor("Measure");
            measure["headerIndex"sv] = i;
            for (int v = 0; v < voiceCount; ++v) {
                const json* beats = nullptr;
                if (writing()) {
                    const json* voices = findMember(*source, "voices");
                    const json* voice = (voices && voices->is_array() && std::size_t(v) < voices->size())
                                            ? &(*voices)[static_cast<std::size_t>(v)]
                                            : nullptr;
                    beats = voice ? findMember(*voice, "beats") : nullptr;
                }
                const std::size_t beatsToWrite = (beats && !beats->is_null()) ? beats->size() : 0;
                // Version 5 files hold an empty voice as one empty beat, which
                // is how other readers expect it; a count of 0 is still read.
                const bool emptyVoice = writing() && beatsToWrite == 0;
                const int beatCountHere = int32(
                    emptyVoice ? 1 : static_cast<std::int64_t>(std::min<std::size_t>(beatsToWrite, 1u << 30)), true);
                // The cast turns a negative count into a huge one, so one comparison rejects both:
                // -1 becomes 4294967295.
                require(static_cast<std::uint32_t>(beatCountHere) <= maxBeatsPerVoice,
                        "Zororo Pro count exceeds limit");
                // The stand-in for an empty voice, as written, is passed over
                // without building it; the measure's voice stays empty (see
                // isEmptyVoiceBeat for stand-ins written otherwise).
                if (reading() && beatCountHere == 1 && skipEmptyVoiceBeat())
                    continue;
                json readBeats = json::array();
                if (reading())
                    readBeats.get_ref<json::array_t&>().reserve(static_cast<std::size_t>(beatCountHere));
                std::int64_t tick = barStart;
                for (int b = 0; b < beatCountHere; ++b) {
                    // Counts across the whole score, not per voice, and is tested before the beat
                    // is handled, so an oversized file stops early.
                    ++beatCount;
                    require(tick <= lastScoreTick && beatCount <= maxScoreBeats, ReadFailureKind::TooLarge,
                            "Beat limit exceeded");
                    if (writing()) {
                        // Written in place: the beat block only reads a beat it writes.
                        json& own = const_cast<json&>(emptyVoice ? beatDefaults
                                                                 : beats->at(static_cast<std::size_t>(b)));
                        beat(own, v, tick, trackObject);
                        // A beat of status 0 takes no time, so the next beat starts at the same
                        // tick.
                        if (intValue(slot(own, "status"sv)) != 0)
                            tick += beatTicks(own.at("duration"));
                        continue;
                    }
                    json own = beatImage.copy();
                    beat(own, v, tick, trackObject);
                    const bool advances = intValue(own["status"sv]) != 0;
                    // Worked out before own is moved into the list below, after which its duration
                    // could no longer be read.
                    const std::int64_t length = advances ? beatTicks(own.at("duration")) : 0;
                    {
                        // Two beats share a start when the earlier one had status 0. The score
                        // keeps one beat per start: the later beat survives with its own members,
                        // takes over the earlier one's notes, and the combined list is put back in
                        // string order.
                        if (!readBeats.empty() && readBeats.back()["start"sv] == own["start"sv]) {
                            json merged = std::move(readBeats.back()["notes"sv]);
                            for (json& n : own["notes"sv])
                                merged.push_back(std::move(n));
                            sortNotesByString(merged);
                            own["notes"sv] = std::move(merged);
                            readBeats.back() = std::move(own);
                        } else {
                            readBeats.push_back(std::move(own));
                        }
                    }
                    tick += length;
                }
                if (reading() && readBeats.size() == 1 && isEmptyVoiceBeat(readBeats[0], barStart)) {
                    readBeats.clear();
                    --beatCount; // the beat that stands for an empty voice is no beat of the score
                } else if (emptyVoice) {
                    --beatCount;
                }
                if (reading())
                    measure["voices"sv][static_cast<std::size_t>(v)]["beats"sv] = std::move(readBeats);
            }
            if (gp5) {
                const bool lastOfFile = i == measureCount - 1 && t == trackCount - 1;
                // Version 5 ends every measure with a line break byte, but the very last one may
                // be missing. Only there, and only when the input is used up, is 0 assumed;
                // anywhere else a missing byte is left for int8 to deal with.
                if (reading() && lastOfFile && position >= bytes.size())
                    setEnumValue(measure["lineBreak"sv], 0);
                else
                    setEnumValue(measure["lineBreak"sv], int8(writing() ? intValue(measure.at("lineBreak")) : 0, false));
            }
            if (reading() && measureSink)
                measureSink(static_cast<std::size_t>(t), static_cast<std::size_t>(i), std::move(measure));
            else if (reading())
                (*readTracks)[static_cast<std::size_t>(t)]["measures"sv].push_back(std::move(measure));
            // Keeps the frets as this measure left them for the same track's next bar.
            fretStates[static_cast<std::size_t>(t)] = lastFrets;
        }
    }

    // 14. End.
    if (writing())
        return json();
    json document = json::object();
    document["schema"sv] = "zoza.score";
    document["schemaVersion"sv] = 2;
    document["sourceVersion"sv] = version;
    // The tree is moved out, so the caller's song must not be used for its contents after a read.
    // The hash below covers the complete input bytes, not just the part that was parsed.
    document["song"sv] = std::move(song);
    document["sourceSha256"sv] = sha256Hex(bytes);
    return document;
}

} // namespace zoza::gp
