/*
 * Converts single pieces of Songsterr notation, such as a beat's length, a note with its effects
 * or a bend curve, into objects of the score document. Most converters take an object from
 * templateFor and overwrite only the fields they know; a null result means there is nothing to
 * write. They keep no running state, so the caller passes in what a note depends on, such as the
 * default velocity. For later changes, beatAtPosition finds a beat by its start in a measure
 * already converted, and beatMixTableChange and setBeatTempo add to a given beat without dropping
 * its other changes.
 */
#include "internal/songsterr_notation.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "default_objects.h"
#include "document_access.h"
#include "internal/songsterr_keys.h"
#include "settings_paths.h"
#include "songsterr_readers.h"

namespace zoza {

namespace key = songsterr::key;
namespace word = songsterr::word;

namespace {

constexpr std::array<int, 7> noteValues = {1, 2, 4, 8, 16, 32, 64};
// The 1 stands first so that the search in convertSongsterrDuration meets a plain length before a
// tuplet of equal length. A count added here needs its ratio in tupletTimes too.
constexpr std::array<int, 10> tuplets = {1, 3, 5, 6, 7, 9, 10, 11, 12, 13};

bool isNoteValue(int v)
{
    return std::find(noteValues.begin(), noteValues.end(), v) != noteValues.end();
}

bool isTuplet(int v)
{
    return std::find(tuplets.begin(), tuplets.end(), v) != tuplets.end();
}

// How many normal notes a tuplet of `count` notes replaces.
int tupletTimes(int count)
{
    if (count == 3)
        return 2;
    if (count >= 5 && count <= 7)
        return 4;
    if (count >= 9 && count <= 13)
        return 8;
    // A count of 1 gives the ratio 1/1, which leaves a plain note's length as it is.
    return 1;
}

struct NoteValueFields {
    int type;
    int dots;
    int tuplet;
};

NoteValueFields noteValueFields(const Json& beat)
{
    // The dotted flag only serves as the default: a numeric dots field wins over it, so dotted
    // true with dots 0 is undotted. A beat without any of these fields is a plain quarter note.
    const int dotsFallback = songsterrBool(beat, key::dotted) ? 1 : 0;
    return {songsterrInt(beat, key::type, 4), songsterrInt(beat, key::dots, dotsFallback),
            songsterrInt(beat, key::tuplet, 1)};
}

Fraction nominalLength(const NoteValueFields& f)
{
    // The lower bounds keep a zero or negative field from reaching the fraction. Type 4 with one
    // dot in a triplet gives 1/4 * 3/2 * 2/3 = 1/4.
    return songsterrDurationFraction(std::max(f.type, 1), std::max(f.dots, 0), std::max(f.tuplet, 1),
                                     tupletTimes(f.tuplet));
}

// Stores both halves of the tuplet ratio, because beatAtPosition later computes the beat's length
// from these fields.
void writeDuration(Json& duration, int value, bool dotted, int tuplet)
{
    duration[doc::duration::value] = value;
    duration[doc::duration::isDotted] = dotted;
    Json& t = duration[doc::duration::tuplet];
    t[doc::tuplet::enters] = tuplet;
    t[doc::tuplet::times] = tupletTimes(tuplet);
}

Json slideObject(int type)
{
    return Json{{doc::enumeration::name, "SlideType"}, {doc::enumeration::value, type}};
}

// The slide types of a run of slide words, each once, in the order of the
// score's slide flags.
Json convertSlides(const QString& text)
{
    static const std::array<std::pair<QLatin1StringView, int>, 6> words = {{
        {QLatin1StringView("upwards"), -1},
        {QLatin1StringView("downwards"), -2},
        {QLatin1StringView("legato"), 2},
        {QLatin1StringView("shift"), 1},
        {QLatin1StringView("below"), 3},
        {QLatin1StringView("above"), 4},
    }};
    // A set, so a word that occurs twice in the run yields one slide.
    std::set<int> found;
    QStringView rest(text);
    while (!rest.isEmpty()) {
        const auto match =
            std::find_if(words.begin(), words.end(), [&](const auto& w) { return rest.startsWith(w.first); });
        // Unknown text ends the scan, since there is no separator to resume at; the words found
        // before it still count.
        if (match == words.end())
            break;
        found.insert(match->second);
        rest = rest.mid(match->first.size());
    }
    Json slides = Json::array();
    // The output order is fixed here, not by the text: "belowshift" gives types 1 and 3 in that
    // order.
    for (const int type : {1, 2, 3, 4, -1, -2}) {
        if (found.count(type))
            slides.push_back(slideObject(type));
    }
    return slides;
}

Json convertHarmonic(const Json& note, const Json& beat)
{
    // A harmonic word on the note hides the beat's, even when the word is not one of those handled
    // below; the result is then null.
    const QString kind = songsterrString(note, key::harmonic, songsterrString(beat, key::harmonic));
    if (kind == QLatin1StringView(word::natural))
        return templateFor("NaturalHarmonic");
    if (kind == QLatin1StringView(word::pinch))
        return templateFor("PinchHarmonic");
    if (kind == QLatin1StringView(word::semi))
        return templateFor("SemiHarmonic");
    if (kind == QLatin1StringView(word::tapped)) {
        Json harmonic = templateFor("TappedHarmonic");
        // The fret is taken from the note, then from the beat, and is 12 when neither has a
        // number.
        const int fret = songsterrInt(note, key::harmonicFret, songsterrInt(beat, key::harmonicFret, 12));
        harmonic[doc::tappedHarmonic::fret] = std::clamp(fret, 0, 99);
        return harmonic;
    }
    return nullptr;
}

// [1, n] with an integer n: tremolo picking in notes of value n.
Json convertTremolo(const Json& note, const Json& beat)
{
    // The note's own tremolo takes precedence, and a malformed one gives null without a second
    // look at the beat.
    const Json* tremolo = nullptr;
    if (note.is_object() && note.contains(key::tremolo))
        tremolo = &note.at(key::tremolo);
    else if (beat.is_object() && beat.contains(key::tremolo))
        tremolo = &beat.at(key::tremolo);
    if (!tremolo || !tremolo->is_array() || tremolo->size() != 2 || !(*tremolo)[0].is_number() ||
        (*tremolo)[0] != 1 || !(*tremolo)[1].is_number_integer())
        return nullptr;
    Json picking = templateFor("TremoloPickingEffect");
    picking[doc::tremoloPickingEffect::duration][doc::duration::value] = songsterrIntOf((*tremolo)[1], 0);
    return picking;
}

const QStringList& programNames()
{
    // Filled on the first call and kept until the program ends. A file that cannot be opened
    // leaves the list empty for good, and songsterrInstrumentName then makes up numbered names.
    // The line index is the program number from 0, so blank lines must stay in the list.
    static const QStringList names = [] {
        QStringList lines;
        QFile file(assetsPath() + QStringLiteral("gpp/General MIDI.gpp"));
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QString& line : text.split(QLatin1Char('\n')))
            lines.append(line.trimmed());
        return lines;
    }();
    return names;
}

} // namespace

