// The lower pane's sizes and contents: the splitter's fit, the interface
// size, the mixer's number and instrument columns, the overview's markers and
// cursor marks.

#include "lower_pane.h"

#include "compiled_score.h"
#include "document_access.h"
#include "mixer_widgets.h"
#include "patch_library.h"
#include "preferences.h"
#include "track_overview.h"
#include "score_page.h"
#include "shown_text.h"

#include <QColor>
#include <QHeaderView>
#include <QLayout>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Row height of each interface size (the "View/TimelineSize" preference).
constexpr int rowHeights[] = {20, 24, 30};
// Column widths in pixels at the middle row height of 24, one per mixer column 0 to 9.
// applyInterfaceSize scales them by row height / 24, so the 150 of column 1 becomes 125 at 20 and
// 188 at 30 (187.5 rounded).
constexpr int mixerBaseWidths[] = {26, 150, 21, 21, 28, 24, 26, 175, 105, 115};

// Works out the scroll bar's height from the policy and the section widths instead of asking
// whether the bar is visible now, so the answer holds even before Qt has shown or hidden it.
int scrollBarNeed(const QAbstractScrollArea* area, const QHeaderView* header)
{
    const QScrollBar* bar = area->horizontalScrollBar();
    const Qt::ScrollBarPolicy policy = area->horizontalScrollBarPolicy();
    const bool shown = policy == Qt::ScrollBarAlwaysOn ||
                       (policy == Qt::ScrollBarAsNeeded && header->length() > area->viewport()->width());
    return shown ? bar->sizeHint().height() : 0;
}

// A QFont is sized either in points or in pixels, and pointSizeF() is not positive in the pixel
// case, so each kind is scaled in its own unit. The floors keep small sizes readable: 8 pt at
// 20/24 would be 6.67 and stays at 7.
QFont scaledFont(QFont font, double s)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(7.0, font.pointSizeF() * s));
    else
        font.setPixelSize(std::max(8, int(std::lround(font.pixelSize() * s))));
    return font;
}

} // namespace

