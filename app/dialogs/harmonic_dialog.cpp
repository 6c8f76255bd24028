/*
 * Lets the user pick one of four harmonic types with its details and writes the choice back as
 * JSON. The hidden typeCombo holds the chosen type and the visible radio buttons mirror it;
 * likewise the hidden tapFretSpin holds the tapped fret behind the right-hand combo. Signals keep
 * each pair in step, and a change of type also decides which detail controls are enabled. effect()
 * reads the two hidden controls and the pitch and octave combos, and lays them over a copy of the
 * stored harmonic.
 */
#include "harmonic_dialog.h"

#include "document_access.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace doc = zoza::doc;

namespace {

// The empty string stands for a type without a known name; effect() tests for it before it
// replaces a stored type tag.
const char* harmonicTypeName(int type)
{
    switch (type) {
    case 1: return "NaturalHarmonic";
    case 2: return "ArtificialHarmonic";
    case 3: return "TappedHarmonic";
    case 4: return "PinchHarmonic";
    case 5: return "SemiHarmonic";
    default: return "";
    }
}

// The natural pitch class that names a pitch class with a sharp.
constexpr int sharpJust[12] = {0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11};

// Returns the frame without a parent and hands its layout out through `row`. The caller has to add
// the frame to a layout, which then gives it a parent and so an owner.
QFrame* panel(QHBoxLayout*& row)
{
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 9, 14, 9);
    return frame;
}

} // namespace

