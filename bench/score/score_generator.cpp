/*
 * Builds benchmark scores by copying object templates, changing their fields and appending them to
 * a new document. One generator repeats a uniform grid of beats and notes, the other gives each
 * track a role from a table and varies its bars by index. Nothing is random: bar, beat, track and
 * running note numbers taken modulo small constants choose the content, so equal arguments lead to
 * the same choices. Both empty the new document's tracks after copying the first as a template,
 * and recompute the timeline once the tracks are in.
 */
#include "score_generator.h"

#include <string>

#include "new_score.h"
#include "default_objects.h"
#include "timeline.h"

namespace zoza::bench {

using json = zoza::Json;

namespace {

void addEffects(json& note, long serial)
{
    json& effect = note["effect"];
    // The caller passes the note number already divided by the effect interval, so successive
    // notes with effects go through the five cases in turn. With an interval of 10, note 0 gets
    // the bend, note 10 the slide and note 50 the bend again.
    switch (serial % 5) {
    case 0:
        effect["bend"] = templateFor("BendEffect");
        effect["bend"]["value"] = 100;
        for (const auto& [position, value] : {std::pair{0, 0}, std::pair{6, 4}, std::pair{12, 4}}) {
            json point = templateFor("BendPoint");
            point["position"] = position;
            point["value"] = value;
            effect["bend"]["points"].push_back(std::move(point));
        }
        break;
    case 1:
        effect["slides"] = json::array({{{"$enum", "SlideType"}, {"value", 1}}});
        effect["hammer"] = true;
        break;
    case 2:
        effect["harmonic"] = templateFor("NaturalHarmonic");
        effect["letRing"] = true;
        break;
    case 3:
        effect["grace"] = templateFor("GraceEffect");
        break;
    default:
        effect["tremoloPicking"] = templateFor("TremoloPickingEffect");
        effect["tremoloPicking"]["duration"]["value"] = 16;
        effect["palmMute"] = true;
        break;
    }
}

} // namespace

json generateScore(const ScoreShape& shape)
{
    json doc = newScoreDocument();
    json& song = doc["song"];
    const json header = templateFor("MeasureHeader");
    song["measureHeaders"] = json::array();
    for (int b = 0; b < shape.bars; ++b)
        song["measureHeaders"].push_back(header);

    json beat = templateFor("Beat");
    beat["status"]["value"] = 1;
    // The same number serves as beat count and note value, which is why the beats fill a 4/4 bar:
    // 8 beats are eighths, 16 are sixteenths.
    beat["duration"]["value"] = shape.beatsPerBar;
    beat["start"] = 0;

    // Copied by value, because the next line empties the array it comes from.
    const json trackTemplate = song["tracks"][0];
    song["tracks"] = json::array();
    long serial = 0;
    for (int t = 0; t < shape.tracks; ++t) {
        json track = trackTemplate;
        track["number"] = t + 1;
        json& measures = track["measures"] = json::array();
        for (int b = 0; b < shape.bars; ++b) {
            json measure = templateFor("Measure");
            json& beats = measure["voices"][0]["beats"];
            for (int i = 0; i < shape.beatsPerBar; ++i) {
                // The reference points into the array and is used only until the next beat is
                // appended, which may move the elements.
                json& added = beats.emplace_back(beat);
                for (int n = 0; n < shape.notesPerBeat; ++n) {
                    json note = templateFor("Note");
                    note["string"] = n + 1;
                    // Frets stay within 0 to 12: beat 7 with note 2 gives 9, and beat 12 with note
                    // 1 wraps to 0.
                    note["value"] = (i + n) % 13;
                    note["type"]["value"] = 1;
                    // Testing the interval first avoids a modulo by zero when effects are off. The
                    // count runs on across bars and tracks, so the pattern does not restart with
                    // each of them.
                    if (shape.effectEveryNth > 0 && serial % shape.effectEveryNth == 0)
                        addEffects(note, serial / shape.effectEveryNth);
                    ++serial;
                    added["notes"].push_back(std::move(note));
                }
            }
            measures.push_back(std::move(measure));
        }
        song["tracks"].push_back(std::move(track));
    }
    // Must come after the last track is added: until here the beats carry the placeholder start of
    // 0.
    recomputeTimeline(doc);
    return doc;
}

namespace {

// What one track of the band plays in every bar.
struct Role {
    const char* name;
    int instrument;
    // Also sets the channel to 9, the string values to 0 and the fret range to 35 to 46, and
    // limits effects to ghost and accented notes.
    bool percussion;
    bool bass;
    // Doubles as the number of beats in a bar that is not a rest.
    int beatValue;    // 1 whole, 2 half, 4 quarter, 8 eighth
    int notesPerBeat; // on neighbouring strings
    int restEvery;    // every n-th bar is a whole rest (0: never)
    int chordEvery;   // a chord on the bar's first beat every n bars (0: never)
    bool tied;        // every other bar holds the notes of the bar before
    bool secondVoice; // every eighth bar has a second voice
};

// The order matters: the generator finds the lead, the keys and the melody by their positions 0, 5
// and 8, so a row moved or inserted here needs those tests changed too.
constexpr Role kBand[9] = {
    {"Lead", 29, false, false, 8, 1, 4, 0, false, true},
    {"Rhythm", 30, false, false, 4, 2, 0, 2, false, false},
    {"Rhythm 2", 27, false, false, 2, 3, 0, 4, false, false},
    {"Bass", 33, false, true, 4, 1, 0, 0, false, false},
    {"Drums", 0, true, false, 8, 1, 0, 0, false, false},
    {"Keys", 4, false, false, 2, 3, 0, 0, false, true},
    {"Pad", 48, false, false, 1, 2, 0, 0, true, false},
    {"Acoustic", 25, false, false, 8, 1, 2, 0, false, false},
    {"Melody", 53, false, false, 4, 1, 3, 0, false, false},
};

constexpr const char* kSections[6] = {"Intro", "Verse", "Chorus", "Bridge", "Solo", "Outro"};

json enumOf(const char* name, int value)
{
    return json{{"$enum", name}, {"value", value}};
}

json mixItem(int value, int duration)
{
    json item = templateFor("MixTableItem");
    item["value"] = value;
    item["duration"] = duration;
    return item;
}

// A diagram with its whole spelling every other time, else a name and frets.
json chordDiagram(int serial)
{
    static constexpr const char* kNames[4] = {"Am7", "C", "G/B", "Fmaj7"};
    static constexpr int kFrets[4][6] = {
        {0, 1, 0, 2, 0, -1}, {0, 1, 0, 2, 3, -1}, {3, 0, 0, 0, 2, -1}, {0, 1, 2, 3, -1, -1}};
    json chord = templateFor("Chord");
    // The name and the frets use the same index and must stay in step. As the spelling depends on
    // the same number being even, Am7 and G/B are the full diagrams, C and Fmaj7 the short ones.
    chord["name"] = kNames[serial % 4];
    chord["firstFret"] = 1;
    chord["strings"] = json::array();
    for (int fret : kFrets[serial % 4])
        chord["strings"].push_back(fret);
    const bool full = serial % 2 == 0;
    chord["newFormat"] = full;
    if (full) {
        json root = templateFor("PitchClass");
        // Only even numbers get here, so the roots are even as well: 2 gives 14 % 12 = 2, and 10
        // gives 70 % 12 = 10.
        root["value"] = (serial * 7) % 12;
        // The root is copied here before the next line moves it into the bass.
        chord["root"] = root;
        chord["bass"] = std::move(root);
        chord["type"] = enumOf("ChordType", serial % 4);
        chord["sharp"] = true;
        chord["add"] = false;
        chord["show"] = true;
        json barre = templateFor("Barre");
        barre["fret"] = 1;
        barre["start"] = 1;
        barre["end"] = 2;
        chord["barres"] = json::array({std::move(barre)});
        chord["omissions"] = json::array();
        chord["fingerings"] = json::array();
        for (int k = 0; k < 7; ++k) {
            chord["omissions"].push_back(true);
            // The seven entries hold 0, 1, 2, 3 and then -2 three times.
            chord["fingerings"].push_back(enumOf("Fingering", k < 4 ? k : -2));
        }
    }
    return chord;
}

// Effects of one note in three, of every kind a player writes.
void addPlayedEffects(json& note, long serial, bool percussion)
{
    json& effect = note["effect"];
    // Percussion returns before the switch, so drum notes get none of the bends, slides or other
    // effects below.
    if (percussion) {
        effect[serial % 2 ? "accentuatedNote" : "ghostNote"] = true;
        return;
    }
    switch (serial % 8) {
    case 0: {
        json bend = templateFor("BendEffect");
        bend["value"] = 100;
        for (const auto& [position, value] : {std::pair{0, 0}, std::pair{6, 4}, std::pair{12, 4}}) {
            json point = templateFor("BendPoint");
            point["position"] = position;
            point["value"] = value;
            bend["points"].push_back(std::move(point));
        }
        effect["bend"] = std::move(bend);
        break;
    }
    case 1:
        effect["slides"] = json::array({enumOf("SlideType", 1)});
        effect["hammer"] = true;
        break;
    case 2:
        effect["vibrato"] = true;
        break;
    case 3: {
        json grace = templateFor("GraceEffect");
        // Only numbers that leave 3 modulo 8 arrive here, yet fret and transition still vary: 3
        // gives fret 5 and transition 1, 11 gives fret 3 and transition 3.
        grace["fret"] = 2 + serial % 5;
        grace["transition"]["value"] = 1 + serial % 3;
        effect["grace"] = std::move(grace);
        break;
    }
    case 4:
        effect["harmonic"] = templateFor("NaturalHarmonic");
        break;
    case 5:
        effect["palmMute"] = true;
        effect["staccato"] = true;
        break;
    case 6:
        effect["letRing"] = true;
        break;
    default:
        effect["accentuatedNote"] = true;
        break;
    }
}

// Fills in everything about the track but its measures, which the caller replaces. The strings
// must be complete on return, because the caller takes the string count from them.
json bandTrack(const json& trackTemplate, const Role& role, int index)
{
    json track = trackTemplate;
    track["number"] = index + 1;
    track["name"] = role.name;
    // Every track its own channels; the tenth channel is the drums'.
    const int channel = role.percussion ? 9 : (index % 15 < 9 ? index % 15 : index % 15 + 1);
    // Indexes from 9 to 14 move up by one to keep channel 9 for percussion: index 8 gives 8, index
    // 9 gives 10, index 14 gives 15.
    track["channel"]["channel"] = channel;
    track["channel"]["effectChannel"] = role.percussion ? 9 : 16 + index % 48;
    track["channel"]["instrument"] = role.instrument;
    track["isPercussionTrack"] = role.percussion;
    track["strings"] = json::array();
    int number = 1;
    // Pitches run from the highest string down, so string 1 is the highest. Both tunings are named
    // lists because a braced list cannot be an operand of the conditional in the loop.
    const std::initializer_list<int> bass = {43, 38, 33, 28};
    const std::initializer_list<int> guitar = {64, 59, 55, 50, 45, 40};
    for (int pitch : role.bass ? bass : guitar) {
        json string = templateFor("ZororoString");
        string["number"] = number++;
        // Drums take the guitar list only for its length: six strings, each with the value 0.
        string["value"] = role.percussion ? 0 : pitch;
        track["strings"].push_back(std::move(string));
    }
    return track;
}

} // namespace

json generateRealShapedScore(int tracks, int bars)
{
    json doc = newScoreDocument();
    json& song = doc["song"];
    song["title"] = "Real-shaped score";
    song["artist"] = "Benchmark band";
    song["measureHeaders"] = json::array();
    for (int b = 0; b < bars; ++b) {
        json header = templateFor("MeasureHeader");
        if (b % 16 == 0) {
            json marker = templateFor("Marker");
            // A section lasts 16 bars and the names start over after 96: bar 16 is Verse, bar 96
            // Intro again.
            marker["title"] = kSections[(b / 16) % 6];
            header["marker"] = std::move(marker);
        }
        song["measureHeaders"].push_back(std::move(header));
    }

    const json beatTemplate = templateFor("Beat");
    const json trackTemplate = song["tracks"][0];
    song["tracks"] = json::array();
    long serial = 0;      // notes so far: every third carries effects
    int melodyNotes = 0;  // one sung syllable each
    int melodyTrack = 0;
    for (int t = 0; t < tracks; ++t) {
        const Role& role = kBand[t % 9];
        // Comparing addresses works because role is a reference into the table, not a copy. The
        // stored track number counts from 1, so 0 means that no melody track was found yet.
        if (&role == &kBand[8] && melodyTrack == 0)
            melodyTrack = t + 1;
        json track = bandTrack(trackTemplate, role, t);
        const int stringCount = static_cast<int>(track["strings"].size());
        json& measures = track["measures"] = json::array();
        // Starts empty for each track, so the first bar has nothing to hold and a tie cannot reach
        // back into another track.
        std::vector<int> heldFrets;
        for (int b = 0; b < bars; ++b) {
            json measure = templateFor("Measure");
            json beats = json::array();
            // The rest falls on the last bar of each group: with 4, on bars 3, 7 and 11. The first
            // test keeps 0 out of the modulo.
            const bool rest = role.restEvery > 0 && b % role.restEvery == role.restEvery - 1;
            const bool holds = role.tied && b % 2 == 1 && !heldFrets.empty();
            const int beatCount = rest ? 1 : role.beatValue;
            std::vector<int> frets;
            int lastString = 0;
            for (int i = 0; i < beatCount; ++i) {
                json beat = beatTemplate;
                beat["status"]["value"] = rest ? 2 : 1;
                beat["duration"]["value"] = rest ? 1 : role.beatValue;
                const bool barStart = i == 0;
                // Adding the track index shifts the diagrams between tracks: track 1, with a chord
                // every 2 bars, asks for diagrams 1, 2 and 3 at bars 0, 2 and 4.
                if (barStart && role.chordEvery > 0 && b % role.chordEvery == 0)
                    beat["effect"]["chord"] = chordDiagram(b / role.chordEvery + t);
                // Volume and tempo changes belong to the very first track alone, while reverb
                // changes come with each keys track, at bars 4, 12, 20 and so on.
                if (barStart && ((t == 0 && b % 4 == 0) || (t % 9 == 5 && b % 8 == 4))) {
                    json change = templateFor("MixTableChange");
                    if (t == 0) {
                        // Division and modulo go from left to right, so the volume climbs by one
                        // every 4 bars from 10 to 15: bar 20 gives 15, bar 24 is back at 10.
                        change["volume"] = mixItem(10 + b / 4 % 6, 0);
                        if (b % 8 == 0) {
                            // Steps by 10 every 8 bars between 100 and 140: bar 32 gives 140 and
                            // bar 40 gives 100.
                            change["tempo"] = mixItem(100 + b / 8 % 5 * 10, 0);
                            change["tempoName"] = "Moderate";
                        }
                    } else {
                        change["reverb"] = mixItem(b / 8 % 8, 1);
                    }
                    beat["effect"]["mixTableChange"] = std::move(change);
                }
                for (int n = 0; !rest && n < role.notesPerBeat; ++n) {
                    json note = templateFor("Note");
                    // The lead ties a note now and then to the one before it.
                    const bool tie = holds ? n < static_cast<int>(heldFrets.size())
                                           : (t % 9 == 0 && i % 2 == 1 && !frets.empty() && serial % 5 == 0);
                    // Beats of several notes use neighbouring strings from the first one up.
                    // Single notes move over strings 1 to 3 instead, as bar and beat advance.
                    const int spread = role.notesPerBeat > 1 ? n : (b + i) % 3;
                    // A tie inside the bar must stay on the string of the note it continues. A
                    // held bar needs no such care, since its strings depend on the note index
                    // alone and match the bar before.
                    const int string = (tie && !holds) ? lastString : 1 + spread % stringCount;
                    // Drum values lie between 35 and 46, other frets between 0 and 12: bar 2, beat
                    // 3, note 1 gives 13 % 13 = 0.
                    int fret = role.percussion ? 35 + (i + n * 3) % 12 : (b * 3 + i * 2 + n) % 13;
                    // Both reads are in range because tie already required an index below the held
                    // count, or a note earlier in this bar.
                    if (tie)
                        fret = holds ? heldFrets[static_cast<std::size_t>(n)] : frets.back();
                    note["string"] = string;
                    note["value"] = fret;
                    lastString = string;
                    note["type"]["value"] = tie ? 2 : 1;
                    // Tied notes get no effects but are still counted, so the number of notes with
                    // effects is somewhat below one in three.
                    if (!tie && serial % 3 == 0)
                        addPlayedEffects(note, serial / 3, role.percussion);
                    ++serial;
                    if (&role == &kBand[8])
                        ++melodyNotes;
                    frets.push_back(fret);
                    beat["notes"].push_back(std::move(note));
                }
                beats.push_back(std::move(beat));
            }
            // A rest leaves the earlier frets in place. They are looked up by note index within a
            // beat, which fits the tied role because its bar is a single beat.
            if (!rest)
                heldFrets = frets;
            measure["voices"][0]["beats"] = std::move(beats);
            // Bars 7, 15, 23 and so on get two half notes on the last string. For the lead these
            // bars are rests in the first voice, so only the second voice sounds there. These
            // notes do not advance the running count.
            if (role.secondVoice && b % 8 == 7) {
                json second = json::array();
                for (int i = 0; i < 2; ++i) {
                    json beat = beatTemplate;
                    beat["status"]["value"] = 1;
                    beat["duration"]["value"] = 2;
                    json note = templateFor("Note");
                    note["string"] = stringCount;
                    note["value"] = (b + i) % 5;
                    note["type"]["value"] = 1;
                    beat["notes"].push_back(std::move(note));
                    second.push_back(std::move(beat));
                }
                measure["voices"][1]["beats"] = std::move(second);
            }
            measures.push_back(std::move(measure));
        }
        song["tracks"].push_back(std::move(track));
    }

    // The melody is the ninth role, so scores with fewer than nine tracks get no lyrics.
    if (melodyTrack > 0) {
        std::string words;
        static constexpr const char* kSyllables[5] = {"la", "da", "na", "oh", "yeah"};
        for (int i = 0; i < melodyNotes; ++i) {
            words += kSyllables[i % 5];
            // Four syllables make a line, while the list has five, so the lines differ: "la da na
            // oh", then "yeah la da na".
            words += i % 4 == 3 ? "\n" : " ";
        }
        song["lyrics"]["trackChoice"] = melodyTrack;
        song["lyrics"]["lines"][0]["startingMeasure"] = 1;
        song["lyrics"]["lines"][0]["lyrics"] = std::move(words);
    }
    recomputeTimeline(doc);
    return doc;
}

} // namespace zoza::bench
