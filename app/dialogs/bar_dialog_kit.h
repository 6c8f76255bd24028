#pragma once

// What the dialogs that edit a bar's measure header share: the "Apply To"
// group that extends a change to the following bars, the rule that turns its
// choice into the last bar reached, the OK/Cancel row and the "quarter note
// =" label of the tempo dialog.

#include "zoza_json_fwd.h"

#include <QLabel>
#include <QString>

class QBoxLayout;
class QButtonGroup;
class QDialog;
class QDialogButtonBox;
class QWidget;

namespace zoza::barDialogs {

// The "Apply To" choices: the checked id of the group.
enum ApplyTo : int { OneBar = 0, UntilNextChange = 1, UntilTheEnd = 2 };

// A group box "Apply To" appended to `layout`, with the radio buttons "One
// Bar", "Until Next Change" (checked) and "Until The End" named `prefix`
// followed by their id; the owner reads the returned group's checkedId().
QButtonGroup* addApplyToGroup(QBoxLayout* layout, QWidget* dialog, const QString& prefix);

// The index of the last measure header an "Apply To" choice reaches from
// `bar`, an inclusive end: `bar` itself for One Bar, the last header for
// Until The End, and otherwise the last header of the run after `bar` whose
// value under `key` equals that of `bar` (the JSON library's deep equality;
// a header without the key counts as null). An empty list gives -1 for Until
// The End. Until Next Change reads the headers strictly: a list that is not
// an array or a header that is not an object throws the JSON library's
// type_error.
int applyToLastBar(const zoza::Json& headers, int bar, int scope, const char* key);

// The OK/Cancel row ("DialogButtons") appended to `layout`; its buttons call
// the dialog's virtual accept() and reject(), so an accept() override runs.
QDialogButtonBox* addDialogButtons(QDialog* dialog, QBoxLayout* layout);

// A label showing a quarter note of the notation font followed by "=". Its
// own text (U+2669 " =") is what screen readers get; it is never painted.
class QuarterEqualsLabel : public QLabel
{
public:
    explicit QuarterEqualsLabel(const QString& fontFamily);
    ~QuarterEqualsLabel() override;

    QString fontFamily;

    // The rectangle the "=" is drawn in, for a glyph of width glyphWidth:
    // right of the glyph, never narrower than 16 px.
    static QRectF equalsRect(double glyphWidth, int labelWidth, int labelHeight);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zoza::barDialogs
