#pragma once

// The "Instruments" dialog: the MIDI program and bank of one track and its
// Auto Let Ring and Auto Brush options. Programs are listed by General MIDI
// family (drum kits for a percussion track) when the port's patch is General
// MIDI, else in numbered groups of eight. `result` is the edited copy of the
// track after an accepted exec(); the dialog never touches a document.

#include "zoza_json.h"

#include <QDialog>
#include <QProxyStyle>
#include <QStringList>

#include <functional>

class QCheckBox;
class QSpinBox;
class QTreeWidget;

namespace zoza {

// Draws the program tree's branch lines and plus / minus boxes flat.
class InstrumentTreeStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    ~InstrumentTreeStyle() override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

class InstrumentDialog : public QDialog
{
public:
    // Raises the JSON library's type error when the track's "channel",
    // "instrument", "isPercussionTrack" or "settings" is missing or of the
    // wrong kind.
    InstrumentDialog(const zoza::Json& track, const QStringList& programNames, QWidget* parent, bool generalMidi);
    ~InstrumentDialog() override;

    // Without a program chosen the dialog stays open; otherwise `result` is
    // the track with the program, bank and both options, and it closes.
    void accept() override;

    zoza::Json track;
    QTreeWidget* tree = nullptr;
    QSpinBox* bankBox = nullptr;
    QCheckBox* letRingBox = nullptr;
    QCheckBox* brushBox = nullptr;
    zoza::Json result;
    // Plays a program (Listen); set by the owner.
    std::function<void(int program, int bank)> instrumentPreview;
};

} // namespace zoza
