// The Tab Browser against a local HTTPS server: search, metadata, notation
// downloads, the body cap, error replies, cancelling, and the saved file.

#include "songsterr_browser.h"

#include "https_test_server.h"
#include "library.h"
#include "settings_paths.h"
#include "songsterr_fixtures.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using songsterr_test::HttpRequest;
using songsterr_test::HttpResponse;
using zoza::Json;

// Readable test failures for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// 12582912 bytes, the largest body the browser accepts.
constexpr qint64 cap = 12 * 1024 * 1024;

// Answers every message box the browser shows, keeping its text.
class MessageBoxes : public QObject {
  public:
    std::vector<QString> texts;
    std::vector<QString> titles;

  protected:
    // Installed on the application, so it sees the events of every object and catches a box
    // however it was opened.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                texts.push_back(box->text());
                titles.push_back(box->windowTitle());
                EXPECT_EQ(box->icon(), QMessageBox::Warning);
                // The click waits for the next turn of the event loop, since the box is still
                // being shown at this point. With the box as context, the click is dropped if the
                // box goes away first.
                QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
            }
        }
        return false;
    }
};

QByteArray bytes(const Json& value)
{
    return QByteArray::fromStdString(value.dump());
}

class SongsterrBrowserTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // The data folder is redirected before anything asks QStandardPaths for it, which keeps
        // downloads out of the user's own folder. The platform variable is set without
        // overwriting, so a value from outside still wins.
        dataHome = new QTemporaryDir;
        ::setenv("XDG_DATA_HOME", dataHome->path().toLocal8Bit().constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // QApplication keeps references to argc and argv for its whole life, so they have to be
        // static.
        static int argc = 1;
        static char name[] = "songsterr_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
        // The organisation and application names become part of AppDataLocation, so downloads()
        // depends on them.
        QCoreApplication::setOrganizationName(QStringLiteral("ZozaTests"));
        QCoreApplication::setApplicationName(QStringLiteral("songsterr"));
        setAssetsFolder(QStringLiteral(ZOZA_SOURCE_DIR "/assets"));
        server = new songsterr_test::HttpsTestServer;
        boxes = new MessageBoxes;
        qApp->installEventFilter(boxes);
    }

    void SetUp() override
    {
        // Server and message boxes are shared by the whole suite, so each test first clears what
        // the last one left.
        server->requests.clear();
        server->onRequest = nullptr;
        // The handler holds this fixture's pointer, so it must be set anew for each test; the
        // earlier fixture no longer exists.
        server->handler = [this](const HttpRequest& r) { return serve(r); };
        boxes->texts.clear();
        boxes->titles.clear();
        settingsFile = settingsDir.filePath(QStringLiteral("DazeRurodi.ini"));
        QSettings settings(settingsFile, QSettings::IniFormat);
        // Both hosts lead to the test server. sync() writes them out before a browser reads the
        // file through its own QSettings.
        settings.setValue(QLatin1String(songsterrApiHostKey), server->host());
        settings.setValue(QLatin1String(songsterrContentHostKey), server->host());
        settings.sync();
        // A song saved by an earlier test would make the checks for a missing or a new file
        // meaningless.
        QDir(downloads()).removeRecursively();
        const Json rhythm = songsterr_test::songFile("rhythm");
        meta = rhythm.at("meta");
        meta["tracks"] = Json::array({1, 2});
        // Title and artist hold characters that file names may not, so a saved song is called "A_B
        // - Q_.gp5".
        meta["title"] = "Q?";
        meta["artist"] = "A/B";
        tracks = songsterr_test::trackList(rhythm);
    }

    static QString downloads()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
               QStringLiteral("/Downloads");
    }

    // Search results for "song", metadata and notation of song 42.
    HttpResponse serve(const HttpRequest& r)
    {
        if (r.path == QLatin1String("/api/search"))
            return {200, bytes(Json::array({{{"songId", 42},
                                             {"title", "Song"},
                                             {"artist", "Band"},
                                             {"tracks", Json::array({1, 2})}}}))};
        if (r.path == QLatin1String("/api/meta/42"))
            return {200, bytes(meta)};
        // Built from the metadata, so the path follows when a test changes it: revision 77 and
        // image img9 give /42/77/img9/. A missing revision counts as 0.
        const QString prefix = QStringLiteral("/42/%1/%2/")
                                   .arg(meta.value("revisionId", 0))
                                   .arg(QString::fromStdString(meta.value("image", std::string())));
        if (r.path.startsWith(prefix) && r.path.endsWith(QLatin1String(".json"))) {
            // Cuts off the prefix and the five characters of ".json", so /42/77/img9/1.json leaves
            // 1. An index past the list ends in the 404 below.
            const auto index = r.path.mid(prefix.size()).chopped(5).toULong();
            if (index < tracks.size())
                return {200, bytes(tracks[index])};
        }
        return {404, "{}"};
    }

    std::unique_ptr<SongsterrBrowser> makeBrowser()
    {
        return std::make_unique<SongsterrBrowser>(nullptr, settingsFile);
    }

    static QLabel* statusOf(SongsterrBrowser& b)
    {
        for (QLabel* label : b.findChildren<QLabel*>()) {
            // findChildren also returns labels nested deeper; the status line is the one directly
            // in the browser.
            if (label->parent() == &b)
                return label;
        }
        return nullptr;
    }

    static QTreeWidget* resultsOf(SongsterrBrowser& b)
    {
        return b.findChild<QTreeWidget*>(QStringLiteral("SongsterrResults"));
    }

    // A browser whose current hit is a song of five tracks.
    std::unique_ptr<SongsterrBrowser> fiveTrackSongPicked()
    {
        tracks.assign(5, tracks[0]);
        // Json(5, 1) is an array of five ones. The metadata's track list decides how many notation
        // files are asked for.
        meta["tracks"] = Json(5, 1);
        auto browser = makeBrowser();
        searchAndPick(*browser);
        return browser;
    }

    // Searches and makes the first hit current.
    void searchAndPick(SongsterrBrowser& b)
    {
        b.findChild<QLineEdit*>(QStringLiteral("SongsterrQuery"))->setText(QStringLiteral("song"));
        // Returns only when the reply has been handled, so the list can be read straight away.
        b.search();
        QTreeWidget* tree = resultsOf(b);
        // A failed assertion leaves this helper only, not the test that called it.
        ASSERT_GT(tree->topLevelItemCount(), 0);
        tree->setCurrentItem(tree->topLevelItem(0));
    }

    // The open ended without a saved song, and without its progress dialog.
    static void expectNothingSaved(SongsterrBrowser& b)
    {
        EXPECT_NE(b.result(), QDialog::Accepted);
        // The name that the title and artist from SetUp give.
        EXPECT_FALSE(QFile::exists(downloads() + QStringLiteral("/A_B - Q_.gp5")));
        EXPECT_EQ(b.findChild<QProgressDialog*>(), nullptr);
    }

    std::vector<QString> paths() const
    {
        std::vector<QString> p;
        for (const HttpRequest& r : server->requests)
            p.push_back(r.path);
        return p;
    }

    static inline QTemporaryDir* dataHome = nullptr;
    static inline songsterr_test::HttpsTestServer* server = nullptr;
    static inline MessageBoxes* boxes = nullptr;
    QTemporaryDir settingsDir;
    QString settingsFile;
    Json meta;
    std::vector<Json> tracks;
};

