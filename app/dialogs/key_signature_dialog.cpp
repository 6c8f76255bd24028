/*
 * Edits the key signature of a measure header, with a small staff that shows the chosen key. The
 * signature is an array of the key (-7 to 7, flats negative) and the mode. The tonic combo holds
 * one entry per key in that order, and its texts change with the mode, so the same entry reads G
 * in major and E in minor. Both controls pass the key to the preview, which repaints. accept()
 * writes key and mode into a copy of the original header.
 */
#include "key_signature_dialog.h"

#include "bar_dialog_kit.h"
#include "document_access.h"
#include "glyph_paths.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>

#include <algorithm>
#include <cstdlib>

namespace zoza {

namespace {

namespace mh = zoza::doc::measureHeader;
namespace en = zoza::doc::enumeration;

// Tonic names for the keys -7..7.
const char16_t* const majorNames[15] = {u"C\u266D", u"G\u266D", u"D\u266D", u"A\u266D", u"E\u266D",
                                        u"B\u266D", u"F",       u"C",       u"G",       u"D",
                                        u"A",       u"E",       u"B",       u"F\u266F", u"C\u266F"};
// Indexed by key + 7, like the major names, so equal indexes share a signature: index 8, one
// sharp, is G major and E minor.
const char16_t* const minorNames[15] = {u"A\u266D", u"E\u266D", u"B\u266D", u"F",       u"C",
                                        u"G",       u"D",       u"A",       u"E",       u"B",
                                        u"F\u266F", u"C\u266F", u"G\u266F", u"D\u266F", u"A\u266F"};

// Staff positions of the sharps (F C G D A E B) and flats (B E A D G C F).
constexpr double sharpPositions[7] = {0, 1.5, -0.5, 1, 2.5, 0.5, 2};
// Both tables count in staff spaces down from the top line: 0 is the top line, 0.5 the space below
// it, 2 the middle line.
constexpr double flatPositions[7] = {2, 0.5, 2.5, 1, 3, 1.5, 3.5};

// The staff space: 1.55 mm at 96 dpi, in single precision.
constexpr double staffSpace = double(float(1.55 * 96 / 25.4));

} // namespace

KeySignaturePreview::KeySignaturePreview(QWidget* parent, QString fontFamily, bool bassClef)
    : QWidget(parent), fontFamily(std::move(fontFamily)), bassClef(bassClef)
{
}

KeySignaturePreview::~KeySignaturePreview() = default;

// Returns one position per accidental, in the order they are written; key 0 gives an empty list.
// Keys beyond seven accidentals are cut to 7, the length of the tables.
QList<double> KeySignaturePreview::accidentalPositions(int key, bool bassClef)
{
    QList<double> positions;
    const int count = std::min(std::abs(key), 7);
    for (int i = 0; i < count; ++i) {
        double p = key > 0 ? sharpPositions[i] : flatPositions[i];
        // The same note lies one staff space lower in the bass clef than in the treble clef.
        if (bassClef)
            p += 1;
        // Below the bottom line the accidental moves up an octave, which is seven half spaces or
        // 3.5. This happens to the seventh flat in the bass clef: 3.5 + 1 = 4.5 becomes 1.
        if (p > 4)
            p -= 3.5;
        positions.append(p);
    }
    return positions;
}

void KeySignaturePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Base));
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawRect(0, 0, width() - 1, height() - 1);

    // The frame above is drawn in widget pixels. From here on the origin is the left end of the
    // top staff line and units are scaled by 1.6, so the 103 units of staff end at 12 + 103 * 1.6
    // = 176.8, inside the dialog's 190-pixel preview.
    painter.save();
    painter.translate(12, 28);
    painter.scale(1.6, 1.6);
    QPen staffPen(colours.color(QPalette::Mid));
    staffPen.setWidthF(0.6);
    painter.setPen(staffPen);
    for (int i = 0; i < 5; ++i)
        painter.drawLine(QPointF(0, i * staffSpace), QPointF(103, i * staffSpace));

    painter.setPen(Qt::NoPen);
    const QBrush ink = colours.brush(QPalette::Text);
    QPainterPath clef = glyphPath(fontFamily, bassClef ? QStringLiteral(";") : QStringLiteral(":"), 24.377953);
    // Sets each clef on its reference line: one staff space down is the second line from the top
    // for the bass clef, and 17.574803 is three spaces, the fourth line, for the treble clef.
    clef.translate(3, bassClef ? staffSpace : 17.574803);
    painter.fillPath(clef, ink);

    if (key != 0) {
        const QPainterPath glyph = glyphPath(fontFamily, key > 0 ? QStringLiteral("D") : QStringLiteral("E"),
                                             24.566929);
        QPainterPath accidentals;
        const QList<double> positions = accidentalPositions(key, bassClef);
        // Each accidental is one step of 6.614173 to the right of the previous one. With the shift
        // of 29 below, which leaves room for the clef, the seventh starts at about 68.7.
        for (int i = 0; i < positions.size(); ++i)
            accidentals.addPath(glyph.translated(i * 6.614173, positions[i] * staffSpace));
        accidentals.translate(29, 0);
        painter.fillPath(accidentals, ink);
    }
    painter.restore();
}

