#pragma once

// The main window's central splitter: the toolbars and score views above, the
// track pane below. (Its grip handle comes with the lower pane.)

#include <QSplitter>

#include <functional>

class ScorePaneSplitter : public QSplitter
{
public:
    using QSplitter::QSplitter;
    ~ScorePaneSplitter() override;

    // A double click on the handle asks to fit the lower pane.
    std::function<void()> fitRequested;
};
