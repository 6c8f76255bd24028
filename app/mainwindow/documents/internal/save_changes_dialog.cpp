/*
 * Builds the save prompt in code: an icon beside the question, with a row of buttons below. The
 * clicked button's own value ends the dialog, so the caller of exec() can tell the three answers
 * apart.
 */
#include "internal/save_changes_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

SaveChangesDialog::SaveChangesDialog(const QString& name, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UnsavedScorePrompt"));
    setWindowTitle(QStringLiteral("Zoza Zororo"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(16);
    // The window follows the size its contents ask for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(QStringLiteral("Do you want to save changes to %1?").arg(name), this);
    text->setObjectName(QStringLiteral("SaveChangesText"));
    // The name comes from a file or a song title, so characters such as "<" must show as typed and
    // not be read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(260);
    text->setMaximumWidth(480);
    row->addWidget(text);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("SaveChangesButtons"));
    buttons->setCenterButtons(true);
    for (QAbstractButton* button : buttons->buttons())
        button->setMinimumSize(75, 25);
    // Enter answers Yes, the choice that keeps the changes.
    buttons->button(QDialogButtonBox::Yes)->setDefault(true);
    // The box's accepted and rejected signals would not do here: No and Cancel both raise
    // rejected, yet one discards the changes and the other stops the command.
    QObject::connect(buttons, &QDialogButtonBox::clicked, this, [this, buttons](QAbstractButton* button) {
        done(int(buttons->standardButton(button)));
    });
    layout->addWidget(buttons);
}

SaveChangesDialog::~SaveChangesDialog() = default;
