/*
 * Supplies shared pieces for dialogs that change a run of bars: a scope chooser, the calculation
 * of where that scope ends, a button row and a painted tempo label. The id checked in the scope
 * group is meant to be passed as the scope of the range calculation, so the radio order and the
 * ApplyTo values must agree.
 */
#include "bar_dialog_kit.h"

#include "dialog_kit.h"
#include "glyph_paths.h"
#include "zoza_json.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>

#include <algorithm>

namespace zoza::barDialogs {

QButtonGroup* addApplyToGroup(QBoxLayout* layout, QWidget* dialog, const QString& prefix)
{
    // The array index becomes the button id, so the order has to follow the ApplyTo enum.
    static const char* const texts[] = {"One Bar", "Until Next Change", "Until The End"};
    auto* box = new QGroupBox(QStringLiteral("Apply To"), dialog);
    auto* boxLayout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(dialog);
    for (int id = 0; id < 3; ++id) {
        auto* button = new QRadioButton(QString::fromLatin1(texts[id]), box);
        button->setObjectName(prefix + QString::number(id));
        group->addButton(button, id);
        button->setChecked(id == UntilNextChange);
        boxLayout->addWidget(button);
    }
    layout->addWidget(box);
    return group;
}

// With values 120, 120, 140 under the key and bar 0, Until Next Change stops at index 2 and
// returns 1. Any scope other than the two tested first is treated as Until Next Change, and there
// `bar` has to be a valid index or at() throws.
int applyToLastBar(const zoza::Json& headers, int bar, int scope, const char* key)
{
    // The size becomes an int before the subtraction, so an empty list gives -1 instead of
    // wrapping around.
    const int last = int(headers.is_null() ? 0 : headers.size()) - 1;
    if (scope == OneBar)
        return bar;
    if (scope == UntilTheEnd)
        return last;
    const auto valueAt = [&](int index) {
        const zoza::Json& header = headers.at(size_t(index));
        return header.value(key, zoza::Json());
    };
    const zoza::Json reference = valueAt(bar);
    for (int i = bar + 1; i <= last; ++i) {
        if (valueAt(i) != reference)
            return i - 1;
    }
    return std::max(last, bar);
}

QDialogButtonBox* addDialogButtons(QDialog* dialog, QBoxLayout* layout)
{
    QDialogButtonBox* buttons = addOkCancelButtons(dialog, layout);
    buttons->setObjectName(QStringLiteral("DialogButtons"));
    return buttons;
}

QuarterEqualsLabel::QuarterEqualsLabel(const QString& fontFamily)
    : QLabel(QString(QChar(0x2669)) + QStringLiteral(" =")), fontFamily(fontFamily)
{
}

QuarterEqualsLabel::~QuarterEqualsLabel() = default;

QRectF QuarterEqualsLabel::equalsRect(double glyphWidth, int labelWidth, int labelHeight)
{
    // For a 10 px glyph in a 30 px label the rectangle starts at 18 and would be 12 wide, so the
    // minimum of 16 applies.
    return QRectF(glyphWidth + 8, 0, std::max(labelWidth - glyphWidth - 8, 16.0), labelHeight);
}

void QuarterEqualsLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // "h" is the notation font's quarter note.
    QPainterPath path = zoza::glyphPath(fontFamily, QStringLiteral("h"), 28);
    const QRectF bounds = path.boundingRect();
    // The outline's box need not start at the origin, so its offset is subtracted: the glyph's
    // left edge lands at x = 2 and it is centred vertically. That leaves 6 px before the "=",
    // which starts at glyph width + 8.
    path.translate(2 - bounds.x(), (height() - bounds.height()) / 2 - bounds.y());
    const QBrush ink = palette().brush(QPalette::WindowText);
    painter.fillPath(path, ink);
    painter.setPen(ink.color());
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(16);
    painter.setFont(font);
    painter.drawText(equalsRect(bounds.width(), width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("="));
}

} // namespace zoza::barDialogs