// Replaces only the number; the type name that the template put beside it stays.
void setEnum(Json& enumerated, int value)
{
    enumerated[doc::enumeration::value] = value;
}

std::optional<int> songsterrDynamicVelocity(const QString& mark)
{
    // The marks are matched whole and by case, and stand 16 velocity steps apart. No match gives
    // nullopt, which lets the caller keep the velocity already in force.
    static const std::array<std::pair<QLatin1StringView, int>, 8> table = {{
        {QLatin1StringView("ppp"), 15},
        {QLatin1StringView("pp"), 31},
        {QLatin1StringView("p"), 47},
        {QLatin1StringView("mp"), 63},
        {QLatin1StringView("mf"), 79},
        {QLatin1StringView("f"), 95},
        {QLatin1StringView("ff"), 111},
        {QLatin1StringView("fff"), 127},
    }};
    for (const auto& [name, velocity] : table) {
        if (mark == name)
            return velocity;
    }
    return std::nullopt;
}

bool isSongsterrGraceBeat(const Json& beat)
{
    if (!beat.is_object())
        return false;
    const auto it = beat.find(key::graceNote);
    if (it == beat.end())
        return false;
    // The mark may be the boolean true or a non-empty string; a string also carries the kind of
    // grace, which attachGraceNotes compares later.
    return (it->is_boolean() && it->get<bool>()) ||
           (it->is_string() && !it->get_ref<const std::string&>().empty());
}

