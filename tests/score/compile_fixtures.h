#pragma once

// Small builders of score-document pieces for the timeline and compilation
// tests. Every object starts as a copy of its default object.

#include <cstdint>
#include <string>

#include "zoza_json.h"

#include "new_score.h"
#include "default_objects.h"

namespace fixtures {

using json = zoza::Json;

inline json duration(int value, bool dotted = false, int enters = 1, int times = 1)
{
    json d = zoza::templateFor("Duration");
    d["value"] = value;
    d["isDotted"] = dotted;
    d["tuplet"]["enters"] = enters;
    d["tuplet"]["times"] = times;
    return d;
}

// A beat of the given status (1 normal, 2 rest, 0 empty) and duration.
inline json beat(const json& length, int status = 1, std::int64_t start = 960)
{
    json b = zoza::templateFor("Beat");
    b["duration"] = length;
    b["status"]["value"] = status;
    b["start"] = start;
    return b;
}

inline json note(int string, int fret)
{
    json n = zoza::templateFor("Note");
    n["string"] = string;
    n["value"] = fret;
    n["type"]["value"] = 1;
    return n;
}

inline json header(int numerator, int denominator)
{
    json h = zoza::templateFor("MeasureHeader");
    h["timeSignature"]["numerator"] = numerator;
    h["timeSignature"]["denominator"]["value"] = denominator;
    return h;
}

// A measure whose voice 0 holds the given beats.
inline json measure(const json& beats = json::array(), int headerIndex = 0)
{
    json m = zoza::templateFor("Measure");
    m["voices"][0]["beats"] = beats;
    m["headerIndex"] = headerIndex;
    return m;
}

// The new-score document with `bars` 4/4 bars (empty measures) and `tracks`
// copies of its guitar track.
inline json document(int bars = 1, int tracks = 1)
{
    json doc = zoza::newScoreDocument();
    json& song = doc["song"];
    const json track = song["tracks"][0];
    song["measureHeaders"] = json::array();
    song["tracks"] = json::array();
    for (int t = 0; t < tracks; ++t) {
        song["tracks"].push_back(track);
        song["tracks"][t]["measures"] = json::array();
    }
    std::int64_t start = 960;
    for (int i = 0; i < bars; ++i) {
        json h = header(4, 4);
        h["number"] = i + 1;
        h["start"] = start;
        start += 3840;
        song["measureHeaders"].push_back(h);
        for (int t = 0; t < tracks; ++t)
            song["tracks"][t]["measures"].push_back(measure(json::array(), i));
    }
    return doc;
}

} // namespace fixtures

// Runs `statement` and checks that it throws an exception whose what() is
// exactly `message`.
#define EXPECT_THROW_MESSAGE(statement, exceptionType, message)                                   \
    do {                                                                                          \
        try {                                                                                     \
            statement;                                                                            \
            ADD_FAILURE() << "no exception, expected: " << (message);                             \
        } catch (const exceptionType& e) {                                                        \
            EXPECT_EQ(std::string(e.what()), std::string(message));                               \
        } catch (const std::exception& e) {                                                       \
            ADD_FAILURE() << "unexpected exception: " << e.what();                                \
        }                                                                                         \
    } while (0)
