/*
 * Serves canned HTTP replies on the loopback interface for tests. The constructor starts
 * listening, and each accepted socket goes to serve(), which buffers bytes until the request head
 * is complete. The path from the request line picks a Response registered with set(), and that
 * path is appended to requested. The reply then closes the connection, either normally or by
 * aborting after half the body. url() builds addresses from whatever port was bound, so call it
 * only after construction.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A small HTTP/1.1 server on 127.0.0.1 for the update check: each path answers with a status
// and a body; a body can be cut off half-way, as a dropped connection does.
class LocalHttpServer : public QObject
{
public:
    struct Response
    {
        // Any status other than 200 gets the reason text " Error" in the reply line.
        int status = 200;
        QByteArray body;
        // When true, the reply still announces the full Content-Length but sends only the first
        // half, then aborts; a 10-byte body sends 5 bytes.
        bool cutHalfWay = false;
    };

    LocalHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                serve(s);
        });
        // Listening without a port lets the system pick a free one; url() reads it back through
        // serverPort().
        m_server.listen(QHostAddress::LocalHost);
    }

    // Setting a path again replaces its earlier response.
    void set(const QString& path, const Response& r) { m_routes.insert(path, r); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    // Request paths in the order their heads arrived, including unknown ones that got 404.
    QStringList requested;

private:
    void serve(QTcpSocket* socket)
    {
        // Each socket deletes itself once the client or the server closes it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            QByteArray& buffer = m_pending[socket];
            buffer += socket->readAll();
            // A request may arrive in several pieces, so nothing is answered until the blank line
            // ending the head is in the buffer.
            if (!buffer.contains("\r\n\r\n"))
                return;
            const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
            m_pending.remove(socket);
            // The second space-separated word of the request line is used whole, so a query string
            // stays part of the path and must be registered that way.
            const QString path = first.size() > 1 ? QString::fromLatin1(first.at(1)) : QString();
            requested << path;
            // Paths with no registered response answer 404 with the body "not found".
            const Response r = m_routes.value(path, Response{404, "not found", false});
            QByteArray head =
                "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Error") +
                "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(r.body.size()) +
                "\r\nConnection: close\r\n\r\n";
            socket->write(head);
            if (r.cutHalfWay) {
                socket->write(r.body.left(r.body.size() / 2));
                socket->flush();
                socket->abort();
                return;
            }
            socket->write(r.body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QString, Response> m_routes;
    QHash<QTcpSocket*, QByteArray> m_pending;
};
