// Notes and bends.

#include "internal/gpif_stages.h"
#include "default_objects.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zoza::gp {

namespace {

// The row is the note's Element and the column its Variation: element 10 with variation 1 gives
// 46. importGpifNote tests both indices against 0..16 and 0..2 before reading, so those bounds
// must change together with the dimensions.
constexpr int gpifDrumNotes[17][3] = {
    {35, 35, 35}, {38, 38, 37}, {56, 56, 56}, {56, 56, 56}, {56, 56, 56}, {43, 43, 43},
    {45, 45, 45}, {47, 47, 47}, {48, 48, 48}, {50, 50, 50}, {42, 46, 46}, {44, 44, 44},
    {57, 57, 57}, {49, 49, 49}, {55, 55, 55}, {51, 51, 59}, {52, 52, 52},
};

// Each pair is a bit of the Slide flags and the SlideType value it becomes. Flags can combine: 20
// is 16 + 4 and yields the types 3 and -1, in table order.
constexpr int gpifSlideTypes[6][2] = {{1, 1}, {2, 2}, {4, 3}, {8, 4}, {16, -1}, {32, -2}};

// The lookup is exact and case-sensitive; importGpifNote rejects a note whose step is not among
// these seven keys.
const std::map<QString, int>& gpifStepSemitones()
{
    static const std::map<QString, int> steps = {
        {QStringLiteral("C"), 0}, {QStringLiteral("D"), 2}, {QStringLiteral("E"), 4}, {QStringLiteral("F"), 5},
        {QStringLiteral("G"), 7}, {QStringLiteral("A"), 9}, {QStringLiteral("B"), 11},
    };
    return steps;
}

int propertyInt(const GpifNode& note, const char* property, const char* child, int fallback)
{
    return toIntOr(note.property(QLatin1String(property)).child(QLatin1String(child)).trimmed(), fallback);
}

// Only the presence of the Enable element counts; its text is not read.
bool propertyEnabled(const GpifNode& note, const char* property)
{
    return note.property(QLatin1String(property)).child(QStringLiteral("Enable")).exists();
}

} // namespace