KeySignatureDialog::KeySignatureDialog(const zoza::Json& measureHeader, QWidget* parent, QString fontFamily,
                                       bool bassClef)
    : QDialog(parent), initialHeader(measureHeader), result(measureHeader)
{
    setObjectName(QStringLiteral("KeySignatureDialog"));
    setWindowTitle(QStringLiteral("Key Signature"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    auto* right = new QVBoxLayout;
    right->setSpacing(12);
    row->addLayout(left);
    row->addLayout(right);
    layout->addLayout(row);

    preview = new KeySignaturePreview(this, std::move(fontFamily), bassClef);
    preview->setObjectName(QStringLiteral("KeyPreview"));
    preview->setFixedSize(190, 104);
    left->addWidget(preview);
    tonicBox = new QComboBox(this);
    tonicBox->setObjectName(QStringLiteral("KeyTonic"));
    tonicBox->setAccessibleName(QStringLiteral("Tonic note"));
    tonicBox->setFixedWidth(preview->width());
    // Entry i holds the key i - 7. The texts stay empty here, because updateTonicNames() fills
    // them once the mode is known.
    for (int key = -7; key <= 7; ++key)
        tonicBox->addItem(QString(), key);
    left->addWidget(tonicBox);

    // at() throws when the signature is missing, so the dialog cannot open on a header without
    // one.
    const zoza::Json& value = measureHeader.at(mh::keySignature).at(en::value);
    const int key = value.at(0).get<int>();
    const int minor = value.at(1).get<int>();
    // A key outside the range opens on the nearest end, and OK then writes that: 9 becomes 7.
    tonicBox->setCurrentIndex(tonicBox->findData(std::clamp(key, -7, 7)));

    auto* modeBox = new QGroupBox(QStringLiteral("Mode"), this);
    modeBox->setObjectName(QStringLiteral("KeyMode"));
    auto* modeLayout = new QVBoxLayout(modeBox);
    modeGroup = new QButtonGroup(this);
    // The button id is the mode value itself, which accept() writes back. One button ends up
    // checked, as a mode other than 0 and 1 gets its own.
    const auto addMode = [&](const QString& text, const char* name, int id) {
        auto* button = new QRadioButton(text, modeBox);
        if (name)
            button->setObjectName(QString::fromLatin1(name));
        modeGroup->addButton(button, id);
        modeLayout->addWidget(button);
        button->setChecked(id == minor);
    };
    addMode(QStringLiteral("Major"), "KeyMajor", 0);
    addMode(QStringLiteral("Minor"), "KeyMinor", 1);
    // A mode value from an imported file keeps its own button, so that OK
    // without touching the mode writes it back.
    if (minor != 0 && minor != 1)
        addMode(QStringLiteral("Imported (%1)").arg(minor), nullptr, minor);
    right->addWidget(modeBox);
    applyToGroup = barDialogs::addApplyToGroup(right, this, QStringLiteral("KeyExtent"));
    right->addStretch();

    const auto showKey = [this] {
        preview->key = tonicBox->currentData().toInt();
        preview->update();
    };
    connect(tonicBox, &QComboBox::currentIndexChanged, this, showKey);
    // Changing the mode toggles two buttons; only the newly checked one is handled. The tonic text
    // must be read before updateTonicNames() replaces it.
    connect(modeGroup, &QButtonGroup::idToggled, this, [this, showKey](int, bool checked) {
        if (!checked)
            return;
        // Keep the tonic letter: G major becomes G minor.
        const QString tonic = tonicBox->currentText();
        updateTonicNames();
        // G major is entry 8 and G minor entry 5, so the key goes from 1 to -2. A tonic missing
        // from the new list, such as D flat in minor, leaves the entry and so the signature as it
        // was. The exact match keeps "G" from finding "G♭".
        const int same = tonicBox->findText(tonic, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (same >= 0)
            tonicBox->setCurrentIndex(same);
        showKey();
    });

    barDialogs::addDialogButtons(this, layout);
    // Mode and key were set before the signals were connected, so names and preview are brought up
    // to date here, before the size is taken from the finished contents.
    updateTonicNames();
    showKey();
    setFixedSize(sizeHint());
}

KeySignatureDialog::~KeySignatureDialog() = default;

// Only mode 1 uses the minor names; an imported mode shows the major ones. Changing item texts
// leaves the current index alone, so the key does not move.
void KeySignatureDialog::updateTonicNames()
{
    const char16_t* const* names = modeGroup->checkedId() == 1 ? minorNames : majorNames;
    for (int i = 0; i < 15; ++i)
        tonicBox->setItemText(i, QString::fromUtf16(names[i]));
}

void KeySignatureDialog::accept()
{
    // Starts again from the original header, so only the two array elements below differ. After a
    // cancel `result` is still the header as it was passed in.
    result = initialHeader;
    zoza::Json& value = result[mh::keySignature][en::value];
    value[0] = tonicBox->currentData().toInt();
    value[1] = modeGroup->checkedId();
    QDialog::accept();
}

} // namespace zoza
