/*
 * Sends each request through the calling thread's access manager and wraps the reply in an
 * exchange that the caller polls, reads or aborts. start() copies the headers, timeout and body
 * into Qt's objects, then hands the body buffer and the reply to the exchange, which releases both
 * at its end. The exchange shares an alive flag with its finished callback, so destroying it
 * silences a call that is still queued.
 */
#include "core/net/qt_http_transport.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

QNetworkAccessManager& manager()
{
    thread_local QNetworkAccessManager* m = [] {
        auto* made = new QNetworkAccessManager;
        // The exchange deletes its own reply, so the manager must not do it too.
        made->setAutoDeleteReplies(false);
        return made;
    }();
    return *m;
}

class QtHttpExchange final : public HttpExchange
{
public:
    QtHttpExchange(std::unique_ptr<QBuffer> body, QNetworkReply* reply) : m_body(std::move(body)), m_reply(reply) {}

    ~QtHttpExchange() override
    {
        *m_alive = false;
        // Disconnected before the abort, which emits finished at once.
        m_reply->disconnect();
        if (!m_reply->isFinished())
            m_reply->abort();
        // Deferred because the exchange may be destroyed inside the finished callback, which runs
        // with the reply as its context object.
        m_reply->deleteLater();
    }

    bool isFinished() const override { return m_reply->isFinished(); }
    void onFinished(std::function<void()> done) override
    {
        // From the event loop, never inside the reply's own call that ended it (an abort finishes at
        // once), where whoever waits may not yet destroy the exchange; and never once it is gone.
        QObject::connect(
            m_reply, &QNetworkReply::finished, m_reply,
            [alive = m_alive, done = std::move(done)]() {
                if (*alive)
                    done();
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void abort() override { m_reply->abort(); }

    int status() const override
    {
        const QVariant value = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // There is no status attribute until a response has arrived, so a failed connection reads
        // as 0.
        return value.isValid() ? std::max(value.toInt(), 0) : 0;
    }
    QByteArray readBody() override { return m_reply->readAll(); }
    bool cancelledOrTimedOut() const override
    {
        const auto error = m_reply->error();
        return error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
    }
    QString errorText() const override { return m_reply->errorString(); }
    int errorCode() const override { return int(m_reply->error()); }

private:
    std::unique_ptr<QBuffer> m_body;
    QNetworkReply* m_reply;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

std::unique_ptr<HttpExchange> QtHttpTransport::start(const HttpRequest& request)
{
    QNetworkRequest req(request.url);
    for (const auto& [name, value] : request.headers)
        req.setRawHeader(name, value);
    // Qt takes 0 as no timeout at all, so 0 or less becomes 1 ms, and values too large for an int
    // are capped.
    req.setTransferTimeout(int(std::clamp<qint64>(request.timeoutMs, 1, std::numeric_limits<int>::max())));
    // Qt's default redirect policy stays: it never follows an https address to http.

    auto body = std::make_unique<QBuffer>();
    body->setData(request.body);
    body->open(QIODevice::ReadOnly);
    // Qt reads the body through this pointer without owning it, so the buffer has to live on in
    // the exchange.
    QNetworkReply* reply = manager().sendCustomRequest(req, request.method, body.get());
    return std::make_unique<QtHttpExchange>(std::move(body), reply);
}
