#pragma once

// The "Tab Browser": searches the Songsterr web service, downloads the chosen
// song's metadata and the notation of every track, converts them into a score
// document and saves it as a GP5 file in the downloads folder. It never
// installs a score: the caller opens the saved file.

#include <QDialog>
#include <QNetworkAccessManager>
#include <QString>
#include <QTreeWidgetItem>
#include <QUrl>

#include "zoza_json_fwd.h"

class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTreeWidget;

// Settings of the two hosts the requests go to, each a host name with an
// optional port ("www.example.com", "127.0.0.1:8443"); requests are always
// HTTPS. A missing or empty setting means the service's own host.
inline constexpr char songsterrApiHostKey[] = "Songsterr/ApiHost";
inline constexpr char songsterrContentHostKey[] = "Songsterr/ContentHost";
inline constexpr char songsterrDefaultApiHost[] = "www.songsterr.com";
inline constexpr char songsterrDefaultContentHost[] = "dqsljvtekg760.cloudfront.net";

// One search hit: rank, title (user data: the song id), artist, track count.
class SongsterrResultItem : public QTreeWidgetItem {
  public:
    using QTreeWidgetItem::QTreeWidgetItem;
    ~SongsterrResultItem() override;

    // Titles and artists in the locale's text order, the other columns by
    // their integer user data.
    bool operator<(const QTreeWidgetItem& other) const override;
};

class SongsterrBrowser : public QDialog {
  public:
    // The hosts come from the settings file at settingsPath (empty: the
    // program's settings file).
    explicit SongsterrBrowser(QWidget* parent, const QString& settingsPath = QString());
    ~SongsterrBrowser() override;

    // Searches for the query edit's text and lists the hits.
    void search();
    // Downloads, converts and saves the current hit, then accepts the dialog.
    void openSelectedSong();
    // The body of an HTTPS GET of url. Throws std::runtime_error "cannot
    // connect to server" for any failure of the request (also a cancel of
    // `progress`), and "Songsterr returned an unexpectedly large notation
    // file." as soon as the body passes 12 MiB.
    QByteArray fetch(const QUrl& url, QProgressDialog* progress = nullptr);

    // The path of the GP5 file last saved (or being saved); read it after the
    // dialog was accepted.
    QString downloadedPath;

  private:
    QUrl apiUrl(const QString& path) const;
    QUrl contentUrl(const QString& path) const;
    void setBusy(bool busy);

    QNetworkAccessManager network;
    QLineEdit* query = nullptr;
    QPushButton* searchButton = nullptr;
    QTreeWidget* results = nullptr;
    QPushButton* openButton = nullptr;
    QLabel* status = nullptr;
    QUrl apiBase;
    QUrl contentBase;
    bool busy = false;
};

// The main window's road into the browser: runs it modally as a child of
// parent and returns the path of the saved song when the user opened one,
// else an empty text. The browser is gone when this returns.
QString browseSongsterr(QWidget* parent);

// Saves a downloaded song as "<name>.gp5" in `folder`, a folder of the
// program's own made when missing (zoza::OwnFolder): the name is the
// program's, and a link at it is replaced by the new file, never written
// through. Returns the file's path; throws std::runtime_error with the
// message for the user.
QString saveDownloadedSong(const zoza::Json& document, const QString& folder, const QString& name);
