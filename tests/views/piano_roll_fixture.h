#pragma once

// A piano roll over a compiled score for the view tests: an offscreen
// application, score builders (4/4 bars from tick 960, standard tuning) and a
// canvas or view that records every edit it hands over.

#include "piano_roll_view.h"

#include "compile_score.h"
#include "music/music_fixtures.h"
#include "timeline.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace prfx {

using json = zoza::Json;
using music::beat;
using music::note;

inline void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "views_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("views_test"));
        QStandardPaths::setTestModeEnabled(true);
    }
}

// A one-track document; each bar given as its two voices.
using Voices = std::pair<std::vector<json>, std::vector<json>>;
inline json document(const std::vector<Voices>& bars, const std::vector<int>& tuning = music::standardTuning)
{
    json track = music::track(tuning);
    for (const auto& [voice0, voice1] : bars)
        music::addMeasure(track, voice0, voice1);
    return music::document({track});
}

// Sets a bar's time signature and lays the timeline out again.
inline void setTimeSignature(json& doc, int bar, int numerator, int denominator)
{
    json& header = doc["song"]["measureHeaders"][bar];
    header["timeSignature"]["numerator"] = numerator;
    header["timeSignature"]["denominator"]["value"] = denominator;
    zoza::recomputeTimeline(doc);
}

inline std::shared_ptr<zoza::Score> compile(json doc)
{
    return std::make_shared<zoza::Score>(zoza::compileScore(std::move(doc)));
}

// A canvas showing track 0, voice 0 of a score, recording the edits.
struct CanvasHarness {
    std::shared_ptr<zoza::Score> score;
    std::unique_ptr<PianoRollCanvas> canvas;
    std::vector<PianoRollEdit> single;
    std::vector<QList<PianoRollEdit>> lists;
    std::vector<std::vector<int>> cursorMoves;
    int appendCalls = 0;

    explicit CanvasHarness(json doc)
    {
        ensureApplication();
        score = compile(std::move(doc));
        canvas = std::make_unique<PianoRollCanvas>();
        canvas->noteEdited = [this](const PianoRollEdit& e) { single.push_back(e); };
        canvas->notesEdited = [this](const QList<PianoRollEdit>& e) { lists.push_back(e); };
        canvas->cursorMoved = [this](int t, int v, int bar, int tick) { cursorMoves.push_back({t, v, bar, tick}); };
        canvas->score = score.get();
        canvas->rebuildNotes();
    }

    // Replaces the score as the owner would after applying an edit.
    void install(json doc)
    {
        score = compile(std::move(doc));
        canvas->score = score.get();
        canvas->rebuildNotes();
    }

    // The centre of an item's rectangle.
    QPoint centreOf(int item) const { return canvas->items.at(std::size_t(item)).rect.center().toPoint(); }

    // The centre of the cell at (tick, pitch).
    QPoint cellAt(qint64 tick, int pitch) const
    {
        return QPoint(int(canvas->tickToX(tick) + 4), int((canvas->highestPitch - pitch + 0.5) * canvas->rowHeight));
    }
};

} // namespace prfx
