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

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
