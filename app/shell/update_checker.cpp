// The update check: one HTTPS request, three reply forms, one dialog.

#include "update_checker.h"

#include "outside_json.h"
#include "settings_file.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <memory>

#ifndef ZOZA_UPDATE_URL
// A build can define this itself to ask another server. The scheme matters: with anything but
// https the program still builds, but check() ends in a reported failure before any request is
// sent.
#define ZOZA_UPDATE_URL "https://update.zoza-zororo.org/version.php"
#endif
#ifndef ZOZA_WEBSITE_URL
#define ZOZA_WEBSITE_URL "https://www.zoza-zororo.org/"
#endif

namespace {

const QString title = QStringLiteral("Check for Updates");
// Selects this program's entry in both structured reply forms. xmlVersion opens a section only for
// "windows" and "mac", so another name here would also have to be added to its start and end
// tests, or no XML version would ever match.
constexpr const char* platformName = "windows";

const QRegularExpression& versionPattern()
{
    // Anchored at both ends, so "v1.5.0" passes with "1.5.0" captured, while "1.5" and
    // "1.5.0-beta" fail. Static, so the pattern is built once, on first use.
    static const QRegularExpression pattern(QStringLiteral("^[vV]?(\\d+\\.\\d+\\.\\d+)$"));
    return pattern;
}

// The version of a text that is exactly a three-number version; else null.
QVersionNumber matchVersion(const QString& text)
{
    // Trimming comes first because a plain-text reply often ends in a newline, and the pattern
    // leaves no room for blanks around the number.
    const QRegularExpressionMatch match = versionPattern().match(text.trimmed());
    return match.hasMatch() ? normalizeVersion(match.captured(1)) : QVersionNumber();
}

// Walks the reply tag by tag and returns the first well-formed version inside this platform's
// section. Text that is not XML stops the loop with a parser error and gives null, which
// parseUpdateReply takes as the cue to try the next form.
QVersionNumber xmlVersion(const QByteArray& body)
{
    QXmlStreamReader xml(body);
    QString section;
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == QLatin1String("windows") || name == QLatin1String("mac")) {
                // The name is copied because the reader's view of it does not outlive the next
                // read, whereas the section must be remembered across many tokens.
                section = name.toString();
            } else if (name == QLatin1String("version") && section == QLatin1String(platformName)) {
                // Reads up to the matching end tag, including text inside child elements. A
                // version that is not three numbers does not end the search; a later one in the
                // same section can still be used.
                const QVersionNumber version =
                    matchVersion(xml.readElementText(QXmlStreamReader::IncludeChildElements));
                if (!version.isNull())
                    return version;
            }
        } else if (xml.isEndElement()) {
            // Without this reset, a version element after the closing platform tag would be taken
            // for that platform's.
            if (xml.name() == QLatin1String("windows") || xml.name() == QLatin1String("mac"))
                section.clear();
        }
    }
    return {};
}

// Tries the places from most to least specific: "windows", "latest_windows", "windows" inside
// "versions", then the general "version". For {"version":"1.6.0","windows":{"version":"1.5.0"}}
// the result is 1.5.0, because the platform entry is met first.
QVersionNumber jsonVersion(const QByteArray& body)
{
    const zoza::Json document = zoza::parseOutsideJsonOrDiscarded(body, updateReplyCap);
    if (!document.is_object())
        return {};
    const auto member = [](const zoza::Json& object, const std::string& key) -> const zoza::Json& {
        // Returned by reference for a missing key, so it must outlive the call. Being a JSON null,
        // neither object nor string, it makes versionFromReleaseEntry answer null without a
        // separate test.
        static const zoza::Json none;
        const auto found = object.find(key);
        return found != object.end() ? *found : none;
    };
    const std::string platform = platformName;
    for (const std::string& key : {platform, "latest_" + platform}) {
        const QVersionNumber version = versionFromReleaseEntry(member(document, key));
        if (!version.isNull())
            return version;
    }
    const zoza::Json& versions = member(document, "versions");
    if (versions.is_object()) {
        const QVersionNumber version = versionFromReleaseEntry(member(versions, platform));
        if (!version.isNull())
            return version;
    }
    return versionFromReleaseEntry(member(document, "version"));
}

} // namespace

