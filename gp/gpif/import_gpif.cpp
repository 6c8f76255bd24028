#include "internal/import_gpif.h"

#include "internal/gpif_stages.h"
#include "chords.h"
#include "default_objects.h"
#include "import_budget.h"
#include "load_stops.h"
#include "tick_grid.h"

#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

namespace zoza::gp {

namespace {

const QString kTracks = QStringLiteral("Tracks");
const QString kBars = QStringLiteral("Bars");
const char* const tooManyTracks = "Too many imported tracks";

template <typename T>
T clampTo(std::int64_t value, T low, T high)
{
    return T(std::clamp<std::int64_t>(value, low, high));
}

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
    if (song["title"].get<std::string>().empty())
        song["title"] = "Untitled";
    return song;
}

void importMasterBars(const GpifNode& masterBars, json& song)
{
    const std::size_t count = masterBars.children.size();
    require(count >= 1 && count <= maxBarCount, "GPIF has an invalid bar count");

    int numerator = 4;
    int denominator = 4;
    int keyAccidentals = 0;
    bool keyMinor = false;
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
            const QStringList parts = time.trimmed().split(QLatin1Char('/'), Qt::KeepEmptyParts);
            require(parts.size() == 2, "Invalid GPIF time signature");
            numerator = toIntOr(parts[0], 0);
            denominator = toIntOr(parts[1], 0);
        }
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
        require(keyAccidentals >= -7 && keyAccidentals <= 7, "Invalid GPIF key signature");
        header["keySignature"]["value"] = json::array({keyAccidentals, keyMinor ? 1 : 0});

        header["hasDoubleBar"] = bar.child(QStringLiteral("DoubleBar")).exists();

        const GpifNode& repeat = bar.child(QStringLiteral("Repeat"));
        header["isRepeatOpen"] = repeat.attribute(QStringLiteral("start")) == QLatin1String("true");
        if (repeat.attribute(QStringLiteral("end")) == QLatin1String("true")) {
            const std::int64_t plays = toIntOr(repeat.attribute(QStringLiteral("count")), 2);
            header["repeatClose"] = clampTo<int>(plays - 1, 0, 255);
        }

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
            header[direction.name == QLatin1String("Target") ? "direction" : "fromDirection"] = std::move(sign);
        }

        const QString feel = childText(bar, "TripletFeel");
        header["tripletFeel"]["value"] = feel == QLatin1String("Triplet8th")    ? 1
                                         : feel == QLatin1String("Triplet16th") ? 2
                                                                                : 0;

        const GpifNode& section = bar.child(QStringLiteral("Section"));
        if (section.exists()) {
            json marker = templateFor("Marker");
            QString title = childText(section, "Text");
            if (title.isEmpty())
                title = childText(section, "Letter");
            marker["title"] = toUtf8String(title);
            header["marker"] = std::move(marker);
        }

        headers.push_back(std::move(header));

        const std::int64_t barTicks = std::int64_t(numerator) * ticksPerWhole / denominator;
        require(barStart < lastScoreTick - barTicks, ReadFailureKind::TooLarge,
                "GPIF timeline exceeds limit");
        barStart += barTicks;
    }
    song["key"] = headers[0]["keySignature"];
}

double level(const QStringList& tokens, int index, double fallback)
{
    bool ok = false;
    double value = tokens[index].toDouble(&ok);
    if (!ok || !std::isfinite(value))
        value = fallback;
    return std::clamp(std::trunc(value * 16.0), 0.0, 16.0);
}

struct TrackPass
{
    const GpifNode* gpifTrack = nullptr;
    const GpifNode* staffNode = nullptr;
    bool firstOfGpifTrack = false;
};

const GpifNode& midiElementOf(const GpifNode& gpifTrack)
{
    for (const char* name : {"MidiConnection", "GeneralMidi"}) {
        const GpifNode& element = gpifTrack.child(QLatin1String(name));
        if (element.exists())
            return element;
    }
    return gpifTrack.child(QStringLiteral("MIDISettings"));
}

bool isPercussion(const GpifNode& gpifTrack)
{
    const bool drumKit =
        gpifTrack.child(QStringLiteral("InstrumentSet")).child(QStringLiteral("Type")).trimmed() ==
        QLatin1String("drumKit");
    const GpifNode& midi = midiElementOf(gpifTrack);
    return midi.attribute(QStringLiteral("table")) == QLatin1String("Percussion") ||
           toIntOr(childText(midi, "PrimaryChannel"), 0) == 9 || drumKit;
}

