/*
 * Builds one modal form with three faces, picked by comparing the title with "Paste" and "Cut".
 * The constructor creates the controls of all the faces, lays out those the current face needs,
 * and keeps the others as hidden children, so the public pointers stay valid whichever face is
 * shown. Bars are 1-based in the spin boxes and 0-based in the constructor argument and in
 * lastBar(). Nothing in the song is changed here; the choice lives in the widgets until the caller
 * reads it.
 */
#include "clipboard_range.h"

#include "dialog_kit.h"
#include "document_access.h"
#include "zoza_json.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace zoza::dialogs {

namespace {

// The title is both the window caption and the switch between faces, compared exactly. A caption
// that differs in any way, even in case, falls through to the face with a bar range and a track
// scope.
const QString pasteFace = QStringLiteral("Paste");
const QString cutFace = QStringLiteral("Cut");

QFrame* horizontalLine()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// One width for bar numbers and paste counts keeps the fields equal although their ranges differ.
// The box has no parent yet; a layout or the hiding loops in the constructor must give it one.
QSpinBox* barSpin(const char* name, int minimum, int maximum, int value)
{
    QSpinBox* spin = makeSpinBox(name, minimum, maximum, value);
    spin->setFixedWidth(65);
    return spin;
}

QRadioButton* radio(const char* name, const QString& text, QWidget* parent)
{
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

} // namespace

ClipboardRange::ClipboardRange(const zoza::Json& song, int track, int bar, const QString& title, bool canPaste,
                               QWidget* parent)
    : QDialog(parent), track(track), title(title)
{
    setObjectName(title + QStringLiteral("BarsDialog"));
    setWindowTitle(title);
    const zoza::Json& headers = song.at(doc::song::measureHeaders);
    // A song without measure headers still counts as one bar, so the range 1..bars never turns
    // upside down.
    const int bars = std::max(1, int(headers.size()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);

    // The cursor bar is 0-based, so bar 4 shows as 5 in both boxes, a range of just that bar. A
    // cursor outside the song is clamped into 1..bars.
    FirstBar = barSpin("FirstBar", 1, bars, bar + 1);
    LastBar = barSpin("LastBar", 1, bars, bar + 1);
    PasteCount = barSpin("PasteCount", 1, 9999, 1);
    // Every radio button is a direct child of the dialog, so the five form
    // one exclusive set whatever the face shows.
    AllTracks = radio("AllTracks", QStringLiteral("All tracks"), this);
    CurrentTrackOnly = radio("CurrentTrackOnly", QStringLiteral("Current track only"), this);
    PasteAtSelection = radio("PasteAtSelection", QStringLiteral("Place the clipboard at the selection"), this);
    PasteBeforeSelection =
        radio("PasteBeforeSelection", QStringLiteral("Insert the clipboard before the selection"), this);
    PasteAtEnd = radio("PasteAtEnd", QStringLiteral("Add the clipboard at the end of the score"), this);
    // Connected after both boxes hold their starting values, so setting them up triggers no
    // correction.
    coupleFirstLast(FirstBar, LastBar);

    const bool paste = title == pasteFace;
    if (paste) {
        auto* confirmation = new QLabel(QStringLiteral("Paste at bar %1?").arg(bar + 1));
        confirmation->setObjectName(QStringLiteral("PasteConfirmation"));
        layout->addWidget(confirmation);
        layout->addWidget(horizontalLine());
        // As the five buttons are exclusive, checking this one leaves AllTracks and
        // CurrentTrackOnly both unchecked in the Paste face; neither tells the track scope there.
        PasteAtSelection->setChecked(true);
        layout->addWidget(PasteAtSelection);
        layout->addWidget(PasteBeforeSelection);
        layout->addWidget(PasteAtEnd);
        layout->addWidget(horizontalLine());
        auto* count = new QHBoxLayout;
        count->addWidget(new QLabel(QStringLiteral("Number of pasting")));
        count->addWidget(PasteCount);
        count->addStretch();
        layout->addLayout(count);
        // The unused boxes came without a parent and go into no layout. Without this they would
        // not be deleted with the dialog. FirstBar still matters while hidden: lastBar() reads it.
        for (QWidget* hidden : {static_cast<QWidget*>(FirstBar), static_cast<QWidget*>(LastBar),
                                static_cast<QWidget*>(AllTracks), static_cast<QWidget*>(CurrentTrackOnly)}) {
            hidden->setParent(this);
            hidden->hide();
        }
    } else {
        auto* range = new QHBoxLayout;
        range->addWidget(new QLabel(QStringLiteral("Bars")));
        range->addStretch();
        range->addWidget(FirstBar);
        range->addWidget(new QLabel(QStringLiteral("to")));
        range->addWidget(LastBar);
        layout->addLayout(range);
        if (title == cutFace) {
            // The button is hidden but must be checked, because a caller that reads AllTracks
            // after a cut has to find it true.
            AllTracks->setChecked(true);
            AllTracks->hide();
            CurrentTrackOnly->hide();
            layout->addWidget(new QLabel(QStringLiteral("Cuts bars on all tracks.")));
        } else {
            auto* scope = new QGridLayout;
            scope->addWidget(new QLabel(QStringLiteral("Apply to")), 0, 0);
            scope->addWidget(CurrentTrackOnly, 0, 1);
            scope->addWidget(AllTracks, 1, 1);
            CurrentTrackOnly->setChecked(true);
            layout->addLayout(scope);
        }
        for (QWidget* hidden : {static_cast<QWidget*>(PasteCount), static_cast<QWidget*>(PasteAtSelection),
                                static_cast<QWidget*>(PasteBeforeSelection), static_cast<QWidget*>(PasteAtEnd)}) {
            hidden->setParent(this);
            hidden->hide();
        }
    }

    layout->addWidget(horizontalLine());
    QDialogButtonBox* buttons = addOkCancelButtons(this, layout);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("ApplyClipboard"));
    // Only the Paste face depends on the clipboard; the other faces can always be confirmed.
    ok->setEnabled(!paste || canPaste);
    // The dialog follows the size its contents ask for, so it also adapts when
    // setPasteConfirmation() puts a longer text in the label.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

ClipboardRange::~ClipboardRange() = default;

void ClipboardRange::setPasteConfirmation(int barCount, bool allTracks)
{
    // Found by object name, which only the Paste face assigns; elsewhere the search gives null and
    // the call does nothing. One bar on the current track reads "Paste 1 bar (current track)?",
    // three on all tracks "Paste 3 bars (all tracks)?".
    auto* label = findChild<QLabel*>(QStringLiteral("PasteConfirmation"));
    if (!label)
        return;
    label->setText(QStringLiteral("Paste %1 bar%2 (%3)?")
                       .arg(barCount)
                       .arg(barCount == 1 ? QString() : QStringLiteral("s"))
                       .arg(allTracks ? QStringLiteral("all tracks") : QStringLiteral("current track")));
}

int ClipboardRange::lastBar() const
{
    // In the Paste face FirstBar is hidden and still holds the cursor bar, so a paste at bar 4
    // shows 5 and returns 4. The other faces convert the visible end of the range.
    return title == pasteFace ? FirstBar->value() - 1 : LastBar->value() - 1;
}

} // namespace zoza::dialogs
