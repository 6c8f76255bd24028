/*
 * Writes one velocity or one effect flag into the notes of the ticked strings over a bar range.
 * The constructor builds a row per string, whose visible buttons drive a hidden combo box, and
 * accept reads the value from that box. accept copies song to result, lets the range group walk
 * the beats to write the values and then, with "Selection" ticked, copies back the beats that
 * start outside its ticks. song itself is left as it was.
 */
#include "string_setup_dialog.h"

#include "dialog_kit.h"
#include "document_access.h"
#include "range_group.h"
#include "screen_fit.h"
#include "settings_paths.h"
#include "theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace zoza::dialogs {

namespace {

struct Choice {
    QString text;
    QVariant value;
};

// What differs between the three setups. initial is an index into choices and serves both the
// combo box and the button group.
struct Variant {
    const char* objectName;
    const char* title;
    const char* header;
    QList<Choice> choices;
    int initial;
};

Variant variantOf(const QString& noteKey)
{
    if (noteKey == QLatin1String(doc::note::velocity)) {
        QList<Choice> dynamics;
        const char* names[] = {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"};
        // Velocities step by 16 from 15: ppp is 16 * 0 + 15 = 15, the preselected f at index 5 is
        // 95 and fff is 127.
        for (int k = 0; k < 8; ++k)
            dynamics.push_back({QString::fromLatin1(names[k]), 16 * k + 15});
        return {"DynamicOptionsDialog", "Dynamics Setup", "Dynamic value", dynamics, 5};
    }
    const QList<Choice> yesNo = {{QStringLiteral("Yes"), true}, {QStringLiteral("No"), false}};
    if (noteKey == QLatin1String(doc::noteEffect::palmMute))
        return {"PalmMuteDialog", "Palm Mute Setup", "Palm Mute", yesNo, 0};
    return {"LetRingDialog", "Let Ring Setup", "Let Ring", yesNo, 0};
}

QFrame* separatorLine()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setMinimumWidth(70);
    return line;
}

} // namespace

Selector::Selector(const zoza::Json& songObject, int track, int bar, QString key, QWidget* parent)
    : QDialog(parent), song(songObject), noteKey(std::move(key)), result(songObject)
{
    // key has been moved into noteKey by now, so the member must be read here.
    const Variant variant = variantOf(noteKey);
    setObjectName(QString::fromLatin1(variant.objectName));
    setWindowTitle(QString::fromLatin1(variant.title));
    const bool velocity = noteKey == QLatin1String(doc::note::velocity);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    range = new Range(song, track, bar, this);
    range->setTitle(QStringLiteral("Bar Range"));
    // The range starts at bar 1 whatever bar was passed in. The track list is only hidden: accept
    // still reads its check marks.
    range->FirstBar->setValue(1);
    range->TrackScope->hide();
    for (QPushButton* button : range->findChildren<QPushButton*>())
        button->hide();
    layout->addWidget(range);

    useSelection = new QCheckBox(QStringLiteral("Selection"), this);
    useSelection->setObjectName(QStringLiteral("UseSelection"));
    useSelection->setEnabled(false);
    layout->addWidget(useSelection);

    auto* strings = new QGroupBox(QStringLiteral("Strings to affect"), this);
    auto* grid = new QGridLayout(strings);
    grid->setVerticalSpacing(3);
    grid->addWidget(new QLabel(QStringLiteral("String")), 0, 0);
    grid->addWidget(new QLabel(QString::fromLatin1(variant.header)), 0, 2);
    const zoza::Json& tracks = song.at(doc::song::tracks);
    // A track index outside the song gives no rows, and accept then refuses every OK because no
    // string can be ticked.
    const int stringCount =
        track >= 0 && std::size_t(track) < tracks.size() ? int(tracks.at(std::size_t(track)).at(doc::track::strings).size())
                                                         : 0;
    for (int s = 1; s <= stringCount; ++s) {
        auto* check = new QCheckBox(QString::number(s));
        check->setObjectName(QStringLiteral("AffectedString_%1").arg(s));
        auto* box = new QComboBox(strings);
        box->setObjectName(QStringLiteral("StringValue_%1").arg(s));
        for (const Choice& choice : variant.choices)
            box->addItem(choice.text, choice.value);
        box->setCurrentIndex(variant.initial);
        // The box is in no layout and stays hidden; it only holds the row's value for accept.
        box->hide();
        box->setEnabled(false);

        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(1);
        auto* buttons = new QButtonGroup(row);
        buttons->setExclusive(true);
        for (int i = 0; i < variant.choices.size(); ++i) {
            const Choice& choice = variant.choices.at(i);
            QAbstractButton* button = nullptr;
            if (velocity) {
                auto* tool = new QToolButton;
                tool->setCheckable(true);
                tool->setIcon(zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/Note_") + choice.text +
                                                      QStringLiteral(".png")));
                tool->setIconSize(QSize(20, 20));
                tool->setToolTip(choice.text);
                tool->setAccessibleName(choice.text);
                tool->setMinimumWidth(25);
                button = tool;
            } else {
                button = new QRadioButton(choice.text);
            }
            // The button id is the choice's index, which is also its combo box index; both
            // connections below rely on this.
            buttons->addButton(button, i);
            rowLayout->addWidget(button);
        }
        buttons->button(variant.initial)->setChecked(true);
        row->setEnabled(false);

        connect(check, &QCheckBox::toggled, this, [box, row](bool on) {
            box->setEnabled(on);
            row->setEnabled(on);
        });
        // idClicked fires for user clicks alone, so a button checked by the second connection does
        // not come back here. The pair keeps buttons and box equal whichever of them changes.
        connect(buttons, &QButtonGroup::idClicked, box, [box](int id) { box->setCurrentIndex(id); });
        connect(box, &QComboBox::currentIndexChanged, buttons, [buttons](int i) {
            if (QAbstractButton* button = buttons->button(i))
                button->setChecked(true);
        });

        grid->addWidget(check, s, 0);
        grid->addWidget(separatorLine(), s, 1);
        grid->addWidget(row, s, 2);
        stringChecks.push_back(check);
        valueBoxes.push_back(box);
    }
    layout->addWidget(strings);

    errorLabel = makeWrappedLabel(QString());
    errorLabel->setObjectName(QStringLiteral("DialogError"));
    layout->addWidget(errorLabel);
    addOkCancelButtons(this, layout);
    // A track of many strings makes the dialog taller than a small screen.
    scrollAboveButtonsWithinScreen(this);

    // Ticking locks the bar fields to the selection, whose 0-based bars become 1-based: bars 2 to
    // 4 show as 3 and 5. Unticking unlocks the fields but leaves those numbers in them.
    connect(useSelection, &QCheckBox::toggled, this, [this](bool on) {
        range->FirstBar->setEnabled(!on);
        range->LastBar->setEnabled(!on);
        if (on) {
            range->FirstBar->setValue(selectionFirstBar + 1);
            range->LastBar->setValue(selectionLastBar + 1);
        }
    });
}

