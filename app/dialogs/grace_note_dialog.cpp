/*
 * Builds the form for a note's grace note and turns its state back into stored JSON. The
 * constructor takes each starting value from the given grace, or a default when there is none,
 * fills the controls and only then connects them, so that filling does not count as an edit. Later
 * changes run through controlChanged(), which marks the dialog modified and, while the preview
 * toggle is on, passes the result of effect() to the owner's callback. effect() lays the control
 * values over a copy of the stored grace, so members without a control survive.
 */
#include "grace_note_dialog.h"

#include "document_access.h"
#include "settings_paths.h"
#include "theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace doc = zoza::doc;

// Rounds to the nearest velocity that effect() can write (15, 31 and so on up to 127). 38 gives 31
// / 16 = 1 and 39 gives 32 / 16 = 2, so the step changes halfway between 31 and 47.
int GraceNoteDialog::dynamicOfVelocity(int velocity)
{
    // Also keeps the result from going negative: -9 would otherwise give -1, an id that no button
    // has.
    if (velocity < 23)
        return 0;
    // From 135 up the division gives 8 or more; the cap keeps such values on the last button.
    return std::min(7, (velocity - 7) / 16);
}

GraceNoteDialog::GraceNoteDialog(const zoza::Json& grace, QWidget* parent, int maximumFret, int noteFret)
    : EffectDialogBase(grace, QStringLiteral("GraceNoteDialog"), QStringLiteral("Grace Note"), parent)
{
    setMinimumWidth(0);
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    layout->addLayout(grid);
    const bool stored = grace.is_object();

    auto* note = new QGroupBox(QStringLiteral("Note"));
    auto* noteColumn = new QVBoxLayout(note);
    auto* fretRow = new QHBoxLayout;
    fretRow->addWidget(new QLabel(QStringLiteral("Fret:")));
    fretSpin = new QSpinBox;
    fretSpin->setObjectName(QStringLiteral("GraceFret"));
    // The range has to come before the value, because the spin box clamps to it: a stored fret
    // above maximumFret shows as maximumFret, and effect() then writes that.
    fretSpin->setRange(0, maximumFret);
    // Without a stored fret the grace note starts on the fret of the note it belongs to.
    fretSpin->setValue(std::max(0, intMemberOr(grace, doc::graceEffect::fret, noteFret)));
    fretSpin->setFixedWidth(65);
    fretRow->addWidget(fretSpin);
    noteColumn->addLayout(fretRow);
    deadBox = new QCheckBox(QStringLiteral("Dead note: X"));
    deadBox->setObjectName(QStringLiteral("GraceDead"));
    deadBox->setChecked(stored && zoza::valueIsDead(grace, false));
    noteColumn->addWidget(deadBox);
    grid->addWidget(note, 0, 0, 1, 1);

    auto* position = new QGroupBox(QStringLiteral("Position"));
    auto* positionColumn = new QVBoxLayout(position);
    auto* before = new QRadioButton(QStringLiteral("Before the Beat"));
    before->setObjectName(QStringLiteral("GraceBeforeBeat"));
    onBeatRadio = new QRadioButton(QStringLiteral("On the Beat"));
    onBeatRadio->setObjectName(QStringLiteral("GraceOnBeat"));
    const bool onBeat = stored && grace.value(doc::graceEffect::isOnBeat, false);
    (onBeat ? onBeatRadio : before)->setChecked(true);
    positionColumn->addWidget(before);
    positionColumn->addWidget(onBeatRadio);
    grid->addWidget(position, 0, 1, 1, 1);

    auto* duration = new QGroupBox(QStringLiteral("Duration"));
    auto* durationRow = new QHBoxLayout(duration);
    durationGroup = new QButtonGroup(this);
    int startDuration = intMemberOr(grace, doc::graceEffect::duration, 32);
    // One duration button must be checked, since effect() writes the checked id without testing
    // for -1. An odd value such as 8 therefore falls back to 32.
    if (startDuration != 16 && startDuration != 32 && startDuration != 64)
        startDuration = 32;
    for (const int value : {16, 32, 64}) {
        auto* button = new QRadioButton;
        button->setObjectName(QStringLiteral("GraceDuration%1").arg(value));
        button->setIcon(noteValueIcon(value));
        button->setIconSize(QSize(20, 20));
        button->setToolTip(QStringLiteral("1/%1").arg(value));
        button->setAccessibleName(button->toolTip());
        durationGroup->addButton(button, value);
        button->setChecked(value == startDuration);
        durationRow->addWidget(button);
    }
    grid->addWidget(duration, 1, 0, 1, 2);

    auto* dynamic = new QGroupBox(QStringLiteral("Dynamic"));
    auto* dynamicGrid = new QGridLayout(dynamic);
    dynamicGroup = new QButtonGroup(this);
    // The default 95 gives (95 - 7) / 16 = 5, the "f" button.
    const int startDynamic = dynamicOfVelocity(intMemberOr(grace, doc::graceEffect::velocity, 95));
    const QStringList marks = {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"};
    QFont markFont(QStringLiteral("Times New Roman"), 12);
    markFont.setItalic(true);
    markFont.setWeight(QFont::Bold);
    for (int j = 0; j < 8; ++j) {
        auto* button = new QToolButton;
        button->setText(marks[j]);
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("GraceDynamic%1").arg(j));
        button->setFont(markFont);
        button->setFixedSize(40, 24);
        dynamicGroup->addButton(button, j);
        button->setChecked(j == startDynamic);
        // Fills column by column: ppp to mp go down the left column, mf to fff down the right one.
        // Step 5 lands in row 1, column 1.
        dynamicGrid->addWidget(button, j % 4, j / 4);
    }
    grid->addWidget(dynamic, 2, 0, 1, 1);

    auto* transition = new QGroupBox(QStringLiteral("Transition"));
    auto* transitionColumn = new QVBoxLayout(transition);
    transitionGroup = new QButtonGroup(this);
    // Without a stored grace this is 0, so "None" is checked and effect() always has a transition
    // to write.
    const int startTransition =
        stored ? zoza::enumValueOr(grace.value(doc::graceEffect::transition, zoza::Json()), 0) : 0;
    const QStringList transitions = {"None", "Slide", "Bend", "Hammer"};
    for (int k = 0; k < 4; ++k) {
        auto* button = new QRadioButton(transitions[k]);
        button->setObjectName(QStringLiteral("GraceTransition%1").arg(k));
        transitionGroup->addButton(button, k);
        button->setChecked(k == startTransition);
        transitionColumn->addWidget(button);
    }
    grid->addWidget(transition, 2, 1, 1, 1);

    auto* row = new QHBoxLayout;
    previewButton = new QToolButton;
    previewButton->setObjectName(QStringLiteral("GracePreview"));
    previewButton->setToolTip(QStringLiteral("Preview"));
    previewButton->setCheckable(true);
    previewButton->setIcon(
        zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/Sound_PlayFromTheCurrentPosition.png")));
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("GraceClear"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("EffectButtons"));
    row->addWidget(previewButton);
    row->addWidget(clear);
    row->addStretch();
    row->addWidget(buttons);
    layout->addLayout(row);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearEffect(); });
    // Switching on sends the current values at once, without waiting for an edit; switching off
    // sends a null Json. The owner may leave the callback unset, and calling an empty
    // std::function would throw, hence the test.
    connect(previewButton, &QToolButton::toggled, this, [this](bool on) {
        if (gracePreview)
            gracePreview(on ? effect() : zoza::Json());
    });

    // Connected after all starting values are set; earlier connections would mark an untouched
    // dialog as modified.
    connect(fretSpin, &QSpinBox::valueChanged, this, [this] { controlChanged(); });
    connect(deadBox, &QCheckBox::toggled, this, [this] { controlChanged(); });
    connect(onBeatRadio, &QRadioButton::toggled, this, [this] { controlChanged(); });
    for (QButtonGroup* group : {durationGroup, dynamicGroup, transitionGroup}) {
        // Moving the choice in an exclusive group reports two toggles, one for the button released
        // and one for the button checked. Acting only on the checked one gives a single update per
        // choice.
        connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
            if (checked)
                controlChanged();
        });
    }

    layout->setSizeConstraint(QLayout::SetFixedSize);
    fretSpin->setFocus();
    // With the number selected, the first digit typed replaces the old fret.
    fretSpin->selectAll();
}

