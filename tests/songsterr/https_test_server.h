/*
 * Runs a TLS listener whose replies a test scripts through callbacks. The constructor makes the
 * certificate, changes the process defaults and starts listening, so it must run before the client
 * under test copies the default TLS configuration. From then on the Qt event loop drives the work:
 * a finished handshake leads to accept, a complete request head to parse, and the parsed request
 * to answer, which records it, calls onRequest and then handler. Nothing is locked, so callbacks
 * and recorded state belong to the thread that runs that loop.
 */
#pragma once

// A small HTTPS server on 127.0.0.1 for the browser tests, in the test's own
// thread. Its certificate is made at start by openssl, for 127.0.0.1 only,
// and trusted by this test process alone (the default TLS configuration of
// the process gains it as a certificate authority).

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace songsterr_test {

struct HttpRequest {
    QString path;
    QUrlQuery query;
    std::map<QByteArray, QByteArray> headers; // names in lower case
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    bool withLength = true; // else the body ends when the connection closes
    bool stall = false;     // never answer
    qint64 endless = 0;     // stream this many bytes of spaces in chunks, without a length
};

class HttpsTestServer {
  public:
    // Throws std::runtime_error when a step fails. The changed default TLS configuration and
    // application proxy outlive the object, as no destructor restores them.
    HttpsTestServer()
    {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // The wait also returns false when openssl could not be started or ran past 60 seconds.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            throw std::runtime_error("openssl could not make the test certificate: " +
                                     openssl.readAllStandardError().toStdString());
        const auto certificates = QSslCertificate::fromPath(cert);
        QFile keyFile(key);
        if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
            throw std::runtime_error("unreadable test certificate");
        const QSslKey privateKey(&keyFile, QSsl::Ec);

        QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
        serverConfig.setLocalCertificate(certificates.first());
        serverConfig.setPrivateKey(privateKey);
        serverConfig.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(serverConfig);

        QSslConfiguration clientConfig = QSslConfiguration::defaultConfiguration();
        clientConfig.addCaCertificates(certificates);
        QSslConfiguration::setDefaultConfiguration(clientConfig);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);

        // QSslServer queues a socket here once its handshake has succeeded, and its sockets are
        // QSslSocket objects, which makes the cast valid. One signal may stand for several
        // connections, hence the loop until null.
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection())
                accept(static_cast<QSslSocket*>(s));
        });
        // Port 0 lets the system pick a free port, which host() reads back.
        if (!server.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("the test server cannot listen");
    }

    // "127.0.0.1:<port>", as a host setting.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }

    // When empty, the reply is status 404 with the body "{}".
    std::function<HttpResponse(const HttpRequest&)> handler;
    // Called when a request has arrived, before it is answered.
    std::function<void(const HttpRequest&)> onRequest;
    std::vector<HttpRequest> requests;
    qint64 streamedBytes = 0; // what endless replies handed to their sockets

  private:
    void accept(QSslSocket* socket)
    {
        socket->setParent(&server);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            if (buffer->contains("\r\n\r\n"))
                return; // one request per connection
            *buffer += socket->readAll();
            const auto end = buffer->indexOf("\r\n\r\n");
            if (end >= 0)
                answer(socket, parse(buffer->left(end)));
        });
    }

    // Takes the head without its closing blank line. For "GET /a%20b?q=x%26y HTTP/1.1" the path is
    // "/a b", while the query stays encoded so that the %26 is not taken for a separator. A
    // missing target gives an empty path.
    static HttpRequest parse(const QByteArray& head)
    {
        HttpRequest request;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        const QUrl target(QString::fromLatin1(first.value(1)));
        request.path = target.path(QUrl::FullyDecoded);
        request.query = QUrlQuery(target.query(QUrl::FullyEncoded));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            // The first colon splits, so "Host: localhost:5000" keeps its port. A repeated name
            // keeps the last value.
            const auto colon = line.indexOf(':');
            if (colon > 0)
                request.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
        }
        return request;
    }

    void answer(QSslSocket* socket, const HttpRequest& request)
    {
        requests.push_back(request);
        if (onRequest)
            onRequest(request);
        const HttpResponse response = handler ? handler(request) : HttpResponse{404, "{}"};
        if (response.stall)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\n";
        head += "Content-Type: application/json\r\nConnection: close\r\n";
        if (response.withLength && !response.endless)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "\r\n";
        socket->write(head);
        if (!response.endless) {
            socket->write(response.body);
            // Closes after the queued bytes have been written, so the body is not cut short.
            socket->disconnectFromHost();
            return;
        }
        // Spaces in chunks, each once the socket has sent most of the last.
        auto left = std::make_shared<qint64>(response.endless);
        // The slot gets a copy of this lambda; the shared counter keeps that copy and the direct
        // call below on the same count. A reply of 300 KiB goes out as 256 KiB and then 44 KiB.
        auto pump = [this, socket, left] {
            static const QByteArray chunk(256 * 1024, ' ');
            // Queueing pauses at 1 MiB, so streamedBytes stays close to what has really been sent,
            // and it ends once the client has closed.
            while (*left > 0 && socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() + socket->encryptedBytesToWrite() < 1024 * 1024) {
                const qint64 n = std::min<qint64>(*left, chunk.size());
                socket->write(chunk.constData(), n);
                *left -= n;
                streamedBytes += n;
            }
            // The -1 makes the close happen once, though the signal still fires for the last
            // bytes.
            if (*left == 0) {
                *left = -1;
                socket->disconnectFromHost();
            }
        };
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, pump);
        pump();
    }

    QTemporaryDir dir;
    // Declared after the callbacks and counters, so it is destroyed before them and its sockets'
    // slots do not outlive what they use.
    QSslServer server;
};

} // namespace songsterr_test
