/*
 * Carries a JSON value through an editing dialog: the opened value is kept in initial, the derived
 * class describes its controls through effect(), and accept() picks what lands in result. Clearing
 * and previewing go around that choice, the first by storing null and the second by handing a
 * value to the preview callback without closing. The free functions below help derived dialogs to
 * build combo boxes and to read and write JSON members. A derived constructor adds its controls to
 * layout first and calls one of the button-row functions last, since rows appear in the order they
 * are added.
 */
#include "effect_dialog_base.h"

#include "document_access.h"
#include "settings_paths.h"
#include "theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace doc = zoza::doc;

// The result starts as a copy of the opened value, so after Cancel it still equals what was
// opened.
EffectDialogBase::EffectDialogBase(const zoza::Json& value, const QString& objectName, const QString& title,
                                   QWidget* parent)
    : QDialog(parent)
    , initial(value)
    , result(value)
{
    setObjectName(objectName);
    setWindowTitle(title);
    layout = new QVBoxLayout(this);
    setMinimumWidth(380);
}

EffectDialogBase::~EffectDialogBase() = default;

void EffectDialogBase::accept()
{
    zoza::Json value;
    // The order of the tests matters. An unticked box wins even if nothing else was touched. An
    // untouched value is returned as it was, which keeps members the controls do not show. With no
    // opened value, OK builds one from the defaults on screen, so modified need not be set.
    // Derived dialogs must set modified on a change, or the edit is dropped here.
    if (enableBox && !enableBox->isChecked())
        value = nullptr;
    else if (!modified && !initial.is_null())
        value = initial;
    else
        value = effect();
    result = std::move(value);
    QDialog::accept();
}

void EffectDialogBase::clearEffect()
{
    result = nullptr;
    // Calls the base class directly: the virtual accept() would choose a value again and overwrite
    // the null.
    QDialog::accept();
}

void EffectDialogBase::previewToggled(bool on)
{
    // The callback is optional, and calling an empty std::function would throw.
    if (preview)
        preview(on ? effect() : zoza::Json());
}

namespace {

QDialogButtonBox* okCancelBox(EffectDialogBase* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->setObjectName(QStringLiteral("EffectButtons"));
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, [dialog] { dialog->accept(); });
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, [dialog] { dialog->reject(); });
    return box;
}

// An empty name marks a value without a picture, such as 1, 2 or an imported 12. Both the icon
// lookup and the selector row rely on that.
QString noteValueName(int value)
{
    switch (value) {
    case 4: return QStringLiteral("Quarter");
    case 8: return QStringLiteral("Eighth");
    case 16: return QStringLiteral("Sixteenth");
    case 32: return QStringLiteral("ThirtySecond");
    case 64: return QStringLiteral("SixtyFourth");
    case 128: return QStringLiteral("OneHundredTwentyEighth");
    default: return {};
    }
}

} // namespace

QIcon noteValueIcon(int value)
{
    const QString name = noteValueName(value);
    if (name.isEmpty())
        return {};
    return zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/Note_") + name + QStringLiteral("Note.png"));
}

void EffectDialogBase::addEffectButtons()
{
    auto* row = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("EffectClear"));
    auto* listen = new QToolButton;
    listen->setObjectName(QStringLiteral("EffectPreview"));
    listen->setToolTip(QStringLiteral("Preview"));
    listen->setCheckable(true);
    listen->setIcon(zoza::theme::flatIcon(style()->standardIcon(QStyle::SP_MediaPlay), 1));
    row->addWidget(clear);
    row->addWidget(listen);
    row->addStretch();
    row->addWidget(okCancelBox(this));
    layout->addLayout(row);
    connect(clear, &QPushButton::clicked, this, [this] { clearEffect(); });
    connect(listen, &QToolButton::toggled, this, [this](bool on) { previewToggled(on); });
}

void EffectDialogBase::addDialogButtons()
{
    layout->addWidget(okCancelBox(this));
}

// The combo must be filled and have its current item set before this call, because one button is
// made per item present now. Button ids are item indexes, not note values.
void EffectDialogBase::addNoteValueSelector(QComboBox* combo, const QString& title)
{
    // The combo goes into no layout, so the dialog has to own it directly.
    combo->setParent(this);
    combo->hide();
    auto* group = new QGroupBox(title);
    auto* row = new QHBoxLayout(group);
    auto* buttons = new QButtonGroup(group);
    for (int i = 0; i < combo->count(); ++i) {
        auto* button = new QRadioButton(combo->itemText(i));
        const QIcon icon = noteValueIcon(combo->itemData(i).toInt());
        // Items without a note name keep their text, so an "Imported value (12)" entry stays
        // readable. The others show only a picture and carry the text as tooltip and accessible
        // name.
        if (!noteValueName(combo->itemData(i).toInt()).isEmpty()) {
            button->setText(QString());
            button->setIcon(icon);
            button->setIconSize(QSize(20, 20));
            button->setToolTip(combo->itemText(i));
            button->setAccessibleName(combo->itemText(i));
        }
        buttons->addButton(button, i);
        button->setChecked(i == combo->currentIndex());
        row->addWidget(button);
    }
    // idClicked reports user clicks but not setChecked(), so the connection below, which checks a
    // button when the combo changes from code, does not come back here.
    connect(buttons, &QButtonGroup::idClicked, combo, [combo](int id) { combo->setCurrentIndex(id); });
    connect(combo, &QComboBox::currentIndexChanged, buttons, [buttons](int index) {
        if (QAbstractButton* button = buttons->button(index))
            button->setChecked(true);
    });
    layout->addWidget(group);
}

QComboBox* makeValueCombo(const QString& objectName, const QStringList& labels, const QList<int>& values,
                          int current)
{
    auto* combo = new QComboBox;
    combo->setObjectName(objectName);
    for (qsizetype i = 0; i < labels.size(); ++i)
        combo->addItem(labels[i], values.value(i));
    // With 8, 16 and 32 offered and a current value of 12, the search gives -1 and a fourth item
    // with data 12 is added and selected at index 3. Confirming the dialog therefore does not
    // silently swap the value for an offered one.
    int index = combo->findData(current);
    if (index < 0) {
        combo->addItem(QStringLiteral("Imported value (%1)").arg(current), current);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
    return combo;
}

int intMemberOr(const zoza::Json& object, const char* key, int fallback)
{
    if (!object.is_object())
        return fallback;
    const auto member = object.find(key);
    // A number stored as floating point, such as 8.0, is not an integer here and gives the
    // fallback too.
    if (member == object.end() || !member->is_number_integer())
        return fallback;
    return member->get<int>();
}

void setEnumMember(zoza::Json& object, const char* key, const char* enumName, int value)
{
    if (object.is_object()) {
        const auto member = object.find(key);
        if (member != object.end() && member->is_object()) {
            (*member)[doc::enumeration::value] = value;
            return;
        }
    }
    // Reached when the member is missing or is not an object, for example null or a plain number,
    // which is then replaced whole. The given enumeration name is used only in this case.
    object[key] = zoza::Json{{doc::enumeration::name, enumName}, {doc::enumeration::value, value}};
}

// No dot and a one-to-one tuplet leave the length to the note value alone.
zoza::Json makeDuration(int value)
{
    return zoza::Json{{doc::typeTag, "Duration"},
                      {doc::duration::value, value},
                      {doc::duration::isDotted, false},
                      {doc::duration::tuplet,
                       zoza::Json{{doc::typeTag, "Tuplet"}, {doc::tuplet::enters, 1}, {doc::tuplet::times, 1}}}};
}