Selector::~Selector() = default;

// The bounds are stored before the box is checked, because the toggled handler reads them at once
// to fill the bar fields.
void Selector::setSelection(int firstBar, int lastBar, qint64 firstTick, qint64 lastTick)
{
    selectionFirstBar = firstBar;
    selectionLastBar = lastBar;
    selectionFirstTick = firstTick;
    selectionLastTick = lastTick;
    useSelection->setEnabled(true);
    useSelection->setChecked(true);
}

void Selector::accept()
{
    bool anyString = false;
    for (const QCheckBox* check : stringChecks)
        anyString = anyString || check->isChecked();
    if (!anyString) {
        errorLabel->setText(QStringLiteral("Select at least one string."));
        return;
    }
    // Starts again from song, so no values of an earlier run remain in result.
    result = song;
    const bool velocity = noteKey == QLatin1String(doc::note::velocity);
    const std::string key = noteKey.toStdString();
    // Writes whole bars first; the tick limits of a selection are applied afterwards. Strings
    // count from 1, so string 3 uses element 2, and a note whose number has no row is skipped like
    // one on an unticked string.
    range->forEachBeat(result, [&](zoza::Json& beat, int) {
        for (zoza::Json& note : beat.at(doc::beat::notes)) {
            const int s = note.at(doc::note::string).get<int>();
            if (s < 1 || s > stringChecks.size() || !stringChecks.at(s - 1)->isChecked())
                continue;
            const QVariant value = valueBoxes.at(s - 1)->currentData(Qt::UserRole);
            if (velocity)
                note[doc::note::velocity] = value.toInt();
            else
                note.at(doc::note::effect)[key] = value.toBool();
        }
    });
    // Bars are coarser than ticks, so the selection's first and last bars may hold beats that were
    // changed but not selected. These are restored from song. The writing above adds and removes
    // no beats, so index k means the same beat in both copies.
    if (useSelection->isChecked()) {
        zoza::Json& tracks = result.at(doc::song::tracks);
        const zoza::Json& original = song.at(doc::song::tracks);
        for (int t = 0; t < range->TrackScope->count() && std::size_t(t) < tracks.size(); ++t) {
            if (range->TrackScope->item(t)->checkState() != Qt::Checked)
                continue;
            zoza::Json& measures = tracks.at(std::size_t(t)).at(doc::track::measures);
            const zoza::Json& oldMeasures = original.at(std::size_t(t)).at(doc::track::measures);
            for (int b = std::max(0, selectionFirstBar); b <= selectionLastBar && std::size_t(b) < measures.size(); ++b) {
                zoza::Json& voices = measures.at(std::size_t(b)).at(doc::measure::voices);
                const zoza::Json& oldVoices = oldMeasures.at(std::size_t(b)).at(doc::measure::voices);
                for (std::size_t v = 0; v < 2 && v < voices.size(); ++v) {
                    zoza::Json& beats = voices.at(v).at(doc::voice::beats);
                    const zoza::Json& oldBeats = oldVoices.at(v).at(doc::voice::beats);
                    for (std::size_t k = 0; k < beats.size() && k < oldBeats.size(); ++k) {
                        const qint64 start = beats.at(k).at(doc::beat::start).get<qint64>();
                        // A beat counts by its start and both ends are included: with ticks 960 to
                        // 1920, beats starting at 960 and at 1920 keep the new value, while one
                        // starting at 480 is restored even if it sounds past 960.
                        if (start < selectionFirstTick || start > selectionLastTick)
                            beats.at(k) = oldBeats.at(k);
                    }
                }
            }
        }
    }
    QDialog::accept();
}

} // namespace zoza::dialogs
