// Scores whose texts outside the beats are a megabyte long: the score's
// information, the names of many tracks, the lyrics, chord names, markers.
// The window draws, measures, lists, quotes in its messages and shows in
// its dialogs no more of them than a page can show, and the score keeps them
// whole unless the user changes them.

#include "window_fixture.h"

#include "document_controller.h"
#include "track_overview.h"

#include "compile_score.h"
#include "compiled_score.h"
#include "default_objects.h"
#include "dialogs/file_dialog_answer.h"
#include "document_access.h"
#include "gp/gpif/gpif_fixture.h"
#include "library.h"
#include "render/recording_device.h"
#include "support/address_space_limit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace doc = zoza::doc;
using zoza::Json;

namespace {

constexpr int megabyte = 1 << 20;

// The XML with each "{x}" put out as a megabyte of the letter x (one line,
// no space where it could wrap), in one pass: a hundred such texts cost a
// hundred megabytes to write, not a hundred copies of the whole.
QByteArray withMegabytes(const QByteArray& xml)
{
    QByteArray out;
    out.reserve(xml.size() + xml.count('{') * megabyte);
    qsizetype from = 0;
    for (qsizetype at = xml.indexOf('{'); at >= 0; at = xml.indexOf('{', from)) {
        out.append(QByteArrayView(xml).sliced(from, at - from));
        out.append(megabyte, xml.at(at + 1));
        from = at + 3;
    }
    out.append(QByteArrayView(xml).sliced(from));
    return out;
}

// A score of `tracks` guitar tracks (named by `name`) of one bar of one
// note; the first track's extra XML is `firstExtra`.
QByteArray scoreArchive(const QString& information, int tracks, const std::function<QString(int)>& name,
                        const QString& firstExtra = QString())
{
    fixture::Gpif g;
    g.score = information;
    for (int t = 0; t < tracks; ++t)
        g.track(fixture::guitarTrack(name(t), t == 0 ? firstExtra : QString()));
    const int beat = g.beat(g.rhythm("Whole"), {g.note(fixture::fretNote(0, 3))});
    const int bar = g.bar({g.voice({beat})});
    g.masterBar(QList<int>(tracks, bar));
    return fixture::zipOf(withMegabytes(g.xml()));
}

QString oneName(int)
{
    return QStringLiteral("Guitar");
}

const char* const informationElements[] = {"Title", "SubTitle",  "Artist", "Album",       "Words",
                                           "Music", "Copyright", "Tabber", "Instructions"};
const char* const informationKeys[] = {doc::song::title,     doc::song::subtitle, doc::song::artist,
                                       doc::song::album,     doc::song::words,    doc::song::music,
                                       doc::song::copyright, doc::song::tab,      doc::song::instructions};

// A text the window holds: its lines are no longer than the page is wide
// in pixels, and there are no more of them than a page holds.
void expectShowable(const QString& text, double pageWidth, const QString& where)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype longest = 0;
    for (const QString& line : lines)
        longest = std::max(longest, line.size());
    EXPECT_LE(lines.size(), 60) << where.toStdString();
    EXPECT_LE(longest, pageWidth) << where.toStdString();
}

class LongTexts : public ::testing::Test, protected WindowTest {
  protected:
    void SetUp() override
    {
        QApplication::setQuitOnLastWindowClosed(false);
        window = makeWindow();
        window->show();
    }
    void TearDown() override
    {
        waitFor([this] { return !window->loading && !window->saving; });
    }

    // Opens the archive as a file and waits for it to be shown.
    void open(const QByteArray& archive)
    {
        const QString path = home.path() + QStringLiteral("/long.gp");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(archive);
        file.close();
        window->load(path, false);
        ASSERT_TRUE(waitFor([this] { return !window->loading; }));
        ASSERT_TRUE(window->documents->loadError().isEmpty()) << window->documents->loadError().toStdString();
        QApplication::processEvents();
    }