bool isSongsterrRest(const Json& note)
{
    return songsterrBool(note, key::rest);
}

Fraction songsterrNominalLength(const Json& beat)
{
    // Counts only type, dots and tuplet. An explicit duration pair on the beat is not consulted
    // here, unlike in convertSongsterrDuration.
    return nominalLength(noteValueFields(beat));
}

// Works in three stages: fields the score can hold are written as they are, otherwise an exactly
// equal length is searched for, otherwise the nearest allowed fields are used. An explicit
// duration pair matters only in the second stage, so it does not override fields that are valid by
// themselves.
Json convertSongsterrDuration(const Json& beat)
{
    Json duration = templateFor("Duration");
    const NoteValueFields f = noteValueFields(beat);
    if (isNoteValue(f.type) && f.dots <= 1 && isTuplet(f.tuplet)) {
        writeDuration(duration, f.type, f.dots > 0, f.tuplet);
        return duration;
    }
    std::optional<Fraction> explicitLength;
    if (beat.is_object() && beat.contains(key::duration))
        explicitLength = songsterrPair(beat.at(key::duration));
    const Fraction target = explicitLength ? *explicitLength : nominalLength(f);
    // The loop order decides between equal lengths: plain before tuplet, undotted before dotted.
    // 1/4 therefore becomes a quarter, not a dotted quarter in a triplet. A beat of type 12 has
    // the length 1/12, which no plain value matches, and ends as value 8 in tuplet 3: 1/8 * 2/3.
    for (const int tuplet : tuplets) {
        for (const int dots : {0, 1}) {
            for (const int value : noteValues) {
                if (songsterrDurationFraction(value, dots, tuplet, tupletTimes(tuplet)) == target) {
                    writeDuration(duration, value, dots > 0, tuplet);
                    return duration;
                }
            }
        }
    }
    // No combination has the wanted length, so the result is an approximation. A quarter with two
    // dots is 7/16 and comes out as a quarter with one dot, 3/8.
    const bool tupletKept = isTuplet(f.tuplet);
    writeDuration(duration, isNoteValue(f.type) ? f.type : 4, std::clamp(f.dots, 0, 1) > 0,
                  tupletKept ? f.tuplet : 1);
    return duration;
}

