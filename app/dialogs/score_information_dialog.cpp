/*
 * Builds a three-tab dialog from a song object and turns the widgets' values back into a song when
 * OK is pressed. The constructor fills the tabs from initialSong, which the code here only reads;
 * onOk() copies it, overwrites the edited parts and moves the copy into result. Until then result
 * equals the song passed in, so Cancel leaves it unedited. Information edits are found again by
 * their JSON field name, and lyric widgets by their position in two lists that run parallel to the
 * song's lyric lines.
 */
#include "score_information_dialog.h"

#include "document_access.h"
#include "page_setup_editor.h"
#include "score_information_defaults.h"
#include "screen_fit.h"
#include "settings_paths.h"
#include "shown_text.h"
#include "stored_text_edit.h"
#include "theme.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

// Both addLyrics() and onOk() loop up to this count, and lines.at() needs the song's array to hold
// at least this many entries.
constexpr int lyricLineCount = 5;

QIcon assetIcon(const QString& name)
{
    return zoza::theme::themedIcon(assetsPath() + QStringLiteral("icons/") + name);
}

// A tab's page that scrolls when the screen leaves the dialog less room
// than the page needs.
QScrollArea* scrolling(QWidget* page)
{
    auto* area = new QScrollArea();
    area->setFrameShape(QFrame::NoFrame);
    // The page grows with the area, and scroll bars show once the viewport is smaller than the
    // page's minimum size. setWidget() then makes the area the page's owner.
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}

} // namespace

ScoreInformationDialog::ScoreInformationDialog(const Json& song, const Json& defaultSong,
                                               QString settingsFile, QWidget* parent)
    : QDialog(parent), initialSong(song), result(song)
{
    setObjectName(QStringLiteral("ScoreInformationDialog"));
    setWindowTitle(QStringLiteral("Score Information"));
    resizeWithinScreen(this, {820, 900});
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget();
    tabs->setObjectName(QStringLiteral("InformationTabs"));
    layout->addWidget(tabs);
    tabs->addTab(scrolling(addInformationFields()), QStringLiteral("Score Information"));
    tabs->addTab(scrolling(addLyrics()), QStringLiteral("Lyrics"));

    pageSetupEditor = new PageSetupEditor(song.at(doc::song::pageSetup), std::move(settingsFile),
                                          defaultSong.at(doc::song::pageSetup), this);
    // scrolling() moves the editor from the dialog into the scroll area. The area is kept as a
    // member because it, not the editor, is the tab page that onOk() can pass to
    // setCurrentWidget().
    pageSetupTab = scrolling(pageSetupEditor);
    pageSetupTab->setObjectName(QStringLiteral("PageSetupTab"));
    tabs->addTab(pageSetupTab, QStringLiteral("Page Setup"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setIcon(assetIcon(QStringLiteral("OK.png")));
    buttons->button(QDialogButtonBox::Cancel)->setIcon(assetIcon(QStringLiteral("Cancel.png")));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // OK goes through onOk() instead of straight to accept(), so that refused margins can keep the
    // dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { onOk(); });
}

ScoreInformationDialog::~ScoreInformationDialog() = default;

QWidget* ScoreInformationDialog::addInformationFields()
{
    auto* page = new QWidget();
    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const QStringList& keys = scoreInformationKeys();
    const QStringList& labels = scoreInformationLabels();
    // Keys and labels are parallel lists, so labels needs an entry for each key. A field the song
    // lacks is shown empty.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        auto* edit = new QLineEdit();
        zoza::showStoredText(edit, initialSong.value(keys[i].toStdString(), std::string()));
        edit->setObjectName(QStringLiteral("Info_") + keys[i]);
        infoEdits.insert(keys[i], edit);
        form->addRow(labels[i], edit);
    }
    noticeEdit = makeNoticeEdit(QStringLiteral("Info_notice"), noticeText(initialSong));
    form->addRow(QStringLiteral("Notice"), noticeEdit);
    return page;
}

QWidget* ScoreInformationDialog::addLyrics()
{
    const Json& lyrics = initialSong.at(doc::song::lyrics);
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);

    auto* trackRow = new QHBoxLayout();
    trackRow->addWidget(new QLabel(QStringLiteral("Apply on Track")));
    lyricsTrackBox = new QComboBox();
    lyricsTrackBox->setObjectName(QStringLiteral("LyricsTrack"));
    trackRow->addWidget(lyricsTrackBox, 1);
    layout->addLayout(trackRow);
    // Each entry carries a track number as its data, with 0 for no track. A track without a stored
    // number takes its position: the third one (i = 2) gets 3.
    lyricsTrackBox->addItem(QStringLiteral("None"), 0);
    const Json& tracks = initialSong.at(doc::song::tracks);
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Json& track = tracks[i];
        const int number = track.value(doc::track::number, int(i) + 1);
        const QString name = zoza::shownText(track.value(doc::track::name, std::string()));
        lyricsTrackBox->addItem(QString::number(number) + QStringLiteral(" — ") + name, number);
    }
    const int choice = lyrics.value(doc::lyrics::trackChoice, 0);
    // findData() gives -1 when no track has the stored number. With tracks 1 to 3 and a choice of
    // 7, the list holds four entries, the extra one lands at index 4, and OK writes 7 back instead
    // of silently changing it to another track.
    int chosen = lyricsTrackBox->findData(choice);
    if (chosen < 0) {
        lyricsTrackBox->addItem(QStringLiteral("Track %1 (unavailable)").arg(choice), choice);
        chosen = lyricsTrackBox->count() - 1;
    }
    lyricsTrackBox->setCurrentIndex(chosen);

    auto* lineTabs = new QTabWidget();
    const Json& lines = lyrics.at(doc::lyrics::lines);
    // n counts from 1 for the titles and object names; the song's array entry is n - 1.
    for (int n = 1; n <= lyricLineCount; ++n) {
        const Json& line = lines.at(size_t(n - 1));
        auto* tab = new QWidget();
        auto* tabLayout = new QVBoxLayout(tab);
        auto* row = new QHBoxLayout();
        row->addWidget(new QLabel(QStringLiteral("Start from Bar")));
        auto* start = new QSpinBox();
        start->setObjectName(QStringLiteral("LyricsStart_%1").arg(n));
        start->setRange(0, 1000000);
        // A missing start bar becomes 1, and the spin box pulls a value outside its range to the
        // nearest limit, which onOk() then stores.
        start->setValue(line.value(doc::lyricLine::startingMeasure, 1));
        row->addWidget(start);
        row->addStretch();
        QPlainTextEdit* editor =
            makeScoreTextEdit(QStringLiteral("LyricsLine_%1").arg(n),
                              QString::fromStdString(line.value(doc::lyricLine::lyrics, std::string())));
        for (const QString& text : {QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste")}) {
            auto* button = new QToolButton();
            button->setText(text);
            button->setIcon(assetIcon(QStringLiteral("Edit_") + text + QStringLiteral(".png")));
            row->addWidget(button);
            // The editor is the connection's context, so the connection ends with it. Both
            // captures are by value because the loop variables are gone when a button is clicked.
            connect(button, &QToolButton::clicked, editor, [editor, text] {
                if (text == QLatin1String("Cut"))
                    editor->cut();
                else if (text == QLatin1String("Copy"))
                    editor->copy();
                else
                    editor->paste();
            });
        }
        tabLayout->addLayout(row);
        tabLayout->addWidget(editor);
        // Appending in line order puts line n at index n - 1 in both lists, which onOk() relies
        // on.
        lyricsStartBoxes << start;
        lyricsLineEdits << editor;
        lineTabs->addTab(tab, QStringLiteral("Line %1").arg(n));
    }
    layout->addWidget(lineTabs);
    auto* help =
        new QLabel(QStringLiteral("Spaces and hyphens advance to the next sung beat. Use + to join words on "
                                  "one beat, and [brackets] for comments."));
    help->setWordWrap(true);
    layout->addWidget(help);
    return page;
}

