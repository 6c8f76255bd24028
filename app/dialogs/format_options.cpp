/*
 * Builds the options dialog for importing or exporting one file format and enables its action
 * button according to the path field. A single identifier string steers it: it tells import from
 * export, names the format, and through formatSuffix() gives the file extension. The constructor
 * does all the work, adding the path row, the track choice, the rows of that format and a status
 * line in turn. Choices stay in the widgets; no file is read or written here.
 */
#include "format_options.h"

#include "dialog_kit.h"
#include "document_access.h"
#include "screen_fit.h"
#include "shown_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zoza::dialogs {

namespace doc = zoza::doc;

// Maps the format part of an identifier to a file extension without the dot. A kind that is not in
// the table gets "mid".
QString formatSuffix(const QString& kind)
{
    static const QHash<QString, QString> suffixes = {
        {QStringLiteral("ASCII"), QStringLiteral("txt")},     {QStringLiteral("MIDI"), QStringLiteral("mid")},
        {QStringLiteral("MusicXML"), QStringLiteral("musicxml")}, {QStringLiteral("WAVE"), QStringLiteral("wav")},
        {QStringLiteral("PDF"), QStringLiteral("pdf")},       {QStringLiteral("PNG"), QStringLiteral("png")},
        {QStringLiteral("PTBFile"), QStringLiteral("ptb")},   {QStringLiteral("TEFFile"), QStringLiteral("tef")},
        {QStringLiteral("GP400"), QStringLiteral("gp4")}};
    return suffixes.value(kind, QStringLiteral("mid"));
}

namespace {

// The preselected text must match an item exactly: with a text that is not in the list, a combo
// that is not editable stays on its first item. Without a preselection the first item is current,
// so the order of the list sets the default.
QComboBox* makeCombo(const QStringList& items, const QString& current = {})
{
    auto* combo = new QComboBox;
    combo->addItems(items);
    if (!current.isEmpty())
        combo->setCurrentText(current);
    return combo;
}

QCheckBox* makeCheck(const QString& text)
{
    return new QCheckBox(text);
}

} // namespace

