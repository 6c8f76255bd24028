#pragma once

// One panel of the main window's status bar: a label with an optional status
// symbol left of its text and a faint separator at its right edge.

#include <QLabel>

#include <functional>

class InformationPanel : public QLabel
{
public:
    using QLabel::QLabel;
    ~InformationPanel() override;

    bool separator = true; // a faint vertical line at the right edge
    int symbol = 0;        // 0 none, 1 warning, 2 complete
    std::function<void()> doubleClicked; // left-button double click
    // A text wider than the panel ends in "…" instead of being cut off
    // mid-letter (the panel that stretches into what the others leave).
    bool elide = false;

    // The text as the panel shows it at its present width.
    QString shownText() const;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
