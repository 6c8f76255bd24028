#pragma once

// The update check: asks the update server for the newest released version,
// compares it with this program's own and offers the web site when a newer
// one exists. One automatic check runs shortly after start unless the user
// switched it off; the preferences offer a manual one. An automatic check is
// silent unless it finds a newer version; a manual one always ends with a
// message or the update dialog. A failed request stops further automatic
// checks until the program ends.
//
// The server address is an HTTPS address (the build's default, see
// ZOZA_UPDATE_URL); a reply that redirects to plain HTTP is refused, the
// transfer gives up after 6 s without progress and at most 64 KiB of the
// body are read. Everything runs on the interface thread and never blocks it.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <functional>

#include "zoza_json.h"

class QNetworkReply;
class QWidget;

// This program's version.
inline constexpr const char* zozaVersionText = "1.4.25";

// The longest body read from a reply, in bytes; the rest is discarded.
inline constexpr qsizetype updateReplyCap = 65536;

// One leading "v" or "V" removed, the rest read as a version (trailing
// non-numeric text is ignored).
QVersionNumber normalizeVersion(QString text);

// The version of one JSON release entry: a string, or an object's string
// "version" member; null when none matches the three-number form.
QVersionNumber versionFromReleaseEntry(const zoza::Json& entry);

// The newest version in a reply body (XML, plain text or JSON), or null.
QVersionNumber parseUpdateReply(const QByteArray& body);

// The build's default update address and web site.
QUrl defaultUpdateUrl();
QUrl defaultWebsiteUrl();

class UpdateChecker : public QObject
{
public:
    UpdateChecker(QString settingsFile, QObject* parent);
    ~UpdateChecker() override;

    // Starts one request, or nothing while one is pending or, for an
    // automatic check, after a failed one. `parent` owns the messages and
    // the dialog the answer brings; when it is gone by then, nothing shows.
    void check(bool manual, QWidget* parent);

    QNetworkAccessManager network;
    QString settingsFile;
    bool automaticCheckFailed = false;
    bool requestPending = false;

    // Where the check asks; only "https" addresses are used (any other
    // scheme fails the check like a network error).
    QUrl url = defaultUpdateUrl();
    QUrl website = defaultWebsiteUrl();
    // Transfer time-out: the request gives up after this long without progress.
    int timeoutMs = 6000;
    // Called after the update dialog wrote "Startup/CheckUpdates", with the
    // value written, so the program's in-memory settings follow the file.
    std::function<void(bool checkUpdates)> checkUpdatesChanged;
    // Opens the web site; the desktop's URL handler unless replaced (tests).
    std::function<void(const QUrl&)> openWebsite;

private:
    void handleUpdateReply(QNetworkReply* reply, const QByteArray& body, bool capped, bool manual,
                           const QPointer<QWidget>& parent);
    void reportFailure(const QString& errorText, bool manual, const QPointer<QWidget>& parent);
    void showUpdateDialog(const QVersionNumber& latest, QWidget* parent);
};
