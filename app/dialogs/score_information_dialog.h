#pragma once

// The score information dialog: the song's information fields and notice,
// the five lyric lines with their track and first bars, and the page setup.
// It edits a copy of the "song" object; after Accepted `result` holds the
// complete edited song, which the caller puts into the document.

#include "zoza_json.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

class PageSetupEditor;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QSpinBox;
class QTabWidget;

class ScoreInformationDialog : public QDialog
{
public:
    // `song`: a complete "Song" object; `defaultSong`: the song of a fresh
    // document, whose page setup is the editor's default base.
    ScoreInformationDialog(const zoza::Json& song, const zoza::Json& defaultSong, QString settingsFile,
                           QWidget* parent = nullptr);
    ~ScoreInformationDialog() override;

    zoza::Json initialSong;
    QHash<QString, QLineEdit*> infoEdits;
    QPlainTextEdit* noticeEdit = nullptr;
    QComboBox* lyricsTrackBox = nullptr;
    QTabWidget* tabs = nullptr;
    PageSetupEditor* pageSetupEditor = nullptr;
    QScrollArea* pageSetupTab = nullptr;
    QList<QSpinBox*> lyricsStartBoxes;
    QList<QPlainTextEdit*> lyricsLineEdits;
    zoza::Json result;

    // The page of the information fields and the notice.
    QWidget* addInformationFields();

private:
    QWidget* addLyrics();
    void onOk();
};
