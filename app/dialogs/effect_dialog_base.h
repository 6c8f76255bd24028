#pragma once

// The effect dialogs edit one JSON value of the score document at a time (an
// effect of a note or beat, a beat's text, a measure header). They share this
// base: the opened value, the value handed back, the main layout, the button
// rows, the preview hook and the rule that decides what OK returns.

#include "zoza_json.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QIcon;
class QVBoxLayout;

class EffectDialogBase : public QDialog
{
public:
    ~EffectDialogBase() override;

    // On OK: null when an existing "Enable effect" box is unticked, the
    // opened value when nothing was changed (and there was one), else effect().
    void accept() override;

    // The value the controls describe; free of side effects.
    virtual zoza::Json effect() const = 0;

    const zoza::Json initial; // the opened value, never changed
    bool modified = false;
    QVBoxLayout* layout = nullptr;
    QCheckBox* enableBox = nullptr; // "EffectEnabled", only where a dialog makes one
    std::function<void(const zoza::Json&)> preview;
    zoza::Json result; // what the owner reads after exec()

protected:
    EffectDialogBase(const zoza::Json& value, const QString& objectName, const QString& title, QWidget* parent);

    // Clear, the "EffectPreview" toggle, a stretch and OK / Cancel.
    void addEffectButtons();
    // OK / Cancel only.
    void addDialogButtons();
    // The combo box shown as a row of note-value radio buttons; the combo
    // stays the model, hidden.
    void addNoteValueSelector(QComboBox* combo, const QString& title);

    // Accepted with a null result, without computing effect().
    void clearEffect();
    // The preview toggle: effect() when on, null when off.
    void previewToggled(bool on);
};

// A combo box offering `labels` with `values` as item data. A current value
// that is not offered is shown (and kept) as an extra item
// "Imported value (%1)".
QComboBox* makeValueCombo(const QString& objectName, const QStringList& labels, const QList<int>& values,
                          int current);

// The integer member under `key`, else the fallback; never throws.
int intMemberOr(const zoza::Json& object, const char* key, int fallback);

// Writes {"$enum": name, "value": value} under `key`; an enumeration object
// already there keeps its own name and members and only gets the value.
void setEnumMember(zoza::Json& object, const char* key, const char* enumName, int value);

// A plain Duration of note value `value`.
zoza::Json makeDuration(int value);

// The icon of a note value (4 .. 128) from the assets, or a null icon.
QIcon noteValueIcon(int value);