QVersionNumber normalizeVersion(QString text)
{
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V')))
        text.remove(0, 1);
    // More lenient than matchVersion: "1.5.0-beta" gives 1.5.0 here. Text from the server
    // therefore has to pass the strict pattern before it gets this far.
    return QVersionNumber::fromString(text);
}

QVersionNumber versionFromReleaseEntry(const zoza::Json& entry)
{
    const zoza::Json* text = &entry;
    if (entry.is_object()) {
        const auto version = entry.find("version");
        // An object without "version" leaves a null pointer, which the next test turns into a null
        // version, just like a number or any other non-string value.
        text = version != entry.end() ? &*version : nullptr;
    }
    if (!text || !text->is_string())
        return {};
    return matchVersion(QString::fromStdString(text->get<std::string>()));
}

QVersionNumber parseUpdateReply(const QByteArray& body)
{
    // The order is free of clashes: plain text and JSON both fail as XML at their first character,
    // and the plain form must fill the whole body. A bare quoted JSON string matches none of the
    // three, since jsonVersion wants an object.
    QVersionNumber version = xmlVersion(body);
    if (version.isNull())
        version = matchVersion(QString::fromUtf8(body));
    if (version.isNull())
        version = jsonVersion(body);
    return version;
}

QUrl defaultUpdateUrl()
{
    return QUrl(QStringLiteral(ZOZA_UPDATE_URL));
}

QUrl defaultWebsiteUrl()
{
    return QUrl(QStringLiteral(ZOZA_WEBSITE_URL));
}

UpdateChecker::UpdateChecker(QString settingsFile, QObject* parent)
    : QObject(parent), settingsFile(std::move(settingsFile))
{
    openWebsite = [](const QUrl& address) { QDesktopServices::openUrl(address); };
}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::check(bool manual, QWidget* parent)
{
    // A manual check gets past an earlier failure, but not past a pending request. Every path from
    // here must therefore end in reportFailure or handleUpdateReply, which clear the flag;
    // otherwise no further check could start.
    if (requestPending || (automaticCheckFailed && !manual))
        return;
    requestPending = true;
    // The answer arrives later from the event loop, when the widget may have been destroyed; the
    // guarded pointer then reads as null and the messages are skipped.
    const QPointer<QWidget> owner(parent);

    // Only an HTTPS address is asked: anything else fails like a network
    // error, so the version never travels unprotected. The failure is told
    // from the event loop, as every outcome is, never from inside this call.
    if (url.scheme() != QLatin1String("https")) {
        QMetaObject::invokeMethod(
            this,
            [this, manual, owner] {
                reportFailure(QStringLiteral("The update address does not use HTTPS."), manual, owner);
            },
            Qt::QueuedConnection);
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("DazeRurodi-UpdateCheck"));
    QNetworkReply* reply = network.get(request);

    // The body is read as it arrives and never beyond the cap: a server that
    // keeps sending is cut off instead of filling memory.
    struct Body {
        QByteArray bytes;
        bool capped = false;
    };
    // Shared by both handlers below, because this function has returned long before either of them
    // runs.
    auto body = std::make_shared<Body>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, body] {
        if (body->capped)
            return;
        // Reads only what still fits: with 60000 bytes held and 10000 waiting, it takes 5536 and
        // reaches 65536. A body of exactly that size counts as capped too.
        body->bytes += reply->read(updateReplyCap - body->bytes.size());
        if (body->bytes.size() >= updateReplyCap) {
            body->capped = true;
            reply->abort();
        }
    });
    // `finished` can come from inside the reply's own calls (an abort above,
    // a time-out, a refused redirect), which go on using the reply after it.
    // The answer may open a box whose event loop would delete the reply, so
    // it is handled once those calls have returned.
    connect(
        reply, &QNetworkReply::finished, this,
        [this, reply, body, manual, owner] {
            // Picks up bytes not yet taken by the handler above. An aborted reply is closed, hence
            // the test for being open.
            if (!body->capped && reply->isOpen())
                body->bytes += reply->read(updateReplyCap - body->bytes.size());
            handleUpdateReply(reply, body->bytes, body->capped, manual, owner);
        },
        Qt::QueuedConnection);
}

