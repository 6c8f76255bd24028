/*
 * Fills the main window's status panels from the score, the cursor and the playback state. refresh
 * does the whole round: it writes the texts, rebuilds the cached timing if the score state
 * changed, and fits the panel widths last. The chord panel has two paths: during playback refresh
 * calls updateChord, which keeps recogniser state between calls, while at rest a single-shot timer
 * leads to onChordTimer. Both paths name the chord through chordPanelText.
 */
#include "status_bar.h"

#include "chord_detection.h"
#include "chord_names.h"
#include "compiled_score.h"
#include "document_access.h"
#include "information_panel.h"
#include "mix_automation.h"
#include "score_page.h"
#include "shown_chord.h"
#include "shown_text.h"
#include "tick_grid.h"
#include "timing_sequence.h"

#include <QFontMetrics>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace doc = zoza::doc;

namespace {

// "3 1/2" beats: whole beats, then the rest as a reduced fraction of the unit.
QString beatCount(qint64 ticks, qint64 unit)
{
    // With a unit of 480, 1680 ticks give 3 whole and 240 left over; the common divisor 240
    // reduces that to "3 1/2". A count below one unit shows the fraction alone. The unit must not
    // be zero.
    const qint64 whole = ticks / unit;
    const qint64 rest = ticks % unit;
    if (rest == 0)
        return QString::number(whole);
    const qint64 g = std::gcd(rest, unit);
    QString text = whole != 0 ? QString::number(whole) + QLatin1Char(' ') : QString();
    return text + QStringLiteral("%1/%2").arg(rest / g).arg(unit / g);
}

QString clockText(double milliseconds)
{
    // Part seconds are dropped and negative times show as zero. Minutes are not carried into
    // hours: 125900 ms gives "02:05" and 75 minutes gives "75:00".
    const qint64 seconds = std::max<qint64>(0, qint64(milliseconds / 1000));
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString songText(const zoza::Json& song, const char* key)
{
    // A missing key or a value that is not a string counts as empty, so statusTitleText leaves
    // that part out.
    const auto it = song.find(key);
    return it != song.end() && it->is_string() ? zoza::shownText(it->get_ref<const std::string&>()).trimmed()
                                               : QString();
}

} // namespace

// The song line: "Artist - Title (Subtitle)".
QString statusTitleText(const QString& title, const QString& artist, const QString& subtitle)
{
    // The dash appears only when both artist and title are present. A subtitle alone gives just
    // "(Subtitle)", without a leading space.
    QString text = title;
    if (!artist.isEmpty())
        text = title.isEmpty() ? artist : artist + QStringLiteral(" - ") + title;
    if (!subtitle.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QLatin1Char('(') + subtitle + QLatin1Char(')');
    return text;
}

namespace zoza::window {

StatusBar::StatusBar(Context context)
    : context(std::move(context))
{
    chordTimer.setSingleShot(true);
    chordTimer.setInterval(250);
    QObject::connect(&chordTimer, &QTimer::timeout, [this] { onChordTimer(); });
}

void StatusBar::holdChord()
{
    chordTimer.stop();
}

void StatusBar::showChordAfter(int milliseconds)
{
    // Starting with a time replaces the timer's stored interval and restarts a wait already under
    // way.
    chordTimer.start(milliseconds);
}

void StatusBar::forgetChord()
{
    // lastChord has to go along with the recogniser state: otherwise updateChord could take the
    // next result for the one already shown and leave the panel's text alone.
    recognizerState = {};
    lastChord = {};
}

void StatusBar::fitPanelWidth(InformationPanel* panel)
{
    // Text of 80 pixels with side margins of 26 and 7 and no label margin gives 80 + 33 + 2 = 115.
    // The width is set only when it differs, which spares the status bar needless layout work.
    const QMargins margins = panel->contentsMargins();
    const int width = panel->fontMetrics().horizontalAdvance(panel->text()) + margins.left() + margins.right()
                      + 2 * panel->margin() + 2;
    if (width != panel->minimumWidth() || width != panel->maximumWidth())
        panel->setFixedWidth(width);
}

void StatusBar::showTitleOrMessage()
{
    // The panels fill the whole status bar, so a message would have no room
    // of its own: it takes the title's place, the one panel that stretches,
    // until it times out or is cleared.
    const QString message = context.messages.currentMessage();
    const QString& text = message.isEmpty() ? title : message;
    context.panels[5]->setText(text);
    context.panels[5]->setToolTip(text);
}

void StatusBar::refresh()
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    const std::array<InformationPanel*, 8>& statusPanels = context.panels;
    ScorePage* scorePage = &context.scoreView;
    if (!score || score->tracks.empty() || !statusPanels[0])
        return;
    const Selection at = context.cursor();
    // The check for an empty track list above keeps the upper bound at 0 or more, as std::clamp
    // requires.
    const int trackIndex = std::clamp(at.track, 0, int(score->tracks.size()) - 1);
    const zoza::Track& track = score->tracks[size_t(trackIndex)];
    const bool playing = context.playbackRunning();

    // Page.
    InformationPanel* page = statusPanels[0];
    page->setVisible(scorePage->pageMode);
    const QPointF centre = scorePage->cursorRect().center();
    const std::vector<QRectF>& pages = scorePage->pages;
    // Finds the first page whose bottom edge is not above the cursor's centre, which needs the
    // pages ordered from top to bottom. The centre may still lie in a gap or beside that page,
    // hence the contains test; page 1 is shown then.
    const auto found = std::lower_bound(pages.begin(), pages.end(), centre.y(),
                                        [](const QRectF& r, double y) { return r.y() + r.height() < y; });
    const int pageNumber = found != pages.end() && found->contains(centre) ? int(found - pages.begin()) + 1 : 1;
    page->setText(QStringLiteral("Page %1 of %2").arg(pageNumber).arg(pages.size()));

    // Position.
    statusPanels[1]->setText(QStringLiteral("Bar %1 of %2").arg(at.bar + 1).arg(score->barCount));

    // Meter and filling of the cursor voice.
    if (at.bar >= 0 && size_t(at.bar) < track.bars.size()) {
        const zoza::Bar& bar = track.bars[size_t(at.bar)];
        const int voice = std::clamp(at.voice, 0, 1);
        // Ticks in one beat of the meter, so a bar in 6/8 is counted in eighths. The lower limit
        // of 1 prevents a division by zero.
        const qint64 unit = zoza::ticksPerWhole / std::max(1, bar.denominator);
        const qint64 filled = std::llround(bar.voiceLength[voice]);
        statusPanels[2]->setText(
            QStringLiteral("%1 of %2 Beats").arg(beatCount(filled, unit), beatCount(bar.length, unit)));
        InformationPanel* validity = statusPanels[3];
        int symbol = 0;
        if (!bar.voiceUsed[voice]) {
            validity->setText(QStringLiteral("Bar Empty"));
        } else {
            // Both lengths are compared in thousandths of a quarter note, so tiny fractions in the
            // voice length do not matter: in a 3/4 bar, 2.9998 quarters round to 3000 and count as
            // complete.
            const qint64 have = std::llround(bar.voiceLength[voice] / double(zoza::ticksPerQuarter) * 1000);
            const qint64 want = std::llround(bar.length / double(zoza::ticksPerQuarter) * 1000);
            if (have == want) {
                validity->setText(QStringLiteral("Bar Completed"));
                symbol = 2;
            } else {
                validity->setText(have < want ? QStringLiteral("Bar Incomplete") : QStringLiteral("Bar Exceeded"));
                // A deferred mismatch still gets its text but no warning symbol.
                symbol = bar.mismatchDeferred ? 0 : 1;
            }
        }
        if (symbol != validity->symbol) {
            validity->symbol = symbol;
            // The wider left margin makes room for the symbol. fitPanelWidth at the end of the
            // refresh counts it, so the margin must be set before then.
            validity->setContentsMargins(symbol != 0 ? 26 : 7, 0, 7, 0);
            validity->update();
        }
    }

    // Chord: while stopped, shown a moment after the cursor settles.
    InformationPanel* chord = statusPanels[7];
    chord->show();
    // Stopped for both branches, so a wait begun at rest cannot run on into playback.
    chordTimer.stop();
    if (playing) {
        updateChord(context.playbackScoreTick());
    } else {
        // Recognition from the last playback must not carry over into the next one.
        forgetChord();
        chord->setText(QStringLiteral("—"));
        // Always the full settling time: a click may have asked for the
        // chord at once, which must not shorten the next wait.
        if (!scorePage->dragging)
            chordTimer.start(250);
    }

    // Track and title.
    statusPanels[4]->setText(zoza::shownText(track.name));
    statusPanels[4]->setToolTip(statusPanels[4]->text());
    const zoza::Json& song = score->document.at(doc::document::song);
    title =
        zoza::shownText(statusTitleText(songText(song, doc::song::title), songText(song, doc::song::artist),
                                        songText(song, doc::song::subtitle)));
    showTitleOrMessage();

    // Time, on a sequence of the score kept until the score changes: the
    // score view's timing (tempo map and played bars, no events), which a
    // long score builds in a fraction of the time its notes' events take.
    const MemoryUndoStack& history = context.session.history;
    // The score's address with the history's index and count stands for one score state. While all
    // three are unchanged, refreshes reuse the timing.
    const auto key = std::make_tuple(static_cast<const void*>(score.get()), history.index(), history.count());
    if (key != timingKey) {
        // Stored before the build, so a build that throws is not repeated on each refresh; the
        // empty sequence stays until the key changes.
        timingKey = key;
        try {
            timing = zoza::midi::timingSequence(*score, zoza::buildMixAutomation(*score).tempo);
        } catch (const std::exception&) {
            timing = {};
        }
    }
    const qint64 hint = playing ? context.playerPosition() : 0;
    const double total = timing.millisecondsAt(timing.endTick);
    const double now = timing.millisecondsAt(timing.timelineTick(scorePage->cursorTick(), hint));
    statusPanels[6]->setText(clockText(now) + QStringLiteral(" / ") + clockText(total));

    // The title panel is left out because it stretches, and a fixed width would stop that.
    for (int i = 0; i < 8; ++i)
        if (i != 5)
            fitPanelWidth(statusPanels[size_t(i)]);
}

QString StatusBar::chordPanelText(int root, int type, qint64 from, qint64 to, bool range) const
{
    const int track = context.scoreView.currentTrack;
    return zoza::chordDisplayName(zoza::shownChord(*context.session.score, track, root, type, from, to, range,
                                                   context.displayTransposition(track)));
}

void StatusBar::updateChord(qint64 tick)
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    if (!score || !context.playbackRunning() || score->tracks.empty())
        return;
    // Keeps the last bar starting at or before the tick, relying on bars in ascending order: with
    // starts 0, 1920 and 3840, tick 2000 gives 1920. The first track's bars serve for the whole
    // score.
    qint64 barStart = 0;
    for (const zoza::Bar& bar : score->tracks.front().bars)
        if (bar.start <= tick)
            barStart = bar.start;
    const zoza::ChordObservation observation = zoza::chordObservationAt(*score, tick);
    zoza::RecognizedChord prior;
    // A chord that chordAt finds for this tick goes to the recogniser as the prior, next to what
    // is observed at the tick.
    if (const auto fromScore = zoza::chordAt(*score, tick, tick, false)) {
        prior.root = fromScore->root;
        prior.type = fromScore->type;
        prior.valid = true;
    }
    const zoza::RecognizedChord result = zoza::recognizeChord(recognizerState, tick, observation, prior, barStart);
    const int bar = context.scoreView.cursorBar;
    const int track = context.scoreView.currentTrack;
    // Nothing is rewritten while the result stays the same. Bar and track are compared too, since
    // the displayed name depends on the track and its transposition. Two results without a chord
    // are equal whatever their root and type.
    if (lastChord.bar == bar && lastChord.track == track && lastChord.found == result.valid
        && (!result.valid || (lastChord.root == result.root && lastChord.type == result.type)))
        return;
    InformationPanel* panel = context.panels[7];
    panel->setText(result.valid ? chordPanelText(result.root, result.type, tick, tick, false) : QStringLiteral("—"));
    lastChord = {result.root, result.type, result.valid, bar, track};
    fitPanelWidth(panel);
}

void StatusBar::onChordTimer()
{
    const std::shared_ptr<zoza::Score>& score = context.session.score;
    const ScorePage* scorePage = &context.scoreView;
    // Conditions are checked again because playback, a drag or a change of score may have begun
    // since the timer was started.
    if (!score || context.playbackRunning() || scorePage->dragging || !context.panels[7])
        return;
    // The same ticks and range flag serve both the search and the naming, so the name belongs to
    // the place that was searched.
    const auto [from, to, range] = scorePage->cursorOrSelectionTicks();
    const auto found = zoza::chordAt(*score, from, to, range);
    InformationPanel* panel = context.panels[7];
    panel->setText(found ? chordPanelText(found->root, found->type, from, to, range) : QStringLiteral("—"));
    fitPanelWidth(panel);
}

} // namespace zoza::window
