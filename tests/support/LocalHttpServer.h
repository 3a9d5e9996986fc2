#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

namespace kestrow::test {

// A tiny HTTP/1.1 server on 127.0.0.1 and a port of its own, serving fixed
// answers by path on the thread that made it (tests spin that thread's loop).
// Unknown paths get a 404 HTML page, as real servers do.
class LocalHttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
    };

    LocalHttpServer();

    void route(const QString& path, Response response);
    // Like route(), but only `sentBytes` of the body are sent; the connection is
    // then held open in silence, as a stalled server does.
    void routeStalling(const QString& path, Response response, qsizetype sentBytes);
    // Answers 302 with `location`.
    void routeRedirect(const QString& path, const QUrl& location);
    // A 200 answer of no declared length whose body never ends: chunks of
    // `chunk` as fast as the client takes them, until it goes.
    void routeEndless(const QString& path, QByteArray contentType, QByteArray chunk);
    // Bytes of endless bodies the client has taken so far.
    qint64 endlessBytesSent() const { return endlessBytesSent_; }
    QUrl url(const QString& path = QStringLiteral("/")) const;
    QStringList requestedPaths() const { return requested_; }

    // A port nothing listens on, for refused connections.
    static quint16 closedPort();

private:
    void serve(QTcpSocket* socket);
    void feedEndlessly(QTcpSocket* socket, const Response& response);

    QTcpServer server_;
    QHash<QString, Response> routes_;
    QHash<QString, qsizetype> stalls_;
    QHash<QString, QUrl> redirects_;
    QHash<QString, QByteArray> endlessChunks_;
    qint64 endlessBytesSent_ = 0;
    QStringList requested_;
};

} // namespace kestrow::test