void ScoreInformationDialog::onOk()
{
    // Margins are checked before anything is copied, so a refusal leaves result untouched and
    // brings up the tab that needs correcting.
    if (!pageSetupEditor->checkMargins()) {
        tabs->setCurrentWidget(pageSetupTab);
        return;
    }
    // Starting from the whole original keeps the song data that has no widget here.
    Json edited = initialSong;
    // A missing field is added.
    for (auto it = infoEdits.cbegin(); it != infoEdits.cend(); ++it)
        zoza::takeEditedText(it.value(), edited[it.key().toStdString()]);
    setNoticeText(edited, noticeEdit->toPlainText());
    Json& lyrics = edited[doc::song::lyrics];
    lyrics[doc::lyrics::trackChoice] = lyricsTrackBox->currentData().toInt();
    Json& lines = lyrics[doc::lyrics::lines];
    for (int j = 0; j < lyricLineCount; ++j) {
        Json& line = lines[size_t(j)];
        line[doc::lyricLine::startingMeasure] = lyricsStartBoxes[j]->value();
        // A line the user left alone keeps its stored line ends.
        QString stored = QString::fromStdString(line.value(doc::lyricLine::lyrics, std::string()));
        // The editor returns plain \n line ends, so the stored text is brought to the same form
        // before comparing. The pair must be replaced first: with single \r first, "la\r\nla"
        // would become "la\n\nla" and look edited.
        stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        stored.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QString shown = lyricsLineEdits[j]->toPlainText();
        // Only a real difference is written. An untouched line without a text key gets an empty
        // one, so each line has the key after OK.
        if (stored != shown)
            line[doc::lyricLine::lyrics] = shown.toStdString();
        else if (!line.contains(doc::lyricLine::lyrics))
            line[doc::lyricLine::lyrics] = std::string();
    }
    edited[doc::song::pageSetup] = pageSetupEditor->pageSetup();
    // result must be complete before accept(), which ends the dialog and signals its acceptance.
    result = std::move(edited);
    accept();
}
