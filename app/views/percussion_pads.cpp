/*
 * Shows sixteen drum pads in a grid and, on a click, either reports the pad's note and string or
 * opens a dialog to change them. The constructor loads each assignment from the settings file,
 * falling back to the default kit; from then on the pad objects hold the live values that clicks,
 * painting and the dialog read. The Edit button switches between the two click behaviours. An
 * accepted dialog updates the pad, refreshes its caption and writes the values back under the keys
 * the constructor reads.
 */
#include "percussion_pads.h"

#include "internal/instrument_painting.h"
#include "settings_file.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QSettings>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

namespace {

// Indexed by note minus firstNamedNote, so the order carries meaning: entry 0 is note 35 and the
// last, entry 46, is note 81.
const char* const drumNames[] = {"Acoustic Bass Drum",
                                 "Bass Drum 1",
                                 "Side Stick",
                                 "Acoustic Snare",
                                 "Hand Clap",
                                 "Electric Snare",
                                 "Low Floor Tom",
                                 "Closed Hi-Hat",
                                 "High Floor Tom",
                                 "Pedal Hi-Hat",
                                 "Low Tom",
                                 "Open Hi-Hat",
                                 "Low-Mid Tom",
                                 "Hi-Mid Tom",
                                 "Crash Cymbal 1",
                                 "High Tom",
                                 "Ride Cymbal 1",
                                 "Chinese Cymbal",
                                 "Ride Bell",
                                 "Tambourine",
                                 "Splash Cymbal",
                                 "Cowbell",
                                 "Crash Cymbal 2",
                                 "Vibraslap",
                                 "Ride Cymbal 2",
                                 "Hi Bongo",
                                 "Low Bongo",
                                 "Mute Hi Conga",
                                 "Open Hi Conga",
                                 "Low Conga",
                                 "High Timbale",
                                 "Low Timbale",
                                 "High Agogo",
                                 "Low Agogo",
                                 "Cabasa",
                                 "Maracas",
                                 "Short Whistle",
                                 "Long Whistle",
                                 "Short Guiro",
                                 "Long Guiro",
                                 "Claves",
                                 "Hi Wood Block",
                                 "Low Wood Block",
                                 "Mute Cuica",
                                 "Open Cuica",
                                 "Mute Triangle",
                                 "Open Triangle"};

constexpr int firstNamedNote = 35;
// Taken from the table itself, so the range check in percussionNoteName follows when names are
// appended.
constexpr int namedNotes = int(sizeof(drumNames) / sizeof(drumNames[0]));

// Toms and rides above; kick, snare, hi-hats and cymbals below.
constexpr std::pair<int, int> defaultKit[16] = {{41, 4}, {43, 4}, {45, 4}, {47, 4}, {48, 4}, {50, 4},
                                                {51, 2}, {53, 2}, {36, 6}, {38, 5}, {42, 3}, {46, 3},
                                                {49, 1}, {57, 1}, {52, 1}, {55, 1}};

// The constructor reads and editPad writes through this key and stringKey, with a zero-based
// index. Changing either pattern would orphan the assignments users have already saved.
QString noteKey(int index)
{
    return QStringLiteral("Percussion/Pad%1/Note").arg(index);
}

QString stringKey(int index)
{
    return QStringLiteral("Percussion/Pad%1/String").arg(index);
}

} // namespace

QString percussionNoteName(int note)
{
    // Note 38 becomes index 3, "Acoustic Snare"; notes 34 and 82 fall outside the table and get
    // the numbered name.
    if (note >= firstNamedNote && note < firstNamedNote + namedNotes)
        return QLatin1String(drumNames[note - firstNamedNote]);
    return QStringLiteral("MIDI note %1").arg(note);
}

PercussionPad::~PercussionPad() = default;

