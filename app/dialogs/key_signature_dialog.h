#pragma once

// The "Key Signature" dialog: a tonic, a mode and an "Apply To" extent for
// the key signature of a bar, with a small staff that shows the result in the
// notation font. It edits a copy of one measure header; the owner reads
// `result` and `applyToGroup` after exec() returned Accepted.

#include "zoza_json.h"

#include <QDialog>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QPainterPath;

namespace zoza {

// A staff with a clef and the accidentals of `key` (-7..7; negative for
// flats).
class KeySignaturePreview : public QWidget
{
public:
    KeySignaturePreview(QWidget* parent, QString fontFamily, bool bassClef);
    ~KeySignaturePreview() override;

    QString fontFamily;
    int key = 0;
    bool bassClef = false;

    // The staff positions (staff spaces down from the top line) of the
    // accidentals of a key in a treble or bass clef, in drawing order.
    static QList<double> accidentalPositions(int key, bool bassClef);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class KeySignatureDialog : public QDialog
{
public:
    // measureHeader: a header with "keySignature" {"value": [key, minor]};
    // bassClef: draw the preview in a bass clef (a transposing clef).
    KeySignatureDialog(const zoza::Json& measureHeader, QWidget* parent, QString fontFamily, bool bassClef);
    ~KeySignatureDialog() override;

    // The header with the chosen key and mode; then Accepted.
    void accept() override;
    // The tonic names of the minor row when the mode is Minor, else of the
    // major row (an imported mode value included).
    void updateTonicNames();

    zoza::Json initialHeader;
    QComboBox* tonicBox = nullptr; // item data: the key, -7..7
    QButtonGroup* modeGroup = nullptr; // checked id: the minor value
    QButtonGroup* applyToGroup = nullptr;
    KeySignaturePreview* preview = nullptr;
    zoza::Json result;
};

} // namespace zoza