TEST_F(SongsterrBrowserTest, SearchListsHitsInRankOrder)
{
    // A record needs a usable number as its id. A songId of 0 drops the record even though id is
    // 5, while the text "x" falls back to id 7, and 3.9 is cut to 3. Titles and artists that are
    // not text become empty. The bare 7 is skipped, and ranks count only the rows that are kept.
    server->handler = [](const HttpRequest&) {
        return HttpResponse{200, R"([
            {"songId": 10, "title": "b", "artist": "X", "tracks": [1, 2, 3, 4, 5, 6, 7, 8, 9]},
            {"title": "no id"},
            {"songId": 0, "id": 5, "title": "zero id"},
            {"songId": "x", "id": 7, "title": "a", "artist": 5, "tracks": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]},
            {"id": 3.9, "title": 12},
            7
        ])"};
    };
    auto browser = makeBrowser();
    browser->findChild<QLineEdit*>(QStringLiteral("SongsterrQuery"))
        ->setText(QStringLiteral("  AC/DC & Co + 100% \u00e9  "));
    browser->search();

    ASSERT_EQ(server->requests.size(), 1u);
    const HttpRequest& request = server->requests[0];
    EXPECT_EQ(request.path, "/api/search");
    // Outer spaces are trimmed. The rest must survive the trip: an & sent unencoded would end the
    // value early.
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("pattern"), QUrl::FullyDecoded),
              QStringLiteral("AC/DC & Co + 100% \u00e9"));
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("size")), "50");
    EXPECT_EQ(request.headers.at("user-agent"), "Mozilla/5.0 DazeRurodi/1.0");
    EXPECT_EQ(request.headers.at("accept"), "application/json");

    QTreeWidget* tree = resultsOf(*browser);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    const struct {
        const char* rank;
        int id;
        const char* title;
        const char* artist;
        const char* tracks;
    } rows[] = {{"1", 10, "b", "X", "9"}, {"2", 7, "a", "", "10"}, {"3", 3, "", "", "0"}};
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        EXPECT_EQ(item->text(0), rows[i].rank);
        // The song id is stored with the title column, so it stays with its row when the list is
        // sorted.
        EXPECT_EQ(item->data(1, Qt::UserRole).toInt(), rows[i].id);
        EXPECT_EQ(item->text(1), rows[i].title);
        EXPECT_EQ(item->text(2), rows[i].artist);
        EXPECT_EQ(item->text(3), rows[i].tracks);
    }
    EXPECT_EQ(statusOf(*browser)->text(), "3 results");
    EXPECT_TRUE(boxes->texts.empty());

    // Track counts sort as numbers, titles as text.
    tree->sortByColumn(3, Qt::AscendingOrder);
    EXPECT_EQ(tree->topLevelItem(1)->text(3), "9");
    EXPECT_EQ(tree->topLevelItem(2)->text(3), "10");
    tree->sortByColumn(1, Qt::AscendingOrder);
    // The hit without a title sorts first, so "a" is in the second place.
    EXPECT_EQ(tree->topLevelItem(1)->text(1), "a");
    EXPECT_EQ(tree->topLevelItem(2)->text(1), "b");

    // A query of spaces sends nothing and changes nothing.
    browser->findChild<QLineEdit*>(QStringLiteral("SongsterrQuery"))->setText(QStringLiteral("   "));
    browser->search();
    EXPECT_EQ(server->requests.size(), 1u);
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(statusOf(*browser)->text(), "3 results");
}

