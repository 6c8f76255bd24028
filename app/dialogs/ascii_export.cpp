/*
 * Renders a track of a song to plain text and saves that text. Every option change runs the same
 * refresh closure, which replaces the whole preview; exporting then writes what the preview holds
 * instead of rendering again, so the file matches what the user saw. The two free functions settle
 * the file name and do the write, and the dialog closes only after a write that reports no error.
 */
#include "ascii_export.h"

#include "ascii_tablature.h"
#include "atomic_file_write.h"
#include "dialog_kit.h"
#include "document_access.h"
#include "screen_fit.h"
#include "shown_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zoza::dialogs {

namespace doc = zoza::doc;

// Another extension is kept and extended: "song.tab" becomes "song.tab.txt", while "song.TXT" is
// returned unchanged.
QString withTextSuffix(const QString& path)
{
    if (path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return path;
    return path + QStringLiteral(".txt");
}

QString writeTextFile(const QString& path, const QString& text)
{
    return zoza::writeFileAtomically(path, text.toUtf8()).reason;
}

AsciiExport::AsciiExport(const zoza::Json& song, int track, QWidget* parent, const QString& suggestedPath)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AsciiExportDialog"));
    setWindowTitle(QStringLiteral("Export ASCII Tab"));
    resizeWithinScreen(this, {730, 500});

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* trackBox = new QComboBox;
    trackBox->setObjectName(QStringLiteral("AsciiTrack"));
    // Entries are added in document order, so the combo index is also the track index handed to
    // asciiTablature. A track whose name is missing or not a string makes this loop throw.
    for (const zoza::Json& t : song.at(doc::song::tracks))
        trackBox->addItem(zoza::shownText(t.at(doc::track::name).get_ref<const std::string&>()));
    trackBox->setCurrentIndex(track);
    row->addWidget(trackBox);
    row->addWidget(new QLabel(QStringLiteral("Columns")));
    // The starting width of 80 is repeated in the "Default" handler below; the two have to change
    // together.
    QSpinBox* columns = makeSpinBox("AsciiColumns", 40, 999, 80);
    row->addWidget(columns);
    auto* rhythm = new QCheckBox(QStringLiteral("Rhythm"));
    rhythm->setObjectName(QStringLiteral("AsciiRhythm"));
    row->addWidget(rhythm);
    auto* defaults = new QPushButton(QStringLiteral("Default"));
    row->addWidget(defaults);
    layout->addLayout(row);

    AsciiPreview = new QPlainTextEdit;
    AsciiPreview->setObjectName(QStringLiteral("AsciiPreview"));
    AsciiPreview->setReadOnly(true);
    // Wrapping would break the vertical alignment of the strings, which also relies on the
    // fixed-width font.
    AsciiPreview->setLineWrapMode(QPlainTextEdit::NoWrap);
    AsciiPreview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(AsciiPreview, 1);

    auto* status = new QLabel;
    status->setWordWrap(true);
    layout->addWidget(status);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Export"));
    layout->addWidget(buttons);

    QPlainTextEdit* preview = AsciiPreview;
    // The song is captured by value, so the preview does not depend on the caller's object staying
    // alive, nor does it follow later edits to it.
    const auto refresh = [song, preview, trackBox, columns, rhythm] {
        preview->setPlainText(asciiTablature(song, trackBox->currentIndex(), columns->value(), rhythm->isChecked()));
    };
    connect(trackBox, &QComboBox::currentIndexChanged, this, refresh);
    connect(columns, &QSpinBox::valueChanged, this, refresh);
    connect(rhythm, &QCheckBox::toggled, this, refresh);
    // Each setter emits its signal only when the value really changes, so this refreshes the
    // preview up to twice and not at all when both are already at their defaults.
    connect(defaults, &QPushButton::clicked, this, [columns, rhythm] {
        columns->setValue(80);
        rhythm->setChecked(false);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this, preview, status, suggestedPath] {
        const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Export ASCII tablature"),
                                                            suggestedPath, QStringLiteral("Text (*.txt)"));
        // An empty path means the chooser was cancelled; the dialog stays open with its options
        // intact.
        if (chosen.isEmpty())
            return;
        const QString error = writeTextFile(withTextSuffix(chosen), preview->toPlainText());
        if (error.isEmpty())
            accept();
        else
            status->setText(QStringLiteral("Could not write the tablature: ") + error);
    });
    // The track was selected before the signals were connected, so nothing has filled the preview
    // yet.
    refresh();
}

AsciiExport::~AsciiExport() = default;

} // namespace zoza::dialogs