namespace zoza::window {

// The initialisers read this->context because the parameter of the same name has already been
// moved from. The context member must stay declared before the others, since they are set from it.
// The score member is a reference to the session's pointer, so a score replaced there is seen here
// without any update.
LowerPane::LowerPane(Context context)
    : context(std::move(context))
    , score(this->context.session.score)
    , mixer(&this->context.mixer)
    , overview(&this->context.overview)
    , scorePage(&this->context.scoreView)
{
}

LowerPane::~LowerPane() = default;

// Sizes the lower pane to the taller of the two tables' needs, so neither has to scroll vertically
// while the window has room. Does nothing without the splitter, without a score or before the
// splitter has a height.
void LowerPane::fit()
{
    auto* paneSplitter = context.window.findChild<QSplitter*>(QStringLiteral("ScorePaneSplitter"));
    if (!paneSplitter || !score || paneSplitter->height() <= 0)
        return;
    // The overview as wide as the pane leaves it now, whether or not the
    // pane's layout has yet followed a change of the mixer's width: whether
    // the overview needs its scroll bar must not depend on when this runs.
    if (QWidget* pane = paneSplitter->widget(1); pane && pane->layout())
        pane->layout()->activate();
    // The mixer's row heights serve for both tables: each has a row per track, and
    // applyInterfaceSize gives both the same row height.
    const int rows = mixer->verticalHeader()->length();
    const int overviewNeed = rows + overview->horizontalHeader()->height() + 2 * overview->frameWidth() +
                             scrollBarNeed(overview, overview->horizontalHeader());
    // The marker strip counts on the mixer's side as well: the overview's header height already
    // includes it, and the TrackMarkerGap widget is given that same height, which keeps the rows
    // of both tables level.
    const int mixerNeed = rows + mixer->horizontalHeader()->height() + 2 * mixer->frameWidth() +
                          scrollBarNeed(mixer, mixer->horizontalHeader()) + overview->markerHeader->markerHeight;
    const int available = paneSplitter->height() - paneSplitter->handleWidth();
    // The score keeps its 180 px before the pane gets what it needs. With 600 available and a need
    // of 500, the pane gets 420; with 180 or less available it shrinks to 1, not to zero or below.
    const int lower = std::min(std::max(mixerNeed, overviewNeed), std::max(1, available - 180));
    paneSplitter->setSizes({available - lower, lower});
}

void LowerPane::requestFit()
{
    if (fitQueued)
        return;
    // Stays set until the queued call runs, so further requests return early and a burst of
    // changes costs one fit. The window is the timer's context object, so Qt drops the call if the
    // window is destroyed first.
    fitQueued = true;
    QTimer::singleShot(0, &context.window, [this] {
        // Cleared before fit() runs, so a request raised while fitting queues another pass and is
        // not lost.
        fitQueued = false;
        fit();
    });
}

// Derives all sizes from one row height r and the factor s = r / 24, which is 1 at the middle
// size. It can run again at any time, for instance after rows were added, because nothing is
// scaled from a previous result.
void LowerPane::applyInterfaceSize()
{
    // A stored preference outside 0 to 2 takes the nearest size instead of reading past the array.
    const int r = rowHeights[std::clamp(context.preferences.timelineSize, 0, 2)];
    const double s = r / 24.0;
    // The row height applied last is kept on the mixer (none after construction).
    const QVariant applied = mixer->property("AppliedRowHeight");
    // -1 equals no row height, so the first call always ends in a fit request.
    const int previous = applied.isValid() ? applied.toInt() : -1;
    mixer->setProperty("AppliedRowHeight", r);

    // Scaled from the window's font, not from the tables' own, so repeated calls do not shrink or
    // grow the text step by step.
    const QFont font = scaledFont(context.window.font(), s);
    MarkerHeader* header = overview->markerHeader;
    mixer->setFont(font);
    overview->setFont(font);
    mixer->horizontalHeader()->setFont(font);
    header->setFont(font);

    // Mixer columns, at least as wide as their header texts.
    const QFontMetrics metrics(font);
    for (int c = 0; c < 10; ++c) {
        // Column 0 is wider in the multitrack view because it holds buttons there.
        // updateTrackNumberColumn uses the same 32 and 26, and the two must agree.
        const int base = c == 0 && context.multitrack ? 32 : mixerBaseWidths[c];
        const QTableWidgetItem* label = mixer->horizontalHeaderItem(c);
        const int text = label ? metrics.horizontalAdvance(label->text()) + 8 : 0;
        mixer->setColumnWidth(c, std::max({18, int(std::lround(base * s)), text}));
    }
    mixer->setFixedWidth(mixer->horizontalHeader()->length() + 2 * mixer->frameWidth() + 4);

    // Overview cells and the header's strips.
    overview->cellSize = r;
    header->sectionSize = r;
    // Equal minimum, maximum and default sizes pin every section to r. setOverviewContent relies
    // on this: the columns it adds get the right width without being resized.
    header->setMinimumSectionSize(r);
    header->setMaximumSectionSize(r);
    header->setDefaultSectionSize(r);
    // The marker strip takes no height while there are no markers. At r = 30 the strips are 24
    // (23.75 rounded) and 20 high, the number strip growing further if the font needs it.
    // updateMarkerHeader repeats these formulas, so a change here belongs there too.
    header->markerHeight = header->markers.isEmpty() ? 0 : int(std::lround(r * 19 / 24.0));
    header->numberHeight = std::max(int(std::lround(r * 16 / 24.0)), QFontMetrics(header->font()).height() + 4);
    header->setFixedHeight(header->markerHeight + header->numberHeight);
    header->updateGeometry();
    header->viewport()->update();
    QHeaderView* rowsHeader = overview->verticalHeader();
    rowsHeader->setMinimumSectionSize(r);
    rowsHeader->setMaximumSectionSize(r);
    rowsHeader->setDefaultSectionSize(r);
    for (int c = 0; c < overview->columnCount(); ++c)
        overview->setColumnWidth(c, r);
    for (int row = 0; row < overview->rowCount(); ++row)
        overview->setRowHeight(row, r);
    overview->viewport()->update();

    // The mixer's header matches only the number strip; TrackMarkerGap, sized below, makes up for
    // the marker strip.
    mixer->horizontalHeader()->setFixedHeight(header->numberHeight);

    // Mixer rows: names, switches and sliders.
    const int toggleSide = int(std::lround(18 * s));
    for (int row = 0; row < mixer->rowCount(); ++row) {
        mixer->setRowHeight(row, r);
        // The font role of an item overrides the table's font, so the bold name font has to be set
        // again whenever the size changes.
        if (QTableWidgetItem* name = mixer->item(row, 1)) {
            QFont bold = font;
            bold.setWeight(QFont::Bold);
            name->setData(Qt::FontRole, bold);
        }
        // Columns 2 and 3 hold the switches as cell widgets, which do not follow the row height by
        // themselves. A row whose widgets are not built yet is passed over.
        for (int c : {2, 3})
            if (QWidget* cell = mixer->cellWidget(row, c))
                for (QToolButton* toggle : cell->findChildren<QToolButton*>()) {
                    toggle->setFixedSize(toggleSide, toggleSide);
                    toggle->setFont(font);
                }
        // Column 8 is the volume and 9 the pan. The pan cell gets wide, uneven side margins, 17
        // left and 9 right at the middle size, while the volume cell keeps 1 px all round.
        for (int c : {8, 9}) {
            QWidget* cell = mixer->cellWidget(row, c);
            if (!cell)
                continue;
            if (QLayout* layout = cell->layout())
                layout->setContentsMargins(c == 9 ? int(std::lround(17 * s)) : 1, 1, c == 9 ? int(std::lround(9 * s)) : 1,
                                           1);
            for (QSlider* slider : cell->findChildren<QSlider*>()) {
                slider->setFont(font);
                slider->setMinimumWidth(int(std::lround(45 * s)));
                slider->setMaximumHeight(int(std::lround(22 * s)));
                // Setting a dynamic property does not schedule a repaint by itself, hence the
                // update() after it.
                slider->setProperty("HandleWidth", int(std::lround(24 * s)));
                slider->update();
            }
        }
    }

    overview->horizontalScrollBar()->setProperty("ThumbPixels", int(std::lround(48 * s)));
    if (QWidget* gap = context.window.findChild<QWidget*>(QStringLiteral("TrackMarkerGap")))
        gap->setFixedHeight(header->markerHeight);
    if (r != previous)
        requestFit();
}

// Switches column 0 between plain numbers and checkable buttons. It handles both directions, so it
// can be called after the view mode, the rows or the excluded tracks change.
void LowerPane::updateTrackNumberColumn()
{
    if (!mixer)
        return;
    // The item writes below would otherwise emit itemChanged and look like the user toggling a
    // track.
    const QSignalBlocker blocker(mixer);
    const int cell = overview ? overview->cellSize : 24;
    mixer->setColumnWidth(0, std::max(18, int(std::lround(cell / 24.0 * (context.multitrack ? 32 : 26)))));
    mixer->setFixedWidth(mixer->horizontalHeader()->length() + 2 * mixer->frameWidth() + 4);
    for (int row = 0; row < mixer->rowCount(); ++row) {
        QTableWidgetItem* item = mixer->item(row, 0);
        if (!item)
            continue;
        const bool included = !scorePage->excludedTracks.count(row);
        // Removes the item's built-in check box, flag and stored state both. The visibility lives
        // in UserRole + 1 instead, and is invalid outside the multitrack view.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        item->setData(Qt::CheckStateRole, QVariant());
        item->setData(Qt::UserRole + 1, context.multitrack ? QVariant(included) : QVariant());
        item->setText(context.multitrack ? QString() : QString::number(row + 1));
        if (!context.multitrack) {
            mixer->removeCellWidget(row, 0);
            continue;
        }
        auto* button = qobject_cast<QToolButton*>(mixer->cellWidget(row, 0));
        // An existing button is reused, so the click handler is connected once per button and not
        // once per refresh.
        if (!button) {
            button = new TrackVisibilityButton(mixer);
            button->setCheckable(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setCursor(Qt::PointingHandCursor);
            button->setObjectName(QStringLiteral("MultitrackTrack_%1").arg(row));
            mixer->setCellWidget(row, 0, button);
            QTableWidget* table = mixer;
            // The click only writes the item's role. No blocker is active by then, so the table
            // emits itemChanged and the edit continues from there. The item is looked up at click
            // time because it may have been replaced since.
            QObject::connect(button, &QToolButton::clicked, &context.window, [table, row](bool on) {
                if (QTableWidgetItem* shown = table->item(row, 0))
                    shown->setData(Qt::UserRole + 1, on);
            });
        }
        const QSignalBlocker buttonSignals(button);
        button->setText(QString::number(row + 1));
        button->setChecked(included);
        button->setToolTip(included ? QStringLiteral("Included in multitrack view")
                                    : QStringLiteral("Excluded from multitrack view"));
    }
}

// Rebuilds the marker list from scratch and resizes the header to suit. Without a score, or
// without markers, the strip and the gap beside it collapse to zero.
void LowerPane::updateMarkerHeader()
{
    // The markers of the measure headers, in bar order.
    QList<MarkerHeader::Marker> markers;
    if (score) {
        namespace doc = zoza::doc;
        const zoza::Json& headers = score->document.at(doc::document::song).at(doc::song::measureHeaders);
        for (size_t bar = 0; bar < headers.size(); ++bar) {
            // A missing marker and a null one both come out as a non-object here, and the bar is
            // skipped.
            const zoza::Json marker = headers.at(bar).value(doc::measureHeader::marker, zoza::Json());
            if (!marker.is_object())
                continue;
            MarkerHeader::Marker entry;
            entry.bar = int(bar);
            entry.title = zoza::shownText(marker.value(doc::marker::title, std::string()));
            entry.color = QColor(55, 125, 195);
            const zoza::Json colour = marker.value(doc::marker::color, zoza::Json());
            if (colour.is_object()) {
                const int r = colour.value(doc::color::r, 55);
                const int g = colour.value(doc::color::g, 125);
                const int b = colour.value(doc::color::b, 195);
                const auto inRange = [](int v) { return v >= 0 && v <= 255; };
                // Components missing from the colour fall back one by one to the default's, but
                // one outside 0 to 255 makes the whole colour invalid: r = 300 gives QColor(), not
                // a clamped red.
                entry.color = inRange(r) && inRange(g) && inRange(b) ? QColor(r, g, b) : QColor();
            }
            markers.append(entry);
        }
    }
    MarkerHeader* header = overview->markerHeader;
    header->markers = markers;
    header->markerHeight = markers.isEmpty() ? 0 : int(std::lround(header->sectionSize * 19 / 24.0));
    header->numberHeight =
        std::max(int(std::lround(header->sectionSize * 16 / 24.0)), QFontMetrics(header->font()).height() + 4);
    header->setFixedHeight(header->markerHeight + header->numberHeight);
    header->updateGeometry();
    header->viewport()->update();
    if (QWidget* gap = context.window.findChild<QWidget*>(QStringLiteral("TrackMarkerGap")))
        gap->setFixedHeight(header->markerHeight);
}

// Cheap enough to call at every cursor or playhead move: a row whose program is unchanged is
// skipped before any name is looked up or any item written.
void LowerPane::updateInstrumentColumn(qint64 tick)
{
    if (!score || !scorePage || !context.patchLibrary || score->tracks.empty() || !mixer)
        return;
    // While the mix automation is marked dirty its values are not used, and the rows show the
    // tracks' own instruments.
    const bool automated = !scorePage->automationDirty;
    for (int row = 0; row < mixer->rowCount() && size_t(row) < score->tracks.size(); ++row) {
        QTableWidgetItem* item = mixer->item(row, 7);
        if (!item)
            continue;
        const zoza::Track& track = score->tracks[size_t(row)];
        int program = track.instrument;
        if (automated && size_t(row) < scorePage->mixAutomation.tracks.size())
            program = int(std::lround(scorePage->mixAutomation.tracks[size_t(row)][0].valueAt(tick)));
        const QVariant shown = item->data(Qt::UserRole + 30);
        // The role remembers the program, not the text. Code that changes what a program is
        // called, such as the port or its patch name, must clear the role for the row to be
        // rebuilt.
        if (shown.isValid() && shown.toInt() == program)
            continue;
        QString text = instrumentName(track, row, program);
        // The asterisk marks a program that automation has set at this tick and that differs from
        // the track's own.
        if (program != track.instrument)
            text += QStringLiteral(" *");
        if (item->text() != text)
            item->setText(text);
        if (item->toolTip() != text)
            item->setToolTip(text);
        item->setData(Qt::UserRole + 30, program);
    }
}

// Resolves the name in steps: track to port, port to patch name, patch name to the list of program
// names. Percussion under General MIDI uses the fixed kit table instead.
QString LowerPane::instrumentName(const zoza::Track& track, int trackIndex, int program) const
{
    namespace doc = zoza::doc;
    int port = 1;
    if (score) {
        const zoza::Json& tracks = score->document.at(doc::document::song).at(doc::song::tracks);
        if (trackIndex >= 0 && size_t(trackIndex) < tracks.size())
            port = tracks.at(size_t(trackIndex)).value(doc::track::port, 1);
    }
    // Ports count from 1 and the patch names from 0. The clamp keeps a port of 0 or 9 in the
    // document from indexing outside the four names.
    port = std::clamp(port, 1, 4);
    const QString patchName = context.preferences.patches[size_t(port - 1)];
    // An unknown patch name falls back to General MIDI, the library's first.
    bool known = false;
    const std::shared_ptr<PatchLibrary>& patchLibrary = context.patchLibrary;
    if (patchLibrary)
        for (const InstrumentPatch& patch : patchLibrary->patches())
            known = known || patch.name == patchName;
    const bool generalMidi = !known || patchName == QLatin1String("General MIDI");
    if (program < 0)
        program = track.instrument;
    if (track.isPercussionTrack && generalMidi) {
        static const std::pair<int, const char*> kits[] = {
            {0, "Standard Drum Kit"},    {8, "Room Drum Kit"},   {16, "Power Drum Kit"},
            {24, "Electronic Drum Kit"}, {25, "TR-808 Drum Kit"}, {32, "Jazz Drum Kit"},
            {40, "Brush Drum Kit"},      {48, "Orchestra Drum Kit"}, {56, "Sound Effects Kit"}};
        // Only exact program numbers match: 8 is the Room Drum Kit, while 9 falls through to "Drum
        // kit (program 9)".
        for (const auto& [number, name] : kits)
            if (number == program)
                return QString::fromLatin1(name);
        return QStringLiteral("Drum kit (program %1)").arg(program);
    }
    // The program can still be negative here if the track's own instrument is.
    if (program < 0 || !patchLibrary)
        return QStringLiteral("Unassigned");
    const QStringList& names = patchLibrary->find(patchName);
    return program < names.size() ? names.at(program) : QStringLiteral("Unassigned");
}

void LowerPane::showCursor(const Selection& at)
{
    // -1 in all three marks no selection.
    int row = -1;
    int first = -1;
    int last = -1;
    if (scorePage->selectionActive) {
        row = at.track;
        // The anchor may lie after the end when the selection was made backwards: anchor 7 and end
        // 3 give bars 3 to 7.
        first = std::min(scorePage->selectionAnchor.bar, scorePage->selectionEnd.bar);
        last = std::max(scorePage->selectionAnchor.bar, scorePage->selectionEnd.bar);
    }
    // Repaints only when a mark really moved, as cursor moves within one bar change nothing in the
    // overview.
    if (overview->cursorRow != at.track || overview->cursorBar != at.bar || overview->selectionRow != row
        || overview->selectionFirstBar != first || overview->selectionLastBar != last) {
        overview->cursorRow = at.track;
        overview->cursorBar = at.bar;
        overview->selectionRow = row;
        overview->selectionFirstBar = first;
        overview->selectionLastBar = last;
        overview->viewport()->update();
    }
}

// Needs a score and a valid track index; neither is checked here.
QColor LowerPane::trackColour(int track) const
{
    namespace doc = zoza::doc;
    const zoza::Json& tracks = score->document.at(doc::document::song).at(doc::song::tracks);
    const zoza::Json& object = tracks.at(size_t(track));
    if (object.contains(doc::track::color)) {
        const zoza::Json& color = object.at(doc::track::color);
        const int r = color.value(doc::color::r, 80);
        const int g = color.value(doc::color::g, 130);
        const int b = color.value(doc::color::b, 190);
        if (r > 255 || g > 255 || b > 255)
            return QColor();
        return QColor(r, g, b);
    }
    // Steps the hue by 67 degrees per track, so neighbours differ clearly: tracks 0 to 3 get 210,
    // 277, 344 and 51. As 67 and 360 share no factor, a hue repeats only after 360 tracks.
    return QColor::fromHsv((track * 67 + 210) % 360, 160, 190, 255);
}

void LowerPane::setOverviewContent()
{
    namespace doc = zoza::doc;
    // Old items and flags go first, so nothing of the previous score remains. The overview holds a
    // plain pointer to the score, so this must run again whenever the session's score is replaced.
    overview->clear();
    overview->score = score.get();
    overview->barHasNotes.clear();
    overview->rowColours.clear();
    if (!score) {
        overview->setRowCount(0);
        overview->setColumnCount(0);
        return;
    }
    // Every column is one cell wide: the header's fixed section size, which
    // new columns take on their own (one resize per bar costs a relayout of
    // the header each, which a long score feels on every change of its
    // length).
    overview->setRowCount(int(score->tracks.size()));
    overview->setColumnCount(score->barCount);
    const zoza::Json& headers = score->document.at(doc::document::song).at(doc::song::measureHeaders);
    for (int bar = 0; bar < score->barCount; ++bar) {
        auto* item = new QTableWidgetItem(QString::number(bar + 1));
        const zoza::Json& marker = headers.at(size_t(bar)).at(doc::measureHeader::marker);
        if (!marker.is_null())
            item->setToolTip(zoza::shownText(marker.value(doc::marker::title, std::string())));
        overview->setHorizontalHeaderItem(bar, item);
    }
    // The colours are passed as a function, which reads the document's track colours when it is
    // called.
    overview->setContent(score.get(), [this](int track) { return trackColour(track); });
}

void LowerPane::refreshOverviewCell(int track, int bar)
{
    overview->refreshCell(track, bar);
}

} // namespace zoza::window