TEST_F(SongsterrBrowserTest, SearchRepliesAsRecordsObjects)
{
    // Besides a bare array, an object with a records array is read. Valid JSON of another shape
    // counts as no results, not as a failure.
    const struct {
        const char* body;
        int rows;
    } cases[] = {
        {R"({"records": [{"songId": 1}, {"id": 2}]})", 2},
        {R"({"records": 5})", 0},
        {R"({})", 0},
        {R"("text")", 0},
    };
    for (const auto& c : cases) {
        server->handler = [&](const HttpRequest&) { return HttpResponse{200, c.body}; };
        auto browser = makeBrowser();
        browser->findChild<QLineEdit*>(QStringLiteral("SongsterrQuery"))->setText(QStringLiteral("x"));
        browser->search();
        EXPECT_EQ(resultsOf(*browser)->topLevelItemCount(), c.rows) << c.body;
        EXPECT_EQ(statusOf(*browser)->text(), QStringLiteral("%1 results").arg(c.rows));
    }
}

TEST_F(SongsterrBrowserTest, SearchFailuresLeaveAnEmptyList)
{
    // Listening once makes the system hand out a free port. The number is read before close(), as
    // the server reports none afterwards, and connections to it are then refused.
    QTcpServer closed; // a port nobody answers on
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString deadHost = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    // The 500 and 404 replies carry a valid empty list, so only their status can make them fail.
    // In "[1] [2]" the text after the first value is the error. The last two hosts hold more than
    // a host and port, and are refused.
    const struct {
        HttpResponse reply;
        QString host;
        const char* message; // a prefix
    } cases[] = {
        {{500, "[]"}, QString(), "cannot connect to server"},
        {{404, "[]"}, QString(), "cannot connect to server"},
        {{200, "<html>busy</html>"}, QString(), "[json.exception.parse_error"},
        {{200, "[1] [2]"}, QString(), "[json.exception.parse_error"},
        {{200, ""}, QString(), "[json.exception.parse_error"},
        {{200, "[]"}, deadHost, "cannot connect to server"},
        {{200, "[]"}, QStringLiteral("user@127.0.0.1"), "cannot connect to server"},
        {{200, "[]"}, QStringLiteral("127.0.0.1/path"), "cannot connect to server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + c.host.toStdString());
        // An empty host means the working server from SetUp. The settings object is destroyed at
        // the end of the block, which writes the value before the browser is made.
        if (!c.host.isEmpty()) {
            QSettings settings(settingsFile, QSettings::IniFormat);
            settings.setValue(QLatin1String(songsterrApiHostKey), c.host);
        }
        server->handler = [&](const HttpRequest&) { return c.reply; };
        boxes->texts.clear();
        boxes->titles.clear();
        auto browser = makeBrowser();
        browser->findChild<QLineEdit*>(QStringLiteral("SongsterrQuery"))->setText(QStringLiteral("x"));
        browser->search();
        EXPECT_EQ(statusOf(*browser)->text(), "Search failed");
        EXPECT_EQ(resultsOf(*browser)->topLevelItemCount(), 0);
        ASSERT_EQ(boxes->texts.size(), 1u);
        EXPECT_TRUE(boxes->texts[0].startsWith(QLatin1String(c.message))) << boxes->texts[0].toStdString();
        EXPECT_EQ(boxes->titles[0], "Error");
        // Puts the working host back for the next case.
        QSettings(settingsFile, QSettings::IniFormat)
            .setValue(QLatin1String(songsterrApiHostKey), server->host());
    }
}

TEST_F(SongsterrBrowserTest, BodiesUpToTwelveMebibytes)
{
    // Spaces between the brackets are legal JSON, so the body is an empty list of exactly the
    // wanted size. The size must be at least 2.
    auto padded = [](qint64 size) {
        QByteArray body(size, ' ');
        body[0] = '[';
        body[size - 1] = ']';
        return body;
    };
    // Exactly 12582912 bytes pass and one more does not. The excess is tried both with an
    // announced length and without one, where only counting the received bytes can reveal it.
    const struct {
        qint64 size;
        bool withLength;
        bool accepted;
    } cases[] = {{cap, true, true}, {cap + 1, true, false}, {cap + 1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.withLength ? " with length" : " until closed"));
        server->handler = [&](const HttpRequest&) {
            HttpResponse r{200, padded(c.size)};
            r.withLength = c.withLength;
            return r;
        };
        boxes->texts.clear();
        auto browser = makeBrowser();
        browser->findChild<QLineEdit*>(QStringLiteral("SongsterrQuery"))->setText(QStringLiteral("x"));
        browser->search();
        if (c.accepted) {
            EXPECT_EQ(statusOf(*browser)->text(), "0 results");
            EXPECT_TRUE(boxes->texts.empty());
        } else {
            EXPECT_EQ(statusOf(*browser)->text(), "Search failed");
            ASSERT_EQ(boxes->texts.size(), 1u);
            EXPECT_EQ(boxes->texts[0], "Songsterr returned an unexpectedly large notation file.");
        }
    }
}