    // Every text the window draws on its first page or holds in a widget,
    // a list, a table or a tool tip is one a page can show.
    void expectEverythingShowable()
    {
        ScorePage& page = *window->scorePage;
        ASSERT_FALSE(page.pages.empty());
        const QRectF first = page.pages.front();
        // The first system still starts on the first page, below the header.
        ASSERT_FALSE(page.systems.empty());
        EXPECT_LT(page.systems.front().staffTop, first.bottom());

        paintrec::Device device;
        {
            QPainter painter(&device);
            page.paintScore(&painter, first);
        }
        int drawn = 0;
        for (const paintrec::Item& item : device.items())
            if (item.kind == paintrec::Item::Text) {
                expectShowable(item.text, first.width(), QStringLiteral("drawn on the page"));
                ++drawn;
            }
        EXPECT_GT(drawn, 0);

        for (QWidget* widget : window->findChildren<QWidget*>()) {
            const QString name = widget->objectName() + QLatin1Char(' ') + widget->metaObject()->className();
            expectShowable(widget->toolTip(), first.width(), name + QStringLiteral(" tool tip"));
            expectShowable(widget->windowTitle(), first.width(), name + QStringLiteral(" title"));
            if (auto* label = qobject_cast<QLabel*>(widget))
                expectShowable(label->text(), first.width(), name);
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                expectShowable(button->text(), first.width(), name);
            if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
                const QAbstractItemModel& model = *view->model();
                for (int row = 0; row < model.rowCount(); ++row)
                    for (int column = 0; column < model.columnCount(); ++column)
                        for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                            expectShowable(model.index(row, column).data(role).toString(), first.width(),
                                           name);
            }
        }

