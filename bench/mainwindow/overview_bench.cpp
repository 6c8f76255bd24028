// The track overview of a score of 1,000 bars x 16 tracks: one full repaint
// of a 1,400 x 420 px view (the cells, the selection and the playback mark).

#include <benchmark/benchmark.h>

#include "compile_score.h"
#include "compiled_score.h"
#include "run_benchmarks.h"
#include "score_generator.h"
#include "track_overview.h"

#include "shell/shell_test_app.h"

#include <QImage>
#include <QPainter>

namespace {

// The score, the view and the image are built once before the loop, so the timing covers only the
// painting.
void OverviewRepaint(benchmark::State& state)
{
    zoza::bench::ScoreShape shape;
    shape.tracks = 16;
    shape.bars = 1000;
    shape.beatsPerBar = 8;
    shape.notesPerBeat = 1;
    // Declared before the view that is given its address, so it is destroyed after it.
    const zoza::Score score = zoza::compileScore(zoza::bench::generateScore(shape));

    TrackOverview overview;
    overview.markerHeader = new MarkerHeader(Qt::Horizontal, &overview);
    overview.setHorizontalHeader(overview.markerHeader);
    overview.setRowCount(16);
    overview.setColumnCount(1000);
    for (int c = 0; c < 1000; ++c)
        overview.setColumnWidth(c, 24);
    // Sixteen rows of 24 px take 384 px, while 1,000 columns of 24 px run far past the 1,400 px
    // width.
    for (int r = 0; r < 16; ++r)
        overview.setRowHeight(r, 24);
    overview.resize(1400, 460);
    // The modulo keeps the hue within 0 to 359: track 3 gives 411, so 51.
    overview.setContent(&score, [](int t) { return QColor::fromHsv((t * 67 + 210) % 360, 160, 190); });
    // Bars 10 to 30 lie within the first 1,400 px, so the marks get painted.
    overview.selectionRow = 3;
    overview.selectionFirstBar = 10;
    overview.selectionLastBar = 30;
    overview.playbackBar = 20;
    overview.show();
    QImage image(overview.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        overview.viewport()->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(OverviewRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this when the application object is created, so it must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ensureTestApplication("Zoza Zororo");
    return zoza::bench::runBenchmarks(argc, argv);
}
