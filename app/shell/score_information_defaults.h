#pragma once

// The score information fields of a song, the defaults a new score takes for
// them, and the preferences page that edits those defaults.
//
// A song's "notice" is stored as an array of lines; the editors show it as
// one text (noticeText / setNoticeText). The defaults live in the settings
// file as one plain text per field under "ScoreInformationDefaults/" and the
// notice under "ScoreInformationDefaults/notice"; an absent key leaves the new
// score's field as the default object has it.

#include "settings_file.h"
#include "zoza_json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

// The score information fields ("title" ... "instructions") and their labels,
// in the order the dialog shows them.
const QStringList& scoreInformationKeys();
const QStringList& scoreInformationLabels();
// The fields that have stored defaults ("artist" ... "instructions"; the title
// and subtitle have none) and their labels.
const QStringList& scoreInformationDefaultKeys();
const QStringList& scoreInformationDefaultLabels();

// info["notice"] as one text: array elements joined with "\n", a single
// string as itself, null as the empty text. The key must exist.
QString noticeText(const zoza::Json& info);
// Stores a text as info["notice"], one string per line (empty lines kept);
// nothing changes when the text is the current noticeText.
void setNoticeText(zoza::Json& info, const QString& text);

// Writes the seven fields and the notice of `info` (writeSettings; the
// caller tells the user of a failure).
zoza::FileWriteResult saveScoreInformationDefaults(const QString& settingsFile, const zoza::Json& info);
// The song with every stored default applied.
zoza::Json loadScoreInformationDefaults(const QString& settingsFile, zoza::Json info);

// The preferences page "Default Score Information".
class DefaultScoreInformationEditor : public QWidget {
  public:
    // `info`: the song of a fresh default document (what a reset restores).
    DefaultScoreInformationEditor(const zoza::Json& info, const QString& settingsFile,
                                  QWidget* parent = nullptr);
    ~DefaultScoreInformationEditor() override;

    // Puts the fresh document's values into the editors; with visibleOnly,
    // only into those visible on this page.
    void resetFields(bool visibleOnly);
    // Stores the edited defaults when they differ from those loaded; a
    // failure when the settings file could not be written.
    zoza::FileWriteResult saveDefaults(const QString& settingsFile) const;

    zoza::Json loaded;  // the song with the stored defaults, as the page opened
    zoza::Json factory; // the song passed in
    QHash<QString, QLineEdit*> fieldEdits;
    QPlainTextEdit* noticeEdit = nullptr;
};

// An editor of a score text of many lines (the notice, a lyric line), which
// may hold a word of a megabyte: lines break between words only, and a word
// wider than the box stays on its line, along which the box scrolls. Broken
// wherever it meets the box's edge, such a word takes the box minutes to lay
// out.
QPlainTextEdit* makeScoreTextEdit(const QString& objectName, const QString& text);
// A plain-text editor styled as the information pages' notice box.
QPlainTextEdit* makeNoticeEdit(const QString& objectName, const QString& text);
