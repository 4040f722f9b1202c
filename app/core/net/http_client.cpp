#include "core/net/http_client.h"

#include "core/clock.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

namespace {

std::atomic<Clock*> g_clock{nullptr};

Clock& activeClock()
{
    Clock* c = g_clock.load();
    return c ? *c : Clock::instance();
}

QNetworkAccessManager& manager()
{
    // One manager per thread: a manager may only be used on the thread that made it.
    thread_local QNetworkAccessManager* m = [] {
        auto* made = new QNetworkAccessManager;
        made->setAutoDeleteReplies(false);
        return made;
    }();
    return *m;
}

// Qt's error texts can hold the address, and with it the key in its query.
QString withoutAddress(QString text, const QUrl& url)
{
    const QString bare = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                             .toString();
    for (const QUrl::FormattingOptions form :
        {QUrl::FormattingOptions(QUrl::FullyEncoded), QUrl::FormattingOptions(QUrl::PrettyDecoded)}) {
        const QString full = url.toString(form);
        if (!full.isEmpty())
            text.replace(full, bare);
    }
    if (url.hasQuery()) {
        for (const QString& q : {url.query(QUrl::FullyEncoded), url.query(QUrl::PrettyDecoded)})
            if (!q.isEmpty())
                text.replace(q, QStringLiteral("<redacted>"));
    }
    return text;
}

struct ReplyDeleter {
    void operator()(QNetworkReply* r) const
    {
        if (r) {
            r->disconnect();
            if (!r->isFinished())
                r->abort();
            r->deleteLater();
        }
    }
};

} // namespace

NetworkError::NetworkError(const QString& message, bool timedOut)
    : std::runtime_error(message.toStdString()), m_timedOut(timedOut)
{
}

QString timeoutText(qint64 ms)
{
    const QString seconds = ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(double(ms) / 1000.0, 'g', 6);
    return QStringLiteral("timed out after %1 s").arg(seconds);
}

void HttpClient::setClock(Clock* c) { g_clock.store(c); }

QCoro::Task<HttpResponse> HttpClient::request(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
    qint64 timeoutMs)
{
    HttpRequest r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.headers = std::move(headers);
    r.body = std::move(body);
    r.timeoutMs = timeoutMs;
    co_return co_await send(std::move(r));
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    QNetworkRequest req(request.url);
    for (const auto& [name, value] : request.headers)
        req.setRawHeader(name, value);
    req.setTransferTimeout(int(std::clamp<qint64>(request.timeoutMs, 1, std::numeric_limits<int>::max())));
    // Qt's default redirect policy stays: it never follows an https address to http.

    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(request.body);
    buffer->open(QIODevice::ReadOnly);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        manager().sendCustomRequest(req, request.method, buffer.get()));

    // The whole-request deadline aborts the reply; the flag tells that abort from a transfer time-out.
    auto deadlineHit = std::make_shared<bool>(false);
    Clock* deadlineClock = nullptr;
    Clock::TimerId deadlineTimer = 0;
    if (request.deadlineMs > 0) {
        deadlineClock = request.clock ? request.clock : &activeClock();
        QPointer<QNetworkReply> guarded(reply.get());
        deadlineTimer = deadlineClock->startTimer(request.deadlineMs, [guarded, deadlineHit]() {
            *deadlineHit = true;
            if (guarded)
                guarded->abort();
        });
    }

    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (deadlineClock && !*deadlineHit)
        deadlineClock->cancelTimer(deadlineTimer);

    if (*deadlineHit)
        throw NetworkError(timeoutText(request.deadlineMs), true);
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (statusAttr.isValid() && statusAttr.toInt() > 0) {
        HttpResponse out;
        out.status = statusAttr.toInt();
        out.body = reply->readAll();
        co_return out;
    }
    const auto error = reply->error();
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw NetworkError(timeoutText(request.timeoutMs), true);
    QString text = withoutAddress(reply->errorString(), request.url);
    if (text.isEmpty())
        text = QStringLiteral("network error %1").arg(int(error));
    throw NetworkError(text, false);
}
