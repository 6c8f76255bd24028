/*
 * Builds the widgets the track dialogs have in common, chiefly a colour combo whose items carry
 * their colours as data. The last entry of that combo is the editable custom one, and both of its
 * signal handlers recognise it by that position. The icon engine draws the swatch of that entry at
 * whatever size is asked for, while the named colours use plain filled pixmaps. The remaining
 * helpers place children at fixed positions, leaving ownership to the parent widget; the option
 * check box is also recorded by key in its dialog.
 */
#include "track_colour.h"

#include "track_properties_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>

namespace zoza {

CustomColorIconEngine::~CustomColorIconEngine() = default;

void CustomColorIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    painter->save();
    const QPalette palette = QApplication::palette();
    const QColor frame = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                       QPalette::Text);
    painter->setPen(QPen(frame, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(colour.isValid() ? QBrush(colour) : QBrush(Qt::NoBrush));
    // The inset leaves room for the outline: a 16 x 16 area gives a 14 x 14 rectangle at (1, 1),
    // whose one-pixel frame ends at column and row 15.
    painter->drawRect(rect.x() + 1, rect.y() + 1, rect.width() - 2, rect.height() - 2);
    if (!colour.isValid()) {
        QFont font = QApplication::font();
        // The text follows the icon height but never drops below 8 pixels: a height of 16 gives
        // 13, a height of 10 gives 8 rather than 7.
        font.setPixelSize(std::max(8, rect.height() - 3));
        painter->setFont(font);
        painter->drawText(rect, Qt::AlignCenter, QStringLiteral("?"));
    }
    painter->restore();
}

QPixmap CustomColorIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap result(size);
    // A new pixmap has undefined content, so it is cleared first; paint() does not cover the edge
    // pixels.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return result;
}

QIconEngine* CustomColorIconEngine::clone() const
{
    return new CustomColorIconEngine(colour);
}

} // namespace zoza

namespace {

struct NamedColour {
    const char* name;
    int r, g, b;
};

// The order here is the item order. applyDefaultTuning() looks for exactly (255, 255, 0) and (255,
// 0, 0) among the items, so changing Yellow or Red means changing it too.
constexpr NamedColour namedColours[] = {
    {"Red", 255, 0, 0},     {"Orange", 255, 153, 51}, {"Yellow", 255, 255, 0},   {"Green", 64, 210, 110},
    {"Cyan", 32, 200, 220}, {"Blue", 0, 0, 255},      {"Purple", 170, 100, 255}, {"Pink", 255, 100, 180},
};

const char lastColorIndex[] = "LastColorIndex";

} // namespace

QComboBox* makeColorCombo(QWidget* parent, const QColor& current, const QString& objectName)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setMinimumWidth(145);
    for (const NamedColour& named : namedColours) {
        const QColor colour(named.r, named.g, named.b);
        QPixmap swatch(16, 16);
        swatch.fill(colour);
        box->addItem(QIcon(swatch), QString::fromLatin1(named.name), colour);
    }
    // The search runs before "Custom" is added, so a match is always a named colour.
    int found = -1;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i).value<QColor>() == current) {
            found = i;
            break;
        }
    }
    // For a named colour the custom icon shows the "?", yet its data still holds `current`, so the
    // colour picker opens on that colour.
    box->addItem(QIcon(new zoza::CustomColorIconEngine(found < 0 ? current : QColor())), QStringLiteral("Custom"),
                 current);
    const int selected = found < 0 ? box->count() - 1 : found;
    box->setCurrentIndex(selected);
    box->setProperty(lastColorIndex, selected);

    // Choosing "Custom" changes the index before the picker opens. Leaving that index unrecorded
    // here keeps the previous entry available for a cancel.
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box](int index) {
        if (index >= 0 && index < box->count() - 1)
            box->setProperty(lastColorIndex, index);
    });
    // Unlike currentIndexChanged, activated comes only from the user and also when the same entry
    // is picked again, so a custom colour can be changed repeatedly.
    QObject::connect(box, &QComboBox::activated, box, [box, parent](int index) {
        if (index == box->count() - 1) {
            const QColor chosen = QColorDialog::getColor(box->itemData(index).value<QColor>(), parent,
                                                         QStringLiteral("Custom color"));
            if (!chosen.isValid()) {
                box->setCurrentIndex(box->property(lastColorIndex).toInt());
                return;
            }
            box->setItemData(index, chosen);
            box->setItemIcon(index, QIcon(new zoza::CustomColorIconEngine(chosen)));
        }
        // An accepted custom colour becomes the new fallback, so a later cancel stays on "Custom".
        box->setProperty(lastColorIndex, index);
    });
    return box;
}

void setSmallDialogFont(QWidget* dialog, QSize size)
{
    dialog->setFixedSize(size);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    dialog->setFont(font);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

QDialogButtonBox* addFixedOkCancelButtons(QDialog* dialog, const QRect& geometry, Qt::Orientation orientation)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, orientation, dialog);
    buttons->setGeometry(geometry);
    for (QAbstractButton* button : buttons->buttons())
        button->setFixedSize(97, 25);
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
        ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog] { dialog->accept(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, [dialog] { dialog->reject(); });
    return buttons;
}

QCheckBox* addTrackOptionCheckBox(zoza::AddTrackPropertiesDialog* dialog, QWidget* parent, const QString& text,
                                  const std::string& key, const QRect& geometry, bool checked)
{
    auto* box = new QCheckBox(text, parent);
    box->setGeometry(geometry);
    box->setObjectName(QStringLiteral("TrackOption_") + QString::fromStdString(key));
    box->setChecked(checked);
    // The key doubles as the JSON member name under which accept() stores the state. The map does
    // not own the box; `parent` does.
    dialog->options[key] = box;
    return box;
}

void makeGeometryLabel(QWidget* parent, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
}
