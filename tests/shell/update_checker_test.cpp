// The update check: the reply forms it reads, and whole checks against a
// local HTTPS server with a certificate this test makes and trusts.

#include "update_checker.h"

#include "shell_test_app.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(UpdateReply, ReadsEachFormAndRefusesTheRest)
{
    struct Case {
        const char* body;
        const char* version; // "" for none
    };
    const Case cases[] = {
        {"<updates><windows><version>1.5.0</version></windows></updates>", "1.5.0"},
        {"<u><mac><version>9.0.0</version></mac><windows><version> v1.5.1 </version></windows></u>", "1.5.1"},
        {"<u><mac><version>9.0.0</version></mac></u>", ""},
        {"v1.5.0\n", "1.5.0"},
        {"1.5", ""},
        {"1.5.0.1", ""},
        {R"({"windows": "1.4.20", "version": "1.5.0"})", "1.4.20"},
        {R"({"windows": {"version": "v1.6.0"}})", "1.6.0"},
        {R"({"windows": {"version": 7}, "latest_windows": "1.7.0"})", "1.7.0"},
        {R"({"versions": {"windows": "2.0.0"}, "version": "1.5.0"})", "2.0.0"},
        {R"({"windows": "soon", "version": "V1.8.2"})", "1.8.2"},
        {R"(["1.5.0"])", ""},
        {"\x01\x02garbage<<>>", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const QVersionNumber version = parseUpdateReply(QByteArray(c.body));
        // A null QVersionNumber prints as an empty string, which is how the table writes "no
        // version".
        EXPECT_EQ(version.toString().toStdString(), std::string(c.version)) << c.body;
    }
    // Parts compare as numbers: 25 is more than 3, although as text "1.4.25" sorts before "1.4.3".
    EXPECT_GT(QVersionNumber::compare(normalizeVersion("1.4.25"), normalizeVersion("v1.4.3")), 0);
}

// A one-file HTTPS server: every request gets the reply of `respond`.
class TestServer : public QTcpServer
{
public:
    QSslCertificate certificate;
    QSslKey key;
    // When false, the sockets never start encryption and the server speaks plain HTTP.
    bool tls = true;
    // Counts requests whose header has arrived in full; a bare connection or a failed handshake
    // does not add to it.
    int requests = 0;
    QByteArray lastRequest;
    // The raw reply to a request; an empty one never answers (a stall).
    std::function<QByteArray()> respond;

protected:
    // Takes the raw descriptor so that the connection can be a QSslSocket. The base class is not
    // called, so nothing is queued for nextPendingConnection().
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        // Shared with the lambda below, so the buffer lasts as long as the connection does. A
        // request may arrive in several pieces.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // The blank line ends the header. A GET has no body, so the request is complete then.
            if (!buffer->contains("\r\n\r\n"))
                return;
            ++requests;
            lastRequest = *buffer;
            buffer->clear();
            const QByteArray reply = respond();
            if (!reply.isEmpty()) {
                socket->write(reply);
                // The socket closes only after the written reply has gone out, so a long body is
                // not cut short.
                socket->disconnectFromHost();
            }
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        if (tls) {
            // Certificate and key have to be in place before the handshake starts.
            socket->setLocalCertificate(certificate);
            socket->setPrivateKey(key);
            socket->startServerEncryption();
        }
    }
};