// Paints from back to front: shadow, body, face, then the two texts. A pressed pad and a lit one
// share their colours, but only the pressed one has its face shifted.
void PercussionPad::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const double w = width();
    const double h = height();
    QColor base = palette().color(group, QPalette::Button);
    QColor text = palette().color(group, QPalette::ButtonText);
    if (isDown() || lit) {
        // Lightness runs from 0 to 255, so 128 separates dark themes from light ones. The text
        // colour changes along with the base to stay readable on it.
        if (palette().color(group, QPalette::Window).lightness() < 128) {
            base = QColor(185, 48, 48);
            text = QColor(255, 245, 245);
        } else {
            base = palette().color(group, QPalette::Highlight);
            text = palette().color(group, QPalette::HighlightedText);
        }
    }

    // The rectangle stops short of the widget's edge so that the shadow, equally large but one
    // pixel lower, still fits: on a 52 pixel high pad the body ends at y = 50 and the shadow at
    // 51.
    const QRectF outer(1, 1, w - 3, h - 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 75));
    painter.drawRoundedRect(QRectF(1, 2, w - 3, h - 3), 7, 7);

    QLinearGradient body(0, 0, 0, h);
    body.setColorAt(0, base.lighter(145));
    body.setColorAt(1, base.darker(190));
    painter.setPen(pen(base.darker(180), 1));
    painter.setBrush(body);
    painter.drawRoundedRect(outer, 7, 7);

    // Both texts are laid out inside this rectangle, so the one pixel shift of a pressed pad moves
    // them too.
    QRectF face(5, 5, w - 11, h - 12);
    if (isDown())
        face.translate(0, 1);
    QLinearGradient faceFill(0, face.top(), 0, face.bottom());
    faceFill.setColorAt(0, base.lighter(112));
    faceFill.setColorAt(0.45, base);
    faceFill.setColorAt(1, base.darker(120));
    painter.setPen(pen(base.darker(140), 0.8));
    painter.setBrush(faceFill);
    painter.drawRoundedRect(face, 5, 5);

    painter.setPen(text);
    QFont font = painter.font();
    // Sizes are in pixels because the pads have a fixed pixel size; a point size would grow with
    // the screen's resolution setting.
    font.setPixelSize(9);
    painter.setFont(font);
    // The box ends 12 pixels above the bottom of the face to leave room for the line with the note
    // number.
    painter.drawText(face.adjusted(3, 2, -3, -12), Qt::AlignCenter | Qt::TextWordWrap, this->text());
    font.setPixelSize(8);
    painter.setFont(font);
    const QString bottom = editMode ? QStringLiteral("Edit: %1 / String %2").arg(note).arg(preferredString)
                                    : QString::number(note);
    painter.drawText(face.adjusted(2, 2, -2, -2), Qt::AlignHCenter | Qt::AlignBottom, bottom);
}

std::pair<int, int> PercussionPads::defaultPad(int index)
{
    // An index out of range gets the nearest pad's assignment: -1 yields pad 0 and 16 yields pad
    // 15.
    return defaultKit[std::clamp(index, 0, 15)];
}

