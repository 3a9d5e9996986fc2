/*
 * Answers HTTP requests on loopback from tables keyed by the request's path, on the event loop of
 * the thread that built the server. A socket's input is peeked at until the whole request head is
 * there; the socket is then marked answered and gets a single answer, after which it is closed,
 * left open in silence or fed without end. A stalling, redirecting or endless path stands in two
 * tables: routes_, which gives status and content type, and one of its own, which picks the branch
 * that serve() takes.
 */
#include "support/LocalHttpServer.h"

#include <QTcpSocket>

namespace kestrow::test {

namespace {

constexpr qsizetype maximumRequestSize = 16 * 1024;

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

LocalHttpServer::LocalHttpServer()
{
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection())
            serve(socket);
    });
}

void LocalHttpServer::route(const QString& path, Response response)
{
    routes_.insert(path, std::move(response));
}

void LocalHttpServer::routeStalling(const QString& path, Response response, qsizetype sentBytes)
{
    // Only the sending is cut short: the head still declares the full size, so with a body of 1000
    // bytes and sentBytes of 100 the client goes on waiting for 900 more.
    stalls_.insert(path, sentBytes);
    route(path, std::move(response));
}

void LocalHttpServer::routeRedirect(const QString& path, const QUrl& location)
{
    redirects_.insert(path, location);
    route(path, Response{302, "text/html", "<html><body>Moved</body></html>"});
}

void LocalHttpServer::routeEndless(const QString& path, QByteArray contentType, QByteArray chunk)
{
    endlessChunks_.insert(path, std::move(chunk));
    route(path, Response{200, std::move(contentType), {}});
}

QUrl LocalHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

quint16 LocalHttpServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which the server no longer has a port to tell.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void LocalHttpServer::serve(QTcpSocket* socket)
{
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        if (socket->property("answered").toBool())
            return;
        // Peeking leaves the bytes in place, so a head that arrives in pieces is seen again from
        // its first byte at the next readyRead. It is also why the answered mark is needed: the
        // same request would be found again when more bytes come.
        const QByteArray request = socket->peek(maximumRequestSize);
        if (!request.contains("\r\n\r\n")) {
            if (request.size() >= maximumRequestSize)
                socket->abort();
            return;
        }
        socket->setProperty("answered", true);
        // "GET /a?b=1 HTTP/1.1" gives "/a?b=1" as the path, so a query is part of the key a route
        // must have.
        const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
        const QString path = requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString();
        requested_ << path;

        const Response response = routes_.value(
            path, Response{404, "text/html", "<!DOCTYPE html><html><body>Not Found</body></html>"});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
        if (!response.contentType.isEmpty())
            head += "Content-Type: " + response.contentType + "\r\n";
        // Branches off before Content-Length is added, since only the end of the connection can
        // end this body.
        if (const auto chunk = endlessChunks_.constFind(path); chunk != endlessChunks_.constEnd()) {
            socket->write(head + "Connection: close\r\n\r\n");
            feedEndlessly(socket, Response{200, {}, *chunk});
            return;
        }
        if (const auto location = redirects_.constFind(path); location != redirects_.constEnd())
            head += "Location: " + location->toEncoded() + "\r\n";
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
        if (const auto stall = stalls_.constFind(path); stall != stalls_.constEnd()) {
            socket->write(head + response.body.left(*stall));
            return;
        }
        socket->write(head + response.body);
        // Closes once the bytes still waiting have been written, so the body is not cut off.
        socket->disconnectFromHost();
    });
}

void LocalHttpServer::feedEndlessly(QTcpSocket* socket, const Response& response)
{
    // Little waits in the socket's own buffer: what leaves is what the client's side takes in.
    constexpr qint64 backlog = 256 * 1024;
    // The chunk must not be empty, or bytesToWrite() would never reach the backlog and the loop
    // would not end.
    const auto feed = [socket, chunk = response.body] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < backlog)
            socket->write(chunk);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, feed](qint64 written) {
        endlessBytesSent_ += written;
        feed();
    });
    feed();
}

} // namespace kestrow::test
