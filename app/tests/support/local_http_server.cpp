/*
 * Serves canned HTTP replies on the loopback interface, so client code can be tested against real
 * sockets. Each request is first recorded, then either parked with a held reply or answered at
 * once from the reply table. A parked request keeps its socket until release() writes to it. Two
 * further helpers cover a peer that accepts and stays silent, and an address that nobody serves.
 */
#include "support/local_http_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QTcpSocket>

#include <stdexcept>

namespace {

void send(QTcpSocket* socket, int status, const QByteArray& body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Reply\r\n";
    out += "Content-Type: application/json; charset=utf-8\r\n";
    // The length tells the client where the body ends, as the connection is not closed after the
    // reply.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    out += body;
    socket->write(out);
}

} // namespace

LocalHttpServer::LocalHttpServer()
{
    // Port 0 lets the system pick a free port; a return of 0 means that listening failed.
    const quint16 port = listen(QHostAddress::LocalHost, 0);
    if (port == 0)
        throw std::runtime_error("the local web server could not listen");
    m_base = QStringLiteral("http://127.0.0.1:%1").arg(port);
}

bool LocalHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    Received r;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: r.method = QByteArray("GET"); break;
    case QHttpServerRequest::Method::Post: r.method = QByteArray("POST"); break;
    default: r.method = QByteArray("OTHER"); break;
    }
    r.target = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("user-agent", Qt::CaseInsensitive) == 0)
            r.userAgent = value;
        if (name.compare("authorization", Qt::CaseInsensitive) == 0)
            r.authorization = value;
    }
    m_received.append(r);
    // Holds go before canned replies and are used up one per request: after two hold() calls for a
    // path, its third request gets the canned reply. Lookup uses the path alone, so "/a?x=1" and
    // "/a" share replies, though the recorded target keeps the query.
    if (auto hold = m_holds.find(request.url().path()); hold != m_holds.end() && !hold->isEmpty()) {
        m_held.append(Held{socket, hold->takeFirst()});
        return true;
    }
    const auto it = m_replies.constFind(request.url().path());
    if (it == m_replies.constEnd())
        send(socket, 404, "{\"error\":\"not found\"}");
    else
        send(socket, it->status, it->body);
    return true;
}

void LocalHttpServer::release(int index)
{
    // Taking the entry out shifts the later ones down: after release(0), the former index 1 is 0.
    // The index must be below heldCount(). The socket pointer turns null if the client's
    // connection was deleted meanwhile, and then nothing is sent.
    const Held held = m_held.takeAt(index);
    if (held.socket)
        send(held.socket, held.reply.status, held.reply.body);
}

void LocalHttpServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    send(socket, 404, "{}");
}

SilentServer::SilentServer()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the silent server could not listen");
}

QString SilentServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

QString closedPortUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), since a server that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}
