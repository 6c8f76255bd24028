/*
 * Builds score objects directly, without a document or the compiler, for tests that need exact
 * beats and tunings. Beats go into bars, and bars are added to a track by the caller, who picks
 * start ticks that fit together because nothing here checks them.
 */
#pragma once

// Compiled tracks built by hand for the instrument view tests, and the
// offscreen application their widgets need.

#include <QApplication>

#include <cstdlib>
#include <utility>
#include <vector>

#include "compiled_score.h"

inline void ensureViewsApplication()
{
    // Reuses an application that already exists, since Qt allows only one. An existing platform
    // setting is kept.
    if (!QCoreApplication::instance()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Static because QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "views_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

struct NoteSpec {
    int string;
    int fret;
    zoza::NoteType type = zoza::NoteType::Normal;
};

inline zoza::Beat makeBeat(int voice, int start, int length, std::vector<NoteSpec> notes,
                           zoza::BeatStatus status = zoza::BeatStatus::Normal)
{
    zoza::Beat beat;
    beat.voice = voice;
    beat.start = start;
    beat.durationTicks = length;
    beat.status = status;
    for (const NoteSpec& wanted : notes) {
        zoza::Note note;
        note.string = wanted.string;
        note.fret = wanted.fret;
        note.type = wanted.type;
        beat.notes.push_back(note);
    }
    return beat;
}

inline zoza::Bar makeBar(int start, std::vector<zoza::Beat> beats)
{
    zoza::Bar bar;
    bar.numerator = 4;
    bar.denominator = 4;
    bar.start = start;
    // 4/4 at 960 ticks per quarter, whatever the beats add up to.
    bar.length = 3840;
    bar.beats = std::move(beats);
    return bar;
}

inline zoza::Track standardGuitar()
{
    zoza::Track track;
    track.stringCount = 6;
    track.tuning = {64, 59, 55, 50, 45, 40};
    return track;
}

inline zoza::Track fiveStringBanjo(int capo)
{
    zoza::Track track;
    track.stringCount = 5;
    track.tuning = {62, 59, 55, 50, 67};
    track.isBanjoTrack = true;
    track.offset = capo;
    return track;
}

// A base that makes the application before a fixture's widget members.
struct WithViewsApplication {
    // Base classes are constructed before members, so widgets held as members find the application
    // ready.
    WithViewsApplication() { ensureViewsApplication(); }
};