TEST_F(SongsterrBrowserTest, AnEndlessReplyIsCutOffAtTheCap)
{
    // 96 MiB, far enough above the cap that buffering on the way cannot be mistaken for reading it
    // all.
    const qint64 offered = 8 * cap;
    server->streamedBytes = 0;
    server->handler = [&](const HttpRequest&) {
        HttpResponse r{200, {}};
        r.endless = offered;
        return r;
    };
    auto browser = makeBrowser();
    browser->findChild<QLineEdit*>(QStringLiteral("SongsterrQuery"))->setText(QStringLiteral("x"));
    browser->search();
    ASSERT_EQ(boxes->texts.size(), 1u);
    EXPECT_EQ(boxes->texts[0], "Songsterr returned an unexpectedly large notation file.");
    // The browser hung up soon after the cap instead of taking it all in
    // (what the sockets and buffers on the way hold is far less than this).
    EXPECT_GT(server->streamedBytes, cap);
    EXPECT_LT(server->streamedBytes, offered);
}

TEST_F(SongsterrBrowserTest, OpenDownloadsConvertsAndSaves)
{
    meta["revisionId"] = 77;
    meta["image"] = "img9";
    auto browser = makeBrowser();
    searchAndPick(*browser);
    // Drops the search request, so the list below holds only what opening the song asks for.
    server->requests.clear();
    browser->openSelectedSong();

    // The message after << is evaluated only when the check fails, so reading the first text of an
    // empty list does not happen.
    EXPECT_TRUE(boxes->texts.empty()) << boxes->texts[0].toStdString();
    EXPECT_EQ(browser->result(), QDialog::Accepted);
    // The order matters: metadata first, since it supplies the revision and image in the paths,
    // then the tracks by index.
    EXPECT_EQ(paths(), (std::vector<QString>{"/api/meta/42", "/42/77/img9/0.json", "/42/77/img9/1.json"}));
    EXPECT_EQ(browser->downloadedPath, downloads() + QStringLiteral("/A_B - Q_.gp5"));
    const Json saved = zoza::gp::readFile(browser->downloadedPath);
    // Only the file name is changed; the song inside keeps its real title.
    EXPECT_EQ(saved.at("song").at("title"), "Q?");
    EXPECT_EQ(saved.at("song").at("tracks").size(), 2u);
    EXPECT_EQ(saved.at("song").at("measureHeaders").size(), 4u);
    EXPECT_EQ(browser->findChild<QProgressDialog*>(), nullptr);
}