QByteArray httpReply(int status, const QByteArray& body, const QByteArray& extraHeaders = {})
{
    // Extra headers stand directly before the blank line, so each must bring its own line ending.
    // The length is taken from the body, which keeps the two in step.
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

class UpdateCheck : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ensureTestApplication("Zoza Zororo");
        static QTemporaryDir keys;
        const QString certPath = keys.path() + "/cert.pem";
        const QString keyPath = keys.path() + "/key.pem";
        // The URL names an IP address, and TLS checks it against the subjectAltName, hence the IP
        // entry. The call waits for openssl, which must be on the path; its result is negative if
        // the program cannot start.
        const int code = QProcess::execute(
            "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", keyPath, "-out", certPath, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                        "subjectAltName=IP:127.0.0.1", "-batch"});
        ASSERT_EQ(code, 0) << "openssl could not make the test certificate";
        QFile certFile(certPath), keyFile(keyPath);
        ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        certificate() = QSslCertificate(certFile.readAll());
        privateKey() = QSslKey(keyFile.readAll(), QSsl::Ec);
        ASSERT_FALSE(certificate().isNull());
        ASSERT_FALSE(privateKey().isNull());
        // Trusted by this process only, as a certificate authority of its own.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(certificate());
        // The configuration above is a copy, so the added authority counts only once it is set
        // back, and only for connections made afterwards.
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    static QSslCertificate& certificate()
    {
        // Made on the first call and kept for the whole suite, so one key pair serves the server
        // of every test.
        static QSslCertificate value;
        return value;
    }
    static QSslKey& privateKey()
    {
        static QSslKey value;
        return value;
    }

    void SetUp() override
    {
        ASSERT_TRUE(QSslSocket::supportsSsl());
        server.certificate = certificate();
        server.key = privateKey();
        // With no port given, the system picks a free one, so the URL below can only be built
        // after listening has begun.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        checker.url = QUrl(QStringLiteral("https://127.0.0.1:%1/version.php").arg(server.serverPort()));
        // Recorded instead of opened, so no test starts a real web browser.
        checker.openWebsite = [this](const QUrl& url) { opened << url.toString(); };
        checker.checkUpdatesChanged = [this](bool value) { changedTo << value; };
    }

    // Runs one check to its end, answering every box and dialog: boxes are
    // recorded as "title: text", the update dialog as "update: " and its
    // label, and it is answered by `answerDialog`.
    void runCheck(bool manual)
    {
        // Boxes and dialogs may run their own event loop, which would hold up the loop below. A
        // timer still fires inside such a loop and can close them.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A QMessageBox is a QDialog too, so it has to be tested for first.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen << box->windowTitle() + ": " + box->text();
                box->accept();
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                seen << "update: " + dialog->findChild<QLabel*>()->text();
                answerDialog(dialog);
            }
        });
        closer.start(5);
        const qsizetype before = seen.size();
        checker.check(manual, &parent);
        // A box opened inside the call would run an event loop that can
        // delete the request while the call still uses it.
        EXPECT_EQ(seen.size(), before) << "an answer is shown only after check() has returned";
        QElapsedTimer clock;
        clock.start();
        // Waits for both the request and the box that may follow it. The 20 seconds only keep a
        // broken run from hanging.
        while ((checker.requestPending || QApplication::activeModalWidget()) && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(checker.requestPending);
    }

    std::function<void(QDialog*)> answerDialog = [](QDialog* dialog) { dialog->reject(); };
    QTemporaryDir home;
    // Members are built in the order they are declared: the folder comes before this path, and the
    // path before the checker that takes it.
    QString settingsFile = home.path() + "/DazeRurodi.ini";
    QWidget parent;
    TestServer server;
    UpdateChecker checker{settingsFile, nullptr};
    QStringList seen;
    QStringList opened;
    QList<bool> changedTo;
};

// The box text goes on after the blank line, so tests compare only its start.
const QString failure = "Check for Updates: Could not connect to the update server. Automatic checks will not "
                        "retry this session.\n\n";

