/*
 * Shows the MIDI programs as a tree and returns an edited copy of the track. Each item that stands
 * for a program carries its number in Qt::UserRole, and group headings carry none; Listen, OK,
 * double click and accept() all rely on that difference. The constructor selects the track's
 * current program, adding an item for it if the tree has none, so there is a valid choice from the
 * start. accept() copies the track, writes program, bank and both options into the copy and
 * closes. The style class at the top draws only the tree's branch column itself.
 */
#include "instrument_dialog.h"

#include "dialog_kit.h"
#include "document_access.h"
#include "theme.h"
#include "track_colour.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTreeWidget>

namespace zoza {

namespace {

// Entry g covers the programs 8 * g to 8 * g + 7: program 33 belongs to entry 33 / 8 = 4, "Bass".
const char* const familyNames[16] = {"Piano",  "Chromatic Percussion", "Organ",       "Zororo",
                                     "Bass",   "Strings",              "Ensemble",    "Brass",
                                     "Reed",   "Pipe",                 "Synth Lead",  "Synth Pad",
                                     "Synth Effects", "Ethnic",        "Percussive",  "Sound Effects"};

// The number is stored as item data because the text is only for display; the rest of the dialog
// reads the program from Qt::UserRole.
QTreeWidgetItem* programItem(QTreeWidgetItem* parent, int program, const QString& name)
{
    auto* item = new QTreeWidgetItem(parent, {QStringLiteral("%1 - %2").arg(program).arg(name)});
    item->setData(0, Qt::UserRole, program);
    return item;
}

// False for no item and for a group heading, whose role was never set and so yields an invalid
// QVariant. A stored program of -1 still counts as a program.
bool hasProgram(const QTreeWidgetItem* item)
{
    return item && item->data(0, Qt::UserRole).isValid();
}

} // namespace

InstrumentTreeStyle::~InstrumentTreeStyle() = default;

void InstrumentTreeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                        const QWidget* widget) const
{
    if (element != PE_IndicatorBranch) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The painter belongs to the caller, so pen and brush must be put back before returning.
    painter->save();
    const QRect r = option->rect;
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    const int cx = (x1 + x2) / 2;
    const int cy = (y1 + y2) / 2;
    const QPalette& palette = option->palette;
    painter->setPen(QPen(palette.color(QPalette::Mid), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // A further sibling below needs the line through the full height; the last item of a branch
    // stops at the middle, where its arm to the right begins.
    if (option->state & State_Sibling)
        painter->drawLine(cx, y1, cx, y2);
    else if (option->state & State_Item)
        painter->drawLine(cx, y1, cx, cy);
    if (option->state & State_Item)
        painter->drawLine(cx, cy, x2, cy);
    if (option->state & State_Children) {
        // Clears the 9 by 9 pixels under the box, so that the branch lines drawn above do not show
        // through it.
        painter->fillRect(QRect(QPoint(cx - 4, cy - 4), QPoint(cx + 4, cy + 4)), palette.color(QPalette::Base));
        painter->setPen(QPen(palette.color(QPalette::Mid), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(Qt::NoBrush);
        // One pixel smaller than the filled area, because drawRect() with a one-pixel pen paints
        // one pixel beyond the rectangle's right and bottom edge. The outline thus ends at cx + 4,
        // like the fill.
        painter->drawRect(QRect(QPoint(cx - 4, cy - 4), QPoint(cx + 3, cy + 3)));
        painter->setPen(QPen(palette.color(QPalette::Text), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(cx - 2, cy, cx + 2, cy);
        // The horizontal stroke alone is the minus of an open branch; a closed one gets this
        // second stroke and becomes a plus.
        if (!(option->state & State_Open))
            painter->drawLine(cx, cy - 2, cx, cy + 2);
    }
    painter->restore();
}

InstrumentDialog::InstrumentDialog(const Json& trackObject, const QStringList& programNames, QWidget* parent,
                                   bool generalMidi)
    : QDialog(parent), track(trackObject)
{
    namespace doc = zoza::doc;
    setObjectName(QStringLiteral("InstrumentDialog"));
    setWindowTitle(QStringLiteral("Instruments"));
    setSmallDialogFont(this, QSize(566, 398));

    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("InstrumentTree"));
    tree->setGeometry(12, 13, 289, 324);
    tree->setHeaderHidden(true);
    tree->setIndentation(16);
    tree->setUniformRowHeights(true);
    tree->setAnimated(false);
    auto* style = new InstrumentTreeStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // setStyle() does not take ownership, so the tree is made the parent to delete the style with
    // it. The proxy in turn owns the Fusion style it wraps.
    style->setParent(tree);
    tree->setStyle(style);

    const Json& channel = track.at(doc::track::channel);
    const int program = channel.at(doc::midiChannel::instrument).get<int>();
    const bool percussion = track.at(doc::track::isPercussionTrack).get<bool>();
    const Json& settings = track.at(doc::track::settings);

    QTreeWidgetItem* chosen = nullptr;
    // Both conditions are needed: a percussion track on a port without General MIDI gets the
    // numbered groups below.
    if (generalMidi && percussion) {
        auto* kits = new QTreeWidgetItem(tree, {QStringLiteral("Drum Kits")});
        for (const auto& [kitProgram, name] : drumKitNames()) {
            QTreeWidgetItem* item = programItem(kits, kitProgram, name);
            if (kitProgram == program)
                chosen = item;
        }
    } else {
        for (int g = 0; g < 16; ++g) {
            const QString groupText = generalMidi ? QString::fromLatin1(familyNames[g])
                                                  : QStringLiteral("Programs %1\u2013%2").arg(8 * g).arg(8 * g + 7);
            auto* group = new QTreeWidgetItem(tree, {groupText});
            for (int i = 8 * g; i < 8 * g + 8; ++i) {
                // The name list may be shorter than 128 entries; the remaining programs get a
                // numbered name.
                const QString name = i < programNames.size() ? programNames[i] : QStringLiteral("Program %1").arg(i);
                QTreeWidgetItem* item = programItem(group, i, name);
                if (i == program)
                    chosen = item;
            }
        }
    }
    // The stored program is not in the tree, for example -1 or 130. It gets an item of its own at
    // the top level, so that OK without another choice writes it back unchanged. The text counts
    // from 1: 130 reads "Drum kit (program 131)".
    if (!chosen) {
        chosen = new QTreeWidgetItem(tree, {program < 0 ? QStringLiteral("Unassigned")
                                                        : QStringLiteral("Drum kit (program %1)").arg(program + 1)});
        chosen->setData(0, Qt::UserRole, program);
    }
    tree->setCurrentItem(chosen);
    // The item added above is at the top level and has no parent to expand.
    if (QTreeWidgetItem* parentItem = chosen->parent())
        parentItem->setExpanded(true);
    tree->scrollToItem(chosen);

    auto* bankLabel = new QLabel(QStringLiteral("MIDI Bank:"), this);
    bankLabel->setGeometry(317, 17, 140, 17);
    bankBox = new QSpinBox(this);
    bankBox->setObjectName(QStringLiteral("InstrumentBank"));
    bankBox->setGeometry(481, 13, 61, 21);
    // Must precede setValue(): a spin box starts with the range 0 to 99 and would cut a bank of
    // 120 down to 99.
    bankBox->setRange(0, 127);
    bankBox->setValue(channel.value(doc::midiChannel::bank, 0));
    letRingBox = new QCheckBox(QStringLiteral("Auto Let Ring"), this);
    letRingBox->setObjectName(QStringLiteral("InstrumentAutoLetRing"));
    letRingBox->setGeometry(317, 61, 225, 21);
    letRingBox->setChecked(valueAutoLetRing(settings, false));
    brushBox = new QCheckBox(QStringLiteral("Auto Brush"), this);
    brushBox->setObjectName(QStringLiteral("InstrumentAutoBrush"));
    brushBox->setGeometry(317, 88, 225, 21);
    brushBox->setChecked(settings.value(doc::trackSettings::autoBrush, false));

    QPushButton* listen = zoza::theme::listenButton(this);
    listen->setObjectName(QStringLiteral("InstrumentListen"));
    listen->setGeometry(317, 313, 97, 25);
    // Plays the selection with the bank as it stands in the box, before anything is accepted. The
    // callback is optional.
    QObject::connect(listen, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem* item = tree->currentItem();
        if (hasProgram(item) && instrumentPreview)
            instrumentPreview(item->data(0, Qt::UserRole).toInt(), bankBox->value());
    });

    QDialogButtonBox* buttons = addFixedOkCancelButtons(this, QRect(352, 352, 201, 25), Qt::Horizontal);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Selecting a group heading disables both Listen and OK.
    auto enable = [this, listen, ok] {
        const bool valid = hasProgram(tree->currentItem());
        listen->setEnabled(valid);
        ok->setEnabled(valid);
    };
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, this, enable);
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (!hasProgram(item))
            return;
        // accept() reads the current item, so the clicked one has to become current first.
        tree->setCurrentItem(item);
        accept();
    });
    // The first selection was made before the signal was connected, so the buttons need this call
    // for their initial state.
    enable();
}

InstrumentDialog::~InstrumentDialog() = default;

void InstrumentDialog::accept()
{
    namespace doc = zoza::doc;
    QTreeWidgetItem* item = tree->currentItem();
    if (!hasProgram(item))
        return;
    // Starts from the untouched copy, so everything the dialog does not show is kept. Until this
    // point `result` is null, which is also what a cancelled dialog leaves.
    result = track;
    // Indexing creates a missing bank or option member; "channel" and "settings" themselves exist,
    // since the constructor has read them with at().
    result[doc::track::channel][doc::midiChannel::instrument] = item->data(0, Qt::UserRole).toInt();
    result[doc::track::channel][doc::midiChannel::bank] = bankBox->value();
    result[doc::track::settings][doc::trackSettings::autoLetRing] = letRingBox->isChecked();
    result[doc::track::settings][doc::trackSettings::autoBrush] = brushBox->isChecked();
    QDialog::accept();
}

} // namespace zoza