void importLyrics(const GpifNode& gpifTrack, const json& outputTrack, json& song)
{
    json& lyrics = song["lyrics"];
    if (lyrics["trackChoice"] != 0)
        return;
    std::size_t line = 0;
    for (const GpifNode& node : gpifTrack.child(QStringLiteral("Lyrics")).children) {
        if (line > 4)
            break;
        if (node.name != QLatin1String("Line"))
            continue;
        const QString text = childText(node, "Text");
        if (text.isEmpty())
            continue;
        lyrics["trackChoice"] = outputTrack["number"];
        lyrics["lines"][line]["startingMeasure"] = std::int64_t(toIntOr(childText(node, "Offset"), 0)) + 1;
        lyrics["lines"][line]["lyrics"] = toUtf8String(text);
        ++line;
    }
}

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
    track["number"] = int(song["tracks"].size()) + 1;

    const GpifNode& midi = midiElementOf(gpifTrack);
    const int primary = toIntOr(childText(midi, "PrimaryChannel"), 0);
    const bool percussion = isPercussion(gpifTrack);
    track["isPercussionTrack"] = percussion;

    const QString playback = childText(gpifTrack, "PlaybackState");
    track["isMute"] = playback == QLatin1String("Mute");
    track["isSolo"] = playback == QLatin1String("Solo");

    track["port"] = clampTo<int>(std::int64_t(toIntOr(childText(midi, "Port"), 0)) + 1, 1, 4);
    json& channel = track["channel"];
    channel["channel"] = std::clamp(primary, 0, 15);
    channel["effectChannel"] = std::clamp(toIntOr(childText(midi, "SecondaryChannel"), primary), 0, 15);
    if (percussion) {
        channel["channel"] = 9;
        channel["effectChannel"] = 9;
    }
    const GpifNode& soundMidi = gpifTrack.child(QStringLiteral("Sounds"))
                                    .child(QStringLiteral("Sound"))
                                    .child(QStringLiteral("MIDI"));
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
    if (mixer.size() > 12) {
        channel["volume"] = int(8 * level(mixer, 12, 0.8));
        channel["balance"] = int(8 * level(mixer, 11, 0.5));
    }

    const GpifNode& staffTuning = staffNode.property(QStringLiteral("Tuning"));
    const GpifNode& tuning = staffTuning.exists() ? staffTuning : gpifTrack.property(QStringLiteral("Tuning"));
    QStringList pitches = splitWhitespace(childText(tuning, "Pitches"));
    const qsizetype readCount = pitches.size();
    if (percussion || readCount == 0)
        pitches = QStringList(6, QStringLiteral("0"));
    require(readCount <= maxStringCount, ReadFailureKind::Unsupported,
            "GPIF tracks with more than sixteen strings cannot be opened");
    json strings = json::array();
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
    track["settings"]["tablature"] = readCount != 0 || percussion;

    const GpifNode& staffCapo = staffNode.property(QStringLiteral("CapoFret"));
    const GpifNode& capo = staffCapo.exists() ? staffCapo : gpifTrack.property(QStringLiteral("CapoFret"));
    track["offset"] = std::clamp(toIntOr(childText(capo, "Fret"), 0), 0, 36);
    track["clefTranspose"] = 0;
    track["clefTransposeSecondary"] = 0;

    document.chords.startOutputTrack(int(track["strings"].size()));
    if (pass.firstOfGpifTrack)
        importLyrics(gpifTrack, track, song);
    return track;
}

QStringList gpifTrackIds(const GpifNode& root)
{
    QStringList ids = splitWhitespace(root.child(QStringLiteral("MasterTrack")).child(kTracks).trimmed());
    if (ids.isEmpty())
        for (const GpifNode& track : root.child(kTracks).children)
            ids.push_back(track.attribute(QStringLiteral("id")));
    require(!ids.isEmpty() && ids.size() <= maxTrackCount, "Invalid GPIF track count");
    return ids;
}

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
        for (qsizetype v = 2; v < voices.size(); ++v)
            if (voices[v] != QLatin1String("-1"))
                groups = std::max(groups, int(v / 2 + 1));
    }
    return groups;
}