// Builds one output note, taking string and fret from the first source that applies: a drum sound,
// an explicit string, a MIDI number, or a pitch to be placed on a string. The caller's tieFrets
// holds the latest fret per string, so notes must arrive in playing order for ties to resolve.
// usedStrings steers placed notes away from occupied strings; an explicit string is accepted even
// when taken, and fitTrackStrings later refits a beat that has two notes on one string.
json importGpifNote(GpifDocument& document, const GpifNode& noteNode, const json& outputTrack, int velocity,
                    std::map<int, int>& tieFrets, const std::vector<int>& articulationMidiNotes,
                    std::set<int>& usedStrings)
{
    ++document.noteCount;
    require(document.noteCount <= maxScoreNotes, ReadFailureKind::TooLarge, "GPIF note limit exceeded");
    // This sum and count give the average velocity by which adjustGp8Levels decides whether the
    // score is quiet.
    document.velocitySum += velocity;
    ++document.velocityCount;

    json note = templateFor("Note");
    const json& strings = outputTrack["strings"];
    const int m = strings.is_null() ? 0 : int(strings.size());
    // Takes a string number from 1, not an index, and returns the open pitch without the capo,
    // which callers add themselves.
    auto open = [&](int k) { return strings[std::size_t(k - 1)]["value"].get<int>(); };
    const int capo = outputTrack.value("offset", 0);

    const int r = propertyInt(noteNode, "String", "String", -1);
    int midi = propertyInt(noteNode, "Midi", "Number", -1);
    // Frets are kept in 64 bits until the range check, so that no sum wraps.
    std::int64_t fret = propertyInt(noteNode, "Fret", "Fret", -1);
    const bool dead = propertyEnabled(noteNode, "Muted");
    const bool tie = noteNode.child(QStringLiteral("Tie")).attribute(QStringLiteral("destination"))
                     == QLatin1String("true");
    const bool drum = outputTrack["isPercussionTrack"].get<bool>();
    // The file counts strings from 0 at the opposite end: with six strings, 0 becomes 6 and 5
    // becomes 1. An absent string (-1) gives m + 1, which only the drum branch uses, after
    // clamping.
    std::int64_t s = std::int64_t(m) - r;

    // Takes the first unused string whose open pitch plus capo does not exceed the pitch. With
    // opens 64, 59, 55 and no capo, pitch 60 lands on string 2, fret 1. A tied note searches on
    // for a string whose last fret gives the same pitch, so a remembered fret 5 on string 3 wins;
    // without a match the last candidate stays. If nothing fits, the last string is used, possibly
    // with a negative fret that fitTrackStrings resolves.
    auto findString = [&](std::int64_t pitch) {
        s = m;
        for (int k = 1; k <= m; ++k) {
            if (open(k) + capo > pitch || usedStrings.count(k))
                continue;
            s = k;
            if (!tie)
                break;
            const auto it = tieFrets.find(k);
            if (it != tieFrets.end() && it->second == pitch - open(k) - capo)
                break;
        }
        fret = m > 0 ? pitch - open(int(s)) - capo : pitch - capo;
    };

    if (drum) {
        const int element = propertyInt(noteNode, "Element", "Element", -1);
        const int variation = propertyInt(noteNode, "Variation", "Variation", 0);
        // An explicit MIDI number takes precedence over the element table.
        if (midi < 0 && element >= 0 && element <= 16 && variation >= 0 && variation <= 2)
            midi = gpifDrumNotes[element][variation];
        // The articulation list is consulted only when neither the MIDI number nor the table gave
        // a sound; the fret is the last resort.
        const int articulation = toIntOr(childText(noteNode, "InstrumentArticulation"), -1);
        std::int64_t sound = midi;
        if (sound < 0)
            sound = articulation >= 0 && std::size_t(articulation) < articulationMidiNotes.size()
                        ? articulationMidiNotes[std::size_t(articulation)]
                        : fret;
        require(sound >= 0 && sound <= 127, "Invalid percussion MIDI note");
        // For drums the note value is the MIDI sound itself, which limitSimultaneousDrumHits later
        // sorts by.
        fret = sound;
        s = std::clamp<std::int64_t>(s, 1, 6);
    } else if (r >= 0) {
        require(s >= 1 && s <= m, "GPIF note uses an invalid string");
        // A tied note continues the previous note of its string in the voice:
        // playback holds that note on and GP5 stores no fret of its own for
        // it. A file may tie from a grace note, which ornaments the beat and
        // is no note of the voice, so the tie takes the fret it continues
        // even where it names another.
        if (tie) {
            const auto it = tieFrets.find(int(s));
            if (it != tieFrets.end())
                fret = it->second;
        }
    } else if (midi >= 0) {
        findString(midi);
    } else {
        std::int64_t pitch = -1;
        if (noteNode.property(QStringLiteral("Tone")).exists()) {
            // Octave 5 with step 0 gives pitch 60. A negative result counts as no pitch and falls
            // through to ConcertPitch.
            pitch = 12 * std::int64_t(propertyInt(noteNode, "Octave", "Number", 0))
                    + propertyInt(noteNode, "Tone", "Step", 0);
            if (pitch >= 0)
                findString(pitch);
        }
        if (pitch < 0) {
            const GpifNode& concert = noteNode.property(QStringLiteral("ConcertPitch")).child(QStringLiteral("Pitch"));
            const auto step = gpifStepSemitones().find(childText(concert, "Step"));
            require(step != gpifStepSemitones().end(), "GPIF note has no pitch or fingering");
            const QString accidentalText = childText(concert, "Accidental");
            const int accidental = accidentalText == QLatin1String("#")    ? 1
                                   : accidentalText == QLatin1String("b")  ? -1
                                   : accidentalText == QLatin1String("x")  ? 2
                                   : accidentalText == QLatin1String("bb") ? -2
                                                                           : 0;
            // B flat in octave 5 becomes 11 + 60 - 1 = 70.
            findString(step->second + 12 * std::int64_t(toIntOr(childText(concert, "Octave"), 0)) + accidental);
        }
    }

    // Negative frets pass here on purpose: fitTrackStrings moves such notes or lowers the last
    // string.
    require(fret >= -127 && fret <= 255, "GPIF note has an invalid fret");
    // A pitched track has at least one string, so s is a string number here;
    // a drum note's string was clamped to 1..6.
    usedStrings.insert(int(s));
    note["string"] = int(s);
    note["value"] = int(fret);
    note["velocity"] = velocity;
    // A muted note that is also a tie destination is stored as dead.
    note["type"]["value"] = dead ? 3 : tie ? 2 : 1;
    // Stored after the tie lookup above, so a chain of ties carries the first fret along.
    tieFrets[int(s)] = int(fret);

    json& effect = note["effect"];
    effect["palmMute"] = propertyEnabled(noteNode, "PalmMuted");
    effect["hammer"] = propertyEnabled(noteNode, "HopoOrigin");
    effect["letRing"] = noteNode.child(QStringLiteral("LetRing")).exists();
    effect["ghostNote"] = childText(noteNode, "AntiAccent").compare(QLatin1String("normal"), Qt::CaseInsensitive) == 0;
    const QString vibrato = childText(noteNode, "Vibrato");
    effect["vibrato"] = vibrato == QLatin1String("Slight") || vibrato == QLatin1String("Wide");
    const int accent = toIntOr(childText(noteNode, "Accent"), 0);
    // The accents are independent bits: 9 sets both staccato and accentuatedNote.
    effect["staccato"] = (accent & 1) != 0;
    effect["heavyAccentuatedNote"] = (accent & 4) != 0;
    effect["accentuatedNote"] = (accent & 8) != 0;
    if (accent & 1)
        note["durationPercent"] = 0.5;

    for (const auto& [child, key] : {std::pair{"LeftFingering", "leftHandFinger"}, std::pair{"RightFingering", "rightHandFinger"}}) {
        const GpifNode& fingering = noteNode.child(QLatin1String(child));
        if (!fingering.exists())
            continue;
        const int i = int(QStringLiteral("PIMAC").indexOf(fingering.trimmed()));
        if (i >= 0)
            effect[key]["value"] = i;
    }

    const int flags = propertyInt(noteNode, "Slide", "Flags", 0);
    for (const auto& [bit, type] : gpifSlideTypes)
        if (flags & bit)
            effect["slides"].push_back(json{{"$enum", "SlideType"}, {"value", type}});

    if (noteNode.property(QStringLiteral("Bended")).exists())
        effect["bend"] = importGpifBend(noteNode, QStringLiteral("Bend"), false);

    const QString harmonic =
        noteNode.property(QStringLiteral("HarmonicType")).child(QStringLiteral("HType")).trimmed().toLower();
    if (harmonic == QLatin1String("natural")) {
        effect["harmonic"] = templateFor("NaturalHarmonic");
    } else if (harmonic == QLatin1String("pinch")) {
        effect["harmonic"] = templateFor("PinchHarmonic");
    } else if (harmonic == QLatin1String("semi")) {
        effect["harmonic"] = templateFor("SemiHarmonic");
    } else if (harmonic == QLatin1String("tap")) {
        json tapped = templateFor("TappedHarmonic");
        tapped["fret"] = propertyInt(noteNode, "HarmonicFret", "HFret", 12);
        effect["harmonic"] = std::move(tapped);
    } else if (harmonic == QLatin1String("artificial")) {
        json artificial = templateFor("ArtificialHarmonic");
        artificial["pitch"] = templateFor("PitchClass");
        artificial["octave"] = json{{"$enum", "Octave"}, {"value", 1}};
        effect["harmonic"] = std::move(artificial);
    }

    const GpifNode& trillNode = noteNode.child(QStringLiteral("Trill"));
    if (trillNode.exists() && !drum) {
        // The trill is given as a pitch: 62 on an open 59 without capo is fret 3. Drums are
        // excluded because their string number need not exist in the track's strings. A pitch
        // below the open string adds no trill.
        const std::int64_t trillFret = std::int64_t(toIntOr(trillNode.trimmed(), 0)) - open(int(s)) - capo;
        if (trillFret >= 0) {
            json trill = templateFor("TrillEffect");
            trill["fret"] = trillFret;
            trill["duration"]["value"] = 16;
            effect["trill"] = std::move(trill);
        }
    }
    return note;
}

