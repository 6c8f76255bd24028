#pragma once

// The "Export ASCII Tab" dialog: a track, a column count and a rhythm-line
// option with the resulting tablature as a live preview; "Export" asks for a
// file and writes the previewed text there, staying open when it cannot.

#include "zoza_json_fwd.h"

#include <QDialog>

class QPlainTextEdit;

namespace zoza::dialogs {

class AsciiExport : public QDialog
{
public:
    // `track` is 0-based; `suggestedPath` is where the file chooser starts.
    AsciiExport(const zoza::Json& song, int track, QWidget* parent, const QString& suggestedPath);
    ~AsciiExport() override;

    QPlainTextEdit* AsciiPreview = nullptr;
};

// `path` with ".txt" appended unless it already ends in it (any letter case).
QString withTextSuffix(const QString& path);

// Writes `text` as UTF-8 to `path` (zoza::writeFileAtomically), replacing an
// older file only when everything was written. An empty answer means success,
// otherwise the reason for the user.
QString writeTextFile(const QString& path, const QString& text);

} // namespace zoza::dialogs
