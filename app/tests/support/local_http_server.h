#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A web server on 127.0.0.1 (a free port) that answers each path with a canned reply and keeps
// every request it got; an unknown path answers 404.
class LocalHttpServer final : public QAbstractHttpServer
{
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray body{};
    };
    struct Received {
        QByteArray method;
        QByteArray target; // path and query as they came over the wire
        QByteArray userAgent;
        QByteArray authorization;
    };

    LocalHttpServer();
    // "http://127.0.0.1:<port>"
    QString baseUrl() const { return m_base; }
    void answer(const QString& path, int status, const QByteArray& body) { m_replies[path] = Reply{status, body}; }
    // The next request for path waits with this reply until release() sends it, so answers can
    // arrive in any order.
    void hold(const QString& path, int status, const QByteArray& body) { m_holds[path].append(Reply{status, body}); }
    // Requests waiting, in the order they came.
    int heldCount() const { return int(m_held.size()); }
    // Sends the reply of the index-th waiting request.
    void release(int index);
    const QList<Received>& received() const { return m_received; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    QString m_base;
    QMap<QString, Reply> m_replies;
    QMap<QString, QList<Reply>> m_holds;
    struct Held {
        QPointer<QTcpSocket> socket;
        Reply reply;
    };
    QList<Held> m_held;
    QList<Received> m_received;
};

// Takes connections and never says a word: for time-outs.
class SilentServer
{
public:
    SilentServer();
    QString baseUrl() const;

private:
    QTcpServer m_server;
};

// A loopback address where nothing listens (a port that was just free).
QString closedPortUrl();
