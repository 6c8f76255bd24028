#pragma once

// One generic dialog for the import and export formats without a dialog of
// their own: a path with "Browse", the track and the format's options, with a
// notice when the format's reader or writer is not available; OK stays
// disabled then.

#include "zoza_json_fwd.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zoza::dialogs {

class FormatDialog : public QDialog
{
public:
    // `identifier` is the action id ("File_Import_PTBFile"): an id containing
    // "Import" makes an import dialog, its last "_" section is the kind.
    FormatDialog(const QString& identifier, const QString& actionText, const zoza::Json& song, int track,
                 bool available, QWidget* parent);
    ~FormatDialog() override;

    QLineEdit* FormatPath = nullptr;
    QComboBox* FormatTrack = nullptr;
    QSpinBox* FormatFirstPage = nullptr;
    QSpinBox* FormatLastPage = nullptr;
    QComboBox* BitmapResolution = nullptr;
    QLabel* FormatStatus = nullptr;
    QPushButton* okButton = nullptr;
};

// The file suffix of a format kind ("ASCII" gives "txt", unknown kinds "mid").
QString formatSuffix(const QString& kind);

} // namespace zoza::dialogs