GraceNoteDialog::~GraceNoteDialog() = default;

void GraceNoteDialog::controlChanged()
{
    // Set whether or not the preview is on; the preview only decides if the callback runs as well.
    modified = true;
    if (previewButton->isChecked() && gracePreview)
        gracePreview(effect());
}

zoza::Json GraceNoteDialog::effect() const
{
    zoza::Json grace = initial.is_object() ? initial : zoza::Json{{doc::typeTag, "GraceEffect"}};
    grace[doc::graceEffect::fret] = fretSpin->value();
    // The inverse of dynamicOfVelocity() for the eight steps: id 0 gives 15, id 5 gives 95, id 7
    // gives 127. A stored velocity between two steps is not kept: 100 shows as step 5 and is
    // written as 95.
    grace[doc::graceEffect::velocity] = dynamicGroup->checkedId() * 16 + 15;
    grace[doc::graceEffect::duration] = durationGroup->checkedId();
    grace[doc::graceEffect::isDead] = deadBox->isChecked();
    grace[doc::graceEffect::isOnBeat] = onBeatRadio->isChecked();
    // A stored transition the dialog does not offer checks no button; it is
    // written back as it was until the user picks one.
    if (const int transition = transitionGroup->checkedId(); transition >= 0)
        setEnumMember(grace, doc::graceEffect::transition, "GraceEffectTransition", transition);
    return grace;
}