// What the bars of a staff give it: its groups of two voices, each an
// output track of its own, and the positions of its voices that hold a note
// the output track keeps (a grace note becomes part of the note after it).
struct StaffVoices {
    int groups = 1;
    std::set<qsizetype> played;
};

// Refuses, before any track is built, a GPIF track that the conversion would
// refuse only once it had built it (and every track before it): one that
// makes an output track for each staff and group of two voices past the
// song's track limit, or one with notes in more than two voices of its
// staves, which their merge cannot hold. A drum track's voices are not
// counted: the drum-hit limit may leave one of them without notes.
// Identifiers that name nothing are passed over here; the conversion
// refuses them. `staves` holds what each staff's bars give it, the staves
// of the tracks in their order.
void refuseUnsupportedTracks(const GpifDocument& document, const QStringList& trackIds,
                             const std::vector<StaffVoices>& staves)
{
    std::size_t first = 0;
    for (qsizetype t = 0; t < trackIds.size(); ++t) {
        const GpifNode* gpifTrack = document.find(kTracks, trackIds[t]);
        if (!gpifTrack)
            return;
        const std::size_t count =
            std::max<std::size_t>(1, gpifTrack->child(QStringLiteral("Staves")).children.size());
        long long outputTracks = 0;
        std::size_t voicesWithNotes = 0;
        for (std::size_t s = first; s < first + count && s < staves.size(); ++s) {
            outputTracks += staves[s].groups;
            voicesWithNotes += staves[s].played.size();
        }
        // Each track before joins the song as one, once its staves are merged.
        require(t + outputTracks <= maxTrackCount, ReadFailureKind::TooLarge, tooManyTracks);
        require(isPercussion(*gpifTrack) || voicesWithNotes <= 2, ReadFailureKind::Unsupported,
                gpifTooManyVoices);
        first += count;
    }
}

// The bytes of a text once written as UTF-8.
long long utf8Bytes(QStringView text)
{
    long long bytes = 0;
    for (const QChar c : text)
        bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3;
    return bytes;
}

long long childTextBytes(const GpifNode& node, const char* name)
{
    return utf8Bytes(node.child(QLatin1String(name)).text);
}

// For every chord identifier, the longest name any track gives it: a beat
// takes the chord of its output track's collection, and its bytes are
// counted before the tracks are read.
std::map<QString, long long> chordNameBytes(const GpifNode& root)
{
    std::map<QString, long long> names;
    for (const GpifNode& track : root.child(kTracks).children) {
        std::vector<const GpifNode*> holders{&track};
        for (const GpifNode& staff : track.child(QStringLiteral("Staves")).children)
            holders.push_back(&staff);
        for (const GpifNode* holder : holders)
            for (const char* collection : {"ChordCollection", "DiagramCollection"})
                for (const GpifNode& item :
                     holder->property(QLatin1String(collection)).child(QStringLiteral("Items")).children) {
                    long long& longest = names[item.attribute(QStringLiteral("id"))];
                    longest = std::max(longest, utf8Bytes(item.attribute(QStringLiteral("name"))));
                }
    }
    return names;
}

// The effects the import builds from a GPIF note or beat.
enum class GpifEffect { Bend, Harmonic, Trill, TremoloPicking, Grace, Chord, MixTableChange };

// The JSON values of each effect as the import builds it, at the most.
long long effectValues(GpifEffect effect)
{
    static const auto values = [] {
        auto of = [](const char* type) { return jsonValueCount(typeTemplates().at(type)); };
        std::map<GpifEffect, long long> all;
        // Of four points.
        all[GpifEffect::Bend] = of("BendEffect") + 4 * of("BendPoint");
        all[GpifEffect::Harmonic] = of("ArtificialHarmonic") + of("PitchClass") + 3;
        all[GpifEffect::Trill] = of("TrillEffect");
        all[GpifEffect::TremoloPicking] = of("TremoloPickingEffect");
        all[GpifEffect::Grace] = of("GraceEffect");
        // A diagram of seven strings and fingers, with its barre.
        all[GpifEffect::Chord] = of("Chord") + 3 * 7 + of("Barre");
        all[GpifEffect::MixTableChange] = of("MixTableChange") + 2 * of("MixTableItem");
        return all;
    }();
    return values.at(effect);
}

