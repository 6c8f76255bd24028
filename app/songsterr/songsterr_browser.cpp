/*
 * Turns a typed query into a GP5 file on disk. search() lists the service's hits as rows, with the
 * song id in the title column's user data; openSelectedSong() reads that id, fetches the metadata
 * and then each track's notation in turn, converts them together and saves the result. Both get
 * their data through fetch(), which waits in a nested event loop, so the busy flag keeps a second
 * request from starting meanwhile. Errors travel up as exceptions and become a warning box in
 * these two methods; the dialog is accepted only after the file was saved.
 */
#include "songsterr_browser.h"

#include "atomic_file_write.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "internal/songsterr_keys.h"
#include "library.h"
#include "screen_fit.h"
#include "settings_paths.h"
#include "songsterr_readers.h"
#include "songsterr_song.h"

namespace key = zoza::songsterr::key;

namespace {

constexpr qint64 maxBodyBytes = zoza::maxSongsterrReplyBytes;
constexpr qint64 readAheadBytes = 1024 * 1024;
// Given to each request as its transfer timeout, 30 seconds; a request that runs into it ends with
// an error and so reports cannotConnect.
constexpr int transferTimeoutMs = 30000;
constexpr int maxTracks = 100;
// Counted in UTF-16 units and before ".gp5" is added, so a saved name has at most 154 units.
constexpr int maxFileNameUnits = 150;

const char* const cannotConnect = "cannot connect to server";
const char* const tooLarge = "Songsterr returned an unexpectedly large notation file.";

// https://<host>[:port]/ from a host setting; an invalid URL (which every
// request then fails on) for anything else than a host and a port.
QUrl hostUrl(QString host, const char* fallback)
{
    host = host.trimmed();
    if (host.isEmpty())
        host = QString::fromLatin1(fallback);
    if (host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        host = host.mid(8);
    if (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    const QUrl url(QStringLiteral("https://") + host + QLatin1Char('/'), QUrl::StrictMode);
    // Only a bare host with an optional port leaves the path at "/". A setting such as "host/api"
    // ends here, as do user info, a query or a fragment.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        url.path() != QLatin1String("/") || url.hasQuery() || url.hasFragment())
        return QUrl();
    return url;
}

QUrl withPath(const QUrl& base, const QString& path)
{
    // An invalid base has to stay invalid: setting a path on an empty URL would otherwise turn it
    // into a relative one.
    if (!base.isValid())
        return QUrl();
    QUrl url = base;
    // DecodedMode takes the path literally, so a percent sign in it is encoded and not read as the
    // start of an escape.
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

// "<artist> - <title>" as a file name: control characters and the
// characters no file name may hold become "_".
QString downloadFileName(const zoza::Json& metadata, int songId)
{
    QString name = zoza::songsterrString(metadata, key::artist) + QStringLiteral(" - ") +
                   zoza::songsterrString(metadata, key::title);
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    }
    name = name.trimmed();
    // The cut must not split a surrogate pair. If unit 149, the last one kept, is the first half
    // of a pair, the name ends one unit earlier, at 149 units.
    if (name.size() > maxFileNameUnits)
        name.truncate(name.at(maxFileNameUnits - 1).isHighSurrogate() ? maxFileNameUnits - 1
                                                                      : maxFileNameUnits);
    if (name.isEmpty())
        name = QString::number(songId);
    return name;
}

// Takes the Return and Enter keys of the widget it filters.
class ReturnKeyFilter : public QObject {
  public:
    ReturnKeyFilter(std::function<void()> onReturn, QObject* parent)
        : QObject(parent), onReturn(std::move(onReturn))
    {
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(event)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                // Returning true after the callback ends the event here, so neither the line edit
                // nor the dialog sees the key. Other keys go on as usual.
                onReturn();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> onReturn;
};

void warn(QWidget* parent, const char* text)
{
    QMessageBox::warning(parent, QStringLiteral("Error"), QString::fromUtf8(text), QMessageBox::Ok);
}

} // namespace

SongsterrResultItem::~SongsterrResultItem() = default;

bool SongsterrResultItem::operator<(const QTreeWidgetItem& other) const
{
    // An item outside a tree has no sort column and is compared by column 0.
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (column == 1 || column == 2)
        return QString::localeAwareCompare(text(column), other.text(column)) < 0;
    // The numbers are compared as integers because their texts would sort wrongly: "10" comes
    // before "9" as text.
    return data(column, Qt::UserRole).toLongLong() < other.data(column, Qt::UserRole).toLongLong();
}

SongsterrBrowser::SongsterrBrowser(QWidget* parent, const QString& settingsPath) : QDialog(parent)
{
    setObjectName(QStringLiteral("SongsterrBrowser"));
    setWindowTitle(QStringLiteral("Tab Browser"));
    resizeWithinScreen(this, {790, 490});

    const QSettings settings(settingsPath.isEmpty() ? settingsFilePath() : settingsPath,
                             QSettings::IniFormat);
    // Both bases are worked out once, here; a settings change reaches only a browser made
    // afterwards. A bad host raises no error yet and shows up when the first request fails.
    apiBase = hostUrl(settings.value(QLatin1String(songsterrApiHostKey)).toString(), songsterrDefaultApiHost);
    contentBase = hostUrl(settings.value(QLatin1String(songsterrContentHostKey)).toString(),
                          songsterrDefaultContentHost);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    query = new QLineEdit(this);
    query->setObjectName(QStringLiteral("SongsterrQuery"));
    query->setPlaceholderText(QStringLiteral("Search by artist or song"));
    searchButton = new QPushButton(QStringLiteral("Search"), this);
    row->addWidget(query);
    row->addWidget(searchButton);
    layout->addLayout(row);

    results = new QTreeWidget(this);
    results->setObjectName(QStringLiteral("SongsterrResults"));
    results->setColumnCount(4);
    results->setHeaderLabels({QStringLiteral("Relevance"), QStringLiteral("Song"), QStringLiteral("Artist"),
                              QStringLiteral("Tracks")});
    QHeaderView* header = results->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    results->setSortingEnabled(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    results->sortByColumn(0, Qt::AscendingOrder);
    layout->addWidget(results);

    status = new QLabel(this);
    layout->addWidget(status);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // The button box's accepted signal is left unconnected on purpose of the flow below: a click
    // runs openSelectedSong(), which accepts the dialog itself once the file exists.
    openButton = buttons->addButton(QStringLiteral("Open in Zoza Zororo"), QDialogButtonBox::AcceptRole);
    openButton->setEnabled(false);
    layout->addWidget(buttons);
    connect(searchButton, &QPushButton::clicked, this, [this] { search(); });
    // Return in the query searches, and only that: passed on, it would also
    // press the dialog's default button and open a hit of the last search.
    query->installEventFilter(new ReturnKeyFilter([this] { search(); }, query));
    // The selection can also change while a request runs, for example when search() clears the
    // list, so the busy flag is part of the condition.
    connect(results, &QTreeWidget::itemSelectionChanged, this,
            [this] { openButton->setEnabled(!busy && results->currentItem() != nullptr); });
    connect(results, &QTreeWidget::itemDoubleClicked, this, [this] { openSelectedSong(); });
    connect(openButton, &QPushButton::clicked, this, [this] { openSelectedSong(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

SongsterrBrowser::~SongsterrBrowser() = default;

QUrl SongsterrBrowser::apiUrl(const QString& path) const
{
    return withPath(apiBase, path);
}

QUrl SongsterrBrowser::contentUrl(const QString& path) const
{
    return withPath(contentBase, path);
}

// While a request runs, a second search or open would start a request of its
// own inside the first one's event loop: the controls wait for it.
void SongsterrBrowser::setBusy(bool on)
{
    busy = on;
    query->setEnabled(!on);
    searchButton->setEnabled(!on);
    results->setEnabled(!on);
    // Open comes back only if a row is current; after a search has cleared the list there may be
    // none.
    openButton->setEnabled(!on && results->currentItem() != nullptr);
}

QByteArray SongsterrBrowser::fetch(const QUrl& url, QProgressDialog* progress)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Mozilla/5.0 DazeRurodi/1.0"));
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(transferTimeoutMs);

    QNetworkReply* reply = network.get(request);
    // The network layer stops reading ahead once this much waits to be taken,
    // so that what it holds stays small whatever the server sends.
    reply->setReadBufferSize(readAheadBytes);
    // The reply is released on each way out, the throws included. deleteLater leaves the deletion
    // to the event loop, as the reply may still have events pending.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> release(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    QByteArray body;
    bool oversized = false;
    // The body is taken as it arrives, and the transfer ends the moment it
    // passes the cap: an endless or huge reply is never held in memory.
    auto take = [&] {
        if (oversized)
            return;
        // The body can pass the cap by no more than this one read before the transfer is aborted.
        body += reply->readAll();
        if (body.size() > maxBodyBytes) {
            oversized = true;
            reply->abort();
        }
    };
    // A declared Content-Length above the cap ends the transfer before its body is collected. The
    // header may be absent, so take() counts the bytes as well.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!oversized && length.isValid() && length.toLongLong() > maxBodyBytes) {
            oversized = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, take);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (progress)
        connect(progress, &QProgressDialog::canceled, reply, &QNetworkReply::abort);
    // A reply that has already finished would not emit finished again, and the loop would then
    // never quit.
    if (!reply->isFinished())
        loop.exec();
    // The progress box outlives this request and serves the next track's too, so its cancel signal
    // is detached from the finished reply.
    if (progress)
        disconnect(progress, &QProgressDialog::canceled, reply, nullptr);
    // This test comes before the error test because abort() itself leaves an error on the reply,
    // which would hide the size message behind cannotConnect.
    if (oversized)
        throw std::runtime_error(tooLarge);
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error(cannotConnect);
    // Bytes that arrived after the last readyRead are collected here. They can pass the cap too,
    // hence the second test.
    take();
    if (oversized)
        throw std::runtime_error(tooLarge);
    return body;
}

void SongsterrBrowser::search()
{
    const QString text = query->text().trimmed();
    if (text.isEmpty() || busy)
        return;
    status->setText(QStringLiteral("Searching\u2026"));
    // With sorting on, a row could move as soon as it is created, while its cells are still being
    // filled. Sorting stays off until the list is complete and is switched on again in both
    // outcomes.
    results->setSortingEnabled(false);
    results->clear();
    setBusy(true);
    try {
        QUrl url = apiUrl(QStringLiteral("/api/search"));
        QUrlQuery items;
        // Encoding the text first keeps its own separators out of the query syntax: "A&B" is sent
        // as "A%26B" and stays one value.
        items.addQueryItem(QStringLiteral("pattern"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
        items.addQueryItem(QStringLiteral("size"), QStringLiteral("50"));
        url.setQuery(items.query(QUrl::FullyEncoded), QUrl::StrictMode);
        const zoza::Json reply = zoza::parseSongsterrJson(fetch(url));
        // The hits come either as a bare array or under "records" in an object.
        const zoza::Json& hits = reply.is_array() ? reply : zoza::songsterrArray(reply, key::records);
        int rank = 0;
        for (const zoza::Json& hit : hits) {
            int id = 0;
            if (hit.is_object() && hit.contains(key::songId) && hit.at(key::songId).is_number())
                id = zoza::songsterrIntOf(hit.at(key::songId), 0);
            else if (hit.is_object() && hit.contains(key::id) && hit.at(key::id).is_number())
                id = zoza::songsterrIntOf(hit.at(key::id), 0);
            // A hit without a positive id cannot be opened, so it gets no row and uses up no rank:
            // ids 7, 0, 9 give ranks 1 and 2 for 7 and 9.
            if (id <= 0)
                continue;
            ++rank;
            const int tracks = static_cast<int>(zoza::songsterrArray(hit, key::tracks).size());
            auto* item = new SongsterrResultItem(results);
            item->setText(0, QString::number(rank));
            item->setTextAlignment(0, Qt::AlignCenter);
            item->setData(0, Qt::UserRole, rank);
            item->setText(1, zoza::songsterrString(hit, key::title));
            // openSelectedSong() reads the song id from this column. Sorting by title uses the
            // text, so the id does not affect the order.
            item->setData(1, Qt::UserRole, id);
            item->setText(2, zoza::songsterrString(hit, key::artist));
            item->setText(3, QString::number(tracks));
            item->setData(3, Qt::UserRole, tracks);
        }
        setBusy(false);
        results->setSortingEnabled(true);
        // Each new search starts in relevance order, whatever column the user sorted by before.
        results->sortByColumn(0, Qt::AscendingOrder);
        status->setText(QStringLiteral("%1 results").arg(results->topLevelItemCount()));
    } catch (const std::exception& e) {
        setBusy(false);
        results->setSortingEnabled(true);
        status->setText(QStringLiteral("Search failed"));
        warn(this, e.what());
    }
}

void SongsterrBrowser::openSelectedSong()
{
    QTreeWidgetItem* current = results->currentItem();
    if (!current || busy)
        return;
    const int songId = current->data(1, Qt::UserRole).toInt();

    const auto progress = std::make_unique<QProgressDialog>(QStringLiteral("Loading notation\u2026"),
                                                            QStringLiteral("Cancel"), 0, 1, this);
    progress->setWindowTitle(QStringLiteral("Tab Browser"));
    progress->setMinimumDuration(0);
    // Reaching the maximum would otherwise hide and reset the box as soon as the last track is
    // counted, before the cancel test that follows the loop.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    setBusy(true);
    try {
        const zoza::Json metadata = zoza::parseSongsterrJson(
            fetch(apiUrl(QStringLiteral("/api/meta/%1").arg(songId)), progress.get()));
        const int revision = zoza::songsterrInt(metadata, key::revisionId, 0);
        const QString image = zoza::songsterrString(metadata, key::image);
        const auto trackCount = zoza::songsterrArray(metadata, key::tracks).size();
        // One request follows per track, so the count is limited to 1..100 before the first of
        // them. The image text is needed for each track's path.
        if (trackCount < 1 || trackCount > maxTracks || image.isEmpty())
            throw std::runtime_error("The song has no usable track metadata.");
        // The image text becomes a single segment of the path; a slash or ".." in it would make
        // the path point elsewhere.
        if (image.contains(QLatin1Char('/')) || image.contains(QLatin1String("..")))
            throw std::runtime_error("Invalid Songsterr CDN path.");

        const int t = static_cast<int>(trackCount);
        progress->setRange(0, t);
        progress->setValue(0);
        std::vector<zoza::Json> notations;
        for (int i = 1; i <= t; ++i) {
            // A cancel noticed here ends quietly. One that arrives during a transfer aborts the
            // request, and fetch() reports it as a failed connection.
            if (progress->wasCanceled()) {
                setBusy(false);
                return; // the user stopped between two downloads
            }
            progress->setLabelText(QStringLiteral("Downloading track %1 of %2\u2026").arg(i).arg(t));
            // The label counts tracks from 1 and the file names from 0: song 12, revision 34 and
            // image "ab" give "/12/34/ab/0.json" for the first track.
            const QString path =
                QStringLiteral("/%1/%2/%3/%4.json").arg(songId).arg(revision).arg(image).arg(i - 1);
            notations.push_back(zoza::parseSongsterrJson(fetch(contentUrl(path), progress.get())));
            progress->setValue(i);
        }
        if (progress->wasCanceled()) {
            setBusy(false);
            return;
        }

        // The notations are in track order, entry 0 coming from "0.json". Nothing is written until
        // all of them have been downloaded and parsed.
        const zoza::Json document = zoza::convertSongsterrSong(metadata, notations);
        // The path is assigned only after the save has returned, so a failed save leaves the
        // earlier value in place.
        downloadedPath = saveDownloadedSong(
            document,
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Downloads"),
            downloadFileName(metadata, songId));
        setBusy(false);
        accept();
    } catch (const std::exception& e) {
        setBusy(false);
        warn(this, e.what());
    }
}

QString browseSongsterr(QWidget* parent)
{
    SongsterrBrowser browser(parent);
    if (browser.exec() == QDialog::Accepted)
        return browser.downloadedPath;
    return QString();
}

QString saveDownloadedSong(const zoza::Json& document, const QString& folder, const QString& name)
{
    const zoza::OwnFolder downloads(folder);
    // A refused folder has a reason to show the user; for other failures there is only the general
    // message.
    if (!downloads.isOpen())
        throw std::runtime_error(downloads.refused() ? "Unable to create downloads directory: " +
                                                           downloads.reason().toStdString()
                                                     : std::string("Unable to create downloads directory."));
    const zoza::FilePlace download = downloads.place(name + QStringLiteral(".gp5"));
    zoza::gp::saveFile(document, download, QString(), nullptr);
    return download.path();
}