HarmonicDialog::HarmonicDialog(const zoza::Json& harmonic, QWidget* parent, int maximumFret, int tappedFret,
                               int notePitch, int noteFret)
    : EffectDialogBase(harmonic, QStringLiteral("HarmonicDialog"), QStringLiteral("Artificial Harmonic"), parent)
{
    enableBox = new QCheckBox(QStringLiteral("Enable effect"));
    enableBox->setObjectName(QStringLiteral("EffectEnabled"));
    enableBox->setChecked(true);
    layout->addWidget(enableBox);
    // Connected after setChecked(), so that the initial check does not count as a change. The box
    // is hidden right after, so the user cannot switch the effect off with it.
    connect(enableBox, &QCheckBox::toggled, this, [this] { modified = true; });
    enableBox->hide();
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(18);

    // A new harmonic starts as type 4, "P.H."; a stored type below 2 has no entry here and opens
    // as 2, "A.H.".
    typeCombo = makeValueCombo(QStringLiteral("HarmonicType"), {"A.H.", "T.H.", "P.H.", "S.H."}, {2, 3, 4, 5},
                               std::max(2, intMemberOr(harmonic, doc::artificialHarmonic::type, 4)));
    // The combo goes into no layout, so it needs the dialog as its parent to be owned and deleted
    // with it.
    typeCombo->setParent(this);
    typeCombo->hide();

    // The second modulo is for negative pitches: -1 % 12 is -1 in C++, and adding 12 brings it to
    // 11, a valid index into sharpJust.
    const int pitchClass = ((notePitch % 12) + 12) % 12;
    const zoza::Json pitch = harmonic.is_object() ? harmonic.value(doc::artificialHarmonic::pitch, zoza::Json())
                                                  : zoza::Json();
    const int just = intMemberOr(pitch, doc::pitchClass::just, sharpJust[pitchClass]);
    // Without a stored pitch the note's own pitch is offered, spelled with a sharp if it needs
    // one. Pitch 61 has class 1, so just is 0, accidental is 1 and the code below is 0 * 3 + 1 + 1
    // = 2, C sharp.
    const int accidental = intMemberOr(pitch, doc::pitchClass::accidental, pitchClass - sharpJust[pitchClass]);
    pitchCombo = makeValueCombo(QStringLiteral("HarmonicPitch"),
                                {"C", "C\u266F", "D\u266D", "D", "D\u266F", "E\u266D", "E", "F", "F\u266F",
                                 "G\u266D", "G", "G\u266F", "A\u266D", "A", "A\u266F", "B\u266D", "B"},
                                {1, 2, 6, 7, 8, 12, 13, 16, 17, 21, 22, 23, 27, 28, 29, 33, 34},
                                just * 3 + accidental + 1);
    pitchCombo->setAccessibleName(QStringLiteral("Harmonic note"));

    // A new harmonic starts at 8va, while a stored one without an octave is read as loco.
    const int octave = harmonic.is_object()
                           ? zoza::enumValueOr(harmonic.value(doc::artificialHarmonic::octave, zoza::Json()), 0)
                           : 1;
    octaveCombo = makeValueCombo(QStringLiteral("HarmonicOctave"), {"Loco", "8va", "15ma"}, {0, 1, 2}, octave);

    tapFretSpin = new QSpinBox(this);
    tapFretSpin->setObjectName(QStringLiteral("HarmonicTapFret"));
    tapFretSpin->setRange(0, maximumFret);
    tapFretSpin->setValue(intMemberOr(harmonic, doc::tappedHarmonic::fret, tappedFret));
    tapFretSpin->hide();

    auto* box = new QGroupBox(QStringLiteral(" Select a type of Artificial Harmonic "));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(18, 12, 18, 12);
    column->setSpacing(7);
    auto* radios = new QButtonGroup(box);
    const QStringList names = {QStringLiteral("Artificial Harmonic"), QStringLiteral("Tapped Harmonic"),
                               QStringLiteral("Pinch Harmonic"), QStringLiteral("Semi Harmonic")};
    // Set while the second row is built; the connections after the loop need it.
    QComboBox* rightHand = nullptr;
    for (int i = 0; i < 4; ++i) {
        auto* row = new QHBoxLayout;
        column->addLayout(row);
        auto* radio = new QRadioButton(typeCombo->itemText(i) + QStringLiteral("    ") + names[i]);
        radio->setObjectName(QStringLiteral("HarmonicRadio%1").arg(i + 2));
        radio->setMinimumWidth(48);
        // Button ids are the row numbers of typeCombo, not the types: id 0 is type 2. The object
        // names use the type instead.
        radios->addButton(radio, i);
        radio->setChecked(i == typeCombo->currentIndex());
        row->addWidget(radio);
        row->addStretch();
        if (i == 0) {
            QHBoxLayout* inner = nullptr;
            QFrame* frame = panel(inner);
            pitchCombo->setMinimumWidth(84);
            octaveCombo->setMinimumWidth(92);
            inner->addWidget(pitchCombo);
            inner->addWidget(octaveCombo);
            inner->addStretch();
            column->addWidget(frame);
        } else if (i == 1) {
            QHBoxLayout* inner = nullptr;
            QFrame* frame = panel(inner);
            auto* left = new QLabel(QStringLiteral("Left Hand : %1").arg(noteFret));
            left->setObjectName(QStringLiteral("HarmonicLeftHand"));
            inner->addWidget(left);
            inner->addSpacing(10);
            inner->addWidget(new QLabel(QStringLiteral("Right Hand :")));
            rightHand = new QComboBox;
            rightHand->setObjectName(QStringLiteral("HarmonicRightHand"));
            for (int fret = 0; fret <= maximumFret; ++fret)
                rightHand->addItem(QString::number(fret), fret);
            // Entry n of the list is fret n, counted from 0, so index and spin box value can be
            // exchanged directly here and in the two connections below.
            rightHand->setCurrentIndex(tapFretSpin->value());
            inner->addWidget(rightHand);
            column->addWidget(frame);
        }
    }

    // The two connections call each other, but the loop ends at once, because neither control
    // signals when it is set to the value it already has.
    connect(rightHand, &QComboBox::currentIndexChanged, tapFretSpin,
            [this](int index) { tapFretSpin->setValue(index); });
    connect(tapFretSpin, &QSpinBox::valueChanged, rightHand,
            [rightHand](int value) { rightHand->setCurrentIndex(value); });
    layout->addWidget(box);

    // idClicked reports clicks by the user and not setChecked(), so the update from combo to radio
    // below does not come back here.
    connect(radios, &QButtonGroup::idClicked, typeCombo, [this](int id) { typeCombo->setCurrentIndex(id); });
    connect(typeCombo, &QComboBox::currentIndexChanged, radios, [radios](int index) {
        // An imported type can sit on a combo row that has no radio button; button() then returns
        // null.
        if (QAbstractButton* radio = radios->button(index))
            radio->setChecked(true);
    });
    // Connected after the starting values are in place, so only later changes mark the dialog as
    // modified.
    auto markModified = [this] { modified = true; };
    connect(typeCombo, &QComboBox::currentIndexChanged, this, markModified);
    connect(pitchCombo, &QComboBox::currentIndexChanged, this, markModified);
    connect(octaveCombo, &QComboBox::currentIndexChanged, this, markModified);
    connect(tapFretSpin, &QSpinBox::valueChanged, this, markModified);

    // Type 2 uses pitch and octave, type 3 the right-hand fret, and types 4 and 5 neither.
    auto enableForType = [this, rightHand] {
        const int type = typeCombo->currentData().toInt();
        pitchCombo->setEnabled(type == 2);
        octaveCombo->setEnabled(type == 2);
        tapFretSpin->setEnabled(type == 3);
        rightHand->setEnabled(type == 3);
    };
    connect(typeCombo, &QComboBox::currentIndexChanged, this, enableForType);
    // The starting type was set before the connection existed, so the first state has to be
    // applied by hand.
    enableForType();

    setMinimumWidth(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    addEffectButtons();
}

HarmonicDialog::~HarmonicDialog() = default;

zoza::Json HarmonicDialog::effect() const
{
    const int type = typeCombo->currentData().toInt();
    zoza::Json harmonic = initial.is_object() ? initial : zoza::Json::object();
    const auto stored = harmonic.find(doc::artificialHarmonic::type);
    // Has to be worked out before the new type is written below; afterwards the two would always
    // be equal.
    const bool typeChanged = stored == harmonic.end() || *stored != zoza::Json(type);
    // A kept imported type beyond the known ones keeps its stored name.
    if (const char* name = harmonicTypeName(type); *name || !harmonic.contains(doc::typeTag))
        harmonic[doc::typeTag] = name;
    harmonic[doc::artificialHarmonic::type] = type;
    // Details of the old type must not stay behind: a tapped harmonic with fret 12 that becomes a
    // pinch harmonic loses its fret. With the type unchanged they stay and are updated in place.
    if (typeChanged) {
        harmonic.erase(doc::artificialHarmonic::pitch);
        harmonic.erase(doc::artificialHarmonic::octave);
        harmonic.erase(doc::tappedHarmonic::fret);
    }
    if (type == 2) {
        const int code = pitchCombo->currentData().toInt();
        // Undoes the combo's code. 17 gives 17 / 3 = 5 and 17 % 3 - 1 = 1, F sharp with value 6;
        // 33 gives 11 and -1, B flat with value 10. The + 1 in the code keeps the remainder in
        // 0..2.
        const int just = code / 3;
        const int accidental = code % 3 - 1;
        zoza::Json pitch = zoza::Json::object();
        // Starting from the old pitch keeps members that are not set here. After a change of type
        // it has been erased, and a new object is used.
        if (const auto old = harmonic.find(doc::artificialHarmonic::pitch);
            old != harmonic.end() && old->is_object())
            pitch = *old;
        pitch[doc::typeTag] = "PitchClass";
        pitch[doc::pitchClass::just] = just;
        pitch[doc::pitchClass::accidental] = accidental;
        pitch[doc::pitchClass::value] = just + accidental;
        // Naturals, with accidental 0, are written as "sharp" too.
        pitch[doc::pitchClass::intonation] = accidental == -1 ? "flat" : "sharp";
        harmonic[doc::artificialHarmonic::pitch] = std::move(pitch);
        setEnumMember(harmonic, doc::artificialHarmonic::octave, "Octave", octaveCombo->currentData().toInt());
    } else if (type == 3) {
        harmonic[doc::tappedHarmonic::fret] = tapFretSpin->value();
    }
    return harmonic;
}