        // The overview's tool tip over the first track's first bar.
        QTableWidget& overview = *window->overview;
        const QPoint cell = overview.visualRect(overview.model()->index(0, 0)).center();
        QHelpEvent help(QEvent::ToolTip, cell, overview.viewport()->mapToGlobal(cell));
        QApplication::sendEvent(overview.viewport(), &help);
        EXPECT_TRUE(QToolTip::isVisible());
        expectShowable(QToolTip::text(), first.width(), QStringLiteral("overview tool tip"));
        QToolTip::hideText();
    }

    const Json& song() const { return window->score->document.at(doc::document::song); }

    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(LongTexts, TheScoreInformation)
{
    struct Case {
        const char* name;
        QString information;
        std::vector<std::pair<const char*, char>> whole; // fields and their letters
    };
    // Every field a megabyte of a letter of its own.
    QString everyField;
    std::vector<std::pair<const char*, char>> all;
    for (int i = 0; i < 9; ++i) {
        const QChar letter = QLatin1Char(char('a' + i));
        everyField += QStringLiteral("<%1>{%2}</%1>").arg(QLatin1String(informationElements[i])).arg(letter);
        all.emplace_back(informationKeys[i], char('a' + i));
    }
    const Case cases[] = {
        {"the artist", QStringLiteral("<Title>Song</Title><Artist>{r}</Artist>"), {{doc::song::artist, 'r'}}},
        {"every field", everyField, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(scoreArchive(c.information, 1, oneName));
        expectEverythingShowable();
        for (const auto& [key, letter] : c.whole)
            EXPECT_EQ(song().value(key, std::string()), std::string(megabyte, letter)) << key;
    }
}

// 120 tracks of a megabyte's name each in the optimised build; a dozen
// under the sanitizers, which take many times as long to read them.
TEST_F(LongTexts, TheNamesOfManyTracks)
{
    const int tracks = addressSpaceLimitWorks() ? 120 : 12;
    const auto letter = [](int t) { return char('a' + t % 26); };
    open(scoreArchive(QStringLiteral("<Title>Song</Title>"), tracks,
                      [&](int t) { return QStringLiteral("{%1}").arg(QLatin1Char(letter(t))); }));
    ASSERT_EQ(int(window->score->tracks.size()), tracks);
    expectEverythingShowable();
    const Json& stored = song().at(doc::song::tracks);
    for (int t = 0; t < tracks; ++t)
        EXPECT_EQ(stored.at(size_t(t)).value(doc::track::name, std::string()),
                  std::string(megabyte, letter(t)))
            << t;
}

// A lyric line of one word of a megabyte: its syllable is measured and drawn
// no further than a page shows, and saving keeps it whole.
TEST_F(LongTexts, ALyricLine)
{
    open(scoreArchive(QStringLiteral("<Title>Song</Title>"), 1, oneName,
                      QStringLiteral("<Lyrics><Line><Text>{l}</Text><Offset>0</Offset></Line></Lyrics>")));
    expectEverythingShowable();
    const auto firstLine = [](const Json& document) {
        return document.at(doc::document::song)
            .at(doc::song::lyrics)
            .at(doc::lyrics::lines)
            .at(0)
            .value(doc::lyricLine::lyrics, std::string());
    };
    const std::string whole(megabyte, 'l');
    EXPECT_EQ(firstLine(window->score->document), whole);

    const QString saved = home.path() + QStringLiteral("/long.gp5");
    window->documents->saveTo(saved);
    ASSERT_TRUE(waitFor([this] { return !window->saving; }));
    EXPECT_EQ(firstLine(zoza::gp::readFile(saved)), whole);
}

// A save refused for a name of a megabyte: the box quotes the name as far as
// a page shows it, so that it opens at once, and the score keeps the name.
TEST_F(LongTexts, ARefusedSaveQuotesALongNameAsAPageShowsIt)
{
    // A letter with its mark (4 bytes), an accented letter (3), a flag (8)
    // and a family (18), 11 code points in all: nine of them fill 297 of the
    // 300 bytes of a line's room, which ends between the next letter and its
    // mark.
    const std::string unit = "\u0628\u0651"
                             "e\u0301"
                             "\U0001F1EB\U0001F1F7"
                             "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const int units = megabyte / int(unit.size());
    std::string scripts;
    for (int i = 0; i < units; ++i)
        scripts += unit;
    std::string nineUnits;
    for (int i = 0; i < 9; ++i)
        nineUnits += unit;

    struct Case {
        const char* what;
        bool ofTrack; // the track's name, or the first beat's chord's
        std::string name;
        std::string quoted; // the part of the box's text that quotes it
    };
    const Case cases[] = {
        {"a chord name of one letter", false, std::string(megabyte, 'x'),
         "the chord name \"" + std::string(300, 'x') + "\" has " + std::to_string(megabyte) + " characters"},
        {"a chord name of marks, right to left letters, flags and emoji", false, scripts,
         "the chord name \"" + nineUnits + "\" has " + std::to_string(11 * units) + " characters"},
        // The place of a note out of range names its track.
        {"a track name of the same", true, scripts,
         "Track 1 (" + nineUnits + "), bar 1, voice 1, beat 1, string 1: fret 120 produces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json document = pieceDocument(2, 1);
        Json& track = document[doc::document::song][doc::song::tracks][0];
        if (c.ofTrack) {
            track[doc::track::name] = c.name;
            track[doc::track::measures][0][doc::measure::voices][0][doc::voice::beats][0][doc::beat::notes][0]
                 [doc::note::value] = 120;
        } else {
            Json chord = zoza::templateFor("Chord");
            chord[doc::chord::name] = c.name;
            track[doc::track::measures][0][doc::measure::voices][0][doc::voice::beats][0][doc::beat::effect]
                 [doc::beatEffect::chord] = std::move(chord);
        }
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);

        // Saved as a GP5 file by Save As from the keyboard.
        const QString path = home.path() + QStringLiteral("/refused.gp5");
        ModalRecorder boxes;
        boxes.spared = {QStringLiteral("QFileDialog")};
        answerNextFileDialog(path);
        window->activateWindow();
        ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(waitFor([this] { return !window->saving; }));
        ASSERT_EQ(boxes.seen.size(), 1);
        const QString text = boxes.seen.front();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Save failed: "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromStdString(c.quoted))) << text.left(2000).toStdString();
        EXPECT_LT(text.size(), 2000);
        EXPECT_FALSE(QFile::exists(path));
        const Json& stored = song().at(doc::song::tracks).at(0);
        EXPECT_EQ(c.ofTrack ? stored.at(doc::track::name)
                            : firstTrackBeats(window->score->document, 0)
                                  .at(0)
                                  .at(doc::beat::effect)
                                  .at(doc::beatEffect::chord)
                                  .at(doc::chord::name),
                  c.name);
    }
}

// The dialogs that show a text of the score in an edit: each shows what a
// page would, no longer than the edit holds, and writes the text back only
// when the user changed it. Accepted untouched, a dialog adds no step; a
// change of another field keeps the text whole.
TEST_F(LongTexts, ADialogKeepsALongTextTheUserLeftAlone)
{
    const std::string text(megabyte, 'x');
    using Pointer = Json::json_pointer;
    const std::string beat = "/tracks/0/measures/0/voices/0/beats/0";
    Json mixChange = zoza::templateFor("MixTableChange");
    mixChange[doc::mixTableChange::tempo] = zoza::templateFor("MixTableItem");
    mixChange[doc::mixTableChange::tempo][doc::mixTableItem::value] = 100;
    mixChange[doc::mixTableChange::wah] = zoza::templateFor("WahEffect");
    struct Case {
        const char* what;
        const char* id;          // the command that opens the dialog
        int bar;                 // the cursor's
        const char* edit;        // the object name of the edit that shows the text
        std::string field;       // where the song holds the text
        std::string holder = {}; // what holds it, when the song has none
        Json holderValue = {};
        const char* otherField = nullptr; // a check box to click first
    };
    const Case cases[] = {
        {"track properties", "Track_Properties", 0, "TrackName", "/tracks/0/name"},
        {"tempo", "Tempo_StartingTempo", 0, "TempoName", "/tempoName"},
        {"mix table", "Beat_MixTable", 0, "MixTempoName", beat + "/effect/mixTableChange/tempoName",
         beat + "/effect/mixTableChange", mixChange},
        {"a marker", "Marker_Insert", 2, "MarkerName", "/measureHeaders/2/marker/title"},
        {"a beat's text", "Beat_Text", 0, "BeatText", beat + "/text"},
        {"a chord whose fingering is hidden", "Beat_ChordDiagram", 0, "ChordName",
         beat + "/effect/chord/name", beat + "/effect/chord", zoza::templateFor("Chord"),
         "ChordShowFingering"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json document = pieceDocument(4, 1);
        Json& opened = document[doc::document::song];
        if (!c.holder.empty())
            opened[Pointer(c.holder)] = c.holderValue;
        opened[Pointer(c.field)] = text;
        window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
        window->scorePage->cursorBar = c.bar;

        bool shown = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || shown)
                return;
            shown = true;
            auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(c.edit));
            EXPECT_NE(edit, nullptr);
            if (edit)
                EXPECT_EQ(edit->text(), QString(std::min(edit->maxLength(), 300), QLatin1Char('x')));
            if (c.otherField)
                QTest::mouseClick(dialog->findChild<QCheckBox*>(QLatin1String(c.otherField)), Qt::LeftButton,
                                  {}, QPoint(8, 8));
            for (QDialogButtonBox* buttons : dialog->findChildren<QDialogButtonBox*>())
                if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
                    QTest::mouseClick(ok, Qt::LeftButton);
        });
        poll.start(5);
        window->actions.value(QLatin1String(c.id))->trigger();
        poll.stop();
        EXPECT_TRUE(shown);
        EXPECT_EQ(window->history.count(), c.otherField ? 1 : 0);
        EXPECT_EQ(song().at(Pointer(c.field)), text);
    }
}

