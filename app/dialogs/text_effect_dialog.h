#pragma once

// The text attached to a beat.

#include "effect_dialog_base.h"

class QLineEdit;

class TextEffectDialog : public EffectDialogBase
{
public:
    // `text`: the beat's "text" (a string, or anything else for none).
    TextEffectDialog(const zoza::Json& text, QWidget* parent);
    ~TextEffectDialog() override;

    // The line as a string, or null when it is empty (blanks are kept).
    zoza::Json effect() const override;

    QLineEdit* textEdit = nullptr;
};