PercussionPads::PercussionPads(const QString& settingsPath, QWidget* parent)
    : QWidget(parent), settingsPath(settingsPath)
{
    setObjectName(QStringLiteral("PercussionPads"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    row->addLayout(grid);

    auto* edit = new QToolButton(this);
    edit->setObjectName(QStringLiteral("PercussionEditMode"));
    edit->setText(QStringLiteral("Edit"));
    edit->setCheckable(true);
    // Neither this button nor the pads take keyboard focus, so clicking them leaves it with the
    // widget that had it.
    edit->setFocusPolicy(Qt::NoFocus);
    row->addWidget(edit, 0, Qt::AlignTop);
    QObject::connect(edit, &QToolButton::toggled, this, [this](bool on) { onEditToggled(on); });

    QSettings settings(settingsPath, QSettings::IniFormat);
    for (int i = 0; i < 16; ++i) {
        auto* pad = new PercussionPad(this);
        pad->setFixedSize(76, 52);
        pad->setFocusPolicy(Qt::NoFocus);
        pad->setCursor(Qt::PointingHandCursor);
        pad->setObjectName(QStringLiteral("PercussionPad_%1").arg(i));
        const auto [note, string] = defaultKit[i];
        // The file may hold anything: a note of 200 becomes 127, and text that is no number reads
        // as 0, which gives note 0 here and string 1 below.
        pad->note = std::clamp(settings.value(noteKey(i), note).toInt(), 0, 127);
        pad->preferredString = std::clamp(settings.value(stringKey(i), string).toInt(), 1, 16);
        // Must come before refreshPad, which looks the pad up in this array and would otherwise
        // find a null pointer.
        pads[size_t(i)] = pad;
        refreshPad(i);
        // Eight pads to a row: pad 10 lands in row 1, column 2.
        grid->addWidget(pad, i / 8, i % 8);
        QObject::connect(pad, &QAbstractButton::clicked, this, [this, i] { onPadClicked(i); });
    }
    // Done last, because the size hint comes from the layout and has to include the finished grid.
    setFixedSize(sizeHint());
}

PercussionPads::~PercussionPads() = default;

// The flag is held twice: this widget's copy decides what a click does, while a pad's copy only
// selects the bottom line it paints. The pads' flag is a plain field, hence the explicit repaint.
void PercussionPads::onEditToggled(bool on)
{
    editMode = on;
    for (PercussionPad* pad : pads) {
        pad->editMode = on;
        pad->update();
    }
}

// Edit mode returns early, so a click that edits a pad does not enter its note as well.
void PercussionPads::onPadClicked(int index)
{
    if (editMode) {
        editPad(index);
        return;
    }
    // The owner may leave the callback unset, and calling an empty std::function throws.
    if (padClicked)
        padClicked(pads[size_t(index)]->note, pads[size_t(index)]->preferredString);
}

// The pad's note and string are plain fields that update nothing by themselves, so call this after
// changing either. The button text set here is also what paintEvent draws as the caption.
void PercussionPads::refreshPad(int index)
{
    PercussionPad* pad = pads[size_t(index)];
    pad->setText(percussionNoteName(pad->note));
    pad->setToolTip(QStringLiteral("%1 (MIDI %2)\nPreferred string: %3")
                        .arg(pad->text())
                        .arg(pad->note)
                        .arg(pad->preferredString));
    pad->update();
}

// The dialog lives on the stack and owns its controls, so they go away on return. The pad is not
// touched until the dialog has been accepted, so cancelling leaves both pad and file as they were.
void PercussionPads::editPad(int index)
{
    PercussionPad* pad = pads[size_t(index)];
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("PercussionPadEditor"));
    dialog.setWindowTitle(QStringLiteral("Edit Drum Pad"));
    auto* form = new QFormLayout(&dialog);
    auto* sound = new QComboBox(&dialog);
    sound->setObjectName(QStringLiteral("PercussionPadSound"));
    // Each entry carries its note as item data. Selection and result both go through that data,
    // not through the row number, so the list could be reordered without changing what is stored.
    for (int note = 0; note < 128; ++note)
        sound->addItem(QStringLiteral("%1 - %2").arg(note).arg(percussionNoteName(note)), note);
    sound->setCurrentIndex(sound->findData(pad->note));
    sound->setMaxVisibleItems(16);
    form->addRow(QStringLiteral("Sound"), sound);
    auto* string = new QSpinBox(&dialog);
    string->setObjectName(QStringLiteral("PercussionPadString"));
    string->setRange(1, 16);
    string->setValue(pad->preferredString);
    form->addRow(QStringLiteral("Preferred string"), string);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    pad->note = sound->currentData().toInt();
    pad->preferredString = string->value();
    refreshPad(index);
    (void)writeSettings(settingsPath, [&](IniSettings& settings) {
        // Reads the values back from the pad, which is why the pad is updated before the write.
        settings.setValue(noteKey(index), pad->note);
        settings.setValue(stringKey(index), pad->preferredString);
    });
}