// What the output tracks will hold, counted from the identifiers before any
// of them is built: a file may name one bar in every master bar and one beat
// in every voice, and each naming becomes a copy of its own, with the beat's
// free text and chord (its name included). A voice's count is taken once per
// voice, however often it is named. Texts count by their bytes: a compressed
// archive holds a text of a megabyte in a few bytes, and a section text is
// copied to every bar that has it. Identifiers that name nothing are passed
// over here; the conversion refuses them. Returns what each staff's bars
// give it, the staves of the tracks in their order.
std::vector<StaffVoices> checkDocumentBudget(const GpifDocument& document, const GpifNode& masterBars,
                                             const json& measureHeaders, const QStringList& trackIds)
{
    ImportBudget budget(document.fileBytes, ImportBudget::Counting::BeforeBuilding);
    budget.addHeld(document.heldBytes);
    budget.addBarHeaders(static_cast<long long>(masterBars.children.size()));
    budget.addPlayOrder(measureHeaders);
    for (const GpifNode& masterBar : masterBars.children) {
        const GpifNode& section = masterBar.child(QStringLiteral("Section"));
        budget.addText(std::max(childTextBytes(section, "Text"), childTextBytes(section, "Letter")));
    }
    for (const GpifNode& field : document.root.child(QStringLiteral("Score")).children)
        budget.addText(utf8Bytes(field.text));

    // Every staff of a track, and every pair of voices past the first, is
    // an output track of its own with the track's name; the first of a track
    // takes its lyrics.
    std::vector<long long> nameBytes; // of each staff's track
    std::vector<std::size_t> trackOf; // of each staff: the track its staves are merged into
    for (qsizetype t = 0; t < trackIds.size(); ++t) {
        const GpifNode* track = document.find(kTracks, trackIds[t]);
        const std::size_t staves =
            track ? std::max<std::size_t>(1, track->child(QStringLiteral("Staves")).children.size()) : 1;
        nameBytes.insert(nameBytes.end(), staves, track ? childTextBytes(*track, "Name") : 0);
        trackOf.insert(trackOf.end(), staves, std::size_t(t));
        if (!track)
            continue;
        for (const GpifNode& line : track->child(QStringLiteral("Lyrics")).children)
            budget.addText(childTextBytes(line, "Text"));
    }
    const std::size_t columns = nameBytes.size();

    struct Cost {
        long long beats = 0;
        long long notes = 0;
        long long effectValues = 0;
        long long copiedValues = 0;
        long long movingNotes = 0;
        long long swelledNotes = 0;
        long long attacks = 0;
        long long textBytes = 0;
        long long trills = 0;    // of a note: whether it has a trill
        long long keptNotes = 0; // on beats that are no grace notes

        void add(const Cost& other)
        {
            beats += other.beats;
            notes += other.notes;
            effectValues += other.effectValues;
            copiedValues += other.copiedValues;
            movingNotes += other.movingNotes;
            swelledNotes += other.swelledNotes;
            attacks += other.attacks;
            textBytes += other.textBytes;
            keptNotes += other.keptNotes;
        }
    };
    const std::map<QString, long long> chordNames = chordNameBytes(document.root);
    // A note's effects as the import builds them, by the note's identifier.
    std::map<QString, Cost> noteCosts;
    auto noteCost = [&document, &noteCosts](const QString& id) -> const Cost& {
        const auto known = noteCosts.find(id);
        if (known != noteCosts.end())
            return known->second;
        Cost cost;
        cost.notes = 1;
        if (const GpifNode* note = document.find(QStringLiteral("Notes"), id)) {
            bool moves = false;
            if (note->property(QStringLiteral("Bended")).exists()) {
                cost.effectValues += effectValues(GpifEffect::Bend);
                moves = true;
            }
            const int slides =
                toIntOr(note->property(QStringLiteral("Slide")).child(QStringLiteral("Flags")).trimmed(), 0) & 63;
            cost.effectValues += 3 * std::popcount(unsigned(slides));
            // A slide in or out bends the note's pitch; a slide to the next
            // note does so only where one follows on its string.
            moves = moves || (slides & (4 | 8 | 16 | 32)) != 0;
            if (note->property(QStringLiteral("HarmonicType")).exists())
                cost.effectValues += effectValues(GpifEffect::Harmonic);
            if (note->child(QStringLiteral("Trill")).exists()) {
                cost.effectValues += effectValues(GpifEffect::Trill);
                cost.trills = 1;
            }
            const QString vibrato = childText(*note, "Vibrato");
            moves = moves || vibrato == QLatin1String("Slight") || vibrato == QLatin1String("Wide");
            cost.movingNotes = moves ? 1 : 0;
        }
        return noteCosts.emplace(id, cost).first->second;
    };
    auto beatCost = [&](const GpifNode& beat) {
        Cost cost;
        cost.beats = 1;
        // The beat's note value, without dots or tuplets; a whole when the
        // rhythm names none.
        const GpifNode* rhythm =
            document.find(QStringLiteral("Rhythms"), beat.child(QStringLiteral("Rhythm")).attribute(QStringLiteral("ref")));
        const auto value = rhythm ? gpifNoteValues().find(childText(*rhythm, "NoteValue")) : gpifNoteValues().end();
        const long long ticks = ticksPerWhole / (value != gpifNoteValues().end() ? value->second : 1);
        const QStringList notes = splitWhitespace(childText(beat, "Notes"));
        for (const QString& noteId : notes) {
            const Cost& note = noteCost(noteId);
            cost.add(note);
            // A trill repeats its two notes in sixteenths.
            cost.attacks += note.trills * std::max(1LL, ticks / (ticksPerWhole / 16));
        }
        const bool whammy = beat.property(QStringLiteral("WhammyBar")).exists();
        if (whammy) {
            cost.effectValues += effectValues(GpifEffect::Bend);
            cost.movingNotes = notes.size();
        } else if (childText(beat.property(QStringLiteral("VibratoWTremBar")), "Strength") ==
                   QLatin1String("Wide")) {
            cost.movingNotes = notes.size();
        }
        // A fade-in swells each note's volume along the samples of a moving pitch.
        if (childText(beat, "Fadding") == QLatin1String("FadeIn")) {
            cost.movingNotes = notes.size();
            cost.swelledNotes = notes.size();
        }
        const GpifNode& tremolo = beat.child(QStringLiteral("Tremolo"));
        if (tremolo.exists()) {
            const QString text = tremolo.trimmed();
            const int picking = text == QLatin1String("1/2") ? 8 : text == QLatin1String("1/4") ? 16 : 32;
            cost.effectValues += notes.size() * effectValues(GpifEffect::TremoloPicking);
            cost.attacks += notes.size() * std::max(1LL, ticks / (ticksPerWhole / picking));
        }
        // A grace beat's notes are grace notes of the beat after it.
        if (beat.child(QStringLiteral("GraceNotes")).exists())
            cost.effectValues += notes.size() * effectValues(GpifEffect::Grace);
        else
            cost.keptNotes = notes.size();
        cost.textBytes += childTextBytes(beat, "FreeText");
        const QString chordId = childText(beat, "Chord");
        if (!chordId.isEmpty()) {
            const auto chord = chordNames.find(chordId);
            if (chord != chordNames.end()) {
                cost.copiedValues += effectValues(GpifEffect::Chord);
                cost.textBytes += chord->second;
            }
        }
        return cost;
    };
    std::map<QString, Cost> beatCosts;
    auto voiceCost = [&document, &beatCosts, &beatCost](const QString& id) {
        Cost cost;
        const GpifNode* voice = document.find(QStringLiteral("Voices"), id);
        if (!voice)
            return cost;
        for (const QString& beatId : splitWhitespace(childText(*voice, "Beats"))) {
            auto known = beatCosts.find(beatId);
            if (known == beatCosts.end()) {
                const GpifNode* beat = document.find(QStringLiteral("Beats"), beatId);
                Cost own;
                own.beats = 1;
                known = beatCosts.emplace(beatId, beat ? beatCost(*beat) : own).first;
            }
            cost.add(known->second);
        }
        return cost;
    };
    std::map<QString, Cost> voices;
    // A bar's cost, its voice groups and the positions of its voices with
    // notes that are kept.
    struct BarCost {
        Cost cost;
        int groups = 1;
        std::vector<qsizetype> played;
    };
    std::map<QString, BarCost> bars;
    auto barCost = [&](const QString& id) -> const BarCost& {
        const auto known = bars.find(id);
        if (known != bars.end())
            return known->second;
        BarCost cost;
        if (const GpifNode* bar = document.find(kBars, id)) {
            const QStringList voiceIds = splitWhitespace(childText(*bar, "Voices"));
            for (qsizetype v = 0; v < voiceIds.size(); ++v) {
                if (voiceIds[v] == QLatin1String("-1"))
                    continue;
                auto voice = voices.find(voiceIds[v]);
                if (voice == voices.end())
                    voice = voices.emplace(voiceIds[v], voiceCost(voiceIds[v])).first;
                cost.cost.add(voice->second);
                cost.groups = std::max(cost.groups, int(v / 2 + 1));
                if (voice->second.keptNotes > 0)
                    cost.played.push_back(v);
            }
        }
        return bars.emplace(id, std::move(cost)).first->second;
    };

    std::vector<StaffVoices> staves(columns);
    for (std::size_t i = 0; i < masterBars.children.size(); ++i) {
        loads::safePoint();
        budget.enterBar(i);
        const QStringList barIds = splitWhitespace(masterBars.children[i].child(kBars).trimmed());
        const std::size_t named = std::min<std::size_t>(columns, std::size_t(barIds.size()));
        for (std::size_t c = 0; c < named; ++c) {
            if (barIds[qsizetype(c)] == QLatin1String("-1"))
                continue;
            const BarCost& bar = barCost(barIds[qsizetype(c)]);
            const Cost& cost = bar.cost;
            budget.addBeats(cost.beats, trackOf[c]);
            budget.addNotes(cost.notes, trackOf[c]);
            budget.addEffectValues(cost.effectValues);
            budget.addCopiedValues(cost.copiedValues);
            budget.addMovingNotes(cost.movingNotes);
            budget.addSwelledNotes(cost.swelledNotes);
            budget.addRepeatedAttacks(cost.attacks);
            budget.addText(cost.textBytes);
            staves[c].groups = std::max(staves[c].groups, bar.groups);
            staves[c].played.insert(bar.played.begin(), bar.played.end());
        }
    }
    // A sound change is placed on a beat of every output track of its track,
    // one for each place a change names, the last of a place counting; a
    // tempo change on a beat of the first. Each is in the bar it names.
    const auto enterNamedBar = [&budget, &masterBars](const GpifNode& automation) {
        const int bar = toIntOr(childText(automation, "Bar"), 0);
        budget.enterBar(std::size_t(std::clamp<qsizetype>(bar, 0, masterBars.children.size() - 1)));
    };
    for (qsizetype t = 0; t < trackIds.size(); ++t)
        if (const GpifNode* track = document.find(kTracks, trackIds[t])) {
            long long outputs = 0;
            for (std::size_t c = 0; c < columns; ++c)
                if (trackOf[c] == std::size_t(t))
                    outputs += staves[c].groups;
            std::map<std::pair<QString, QString>, const GpifNode*> places;
            for (const GpifNode& automation : track->child(QStringLiteral("Automations")).children) {
                loads::safePoint();
                if (childText(automation, "Type") == QLatin1String("Sound"))
                    places.emplace(std::pair(childText(automation, "Bar"), childText(automation, "Position")),
                                   &automation);
            }
            for (const auto& [place, automation] : places) {
                enterNamedBar(*automation);
                budget.addCopiedValues(outputs * effectValues(GpifEffect::MixTableChange));
            }
        }
    for (const GpifNode& automation :
         document.root.child(QStringLiteral("MasterTrack")).child(QStringLiteral("Automations")).children) {
        enterNamedBar(automation);
        budget.addCopiedValues(effectValues(GpifEffect::MixTableChange));
        budget.addText(childTextBytes(automation, "Text"));
    }
    long long outputTracks = 0;
    for (std::size_t c = 0; c < columns; ++c)
        outputTracks += staves[c].groups;
    for (std::size_t i = 0; i < masterBars.children.size(); ++i) {
        budget.enterBar(i);
        budget.addMeasures(outputTracks);
    }
    budget.leaveBars();
    for (std::size_t c = 0; c < columns; ++c)
        budget.addText(nameBytes[c], staves[c].groups);
    budget.check();
    return staves;
}