TEST_F(SongsterrBrowserTest, FileNames)
{
    // Missing and empty names both leave just the dash, its outer spaces trimmed. In " \tBand|"
    // the space goes but the tab becomes an underscore. Names stop at 150 UTF-16 units: 200 x lose
    // the title altogether, and in the last row the character after 149 x takes units 150 and 151,
    // so it is dropped whole.
    const struct {
        Json artist, title;
        QString name;
    } cases[] = {
        {"A/B", "Q?", QStringLiteral("A_B - Q_")},
        {"", "", QStringLiteral("-")},
        {nullptr, nullptr, QStringLiteral("-")},
        {"<>", ":*", QStringLiteral("__ - __")},
        {" \tBand|", "\"Hit\\\"", QStringLiteral("_Band_ - _Hit__")},
        {std::string(200, 'x'), "T", QString(150, QLatin1Char('x'))},
        // A cut never splits a character outside the Basic Multilingual Plane.
        {std::string(149, 'x') + "\xf0\x9f\x8e\xb8", "T", QString(149, QLatin1Char('x'))},
    };
    for (const auto& c : cases) {
        // Both keys are removed first, so a null in the table really tests a missing key.
        meta.erase("artist");
        meta.erase("title");
        if (!c.artist.is_null())
            meta["artist"] = c.artist;
        if (!c.title.is_null())
            meta["title"] = c.title;
        auto browser = makeBrowser();
        searchAndPick(*browser);
        browser->openSelectedSong();
        EXPECT_EQ(browser->downloadedPath, downloads() + QLatin1Char('/') + c.name + QStringLiteral(".gp5"));
        EXPECT_TRUE(QFile::exists(browser->downloadedPath)) << c.name.toStdString();
    }
    // An existing file of the name is replaced.
    meta["artist"] = "A";
    meta["title"] = "B";
    for (int round = 0; round < 2; ++round) {
        // The first round saves two tracks, the second one. Reading back a single track shows that
        // the old file was replaced.
        tracks.resize(round == 0 ? 2 : 1);
        meta["tracks"] = Json(tracks.size(), 1);
        auto browser = makeBrowser();
        searchAndPick(*browser);
        browser->openSelectedSong();
        EXPECT_EQ(zoza::gp::readFile(browser->downloadedPath).at("song").at("tracks").size(), tracks.size());
    }
    EXPECT_TRUE(boxes->texts.empty());
}