Json convertSongsterrNote(const Json& note, const Json& beat, bool percussion, int index, int stringCount,
                          int defaultVelocity)
{
    // Source strings count from 0, those of the score from 1. Percussion ignores the string field
    // and takes the note's place within the beat. The sum is made in 64 bits because a clamped
    // field can be the largest int.
    const long long string = percussion ? static_cast<long long>(index) + 1
                                        : static_cast<long long>(songsterrInt(note, key::string, -1)) + 1;
    // A missing string was read as -1 and is 0 here, so it is dropped together with strings the
    // track does not have.
    if (string < 1 || string > stringCount)
        return nullptr;

    Json result = templateFor("Note");
    result[doc::note::string] = static_cast<int>(string);
    result[doc::note::value] = std::clamp(songsterrInt(note, key::fret, 0), 0, 99);
    // A tie wins over a dead note. convertNotes relies on the value 2 to find tied notes and
    // replace their fret.
    const int type = songsterrBool(note, key::tie) ? 2 : songsterrBool(note, key::dead) ? 3 : 1;
    setEnum(result[doc::note::type], type);
    // A mark on the note holds for this note alone; the default is the voice's running velocity,
    // which stays unchanged.
    result[doc::note::velocity] =
        songsterrDynamicVelocity(songsterrString(note, key::velocity)).value_or(defaultVelocity);

    Json& effect = result[doc::note::effect];
    // These two marks belong to the beat in the source, so each note of the beat receives them.
    effect[doc::noteEffect::palmMute] = songsterrBool(beat, key::palmMute);
    effect[doc::noteEffect::letRing] = songsterrBool(beat, key::letRing);
    effect[doc::noteEffect::hammer] = songsterrBool(note, key::hp);
    effect[doc::noteEffect::staccato] = songsterrBool(note, key::staccato);
    effect[doc::noteEffect::ghostNote] = songsterrBool(note, key::ghost);
    effect[doc::noteEffect::vibrato] = songsterrBool(note, key::leftHandVibrato) ||
                                       songsterrBool(note, key::vibrato) ||
                                       songsterrBool(note, key::wideVibrato);
    const int accent = songsterrInt(note, key::accentuated, 0);
    if (accent == 1)
        effect[doc::noteEffect::accentuatedNote] = true;
    if (accent == 2)
        effect[doc::noteEffect::heavyAccentuatedNote] = true;

    if (note.is_object() && note.contains(key::bend) && note.at(key::bend).is_object())
        effect[doc::noteEffect::bend] = convertSongsterrBend(note.at(key::bend));

    if (Json harmonic = convertHarmonic(note, beat); !harmonic.is_null())
        effect[doc::noteEffect::harmonic] = std::move(harmonic);

    if (note.is_object() && note.contains(key::trill) && note.at(key::trill).is_object()) {
        Json trill = templateFor("TrillEffect");
        // A trill without an auxiliary fret gets fret 0; its speed is fixed at sixteenth notes.
        trill[doc::trillEffect::fret] = songsterrInt(note.at(key::trill), key::auxiliaryFret, 0);
        trill[doc::trillEffect::duration][doc::duration::value] = 16;
        effect[doc::noteEffect::trill] = std::move(trill);
    }

    if (Json picking = convertTremolo(note, beat); !picking.is_null())
        effect[doc::noteEffect::tremoloPicking] = std::move(picking);

    const QString slide = songsterrString(note, key::slide);
    if (!slide.isEmpty())
        effect[doc::noteEffect::slides] = convertSlides(slide);

    const QString finger = songsterrString(note, key::rightFingering).toUpper();
    if (!finger.isEmpty()) {
        // The index of the letter is the finger's number: p gives 0, m gives 2, c gives 4. Text
        // that is not found leaves the template's finger in place.
        const auto place = QStringView(u"PIMAC").indexOf(finger);
        if (place >= 0)
            setEnum(effect[doc::noteEffect::rightHandFinger], static_cast<int>(place));
    }
    return result;
}

// Serves both note bends and the tremolo bar of a beat. A curve without points gives null, which
// the callers store as no bend.
Json convertSongsterrBend(const Json& bend)
{
    const Json& points = songsterrArray(bend, key::points);
    if (points.empty())
        return nullptr;
    Json result = templateFor("BendEffect");
    Json converted = Json::array();
    // Starting from 0 keeps the overall value from going below 0 when the points are all negative.
    int highest = 0;
    for (const Json& point : points) {
        Json p = templateFor("BendPoint");
        // Both divisions are integer ones and drop the remainder: tone 100 at position 60 becomes
        // value 4 at position 12.
        const int value = songsterrInt(point, key::tone, 0) / 25;
        p[doc::bendPoint::position] = songsterrInt(point, key::position, 0) / 5;
        p[doc::bendPoint::value] = value;
        highest = std::max(highest, value);
        converted.push_back(std::move(p));
    }
    result[doc::bendEffect::points] = std::move(converted);
    result[doc::bendEffect::value] = highest;
    return result;
}

Fraction songsterrMeasureLength(const Json& measure)
{
    // The voices sound together, so the measure is as long as its longest voice; without voices or
    // beats it stays 0/1.
    Fraction longest;
    for (const Json& voice : songsterrArray(measure, key::voices)) {
        Fraction sum;
        for (const Json& beat : songsterrArray(voice, key::beats)) {
            const bool grace = beat.is_object() && beat.contains(key::graceNote) &&
                               !beat.at(key::graceNote).is_null() && beat.at(key::graceNote) != false;
            // Grace beats take their time from a neighbour and add nothing to the measure.
            if (!grace)
                sum = sum + songsterrNominalLength(beat);
        }
        if (longest < sum)
            longest = sum;
    }
    return longest;
}

