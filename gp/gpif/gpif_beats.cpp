// Bars, voices and beats of one output track.

#include "internal/gpif_stages.h"
#include "default_objects.h"
#include "field_readers.h"
#include "load_stops.h"

#include <algorithm>
#include <map>
#include <optional>

namespace zoza::gp {

// The score's shortest value is 128, so a 256th also maps to 128; convertRhythm makes up the
// difference by doubling the tuplet's first number.
const std::map<QString, int>& gpifNoteValues()
{
    static const std::map<QString, int> values = {
        {QStringLiteral("Whole"), 1},   {QStringLiteral("Half"), 2},   {QStringLiteral("Quarter"), 4},
        {QStringLiteral("Eighth"), 8},  {QStringLiteral("16th"), 16},  {QStringLiteral("32nd"), 32},
        {QStringLiteral("64th"), 64},   {QStringLiteral("128th"), 128}, {QStringLiteral("256th"), 128},
    };
    return values;
}

namespace {

// Gives -1 for a missing or unknown dynamic, which importGpifBeat takes as "keep the velocity in
// force".
int gpifDynamicIndex(const QString& text)
{
    static const QStringList dynamics = {QStringLiteral("PPP"), QStringLiteral("PP"), QStringLiteral("P"),
                                         QStringLiteral("MP"),  QStringLiteral("MF"), QStringLiteral("F"),
                                         QStringLiteral("FF"),  QStringLiteral("FFF")};
    return int(dynamics.indexOf(text));
}

// Rewrites value and times into an equal duration whose times is the target,
// scaling both by powers of two; leaves them when no such form exists.
void normaliseTuplet(int& value, int& times, int target)
{
    // A note lasts in proportion to times / value, so doubling or halving both keeps its length.
    // With target 2, value 4 and times 1 become 8 and 2; with target 4, value 16 and times 8
    // become 8 and 4. The work is done on copies so that a failed attempt leaves the arguments
    // alone.
    int v = value;
    int m = times;
    bool halve = false;
    if (v <= 127 && m < target) {
        while (m < target && v <= 127) {
            v *= 2;
            m *= 2;
        }
        // Doubling may jump past the target, as 3 does to 6 for target 4. Halving then leads back
        // to 3, the target is not met, and nothing is changed.
        halve = v >= 2 && m > target;
    } else if (v >= 2 && m > target) {
        if (m % 2 != 0)
            return;
        halve = true;
    }
    if (halve) {
        for (;;) {
            v /= 2;
            m /= 2;
            if (m <= target || v <= 1)
                break;
            // An odd number cannot be halved without changing the note's length, so the original
            // form stays.
            if (m % 2 != 0)
                return;
        }
    }
    if (m == target) {
        value = v;
        times = m;
    }
}

json convertRhythm(const GpifNode& rhythm)
{
    json duration = templateFor("Duration");
    const QString noteValue = childText(rhythm, "NoteValue");
    const auto it = gpifNoteValues().find(noteValue);
    require(it != gpifNoteValues().end(), ReadFailureKind::Unsupported,
            "Unsupported GPIF rhythm: " + noteValue.toStdString());
    int value = it->second;

    const int dots = toIntOr(rhythm.child(QStringLiteral("AugmentationDot")).attribute(QStringLiteral("count")), 0);
    bool dotted = dots > 0;
    const GpifNode& tuplet = rhythm.child(QStringLiteral("PrimaryTuplet"));
    int enters = toIntOr(tuplet.attribute(QStringLiteral("num")), 1);
    int times = toIntOr(tuplet.attribute(QStringLiteral("den")), 1);
    // Bounding the numbers as read keeps the multiplications below far from overflow; the products
    // are then held to the same limit of 128 by a second check.
    require(enters >= 1 && enters <= 128 && times >= 1 && times <= 128, "Invalid GPIF tuplet");
    if (dots >= 2) {
        // A double-dotted note lasts 7/4 of its plain value: four in the time of seven.
        dotted = false;
        enters *= 4;
        times *= 7;
    }
    if (noteValue == QLatin1String("256th"))
        enters *= 2;
    require(enters <= 128 && times <= 128, ReadFailureKind::Unsupported, "GPIF rhythm cannot be represented");

    // The score format implies a tuplet's second number from its first, so the rhythm is moved to
    // that second number where powers of two allow it. An undotted quarter marked 3:1 becomes an
    // eighth marked 3:2. First numbers without a target here, such as 2 or 4, keep the second
    // number they have.
    std::optional<int> target;
    if (enters == 1)
        target = 1;
    else if (enters == 3)
        target = 2;
    else if (enters >= 5 && enters <= 7)
        target = 4;
    else if (enters >= 9 && enters <= 13)
        target = 8;
    if (target)
        normaliseTuplet(value, times, *target);

    duration["value"] = value;
    duration["isDotted"] = dotted;
    duration["tuplet"]["enters"] = enters;
    duration["tuplet"]["times"] = times;
    return duration;
}

// Grace notes are paired with the beat's notes by string, and one whose string the beat does not
// play leaves no effect. The map points into the grace beat, which must stay unchanged until the
// loop ends.
void attachGrace(json& beat, const json& grace, bool onBeat)
{
    // Of several grace notes on one string the last one counts. Looked up by
    // string, so that a beat of many notes after a grace beat of many notes
    // does not compare every pair.
    std::map<std::int64_t, const json*> graceByString;
    for (const json& graceNote : grace["notes"])
        graceByString[graceNote["string"].get<std::int64_t>()] = &graceNote;
    for (json& note : beat["notes"]) {
        const auto found = graceByString.find(note["string"].get<std::int64_t>());
        if (found != graceByString.end()) {
            const json& graceNote = *found->second;
            json effect = templateFor("GraceEffect");
            effect["fret"] = graceNote["value"];
            effect["velocity"] = graceNote["velocity"];
            effect["isDead"] = graceNote["type"]["value"] == 3;
            effect["isOnBeat"] = onBeat;
            // onBeatGraceEnd divides ticksPerWhole by this number, so the grace note counts as a
            // thirty-second note there, cut to half the beat if that is shorter.
            effect["duration"] = 32;
            note["effect"]["grace"] = std::move(effect);
        }
    }
}

} // namespace

json gpifDuration(const GpifNode& rhythm)
{
    return convertRhythm(rhythm);
}

// Builds one beat at the given tick and leaves advancing the time to the caller. The velocity and
// tie frets are the caller's running state for the voice: a dynamic read here stays in force for
// later beats until another one replaces it. Each call counts toward the document's beat limit, so
// a beat node that is referenced repeatedly counts each time.
json importGpifBeat(GpifDocument& document, const GpifNode& beatNode, const json& outputTrack, std::int64_t start,
                    int& velocity, std::map<int, int>& tieFrets, const std::vector<int>& articulationMidiNotes)
{
    ++document.beatCount;
    require(document.beatCount <= maxScoreBeats, ReadFailureKind::TooLarge, "GPIF beat limit exceeded");
    json beat = templateFor("Beat");
    beat["start"] = start;

    const GpifNode& rhythm =
        document.lookup(QStringLiteral("Rhythms"), beatNode.child(QStringLiteral("Rhythm")).attribute(QStringLiteral("ref")));
    beat["duration"] = convertRhythm(rhythm);

    const int dynamic = gpifDynamicIndex(childText(beatNode, "Dynamic"));
    // Steps of 16 from 15: PPP (index 0) gives 15, MF (4) gives 79 and FFF (7) gives 127. This
    // must come before the notes are imported, as they receive the velocity.
    if (dynamic >= 0)
        velocity = 15 + 16 * dynamic;

    std::set<int> usedStrings;
    json& notes = beat["notes"];
    for (const QString& id : splitWhitespace(childText(beatNode, "Notes")))
        notes.push_back(importGpifNote(document, document.lookup(QStringLiteral("Notes"), id), outputTrack, velocity,
                                       tieFrets, articulationMidiNotes, usedStrings));
    sortNotesByString(notes);
    beat["status"]["value"] = notes.empty() ? 2 : 1;

    json& effect = beat["effect"];
    // A beat without a chord reference has none, even when some chord item
    // of the file lacks an id.
    const QString chordId = childText(beatNode, "Chord");
    if (const json* chord = chordId.isEmpty() ? nullptr : document.chords.find(chordId))
        effect["chord"] = *chord;

    const GpifNode& freeText = beatNode.child(QStringLiteral("FreeText"));
    if (freeText.exists())
        beat["text"] = toUtf8String(freeText.trimmed());

    effect["fadeIn"] = childText(beatNode, "Fadding") == QLatin1String("FadeIn");

    const GpifNode& pickStroke = beatNode.property(QStringLiteral("PickStroke"));
    effect["pickStroke"]["value"] =
        !pickStroke.exists() ? 0 : childText(pickStroke, "Direction") == QLatin1String("Up") ? 1 : 2;

    auto enabled = [&](const char* name) {
        return beatNode.property(QLatin1String(name)).child(QStringLiteral("Enable")).exists();
    };
    // The score has room for one of the three, so slap wins over pop and pop over tap when several
    // are enabled.
    effect["slapEffect"]["value"] = enabled("Slapped") ? 2 : enabled("Popped") ? 3 : enabled("Tapped") ? 1 : 0;

    effect["vibrato"] =
        childText(beatNode.property(QStringLiteral("VibratoWTremBar")), "Strength") == QLatin1String("Wide");

    const GpifNode& brush = beatNode.property(QStringLiteral("Brush"));
    const GpifNode& arpeggio = beatNode.child(QStringLiteral("Arpeggio"));
    if (brush.exists() || arpeggio.exists()) {
        // The brush's own direction goes first and the arpeggio's text is used only when that is
        // empty. Whatever is not "Up", even no direction at all, becomes 2.
        QString direction = childText(brush, "Direction");
        if (direction.isEmpty())
            direction = arpeggio.trimmed();
        effect["stroke"]["direction"]["value"] = direction == QLatin1String("Up") ? 1 : 2;
        effect["stroke"]["value"] = 16;
    }

    if (beatNode.property(QStringLiteral("WhammyBar")).exists())
        effect["tremoloBar"] = importGpifBend(beatNode, QStringLiteral("WhammyBar"), true);

    const GpifNode& tremolo = beatNode.child(QStringLiteral("Tremolo"));
    if (tremolo.exists()) {
        const QString text = tremolo.trimmed();
        const int value = text == QLatin1String("1/2") ? 8 : text == QLatin1String("1/4") ? 16 : 32;
        // The file marks tremolo on the beat but the score keeps it on the note, so each note gets
        // its own copy and a beat without notes keeps none.
        for (json& note : notes) {
            json picking = templateFor("TremoloPickingEffect");
            picking["duration"]["value"] = value;
            note["effect"]["tremoloPicking"] = std::move(picking);
        }
    }

    const QString stem = childText(beatNode, "UserTransposedPitchStemOrientation");
    beat["display"]["beamDirection"]["value"] =
        stem == QLatin1String("Upward") ? 1 : stem == QLatin1String("Downward") ? 2 : 0;

    static const QStringList ottavia = {QStringLiteral("8va"), QStringLiteral("15ma"), QStringLiteral("8vb"),
                                        QStringLiteral("15mb")};
    // indexOf gives -1 for a missing or unknown mark, so adding 1 makes that 0, "8va" 1 and "15mb"
    // 4.
    beat["octave"]["value"] = int(ottavia.indexOf(childText(beatNode, "Ottavia")) + 1);
    return beat;
}

// Sets one cursor per master bar on the first item of its bar list. The lists are pointed to, not
// copied, so the node tree must outlive this object and keep its texts unchanged.
GpifBarColumns::GpifBarColumns(const GpifNode& masterBars)
{
    lists_.reserve(masterBars.children.size());
    for (const GpifNode& masterBar : masterBars.children) {
        loads::safePoint();
        const QString& list = masterBar.child(QStringLiteral("Bars")).text;
        qsizetype at = 0;
        while (at < list.size() && isListSpace(list[at]))
            ++at;
        lists_.emplace_back(&list, at);
    }
}

// The cursors only move forward, so columns must be asked for in rising order; an earlier column
// leaves them where they are. This way each list is walked once in total, however many columns are
// read. In "3 7 9", going from column 0 to 2 moves the cursor from index 0 to index 4.
void GpifBarColumns::moveTo(int column)
{
    for (auto& [list, at] : lists_) {
        loads::safePoint();
        const qsizetype size = list->size();
        for (int c = column_; c < column && at < size; ++c) {
            while (at < size && !isListSpace(list->at(at)))
                ++at;
            while (at < size && isListSpace(list->at(at)))
                ++at;
        }
    }
    column_ = std::max(column_, column);
}

QString GpifBarColumns::bar(std::size_t masterBar) const
{
    const auto& [list, at] = lists_.at(masterBar);
    qsizetype end = at;
    while (end < list->size() && !isListSpace(list->at(end)))
        ++end;
    // A list with fewer items than columns leaves its cursor at the end of the text, which shows
    // up here as an empty item.
    require(end > at, "GPIF staff/bar references do not match");
    return list->sliced(at, end - at);
}

// Adds one measure per master bar to the output track, reading the staff whose column the caller
// has already selected with moveTo. Voice group 0 takes items 0 and 1 of each bar's voice list,
// group 1 takes items 2 and 3. Velocity and tie frets are kept per voice outside the bar loop, so
// that dynamics and ties carry across bar lines. There must be a measure header for each master
// bar.
void importGpifBars(GpifDocument& document, const json& measureHeaders, json& outputTrack,
                    const GpifBarColumns& barColumn, int voiceGroup,
                    const std::vector<int>& articulationMidiNotes)
{
    // The velocity before a voice's first dynamic, equal to MF (79) or F (95) on importGpifBeat's
    // scale.
    const int startVelocity = document.isGp8 ? 79 : 95;
    int voiceVelocity[2] = {startVelocity, startVelocity};
    std::map<int, int> tieFrets[2];

    const GpifNode& masterBars = document.root.child(QStringLiteral("MasterBars"));
    json& measures = outputTrack["measures"];
    for (std::size_t i = 0; i < masterBars.children.size(); ++i) {
        loads::safePoint();
        json measure = templateFor("Measure");
        measure["headerIndex"] = std::uint64_t(i);
        const QString barId = barColumn.bar(i);
        if (barId == QLatin1String("-1")) {
            // A bar without content still adds its template measure, so that measure i keeps
            // matching header i.
            measures.push_back(std::move(measure));
            continue;
        }
        const GpifNode& bar = document.lookup(QStringLiteral("Bars"), barId);
        if (i == 0 && childText(bar, "Clef") == QLatin1String("F4")) {
            outputTrack["clefTranspose"] = 12;
            outputTrack["clefTransposeSecondary"] = 12;
        }
        // Only the voices of this group are read: a bar may name many groups,
        // and each of them is an output track of its own that reads the bar.
        const QString voiceList = childText(bar, "Voices");
        for (int s = 0; s < 2; ++s) {
            const QStringView voiceId = listItem(voiceList, 2 * voiceGroup + s);
            if (voiceId.isEmpty() || voiceId == QLatin1String("-1"))
                continue;
            // 64 bits: an overfull voice may run past the 32-bit timeline,
            // which the score model then refuses instead of wrapping round.
            std::int64_t tick = measureHeaders[i]["start"].get<int>();
            // Holds a grace beat until the next ordinary beat of the same voice takes it. Being
            // local to this bar and voice, it cannot pass over a bar line.
            std::optional<json> pendingGrace;
            bool pendingOnBeat = false;
            const GpifNode& voice = document.lookup(QStringLiteral("Voices"), voiceId.toString());
            json& beats = measure["voices"][std::size_t(s)]["beats"];
            for (const QString& beatId : splitWhitespace(childText(voice, "Beats"))) {
                const GpifNode& beatNode = document.lookup(QStringLiteral("Beats"), beatId);
                const GpifNode& graceNotes = beatNode.child(QStringLiteral("GraceNotes"));
                // A grace note ornaments the note after it: a tie continues
                // the last real note of its string, never the grace note, so
                // grace notes read the voice's frets but do not change them.
                std::map<int, int> graceTieFrets;
                std::map<int, int>& frets = graceNotes.exists() ? (graceTieFrets = tieFrets[s]) : tieFrets[s];
                // A dynamic on a grace beat does change the voice's velocity, unlike its frets,
                // which go to the copy.
                json beat = importGpifBeat(document, beatNode, outputTrack, tick, voiceVelocity[s], frets,
                                           articulationMidiNotes);
                if (graceNotes.exists()) {
                    pendingGrace = std::move(beat);
                    pendingOnBeat = graceNotes.trimmed() == QLatin1String("OnBeat");
                    // Leaving before the tick advances means a grace beat takes no time: the beat
                    // it ornaments starts at the very same tick.
                    continue;
                }
                if (pendingGrace) {
                    attachGrace(beat, *pendingGrace, pendingOnBeat);
                    pendingGrace.reset();
                }
                tick += gpifDurationTicks(beat["duration"]);
                beats.push_back(std::move(beat));
            }
            // A grace note with no note after it in its voice has nothing
            // to ornament in the score.
            require(!pendingGrace, ReadFailureKind::Unsupported, "Unattached GPIF grace note");
        }
        measures.push_back(std::move(measure));
    }
}

} // namespace zoza::gp