TEST_F(UpdateCheck, EachReplyEndsWithItsMessage)
{
    // 100000 spaces are more than the 65536 bytes of 64 KiB, so a version after them lies beyond
    // what is read.
    QByteArray padding(100000, ' ');
    struct Case {
        const char* name;
        QByteArray reply;
        QString expected; // the start of the one box or dialog shown
    };
    const QList<Case> cases = {
        {"same version", httpReply(200, "1.4.25"), "Check for Updates: Zoza Zororo is up to date."},
        {"older version", httpReply(200, "1.4.3"), "Check for Updates: Zoza Zororo is up to date."},
        {"newer version", httpReply(200, "v1.4.26\n"),
         "update: Zoza Zororo 1.4.26 is available for your platform.\nYou are running version 1.4.25."},
        {"xml", httpReply(200, "<r><windows><version>1.5.0</version></windows></r>"), "update: Zoza Zororo 1.5.0"},
        {"json", httpReply(200, R"({"latest_windows": {"version": "2.0.1"}})"), "update: Zoza Zororo 2.0.1"},
        {"garbage", httpReply(200, "<html>maintenance</html>"),
         "Check for Updates: No valid version was returned by the update server."},
        // Only the first 64 KiB are read: a version inside them is found, one
        // beyond them is not.
        {"oversized, version first", httpReply(200, "<r><windows><version>1.6.0</version></windows>" + padding),
         "update: Zoza Zororo 1.6.0"},
        {"oversized, version last", httpReply(200, padding + "1.6.0"),
         "Check for Updates: No valid version was returned by the update server."},
        {"not found", httpReply(404, "1.9.9"), failure},
        {"server error", httpReply(500, "1.9.9"), failure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        // Taken by reference: the case outlives runCheck, and the next turn sets a new reply.
        server.respond = [&c] { return c.reply; };
        runCheck(true);
        // Stops here if nothing was shown, since the next line reads the first entry.
        ASSERT_EQ(seen.size(), 1) << seen.join(" | ").toStdString();
        EXPECT_TRUE(seen[0].startsWith(c.expected)) << seen[0].toStdString();
    }
    EXPECT_TRUE(server.lastRequest.startsWith("GET /version.php HTTP/1.1\r\n"));
    EXPECT_TRUE(server.lastRequest.contains("User-Agent: DazeRurodi-UpdateCheck\r\n"));
}

TEST_F(UpdateCheck, AStalledReplyTimesOutAndStopsAutomaticChecks)
{
    checker.timeoutMs = 200;
    // An empty reply leaves the connection open and silent, so only the 200 ms timeout can end the
    // check.
    server.respond = [] { return QByteArray(); };
    runCheck(false);
    EXPECT_TRUE(seen.isEmpty()) << "an automatic check fails silently";
    EXPECT_TRUE(checker.automaticCheckFailed);

    // Only the first reply stalls: the later ones get all the time a busy
    // machine may take to answer.
    checker.timeoutMs = 15000;
    server.respond = [] { return httpReply(200, "1.4.26"); };
    const int before = server.requests;
    runCheck(false);
    // The failed check set a flag that blocks automatic checks for the session; runCheck returns
    // at once because nothing is pending.
    EXPECT_EQ(server.requests, before) << "no automatic check after a failed one";

    // A manual check ignores the flag, and its 200 reply clears it.
    runCheck(true);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].startsWith("update: Zoza Zororo 1.4.26"));
    EXPECT_FALSE(checker.automaticCheckFailed) << "a 200 reply allows automatic checks again";

    // The same check, automatic, with the version already installed: silent.
    seen.clear();
    server.respond = [] { return httpReply(200, "1.4.25"); };
    runCheck(false);
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(UpdateCheck, ARedirectToPlainHttpIsRefused)
{
    TestServer plain;
    plain.tls = false;
    plain.respond = [] { return httpReply(200, "9.9.9"); };
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    const QByteArray location = "Location: http://127.0.0.1:" + QByteArray::number(plain.serverPort()) + "/version.php\r\n";
    // The first server answers correctly over HTTPS, so the failure comes from the redirect target
    // alone. The offered 9.9.9 would show an update dialog if it were fetched.
    server.respond = [location] { return httpReply(302, "", location); };
    runCheck(true);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].startsWith(failure)) << seen[0].toStdString();
    EXPECT_EQ(plain.requests, 0);

    // An address that is not HTTPS is not asked at all.
    seen.clear();
    checker.url = QUrl(QStringLiteral("http://127.0.0.1:%1/version.php").arg(plain.serverPort()));
    runCheck(true);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].startsWith(failure));
    EXPECT_EQ(plain.requests, 0);
}

TEST_F(UpdateCheck, OnlyOneRequestAtATimeAndNoMessageWithoutParent)
{
    server.respond = [] { return httpReply(200, "1.4.26"); };
    // On the heap, so that it can be deleted while the request is still under way.
    auto* owner = new QWidget;
    checker.check(true, owner);
    checker.check(true, owner); // pending: ignored
    delete owner;
    QElapsedTimer clock;
    clock.start();
    while (checker.requestPending && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(checker.requestPending);
    EXPECT_EQ(server.requests, 1);
    // 1.4.26 is newer and would normally bring up the dialog; with its parent gone the answer is
    // dropped.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(UpdateCheck, TheDialogStoresTheStartupChoiceAndOpensTheSiteOnlyWhenAsked)
{
    server.respond = [] { return httpReply(200, "1.4.26"); };
    // A preferences page open behind the dialog shows the new value too.
    auto* option = new QCheckBox(&parent);
    option->setObjectName("CheckUpdatesOnStartup");
    option->setChecked(true);

    // The box is ticked and the dialog then rejected, so the choice must be stored however the
    // dialog is closed.
    answerDialog = [](QDialog* dialog) {
        dialog->findChild<QCheckBox*>("DontCheckForUpdates")->setChecked(true);
        dialog->reject();
    };
    runCheck(false);
    // The default is true, so false can only come from the file. The later check swaps the default
    // for the same reason.
    EXPECT_FALSE(QSettings(settingsFile, QSettings::IniFormat).value("Startup/CheckUpdates", true).toBool());
    EXPECT_EQ(changedTo, QList<bool>{false});
    EXPECT_FALSE(option->isChecked());
    EXPECT_TRUE(opened.isEmpty());

    answerDialog = [](QDialog* dialog) {
        auto* dontCheck = dialog->findChild<QCheckBox*>("DontCheckForUpdates");
        EXPECT_TRUE(dontCheck->isChecked()) << "the dialog shows the stored choice";
        dontCheck->setChecked(false);
        for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
            if (button->text() == "Open Website")
                button->click();
    };
    runCheck(true);
    EXPECT_TRUE(QSettings(settingsFile, QSettings::IniFormat).value("Startup/CheckUpdates", false).toBool());
    EXPECT_EQ(changedTo, (QList<bool>{false, true}));
    EXPECT_EQ(opened, QStringList{defaultWebsiteUrl().toString()});
}

} // namespace
