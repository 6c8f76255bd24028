/*
 * Creates small preconfigured controls and wires their signals, so that dialogs share the same
 * behaviour. The widgets are returned without a parent unless a layout that already belongs to a
 * dialog takes them at once, as with the button row.
 */
#include "dialog_kit.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QSpinBox>

QSpinBox* makeSpinBox(const char* objectName, int minimum, int maximum, int value)
{
    auto* spin = new QSpinBox;
    spin->setObjectName(QString::fromUtf8(objectName));
    // The range must come before the value: a new spin box spans 0..99, so a starting value of 120
    // would be cut to 99.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

QDialogButtonBox* addOkCancelButtons(QDialog* dialog, QBoxLayout* layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog] { dialog->accept(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, [dialog] { dialog->reject(); });
    return buttons;
}

void coupleFirstLast(QSpinBox* first, QSpinBox* last)
{
    // The two handlers call each other but settle at once. With 3 to 5, raising the first to 7
    // sets the last to 7; the other handler then finds 7 not below 7 and stops.
    QObject::connect(first, &QSpinBox::valueChanged, last, [last](int value) {
        if (last->value() < value)
            last->setValue(value);
    });
    QObject::connect(last, &QSpinBox::valueChanged, first, [first](int value) {
        if (value < first->value())
            first->setValue(value);
    });
}

QLabel* makeWrappedLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

const std::vector<DrumKitName>& drumKitNames()
{
    static const std::vector<DrumKitName> kits = {
        {0, QStringLiteral("Standard")}, {8, QStringLiteral("Room")},     {16, QStringLiteral("Power")},
        {24, QStringLiteral("Electronic")}, {25, QStringLiteral("TR-808")}, {32, QStringLiteral("Jazz")},
        {40, QStringLiteral("Brush")},    {48, QStringLiteral("Orchestra")}, {56, QStringLiteral("Sound Effects")}};
    return kits;
}