// The score information's notice and lyric lines are edited whole, in boxes
// of many lines, each text a word of a megabyte with nowhere to wrap. Such a
// word stays on one line, along which the box scrolls: broken wherever it
// met the box's edge, it took the box minutes to lay out, the window
// held meanwhile, as the dialog opened (the notice) or as the user turned to
// the lyrics. Accepted untouched, the dialog adds no step and the score
// keeps both texts.
TEST_F(LongTexts, TheScoreInformationShowsALongWordOnOneLine)
{
    const std::string notice(megabyte, 'n');
    const std::string lyric(megabyte, 'l');
    Json document = pieceDocument(2, 1);
    Json& opened = document[doc::document::song];
    opened[doc::song::notice] = Json::array({notice});
    opened[doc::song::lyrics][doc::lyrics::lines][0][doc::lyricLine::lyrics] = lyric;
    window->installScore(std::make_shared<zoza::Score>(zoza::compileScore(std::move(document))), true);
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));

    // What a box shows of its text: the text, and the lines its first line
    // is laid out in at the box's width.
    struct Shown {
        qsizetype size = -1;
        int lines = -1;
    };
    const auto shown = [](QPlainTextEdit* box) {
        QTextDocument& text = *box->document();
        text.documentLayout()->blockBoundingRect(text.firstBlock());
        return Shown{box->toPlainText().size(), text.firstBlock().layout()->lineCount()};
    };
    Shown noticeBox, lyricBox;
    bool accepted = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || accepted)
            return;
        auto* noticeEdit = dialog->findChild<QPlainTextEdit*>(QStringLiteral("Info_notice"));
        auto* lyricEdit = dialog->findChild<QPlainTextEdit*>(QStringLiteral("LyricsLine_1"));
        auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("InformationTabs"));
        if (!noticeEdit || !lyricEdit || !tabs) {
            ADD_FAILURE() << "no notice, lyric line or tabs in the dialog";
            dialog->reject();
            return;
        }
        if (noticeBox.lines < 0 && noticeEdit->isVisible()) {
            noticeBox = shown(noticeEdit);
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
        } else if (noticeBox.lines >= 0 && lyricEdit->isVisible()) {
            lyricBox = shown(lyricEdit);
            accepted = true;
            for (QDialogButtonBox* buttons : dialog->findChildren<QDialogButtonBox*>())
                if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
                    QTest::mouseClick(ok, Qt::LeftButton);
        }
    });
    poll.start(5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    poll.stop();

    EXPECT_TRUE(accepted);
    EXPECT_EQ(noticeBox.size, megabyte);
    EXPECT_EQ(noticeBox.lines, 1);
    EXPECT_EQ(lyricBox.size, megabyte);
    EXPECT_EQ(lyricBox.lines, 1);
    EXPECT_EQ(window->history.count(), 0);
    EXPECT_EQ(song().at(doc::song::notice), Json::array({notice}));
    EXPECT_EQ(song().at(doc::song::lyrics).at(doc::lyrics::lines).at(0).at(doc::lyricLine::lyrics), lyric);
}