// Looks only at the first voice and returns the first beat starting at or after the position. With
// four quarters and position 3/8 the starts 0 and 1/4 are too early, so the third beat at 1/2 is
// chosen. The pointer leads into the measure and must not be kept once its beats array changes.
Json* beatAtPosition(Json& measure, const Fraction& position)
{
    const auto voices = measure.find(doc::measure::voices);
    if (voices == measure.end() || !voices->is_array() || voices->empty() || !(*voices)[0].is_object())
        return nullptr;
    const auto found = (*voices)[0].find(doc::voice::beats);
    if (found == (*voices)[0].end() || !found->is_array() || found->empty())
        return nullptr;
    Json& beats = *found;
    Fraction start;
    for (Json& beat : beats) {
        if (start >= position)
            return &beat;
        const Json& duration = beat.at(doc::beat::duration);
        const Json& tuplet = duration.value(doc::duration::tuplet, Json::object());
        Fraction length(1, duration.value(doc::duration::value, 4));
        if (duration.value(doc::duration::isDotted, false))
            length = length * Fraction(3, 2);
        // The length is rebuilt from the stored fields: an eighth in a triplet is 1/8 * 2/3 =
        // 1/12.
        length = length * Fraction(tuplet.value(doc::tuplet::times, 1), tuplet.value(doc::tuplet::enters, 1));
        start = start + length;
    }
    // The position lies after the last start, so the change goes to the last beat rather than
    // being lost.
    return &beats.back();
}

// Creates the mix table change on first use and returns the existing one afterwards, so tempo,
// instrument and wah set on one beat share a single object.
Json& beatMixTableChange(Json& beat)
{
    Json& effect = beat[doc::beat::effect];
    if (effect[doc::beatEffect::mixTableChange].is_null())
        effect[doc::beatEffect::mixTableChange] = templateFor("MixTableChange");
    Json& change = effect[doc::beatEffect::mixTableChange];
    if (change[doc::mixTableChange::wah].is_null())
        change[doc::mixTableChange::wah] = templateFor("WahEffect");
    return change;
}

void setBeatTempo(Json& beat, int tempo, bool visible)
{
    // Checked before anything is touched: a tempo outside 1..999 does not even leave an empty mix
    // table change on the beat.
    if (tempo < 1 || tempo > 999)
        return;
    Json& change = beatMixTableChange(beat);
    Json item = templateFor("MixTableItem");
    item[doc::mixTableItem::value] = tempo;
    item[doc::mixTableItem::allTracks] = false;
    change[doc::mixTableChange::tempo] = std::move(item);
    change[doc::mixTableChange::hideTempo] = !visible;
}

QString songsterrInstrumentName(const Json& track)
{
    const int program = songsterrInt(track, key::instrumentId, 24);
    if (program == songsterr::percussionInstrument)
        return QStringLiteral("Drums");
    const QStringList& names = programNames();
    if (program >= 0 && program < names.size() && !names.at(program).isEmpty())
        return names.at(program);
    // The list is indexed from 0, while the made-up name counts from 1; the wider type keeps the
    // addition from overflowing for the largest int.
    return QStringLiteral("Program %1").arg(static_cast<long long>(program) + 1);
}

// Reduces text to characters that take one byte each in Windows-1252, so maxBytes counts
// characters here. The returned string is UTF-8 and may be longer in bytes: an accented letter
// takes two.
std::string fitGp5Text(const QString& text, int maxBytes)
{
    QString fitted;
    for (const QChar c : text) {
        if (fitted.size() >= maxBytes)
            break;
        // Works on UTF-16 units, so a character outside the basic plane turns into two question
        // marks. Control characters, line breaks among them, turn into one.
        const char16_t u = c.unicode();
        char16_t out = u'?';
        if (u >= 0x20 && u <= 0xFF)
            out = u;
        else if (u == 0x2013 || u == 0x2014)
            out = u'-';
        else if (u == 0x2018 || u == 0x2019)
            out = u'\'';
        else if (u == 0x201C || u == 0x201D)
            out = u'"';
        else if (u == 0x266D)
            out = u'b';
        else if (u == 0x266F)
            out = u'#';
        else if (u == 0x20AC)
            out = 0x80;
        else if (u == 0x2026)
            out = 0x85;
        // Read back as Windows-1252: the two bytes of the euro sign and the
        // ellipsis are those characters again.
        if (out == 0x80)
            out = 0x20AC;
        else if (out == 0x85)
            out = 0x2026;
        fitted.append(QChar(out));
    }
    return fitted.toStdString();
}

} // namespace zoza