TEST_F(SongsterrBrowserTest, UnusableMetadata)
{
    // The count must be between 1 and 100, and the image a text that is not empty. The image
    // becomes part of the download path, so a slash or two dots in it are refused.
    const struct {
        Json tracks;
        Json image;
        const char* message;
    } cases[] = {
        {Json::array(), "img", "The song has no usable track metadata."},
        {Json(101, 1), "img", "The song has no usable track metadata."},
        {nullptr, "img", "The song has no usable track metadata."},
        {Json(1, 1), "", "The song has no usable track metadata."},
        {Json(1, 1), 5, "The song has no usable track metadata."},
        {Json(1, 1), "a/b", "Invalid Songsterr CDN path."},
        {Json(1, 1), "x..y", "Invalid Songsterr CDN path."},
        {Json(1, 1), "..", "Invalid Songsterr CDN path."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracks.dump() + " " + c.image.dump());
        meta["tracks"] = c.tracks;
        meta["image"] = c.image;
        boxes->texts.clear();
        auto browser = makeBrowser();
        searchAndPick(*browser);
        server->requests.clear();
        browser->openSelectedSong();
        ASSERT_EQ(boxes->texts.size(), 1u);
        EXPECT_EQ(boxes->texts[0], c.message);
        // The metadata alone was fetched: it is checked before the first track is asked for.
        EXPECT_EQ(paths(), std::vector<QString>{"/api/meta/42"});
        EXPECT_NE(browser->result(), QDialog::Accepted);
        EXPECT_EQ(resultsOf(*browser)->topLevelItemCount(), 1) << "the results stay";
    }
}

TEST_F(SongsterrBrowserTest, AHundredTracksDownloadOneByOne)
{
    // Sixty melodic tracks, as many as the ports hold, and forty drum tracks.
    tracks.assign(100, {{"measures", {{{"voices", {{{"beats", {{{"type", 1}}}}}}}}}}});
    // These tracks must not use up places among the melodic ones, or the song would exceed what
    // the ports hold.
    for (std::size_t i = 60; i < 100; ++i)
        tracks[i]["instrumentId"] = 1024;
    // The song's tempo is taken from a track's automations; 133 is checked in the saved file.
    tracks[0]["automations"] = {{"tempo", {{{"bpm", 133}}}}};
    meta["tracks"] = Json(100, 1);
    // Without a revision the paths use 0, as in /42/0/rhythm-img/0.json.
    meta.erase("revisionId");
    auto browser = makeBrowser();
    searchAndPick(*browser);
    server->requests.clear();
    browser->openSelectedSong();
    EXPECT_EQ(boxes->texts, std::vector<QString>());
    // One request for the metadata and one for each of the 100 tracks.
    ASSERT_EQ(server->requests.size(), 101u);
    EXPECT_EQ(server->requests[1].path, "/42/0/rhythm-img/0.json");
    EXPECT_EQ(server->requests[100].path, "/42/0/rhythm-img/99.json");
    const Json saved = zoza::gp::readFile(browser->downloadedPath);
    EXPECT_EQ(saved.at("song").at("tracks").size(), 100u);
    EXPECT_EQ(saved.at("song").at("tempo"), 133);
}

