#include "text_effect_dialog.h"

#include <QLineEdit>
#include <QVBoxLayout>

TextEffectDialog::TextEffectDialog(const zoza::Json& text, QWidget* parent)
    : EffectDialogBase(text, QStringLiteral("TextEffectDialog"), QStringLiteral("Text"), parent)
{
    textEdit = new QLineEdit(text.is_string() ? QString::fromStdString(text.get<std::string>()) : QString());
    textEdit->setObjectName(QStringLiteral("BeatText"));
    textEdit->setMinimumWidth(320);
    layout->addWidget(textEdit);
    connect(textEdit, &QLineEdit::textChanged, this, [this] { modified = true; });
    addDialogButtons();
    textEdit->setFocus();
}

TextEffectDialog::~TextEffectDialog() = default;

zoza::Json TextEffectDialog::effect() const
{
    const QString text = textEdit->text();
    if (text.isEmpty())
        return nullptr;
    return text.toStdString();
}
