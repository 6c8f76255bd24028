#pragma once

// The track overview of the lower pane: one row per track, one square cell
// per bar, and its horizontal header with the section markers over the bar
// numbers.

#include <QColor>
#include <QHeaderView>
#include <QList>
#include <QString>
#include <QTableWidget>

#include <functional>
#include <vector>

namespace zoza {
struct Score;
}

class MarkerHeader : public QHeaderView
{
public:
    struct Marker
    {
        int bar = 0;
        QString title;
        QColor color;
    };

    using QHeaderView::QHeaderView;
    ~MarkerHeader() override;

    int markerHeight = 19;
    int numberHeight = 16;
    int sectionSize = 24;
    QList<Marker> markers; // in bar order
    std::function<void(int bar)> markerDoubleClicked;

    QSize sizeHint() const override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

class TrackOverview : public QTableWidget
{
public:
    explicit TrackOverview(QWidget* parent = nullptr);
    ~TrackOverview() override;

    const zoza::Score* score = nullptr;
    std::vector<std::vector<char>> barHasNotes;
    QList<QColor> rowColours;
    int cellSize = 24;
    std::function<void(int row, int bar)> cellClicked;
    MarkerHeader* markerHeader = nullptr;
    int playbackBar = -1;
    int cursorRow = 0;
    int cursorBar = 0;
    int selectionRow = -1;
    int selectionFirstBar = -1;
    int selectionLastBar = -1;

    // Replaces the shown score and recomputes every colour and flag.
    void setContent(const zoza::Score* shown, const std::function<QColor(int)>& colourOf);
    // Recomputes one flag after a one-measure edit and repaints its cell.
    void refreshCell(int row, int bar);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;
};
