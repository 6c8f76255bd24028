#pragma once

// The small dialog that the bar-level clipboard commands and the bar-clearing
// command open before they act. Its face follows its title: "Paste" asks
// where the clipboard's bars go and how many times; "Cut" asks for a bar
// range (a cut always takes every track); any other title ("Copy", "Clear
// Bars") asks for a bar range and whether it covers the current track or all
// tracks. The dialog only collects the choice: the caller reads the widgets
// after exec().

#include "zoza_json_fwd.h"

#include <QDialog>
#include <QString>

class QRadioButton;
class QSpinBox;

namespace zoza::dialogs {

class ClipboardRange : public QDialog
{
public:
    // `song` is a song object (only its bar count is read); `bar` the
    // 0-based cursor bar; `canPaste` whether bars are on the clipboard (the
    // Paste face's OK is enabled only then).
    ClipboardRange(const zoza::Json& song, int track, int bar, const QString& title, bool canPaste,
                   QWidget* parent);
    ~ClipboardRange() override;

    // Paste face: "Paste N bar(s) (all tracks|current track)?". Other faces
    // have no confirmation and are left as they are.
    void setPasteConfirmation(int barCount, bool allTracks);
    // The 0-based last bar of the range; in the Paste face the paste bar.
    int lastBar() const;

    QSpinBox* FirstBar = nullptr;   // 1-based
    QSpinBox* LastBar = nullptr;    // 1-based
    QSpinBox* PasteCount = nullptr; // 1..9999
    QRadioButton* AllTracks = nullptr;
    QRadioButton* CurrentTrackOnly = nullptr;
    QRadioButton* PasteAtSelection = nullptr;
    QRadioButton* PasteBeforeSelection = nullptr;
    QRadioButton* PasteAtEnd = nullptr;
    int track = 0;
    QString title;
};

} // namespace zoza::dialogs