// Maps offsets 0..100 to positions 0..12, clamped, and every 25 of value to 1: offset 50 with
// value 100 becomes position 6, value 4. The value is not clamped.
void addBendPoint(json& effect, double offset, double value)
{
    json point = templateFor("BendPoint");
    point["position"] = std::clamp(roundHalfAway(offset * 12 / 100), 0, 12);
    point["value"] = roundHalfAway(value / 25);
    effect["points"].push_back(std::move(point));
}

json importGpifBend(const GpifNode& node, const QString& prefix, bool isWhammyBar)
{
    json effect = {{"$type", "BendEffect"},
                   {"type", {{"$enum", "BendType"}, {"value", isWhammyBar ? 6 : 1}}},
                   {"value", 0},
                   {"points", json::array()}};
    addBendPoint(effect, node.floatProperty(prefix, QStringLiteral("OriginOffset"), 0),
                 node.floatProperty(prefix, QStringLiteral("OriginValue"), 0));
    const double middle = node.floatProperty(prefix, QStringLiteral("MiddleValue"), 0);
    // An explicit middle value of 0 still adds its points, since it shapes the curve; an absent
    // one adds none.
    if (middle != 0 || node.property(prefix + QStringLiteral("MiddleValue")).exists()) {
        const double first = node.floatProperty(prefix, QStringLiteral("MiddleOffset1"), 50);
        const double second = node.floatProperty(prefix, QStringLiteral("MiddleOffset2"), 50);
        addBendPoint(effect, first, middle);
        // Equal offsets would only duplicate the point; differing ones hold the middle value
        // between them.
        if (second != first)
            addBendPoint(effect, second, middle);
    }
    addBendPoint(effect, node.floatProperty(prefix, QStringLiteral("DestinationOffset"), 100),
                 node.floatProperty(prefix, QStringLiteral("DestinationValue"), 0));
    // Offsets from the file may be out of order. The stable sort keeps origin, middle, destination
    // order where rounding makes positions equal, as offsets 48 and 52 both become 6.
    std::stable_sort(effect["points"].begin(), effect["points"].end(),
                     [](const json& a, const json& b) { return a["position"].get<int>() < b["position"].get<int>(); });
    return effect;
}

} // namespace zoza::gp