FormatDialog::FormatDialog(const QString& identifier, const QString& actionText, const zoza::Json& song,
                           int track, bool available, QWidget* parent)
    : QDialog(parent)
{
    // The search is case-sensitive, and an identifier without "Import" counts as an export.
    const bool import = identifier.contains(QLatin1String("Import"));
    // Takes what follows the last underscore: an identifier ending in "Import_MIDI" gives "MIDI"
    // and the suffix "mid". Without an underscore the whole identifier is the kind.
    const QString kind = identifier.section(QLatin1Char('_'), -1);
    const QString suffix = formatSuffix(kind);

    setObjectName(identifier + QStringLiteral("Dialog"));
    // Menu texts mark their shortcut letter with an ampersand, which a window title would show as
    // a plain character.
    setWindowTitle(QString(actionText).remove(QLatin1Char('&')));
    resizeWithinScreen(this, {580, 390});

    auto* layout = new QVBoxLayout(this);
    auto* pathRow = new QHBoxLayout;
    FormatPath = new QLineEdit;
    FormatPath->setObjectName(QStringLiteral("FormatPath"));
    FormatPath->setPlaceholderText(import ? QStringLiteral("Select a file to import")
                                          : QStringLiteral("Choose an export destination"));
    pathRow->addWidget(FormatPath, 1);
    auto* browse = new QPushButton(QStringLiteral("Browse"));
    browse->setObjectName(QStringLiteral("FormatBrowse"));
    pathRow->addWidget(browse);
    layout->addLayout(pathRow);

    FormatTrack = new QComboBox;
    FormatTrack->setObjectName(QStringLiteral("FormatTrack"));
    int number = 1;
    // Items are added in track order, so the item index equals the 0-based track index while the
    // label counts from 1. Each track needs a name that is a string; a missing or different member
    // throws.
    for (const zoza::Json& t : song.at(doc::song::tracks))
        FormatTrack->addItem(QString::number(number++) + QStringLiteral(". ") +
                             zoza::shownText(t.at(doc::track::name).get_ref<const std::string&>()));
    FormatTrack->setCurrentIndex(track);
    // The constructor is given no page count, so the upper limit is a wide fixed one rather than
    // the real last page.
    FormatFirstPage = makeSpinBox("FormatFirstPage", 1, 100000, 1);
    FormatLastPage = makeSpinBox("FormatLastPage", 1, 100000, 1);
    BitmapResolution = makeCombo({"100%", "150%", "200%", "300%"}, QStringLiteral("200%"));
    BitmapResolution->setObjectName(QStringLiteral("BitmapResolution"));
    // The page controls belong to the dialog also where they are not shown.
    for (QWidget* w : std::initializer_list<QWidget*>{FormatFirstPage, FormatLastPage, BitmapResolution}) {
        // Only the PNG branch places these three in the form. Giving them the dialog as parent has
        // them deleted with it in the other cases, and hiding them keeps them from appearing at
        // its top left corner.
        w->setParent(this);
        w->hide();
    }

    auto* form = new QFormLayout;
    // The track row is common to all formats. Kinds without a branch below, such as PDF, MusicXML
    // or an export to MIDI, show nothing but this row.
    form->addRow(QStringLiteral("Track"), FormatTrack);
    const QStringList grids = {"Half note", "Quarter note", "Eighth note", "Sixteenth note"};
    if (kind == QLatin1String("ASCII")) {
        // "Variable" is put in front of the fixed grids and is thereby the default.
        form->addRow(QStringLiteral("Note duration"), makeCombo(QStringList{"Variable"} + grids));
        form->addRow(QStringLiteral("Beats per bar"), makeSpinBox("ImportNumerator", 1, 32, 4));
        form->addRow(QStringLiteral("Beat unit"), makeCombo({"1", "2", "4", "8", "16", "32"}, QStringLiteral("4")));
        form->addRow(QStringLiteral("Dashes per beat"), makeSpinBox("ImportDashes", 1, 8, 2));
    } else if (kind == QLatin1String("MIDI") && import) {
        form->addRow(QStringLiteral("Mode"), makeCombo({"Quick import", "Step by step"}));
        // The default has to be named, since the list begins with "Half note".
        form->addRow(QStringLiteral("Chord position quantization"), makeCombo(grids, QStringLiteral("Eighth note")));
        form->addRow(QStringLiteral("Note duration quantization"), makeCombo(grids, QStringLiteral("Eighth note")));
        for (const char* text : {"Place out-of-tune notes", "Import lyrics as text", "Transpose down one octave",
                                 "Use two channels per track"})
            form->addRow(makeCheck(QString::fromUtf8(text)));
    } else if (kind == QLatin1String("WAVE")) {
        // A song without bars is treated as having one, which keeps the spin box ranges valid. The
        // preset covers the whole song: with 12 bars it reads 1 to 12.
        const int bars = std::max(1, int(song.at(doc::song::measureHeaders).size()));
        form->addRow(QStringLiteral("Quality"),
                     makeCombo({QStringLiteral("44100 Hz — 16 bit — Stereo"), QStringLiteral("48000 Hz — 16 bit — Stereo")}));
        form->addRow(QStringLiteral("From bar"), makeSpinBox("AudioFirstBar", 1, bars, 1));
        form->addRow(QStringLiteral("To bar"), makeSpinBox("AudioLastBar", 1, bars, bars));
    } else if (kind == QLatin1String("PNG")) {
        form->addRow(QStringLiteral("Resolution"), BitmapResolution);
        form->addRow(QStringLiteral("First page"), FormatFirstPage);
        form->addRow(QStringLiteral("Last page"), FormatLastPage);
        // The explicit hide() above outlasts being added to a layout, so the rows would stay empty
        // without show().
        for (QWidget* w : std::initializer_list<QWidget*>{FormatFirstPage, FormatLastPage, BitmapResolution})
            w->show();
        // Needed only here, where the user can edit the two page numbers.
        coupleFirstLast(FormatFirstPage, FormatLastPage);
    } else if (kind == QLatin1String("PTBFile")) {
        form->addRow(QStringLiteral("Import"), makeCombo({"Complete", "Zororo only", "Bass only"}));
        form->addRow(makeCheck(QStringLiteral("Keep line breaks")));
    }
    layout->addLayout(form);

    // An available format leaves the text empty. Otherwise the options can still be viewed, and
    // the text explains why the action button stays disabled.
    FormatStatus = makeWrappedLabel(
        available ? QString()
        : import  ? QStringLiteral("This format's reader is not available yet. You can review import options; "
                                    "import remains disabled.")
                  : QStringLiteral("This format's exporter is not available yet. You can review export options; "
                                    "export remains disabled."));
    FormatStatus->setObjectName(QStringLiteral("FormatStatus"));
    layout->addWidget(FormatStatus);
    layout->addStretch();

    auto* buttons = addOkCancelButtons(this, layout);
    okButton = buttons->button(QDialogButtonBox::Ok);
    okButton->setText(import ? QStringLiteral("Import") : QStringLiteral("Export"));
    // The path is empty at the start and textChanged has not fired yet, so the initial state must
    // be set by hand.
    okButton->setEnabled(false);
    QPushButton* ok = okButton;
    // Reacts to typing and also to the text set by Browse. A path of blanks counts as empty, and
    // an unavailable format keeps the button disabled whatever the path is.
    connect(FormatPath, &QLineEdit::textChanged, this, [ok, available](const QString& text) {
        ok->setEnabled(available && !text.trimmed().isEmpty());
    });

    QLineEdit* path = FormatPath;
    // The current path is passed on as the starting point of the file chooser. The lambda copies
    // what it uses from the constructor's locals, because it runs long after the constructor has
    // returned.
    connect(browse, &QPushButton::clicked, this, [this, path, import, kind, suffix] {
        QString chosen;
        if (import) {
            chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Import ") + kind, path->text(),
                                                  QStringLiteral("Files (*.") + suffix +
                                                      QStringLiteral(");;All files (*)"));
        } else {
            chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Export ") + kind, path->text(),
                                                  QStringLiteral("Files (*.") + suffix + QStringLiteral(")"));
            // Ensures the extension on names picked for export: "song" becomes "song.mid",
            // "song.MID" stays, and "song.txt" becomes "song.txt.mid". A cancelled chooser returns
            // an empty string, which must not turn into a bare ".mid". Paths typed into the field
            // do not pass through here.
            if (!chosen.isEmpty() && !chosen.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
                chosen += QLatin1Char('.') + suffix;
        }
        // After a cancelled chooser the path entered before is kept.
        if (!chosen.isEmpty())
            path->setText(chosen);
    });
}

FormatDialog::~FormatDialog() = default;

} // namespace zoza::dialogs