void finishTrack(GpifDocument& document, json& track, json& tracks)
{
    if (track["isPercussionTrack"].get<bool>())
        limitSimultaneousDrumHits(document, track);
    else
        fitTrackStrings(document, track);
    require(tracks.size() < maxTrackCount, ReadFailureKind::TooLarge, tooManyTracks);
    tracks.push_back(std::move(track));
}

} // namespace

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
    if (&staffNode != track_)
        index(staffItems_, staffNode);
}

void GpifChords::startOutputTrack(int stringCount)
{
    stringCount_ = stringCount;
    chords_.clear();
}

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
    chord["show"] = diagram.exists();
    const std::int64_t baseFret = toIntOr(diagram.attribute(QStringLiteral("baseFret")), 0);
    chord["firstFret"] = baseFret + 1;
    json& strings = chord["strings"];
    const std::int64_t size = std::int64_t(strings.size());
    for (const GpifNode& fret : diagram.children) {
        if (fret.name != QLatin1String("Fret"))
            continue;
        const std::int64_t k = size - toIntOr(fret.attribute(QStringLiteral("string")), 0) - 1;
        if (k >= 0 && k < size)
            strings[std::size_t(k)] = toIntOr(fret.attribute(QStringLiteral("fret")), 0) + baseFret;
    }
    ++chordsBuilt_;
    return &chords_.emplace(id, std::move(chord)).first->second;
}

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

