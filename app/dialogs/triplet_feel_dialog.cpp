/*
 * Lets the user choose a bar's triplet feel and how far it extends. The feel is held by a hidden
 * combo box, which the visible radio buttons set and follow, and effect() reads it from there into
 * a copy of the header. The extent is not part of that header; it is available only through
 * applyToGroup.
 */
#include "triplet_feel_dialog.h"

#include "document_access.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace doc = zoza::doc;

namespace {

// The "Apply To" group of the bar dialogs: "One Bar" (0), "Until Next Change"
// (1, checked), "Until The End" (2), named `prefix` and their id.
QButtonGroup* addApplyTo(QBoxLayout* layout, QWidget* dialog, const QString& prefix)
{
    auto* box = new QGroupBox(QStringLiteral("Apply To"));
    auto* column = new QVBoxLayout(box);
    auto* group = new QButtonGroup(dialog);
    const QStringList labels = {QStringLiteral("One Bar"), QStringLiteral("Until Next Change"),
                                QStringLiteral("Until The End")};
    for (int id = 0; id < labels.size(); ++id) {
        auto* button = new QRadioButton(labels[id]);
        button->setObjectName(prefix + QString::number(id));
        button->setChecked(id == 1);
        group->addButton(button, id);
        column->addWidget(button);
    }
    layout->addWidget(box);
    return group;
}

} // namespace

TripletFeelDialog::TripletFeelDialog(const zoza::Json& header, QWidget* parent)
    : EffectDialogBase(header, QStringLiteral("TripletFeelDialog"), QStringLiteral("Triplet Feel"), parent)
{
    setMinimumWidth(0);
    const int feel = zoza::enumValueOr(header.value(doc::measureHeader::tripletFeel, zoza::Json()), 0);
    feelCombo = makeValueCombo(QStringLiteral("TripletFeelCombo"),
                               {"No Triplet Feel", "Triplet 8th", "Triplet 16th"}, {0, 1, 2}, feel);
    // The combo box is in no layout, so the dialog must be made its parent to own it. Without
    // hide() it would appear on top of the other controls.
    feelCombo->setParent(this);
    feelCombo->hide();

    auto* box = new QGroupBox(QStringLiteral("Triplet Feel"));
    auto* column = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(feelCombo->itemText(i));
        button->setObjectName(QStringLiteral("TripletFeel%1").arg(i));
        // The button ids equal the combo box indexes, which lets the two connections below pass
        // one number across.
        group->addButton(button, i);
        button->setChecked(i == feelCombo->currentIndex());
        column->addWidget(button);
    }
    // The two connections cannot chase each other: idClicked comes from user clicks, not from
    // setChecked(), and setting the combo box to its current index emits nothing.
    connect(group, &QButtonGroup::idClicked, feelCombo, [this](int id) { feelCombo->setCurrentIndex(id); });
    connect(feelCombo, &QComboBox::currentIndexChanged, group, [group](int index) {
        // An emptied choice gives index -1, for which the group has no button.
        if (QAbstractButton* button = group->button(index))
            button->setChecked(true);
    });
    layout->addWidget(box);

    applyToGroup = addApplyTo(layout, this, QStringLiteral("TripletExtent"));
    connect(feelCombo, &QComboBox::currentIndexChanged, this, [this] { modified = true; });
    addDialogButtons();
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TripletFeelDialog::~TripletFeelDialog() = default;

zoza::Json TripletFeelDialog::effect() const
{
    zoza::Json header = initial;
    setEnumMember(header, doc::measureHeader::tripletFeel, "TripletFeel", feelCombo->currentData().toInt());
    return header;
}