TEST_F(SongsterrBrowserTest, TrackFailures)
{
    // The first track always arrives, so each row shows that one bad track stops the whole song.
    // In the last row an open string at pitch 127 plus fret 5 gives 132, above the MIDI limit of
    // 127.
    const struct {
        HttpResponse second;
        const char* message; // a part
    } cases[] = {
        {{404, "{}"}, "cannot connect to server"},
        {{503, "{}"}, "cannot connect to server"},
        {{200, "{\"measures\": [] } trailing"}, "[json.exception.parse_error"},
        {{200, R"({"measures": [{}, {}, {}, {"signature": [0, 4]}]})"}, "Invalid time signature."},
        {{200,
          R"({"tuning": [127], "measures": [{"voices": [{"beats": [{"notes": [{"string": 0, "fret": 5}]}]}]}]})"},
         "bar 1, voice 1, beat 1, string 1: fret 5 produces MIDI pitch 132"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Only the second track's path ends in /1.json; the rest is served as usual.
        server->handler = [&](const HttpRequest& r) {
            return r.path.endsWith(QLatin1String("/1.json")) ? c.second : serve(r);
        };
        boxes->texts.clear();
        // Starts each case without the folder, so a file found afterwards could only come from
        // this open.
        QDir(downloads()).removeRecursively();
        auto browser = makeBrowser();
        searchAndPick(*browser);
        browser->openSelectedSong();
        ASSERT_EQ(boxes->texts.size(), 1u);
        EXPECT_TRUE(boxes->texts[0].contains(QString::fromUtf8(c.message))) << boxes->texts[0].toStdString();
        expectNothingSaved(*browser);
    }
}

TEST_F(SongsterrBrowserTest, CancelDuringADownloadReportsIt)
{
    auto browser = fiveTrackSongPicked();
    // The third track never comes; the user gives up waiting.
    server->handler = [&](const HttpRequest& r) {
        HttpResponse reply = serve(r);
        // Track indexes start at 0, so /2.json is the third track, which the label calls "track 3
        // of 5".
        reply.stall = r.path.endsWith(QLatin1String("/2.json"));
        return reply;
    };
    server->onRequest = [&](const HttpRequest& r) {
        if (!r.path.endsWith(QLatin1String("/2.json")))
            return;
        // Runs from the event loop in which the browser waits, once the request has been handled.
        // The progress dialog is then open with two tracks done.
        QTimer::singleShot(0, browser.get(), [&] {
            QProgressDialog* progress = browser->findChild<QProgressDialog*>();
            ASSERT_NE(progress, nullptr);
            EXPECT_EQ(progress->labelText(), QStringLiteral("Downloading track 3 of 5\u2026"));
            EXPECT_EQ(progress->value(), 2);
            EXPECT_EQ(progress->windowTitle(), "Tab Browser");
            progress->findChild<QPushButton*>()->click();
        });
    };
    browser->openSelectedSong();
    ASSERT_EQ(boxes->texts.size(), 1u);
    // Cancelling aborts a download that is under way, and this is reported like a lost connection.
    // Between downloads the same button gives no message, as the next test shows.
    EXPECT_EQ(boxes->texts[0], "cannot connect to server");
    expectNothingSaved(*browser);
}

TEST_F(SongsterrBrowserTest, CancelBetweenDownloadsStopsQuietly)
{
    auto browser = fiveTrackSongPicked();
    server->requests.clear();
    // Cancel the moment the second track has arrived.
    server->onRequest = [&](const HttpRequest& r) {
        // This runs when the second track is requested, before its reply, so the watch on the
        // progress bar is in place when the value changes.
        if (!r.path.endsWith(QLatin1String("/1.json")))
            return;
        QProgressBar* bar = browser->findChild<QProgressDialog*>()->findChild<QProgressBar*>();
        // The value reaches 2 once two tracks are done. No download is under way at that moment,
        // so the cancel has nothing to abort.
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [bar](int value) {
            if (value == 2)
                bar->parentWidget()->findChild<QPushButton*>()->click();
        });
    };
    browser->openSelectedSong();
    EXPECT_TRUE(boxes->texts.empty());
    EXPECT_EQ(server->requests.size(), 3u); // the metadata and two tracks
    expectNothingSaved(*browser);
    EXPECT_EQ(resultsOf(*browser)->topLevelItemCount(), 1);
    EXPECT_TRUE(browser->findChild<QPushButton*>()->isEnabled()) << "the browser is usable again";
}

