/*
 * Edits the stroke of a beat with a six-step speed slider and a rasgueado box. The constructor
 * turns the stored speed into a slider step through speedStep(), and effect() turns the step back
 * into a speed. The direction is fixed by the caller and goes into the result unchanged. The
 * rasgueado flag is not part of that result, so it has to be read from its box.
 */
#include "brush_dialog.h"

#include "document_access.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace doc = zoza::doc;

BrushDialog::BrushDialog(const zoza::Json& stroke, int direction, QWidget* parent, bool rasgueado)
    : EffectDialogBase(stroke, QStringLiteral("BrushDialog"),
                       direction == 1 ? QStringLiteral("Upstroke (High to Low)")
                                      : QStringLiteral("Downstroke (Low to High)"),
                       parent)
    , direction(direction)
{
    auto* speed = new QGroupBox(QStringLiteral("Stroke Speed"));
    auto* row = new QHBoxLayout(speed);
    row->addWidget(new QLabel(QStringLiteral("Short")));
    speedSlider = new QSlider(Qt::Horizontal);
    speedSlider->setObjectName(QStringLiteral("BrushSpeed"));
    speedSlider->setAccessibleName(QStringLiteral("Stroke speed, six steps from short to long"));
    speedSlider->setRange(0, 5);
    speedSlider->setSingleStep(1);
    speedSlider->setPageStep(1);
    speedSlider->setTickPosition(QSlider::TicksBelow);
    speedSlider->setTickInterval(1);
    speedSlider->setMinimumWidth(200);
    row->addWidget(speedSlider, 1);
    row->addWidget(new QLabel(QStringLiteral("Long")));
    layout->addWidget(speed);
    speedSlider->setValue(speedStep(zoza::enumValueOr(stroke, 0)));

    rasgueadoBox = new QCheckBox(QStringLiteral("Rasgueado"));
    rasgueadoBox->setObjectName(QStringLiteral("BrushRasgueado"));
    rasgueadoBox->setChecked(rasgueado);
    layout->addWidget(rasgueadoBox);

    connect(speedSlider, &QSlider::valueChanged, this, [this] { modified = true; });
    connect(rasgueadoBox, &QCheckBox::toggled, this, [this] { modified = true; });
    // OK always hands back this dialog's stroke, in its direction.
    modified = true;

    setMinimumWidth(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    addEffectButtons();
}

BrushDialog::~BrushDialog() = default;

// Picks the step whose speed, 128 >> step, lies nearest to `value`: steps 0 to 5 stand for 128,
// 64, 32, 16, 8 and 4. A value of 30 gives step 2, since 32 is nearest.
int BrushDialog::speedStep(int value)
{
    // Zero and negative values count as no speed and get step 2, which is 32.
    if (value < 1)
        return 2;
    int best = 0;
    // The strict comparison keeps the earlier step on a tie: 96 is 32 away from both 128 and 64
    // and stays at step 0.
    for (int step = 1; step < 6; ++step) {
        if (std::abs((128 >> step) - value) < std::abs((128 >> best) - value))
            best = step;
    }
    return best;
}

zoza::Json BrushDialog::effect() const
{
    // Starting from the opened stroke keeps its other members.
    zoza::Json stroke = initial.is_object() ? initial : zoza::Json{{doc::typeTag, "BeatStroke"}};
    setEnumMember(stroke, doc::beatStroke::direction, "BeatStrokeDirection", direction);
    stroke[doc::beatStroke::value] = 128 >> std::clamp(speedSlider->value(), 0, 5);
    return stroke;
}
