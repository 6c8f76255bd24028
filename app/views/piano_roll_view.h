#pragma once

// The piano-roll page of the main window's editor stack: the note grid in a
// scroll area, the bar ruler above it, the pitch gutter left of it and two
// zoom sliders. It keeps the view state the main window pushes into it, copies
// it into the canvas, keeps the three children scrolled together, turns wheel
// events into zooming or scrolling, follows the playhead and the cursor, and
// forwards the canvas's and the gutter's callbacks to its own, which the main
// window binds. Editing is the window's: the view only hands edit records over.
//
// The window gives each of the two scroll bars ("PianoRollHorizontalScrollBar",
// "PianoRollVerticalScrollBar") its flat scroll-bar style after construction.
//
// Interface thread only.

#include "piano_roll_canvas.h"
#include "piano_roll_edit.h"
#include "piano_roll_ruler.h"

#include <QIcon>
#include <QList>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <set>
#include <utility>

class QLabel;
class QScrollArea;
class QSlider;
class QWheelEvent;

namespace zoza {
struct Score;
}

class PianoRollView : public QWidget
{
public:
    PianoRollView(const zoza::Score* score, int track, int voice, QWidget* parent = nullptr);
    ~PianoRollView() override;

    // The display text of a wheel modifier combination 0..3 ("Scroll",
    // "Ctrl + Scroll", "Shift + Scroll", "Ctrl + Shift + Scroll").
    static QString wheelText(int combination);

    void setScore(const zoza::Score* score);
    void applyViewState();
    // Incremental refresh after an edit; `changed` holds (track, bar) pairs.
    void updateMeasures(const std::set<std::pair<int, int>>& changed);
    // Moves the canvas playhead; a negative tick hides it.
    void setPlaybackPosition(long long tick, bool follow);
    // Selects track and voice and puts the cursor at the start of the bar.
    void setPosition(int track, int voice, int bar);
    // Cursor to the bar's start, scrolled into view, canvas focused.
    void showBar(int bar);
    void setHorizontalZoom(double factor, bool notify);
    void setVerticalZoom(double factor, bool notify);
    void updateZoomControls();
    void focusCanvas();
    // Zooms or scrolls by the wheel preferences; the window's event filter
    // calls it for wheel events inside the view in the piano-roll view mode.
    void handleWheel(QWheelEvent* event);

    const zoza::Score* score = nullptr;
    PianoRollCanvas* canvas = nullptr;
    PianoRollKeyboardGutter* gutter = nullptr;
    QScrollArea* scrollArea = nullptr;
    PianoRollRuler* ruler = nullptr;
    QWidget* keyboardColumn = nullptr;
    QWidget* rulerCorner = nullptr;
    int track = 0;
    int voice = 0;
    int gridTicks = 240;
    int displayTransposition = 0;
    bool showOtherTracks = false;
    std::set<int> excludedTracks;
    double horizontalZoom = 1.0;
    double verticalZoom = 1.0;
    int horizontalZoomWheel = 1;
    int verticalZoomWheel = 3;
    int horizontalScrollWheel = 2;
    int verticalScrollWheel = 0;
    bool invertHorizontalScroll = false;
    bool invertVerticalScroll = false;
    bool invertHorizontalZoom = false;
    bool invertVerticalZoom = false;
    bool suppressNextAutoScroll = false;
    int horizontalZoomRemainder = 0;
    int verticalZoomRemainder = 0;
    QSlider* horizontalZoomSlider = nullptr;
    QSlider* verticalZoomSlider = nullptr;
    QLabel* horizontalZoomLabel = nullptr;
    QLabel* verticalZoomLabel = nullptr;
    bool positionDirty = true;
    bool shownOnce = false;

    std::function<void(const PianoRollEdit&)> noteEdited;
    std::function<void(const QList<PianoRollEdit>&)> notesEdited;
    std::function<void()> selectionChanged;
    std::function<void(int horizontalPercent, int verticalPercent)> zoomChanged;
    std::function<void(int track, int voice, int bar, int tick)> cursorMoved;
    std::function<bool()> appendBar;
    std::function<void(bool shorter)> inputDurationStep;
    std::function<void(const QPoint& globalPos)> contextMenuRequested;
    std::function<QIcon(const QString& actionId)> actionIcon;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateCanvasWidth();
    void pushVisibleWindow();
    void autoScrollToCursor();
    void scrollBy(bool horizontal, int amount);
};