TEST_F(SongsterrBrowserTest, DownloadsFolderThatCannotBeMade)
{
    QTemporaryDir blocked;
    QFile file(blocked.filePath(QStringLiteral("data")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The path names a plain file, so no folder can be made below it.
    file.close();
    ::setenv("XDG_DATA_HOME", file.fileName().toLocal8Bit().constData(), 1);
    auto browser = makeBrowser();
    searchAndPick(*browser);
    browser->openSelectedSong();
    ::setenv("XDG_DATA_HOME", dataHome->path().toLocal8Bit().constData(), 1);
    // The variable is already restored here, so a failed assertion cannot pass the blocked path on
    // to later tests.
    ASSERT_EQ(boxes->texts.size(), 1u);
    EXPECT_EQ(boxes->texts[0], "Unable to create downloads directory.");
    EXPECT_NE(browser->result(), QDialog::Accepted);
}

// The window's entry point, driven as a user would: type, press Return,
// pick the hit, press the open button.
TEST_F(SongsterrBrowserTest, BrowsingFromTheWindowReturnsTheSavedSong)
{
    // The entry point reads the program's own settings file.
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QLatin1String(songsterrApiHostKey), server->host());
    settings.setValue(QLatin1String(songsterrContentHostKey), server->host());
    settings.sync();

    // Assertions in the lambda leave only the lambda. This flag shows that it ran as far as the
    // open button.
    bool driven = false;
    // browseSongsterr blocks until its dialog closes, so the steps are queued first and run inside
    // the dialog's event loop.
    QTimer::singleShot(0, [&] {
        auto* browser = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->objectName(), "SongsterrBrowser");
        EXPECT_EQ(browser->windowTitle(), "Tab Browser");
        auto* query = browser->findChild<QLineEdit*>(QStringLiteral("SongsterrQuery"));
        QPushButton* open = nullptr;
        for (QPushButton* b : browser->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Open in Zoza Zororo"))
                open = b;
        ASSERT_NE(open, nullptr);
        // Without a chosen hit there is nothing to open.
        EXPECT_FALSE(open->isEnabled());
        query->setText(QStringLiteral("song"));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent returns after the search has finished, so the results can be read on the next
        // lines.
        QApplication::sendEvent(query, &press);
        QTreeWidget* tree = browser->findChild<QTreeWidget*>(QStringLiteral("SongsterrResults"));
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        tree->setCurrentItem(tree->topLevelItem(0));
        EXPECT_TRUE(open->isEnabled());

        // Return in the query searches again and does not open the hit.
        server->requests.clear();
        QApplication::sendEvent(query, &press);
        // In a dialog, Return can also press the default button; a metadata request here would
        // show that it did.
        EXPECT_EQ(paths(), std::vector<QString>{"/api/search"});
        // The second search filled the list afresh, so the hit has to be picked again.
        tree->setCurrentItem(tree->topLevelItem(0));
        // Set before the click, which returns only after the song has been downloaded and saved.
        driven = true;
        open->click();
    });
    const QString path = browseSongsterr(nullptr);
    EXPECT_TRUE(driven);
    EXPECT_EQ(path, downloads() + QStringLiteral("/A_B - Q_.gp5"));
    EXPECT_TRUE(QFile::exists(path));

    // Cancel gives no path.
    QTimer::singleShot(0, [] {
        auto* browser = QApplication::activeModalWidget();
        ASSERT_NE(browser, nullptr);
        browser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(browseSongsterr(nullptr), QString());
}

} // namespace
