/*
 * Edits three members of a song: the tempo, its name and the hide flag. The constructor copies
 * them to initial and result and fills the widgets, with defaults for absent members; accept
 * rebuilds result from initial and the widgets. Cancelling leaves result equal to initial. The mix
 * table link cancels too but sets mixTableRequested first, so the owner can tell the two apart
 * after a rejected run.
 */
#include "tempo_dialog.h"

#include "bar_dialog_kit.h"
#include "document_access.h"
#include "stored_text_edit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

namespace zoza {

namespace {

const char* const tempoNamePresets[] = {"",      "Slow",      "Slower",  "Moderate", "Fast",
                                        "Faster", "Galloping", "Blasting", "Magical",  "In a High Speed Way"};

} // namespace

TempoDialog::TempoDialog(const zoza::Json& song, QWidget* parent, QString fontFamily) : QDialog(parent)
{
    namespace s = zoza::doc::song;
    const int tempo = song.value(s::tempo, 120);
    const std::string tempoName = song.value(s::tempoName, std::string());
    const bool hidden = song.value(s::hideTempo, false);
    // An absent member is kept as null although its widget shows a default. For the name, that
    // null makes takeEditedText store the edit's text in accept.
    initial = zoza::Json::object();
    for (const char* key : {s::tempo, s::tempoName, s::hideTempo})
        initial[key] = song.contains(key) ? song.at(key) : zoza::Json();
    result = initial;

    setObjectName(QStringLiteral("TempoDialog"));
    setWindowTitle(QStringLiteral("Tempo"));
    auto* layout = new QVBoxLayout(this);

    auto* help = new QLabel(QStringLiteral("Only sets starting tempo - to change tempo mid-song, use the "
                                           "<a href=\"mix-table\">Mix Table</a> function"),
                            this);
    help->setObjectName(QStringLiteral("TempoMixTableHelp"));
    help->setWordWrap(true);
    help->setFixedWidth(240);
    help->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                  Qt::LinksAccessibleByKeyboard);
    help->setOpenExternalLinks(false);
    layout->addWidget(help);
    connect(help, &QLabel::linkActivated, this, [this] {
        mixTableRequested = true;
        reject();
    });

    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    layout->addWidget(box);

    auto* preset = new QComboBox(box);
    preset->setObjectName(QStringLiteral("TempoPreset"));
    preset->setEditable(true);
    preset->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    preset->setFixedWidth(240);
    for (const char* name : tempoNamePresets)
        preset->addItem(QString::fromLatin1(name));
    nameEdit = preset->lineEdit();
    nameEdit->setObjectName(QStringLiteral("TempoName"));
    // The limit comes before showStoredText, which cuts the text to it. The presets must already
    // be in the list, since the first item added to an empty combo box becomes current and would
    // replace the text.
    nameEdit->setMaxLength(64);
    showStoredText(nameEdit, tempoName);
    nameEdit->setPlaceholderText(QStringLiteral("<Blank>"));
    grid->addWidget(new QLabel(QStringLiteral("Description:"), box), 1, 0);
    grid->addWidget(preset, 1, 1, 1, 2);

    auto* quarter = new barDialogs::QuarterEqualsLabel(fontFamily);
    quarter->setFixedSize(64, 40);
    quarter->setObjectName(QStringLiteral("TempoQuarterEquals"));
    quarter->setAccessibleName(QStringLiteral("Quarter note equals"));
    grid->addWidget(quarter, 0, 0);
    bpmSpin = new QSpinBox(box);
    bpmSpin->setObjectName(QStringLiteral("TempoBpm"));
    // A stored tempo outside 1..400 widens the range: opening never changes it.
    bpmSpin->setRange(std::min(tempo, 1), std::max(tempo, 400));
    // A tempo of 500 gives the range 1 to 500, and 0 gives 0 to 400. The value is set after the
    // range because a new spin box stops at 99.
    bpmSpin->setValue(tempo);
    bpmSpin->setFixedWidth(70);
    grid->addWidget(bpmSpin, 0, 1);
    hiddenBox = new QCheckBox(QStringLiteral("Hide from Score"), box);
    hiddenBox->setObjectName(QStringLiteral("TempoHidden"));
    hiddenBox->setChecked(hidden);
    grid->addWidget(hiddenBox, 0, 2);

    barDialogs::addDialogButtons(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    bpmSpin->setFocus(Qt::OtherFocusReason);
    bpmSpin->selectAll();
}

TempoDialog::~TempoDialog() = default;

void TempoDialog::accept()
{
    namespace s = zoza::doc::song;
    result = initial;
    result[s::tempo] = bpmSpin->value();
    // A name too long for the edit survives: 100 stored characters stay 100 unless the user
    // changes the 64 or fewer that are shown.
    takeEditedText(nameEdit, result[s::tempoName]);
    result[s::hideTempo] = hiddenBox->isChecked();
    QDialog::accept();
}

} // namespace zoza
