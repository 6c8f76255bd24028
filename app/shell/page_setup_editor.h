#pragma once

// The page-setup page of the score information dialog, and the stored default
// page setup that new scores take.
//
// The editor edits a copy of the song's "pageSetup" object: paper size and
// orientation, margins, score size, the header and footer elements that are
// printed and their template texts. Its owner reads the result with
// pageSetup() once checkMargins() passes, and may watch every change through
// changeCallback (the main window previews the layout with it). Members the
// editor does not know stay as they were in the object it started from.
//
// The default lives in the settings group "PageSetupDefaults"; the key
// "Width" tells that one was saved.

#include "settings_file.h"
#include "zoza_json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The nine template keys of a page setup, in the order of the
// "headerAndFooter" bits 0 to 8.
const QStringList& headerFooterKeys();

// Writes the group "PageSetupDefaults" from a page setup (writeSettings; the
// caller tells the user of a failure).
zoza::FileWriteResult savePageSetupDefaults(const QString& settingsFile, const zoza::Json& pageSetup);
// The page setup with the stored default laid over it; unchanged when no
// default is stored.
zoza::Json loadPageSetupDefaults(const QString& settingsFile, zoza::Json pageSetup);

class PageSetupEditor : public QWidget {
  public:
    PageSetupEditor(const zoza::Json& pageSetup, QString settingsFile, const zoza::Json& defaultBase,
                    QWidget* parent = nullptr);
    ~PageSetupEditor() override;

    // True when the margins leave room for the score; sets the message line.
    bool checkMargins();
    // Fills the widgets from a page-setup object.
    void loadPageSetup(const zoza::Json& setup);
    // The page setup the widgets show, on the initial object.
    zoza::Json pageSetup() const;

    // Called with pageSetup() after each change that passes the margin check.
    std::function<void(const zoza::Json&)> changeCallback;

  private:
    void onChanged();
    void onPageFormat(int index);
    void onOrientation(int index);
    void saveDefault();
    void applyDefault();
    void setSize(int width, int height);

    zoza::Json initial;
    zoza::Json defaultBase;
    QString settingsFile;
    QSpinBox* widthBox = nullptr;
    QSpinBox* heightBox = nullptr;
    QSpinBox* proportionBox = nullptr;
    QComboBox* formatBox = nullptr;
    QComboBox* orientationBox = nullptr;
    QLabel* message = nullptr;
    QHash<QString, QSpinBox*> margins;
    QList<QCheckBox*> showBoxes;
    QList<QLineEdit*> templateEdits;
    QLineEdit* copyrightSecondLine = nullptr;
    // The setup last loaded and what the template edits showed of it: a
    // template the user left alone is written back as it was loaded, whole,
    // however little of it the edit showed.
    zoza::Json loaded;
    QStringList shownTemplates;
    QString shownSecondLine;
    bool blockChanges = true;
};