void UpdateChecker::handleUpdateReply(QNetworkReply* reply, const QByteArray& body, bool capped, bool manual,
                                      const QPointer<QWidget>& parent)
{
    // Zero when no HTTP answer came at all, which counts as a failure like any other status than
    // 200.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A body cut at the cap ends the transfer on purpose: that is no failure.
    const bool failed = (!capped && reply->error() != QNetworkReply::NoError) || status != 200;
    const QString errorText = reply->error() != QNetworkReply::NoError && !capped
                                  ? reply->errorString()
                                  : QStringLiteral("HTTP %1").arg(status);
    // Everything needed is taken: the reply is not used past this point.
    reply->deleteLater();
    if (failed) {
        reportFailure(errorText, manual, parent);
        return;
    }
    // Cleared before any box opens: a box runs its own event loop, and a check started from there
    // would otherwise be ignored. A reply with status 200 also lifts an earlier failure, even if
    // no version can be read from it.
    requestPending = false;
    automaticCheckFailed = false;
    const QVersionNumber latest = parseUpdateReply(body.left(updateReplyCap));
    if (latest.isNull()) {
        if (manual && parent)
            QMessageBox::information(parent, title,
                                     QStringLiteral("No valid version was returned by the update server."));
        return;
    }
    // Compared number by number, not as text: 1.10.0 is newer than 1.4.25 because 10 is greater
    // than 4. An equal or older server version counts as up to date.
    if (QVersionNumber::compare(latest, normalizeVersion(QLatin1String(zozaVersionText))) > 0) {
        if (parent)
            showUpdateDialog(latest, parent);
        return;
    }
    if (manual && parent)
        QMessageBox::information(parent, title, QStringLiteral("Zoza Zororo is up to date."));
}

void UpdateChecker::reportFailure(const QString& errorText, bool manual, const QPointer<QWidget>& parent)
{
    requestPending = false;
    // Set for manual failures as well, so one of them also stops later automatic checks, until a
    // manual check gets an answer with status 200.
    automaticCheckFailed = true;
    if (manual && parent)
        QMessageBox::information(parent, title,
                                 QStringLiteral("Could not connect to the update server. Automatic checks "
                                                "will not retry this session.\n\n") +
                                     errorText);
}

void UpdateChecker::showUpdateDialog(const QVersionNumber& latest, QWidget* parent)
{
    const QPointer<QWidget> owner(parent);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("UpdateAvailable"));
    dialog.setWindowTitle(QStringLiteral("Zoza Zororo Update Available"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(
        new QLabel(QStringLiteral("Zoza Zororo %1 is available for your platform.\nYou are running "
                                  "version %2.")
                       .arg(latest.toString(), QLatin1String(zozaVersionText)),
                   &dialog));
    auto* dontCheck = new QCheckBox(QStringLiteral("Don't check for updates on startup"), &dialog);
    dontCheck->setObjectName(QStringLiteral("DontCheckForUpdates"));
    // The box states the opposite of the stored setting, hence the negation here and again after
    // the dialog closes. A missing key counts as true, leaving the box unticked.
    dontCheck->setChecked(!QSettings(settingsFile, QSettings::IniFormat)
                               .value(QStringLiteral("Startup/CheckUpdates"), true)
                               .toBool());
    layout->addWidget(dontCheck);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Open Website"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("No"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Taken whichever button closed the dialog: "No" declines the web site, not the choice made in
    // the check box.
    const bool checkUpdates = !dontCheck->isChecked();
    (void)writeSettings(settingsFile, [checkUpdates](IniSettings& settings) {
        settings.setValue(QStringLiteral("Startup/CheckUpdates"), checkUpdates);
    });
    // The program keeps its settings in memory as well and writes them back
    // as a whole later: it must learn the new value, or that write would
    // silently undo the user's choice.
    if (checkUpdatesChanged)
        checkUpdatesChanged(checkUpdates);
    if (owner) {
        // Brings a check box of that name under the parent, if there is one, into line with the
        // value just stored.
        if (auto* option = owner->findChild<QCheckBox*>(QStringLiteral("CheckUpdatesOnStartup")))
            option->setChecked(checkUpdates);
    }
    if (accepted && openWebsite)
        openWebsite(website);
}
