/*
 * Edits a beat's text in a single line. The constructor shows the stored string, and effect turns
 * the line back into JSON.
 */
#include "text_effect_dialog.h"

#include "stored_text_edit.h"

#include <QLineEdit>
#include <QVBoxLayout>

TextEffectDialog::TextEffectDialog(const zoza::Json& text, QWidget* parent)
    : EffectDialogBase(text, QStringLiteral("TextEffectDialog"), QStringLiteral("Text"), parent)
{
    textEdit = new QLineEdit();
    zoza::showStoredText(textEdit, text.is_string() ? text.get<std::string>() : std::string());
    textEdit->setObjectName(QStringLiteral("BeatText"));
    textEdit->setMinimumWidth(320);
    layout->addWidget(textEdit);
    // Connected after the text is filled in, so only later changes set modified.
    connect(textEdit, &QLineEdit::textChanged, this, [this] { modified = true; });
    addDialogButtons();
    textEdit->setFocus();
}

TextEffectDialog::~TextEffectDialog() = default;

zoza::Json TextEffectDialog::effect() const
{
    zoza::Json text = initial;
    zoza::takeEditedText(textEdit, text);
    // takeEditedText leaves a string in either case, so get_ref meets no other type.
    if (text.get_ref<const std::string&>().empty())
        return nullptr;
    return text;
}