int gpifDurationTicks(const json& duration)
{
    const std::int64_t value = duration.value("value", 0);
    if (value <= 0)
        return 1;
    std::int64_t ticks = ticksPerWhole / value;
    if (duration.value("isDotted", false))
        ticks += ticks / 2;
    const json tuplet = duration.value("tuplet", json::object());
    const std::int64_t enters = tuplet.value("enters", 0);
    ticks *= tuplet.value("times", 0);
    ticks = enters != 0 ? ticks / enters : 0;
    return ticks <= 0 ? 1 : int(std::min<std::int64_t>(ticks, 2147483647));
}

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
    refuseUnsupportedTracks(document, trackIds,
                            checkDocumentBudget(document, masterBars, measureHeaders, trackIds));

    json& tracks = song["tracks"];
    tracks = json::array();
    GpifBarColumns barColumn(masterBars);
    int barColumnBase = 0;
    for (const QString& id : trackIds) {
        const std::size_t firstOutput = tracks.size();
        const GpifNode& gpifTrack = document.lookup(kTracks, id);
        const GpifNode& staves = gpifTrack.child(QStringLiteral("Staves"));
        const int staffPasses = std::max<int>(1, int(staves.children.size()));
        document.chords.readTrack(gpifTrack);
        const std::vector<int> articulations = articulationTable(gpifTrack);
        const std::vector<GpifSoundChange> soundChanges =
            readInstrumentAutomations(gpifTrack, measureHeaders);
        for (int s = 0; s < staffPasses; ++s) {
            const GpifNode& staffNode = staves.children.empty() ? gpifTrack : staves.children[std::size_t(s)];
            document.chords.readStaff(staffNode);
            barColumn.moveTo(barColumnBase + s);
            const int groups = voiceGroupCount(document, barColumn);
            for (int g = 0; g < groups; ++g) {
                TrackPass pass{&gpifTrack, &staffNode, s == 0 && g == 0};
                json track = trackSettings(document, pass, song);
                importGpifBars(document, measureHeaders, track, barColumn, g, articulations);
                importInstrumentAutomations(soundChanges, track);
                finishTrack(document, track, tracks);
            }
        }
        mergeStaffTracks(tracks, firstOutput, gpifTrack);
        barColumnBase += staffPasses;
    }

    importTempoAutomations(root, song);
    if (document.isGp8)
        adjustGp8Levels(document, song);
    separateSharedChannels(document, song);

    json score = json::object();
    score["schema"] = "zoza.score";
    score["schemaVersion"] = 2;
    score["sourceVersion"] = "Zororo Pro " + toUtf8String(root.child(QStringLiteral("GPVersion")).trimmed());
    score["song"] = std::move(song);
    if (!document.notices.empty()) {
        json notices = json::array();
        for (const QString& notice : document.notices)
            notices.push_back(toUtf8String(notice));
        score["importNotices"] = std::move(notices);
    }
    return score;
}

} // namespace zoza::gp
