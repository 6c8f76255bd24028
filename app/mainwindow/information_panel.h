#pragma once

// One panel of the main window's status bar: a label with an optional status
// symbol left of its text and a faint separator at its right edge.
// (The symbol and separator painting and the double click come with the
// status bar.)

#include <QLabel>

#include <functional>

class InformationPanel : public QLabel
{
public:
    using QLabel::QLabel;
    ~InformationPanel() override;

    bool separator = true; // a faint vertical line at the right edge
    int symbol = 0;        // 0 none, 1 warning, 2 complete
    std::function<void()> doubleClicked;
};
