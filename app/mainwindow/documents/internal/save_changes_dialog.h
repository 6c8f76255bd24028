#pragma once

// The question asked before unsaved changes would be lost: "Do you want to
// save changes to <name>?" with Yes (save), No (discard) and Cancel. exec()
// gives the standard button clicked (QMessageBox::Yes, No or Cancel), or
// QDialog::Rejected when the dialog is closed another way.

#include <QDialog>
#include <QString>

class SaveChangesDialog : public QDialog
{
public:
    SaveChangesDialog(const QString& name, QWidget* parent);
    ~SaveChangesDialog() override;
};
