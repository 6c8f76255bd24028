#pragma once

// Score files made by our own code: GP3 and GP4 files from the byte builder,
// GP5 files from score documents through our encoder.

#include <string>
#include <vector>

#include "default_objects.h"
#include "gp/codec/byte_builder.h"

namespace zoza::test {

using json = zoza::Json;

// Everything of a GP3 or GP4 file before the measure count: version, song
// information, triplet feel, (GP4) lyrics, tempo, key and the 64 channels.
inline Bytes oldPrelude(int major, const std::string& version, int tripletFeel = 0)
{
    Bytes b;
    b.text1(version, 30);
    for (const char* text : {"Title", "Sub", "Artist", "Album", "Words", "Copy", "Tab", "Instr"})
        b.text0(text);
    b.i32(0).u8(tripletFeel);
    if (major == 4) {
        b.i32(1);
        for (int i = 0; i < 5; ++i)
            b.i32(1 + i).text2(i == 0 ? "la la" : "");
    }
    b.i32(96).i32(-2);
    if (major == 4)
        b.u8(0);
    for (int i = 0; i < 64; ++i)
        b.i32(i == 9 ? -1 : 25).bytes({13, 8, 0, 0, 0, 0}).zeros(2);
    return b;
}

// A GP3/GP4 track: six strings in standard tuning on the given 1-based channel.
inline Bytes oldTrack(const std::string& name, int channel, int flags = 0)
{
    Bytes b;
    b.u8(flags).text1(name, 40).i32(6);
    for (int pitch : {64, 59, 55, 50, 45, 40, 0})
        b.i32(pitch);
    b.i32(1).i32(channel).i32(channel + 1).i32(24).i32(0).bytes({0, 120, 255}).u8(0);
    return b;
}

// A score document of the given bars and tracks, each bar holding one quarter
// note per beat on rotating strings: what our encoder turns into GP5 fixtures.
inline json makeDocument(int bars, int tracks, std::vector<int> versionTuple = {5, 1, 0})
{
    json song = templateFor("Song");
    song["versionTuple"] = versionTuple;
    song["title"] = "Fixture";
    song["pageSetup"]["headerAndFooter"] = 511;
    for (int i = 0; i < bars; ++i) {
        json header = templateFor("MeasureHeader");
        header["number"] = i + 1;
        header["start"] = 960 + 3840LL * i;
        song["measureHeaders"].push_back(header);
    }
    for (int t = 0; t < tracks; ++t) {
        json track = templateFor("Track");
        track["number"] = t + 1;
        track["name"] = "Track " + std::to_string(t + 1);
        // Channels 0 to 8 and effect channels 16 up: no track shares one
        // with another, none is the percussion channel.
        track["channel"]["channel"] = t % 9;
        track["channel"]["effectChannel"] = 16 + t % 9;
        track["clefTranspose"] = 0;
        track["clefTransposeSecondary"] = 0;
        int number = 1;
        for (int pitch : {64, 59, 55, 50, 45, 40})
            track["strings"].push_back(json{{"$type", "ZororoString"}, {"number", number++}, {"value", pitch}});
        for (int i = 0; i < bars; ++i) {
            json measure = templateFor("Measure");
            measure["headerIndex"] = i;
            for (int b = 0; b < 4; ++b) {
                json beat = templateFor("Beat");
                beat["status"]["value"] = 1;
                beat["start"] = 960 + 3840LL * i + 960 * b;
                json note = templateFor("Note");
                note["string"] = 1 + (b + i + t) % 6;
                note["value"] = (b * 3 + i) % 12;
                note["type"]["value"] = 1;
                beat["notes"].push_back(note);
                measure["voices"][0]["beats"].push_back(beat);
            }
            track["measures"].push_back(measure);
        }
        song["tracks"].push_back(track);
    }
    return json{{"schema", "zoza.score"}, {"schemaVersion", 2}, {"sourceVersion", "FICHIER ZORORO PRO v5.10"}, {"song", song}};
}

} // namespace zoza::test
