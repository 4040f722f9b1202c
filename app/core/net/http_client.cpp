/*
 * Sends HTTP requests as coroutines over a replaceable transport and turns each outcome into a
 * response or a NetworkError. send starts an exchange, optionally arms a deadline timer that
 * aborts it, suspends until it has finished, and then decides between deadline, answer, transfer
 * time-out and other failure in that order. The transport source and the default clock are shared
 * by all requests, so the source has to be set before the first one.
 */
#include "core/net/http_client.h"

#include "core/clock.h"

#include "core/net/http_transport.h"

#include <atomic>
#include <coroutine>
#include <memory>

namespace {

std::atomic<Clock*> g_clock{nullptr};

Clock& activeClock()
{
    Clock* c = g_clock.load();
    return c ? *c : Clock::instance();
}

// Qt's error texts can hold the address, and with it the key in its query.
QString withoutAddress(QString text, const QUrl& url)
{
    const QString bare = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                             .toString();
    // The text may quote the address encoded or decoded, so both forms are replaced.
    for (const QUrl::FormattingOptions form :
        {QUrl::FormattingOptions(QUrl::FullyEncoded), QUrl::FormattingOptions(QUrl::PrettyDecoded)}) {
        const QString full = url.toString(form);
        // Replacing an empty string would insert the address between all characters.
        if (!full.isEmpty())
            text.replace(full, bare);
    }
    // Catches a query that is still in the text without the exact full address around it.
    if (url.hasQuery()) {
        for (const QString& q : {url.query(QUrl::FullyEncoded), url.query(QUrl::PrettyDecoded)})
            if (!q.isEmpty())
                text.replace(q, QStringLiteral("<redacted>"));
    }
    return text;
}

HttpTransportSource& transportSource()
{
    static HttpTransportSource source;
    return source;
}

HttpTransport& transport()
{
    const HttpTransportSource& source = transportSource();
    // Calling an empty std::function would throw std::bad_function_call, which callers handling
    // NetworkError would not catch.
    if (!source)
        throw NetworkError(QStringLiteral("no network transport is set up"), false);
    return source();
}

// Resumes the request's coroutine once the exchange has finished.
struct Finished
{
    // Only a reference: send's frame owns the exchange and outlives the wait.
    HttpExchange& exchange;
    bool await_ready() const { return exchange.isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) { exchange.onFinished([handle]() { handle.resume(); }); }
    void await_resume() const {}
};

} // namespace

NetworkError::NetworkError(const QString& message, bool timedOut)
    : std::runtime_error(message.toStdString()), m_timedOut(timedOut)
{
}

QString timeoutText(qint64 ms)
{
    // Whole seconds print without decimals: 30000 gives 30, and 250 gives 0.25.
    const QString seconds = ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(double(ms) / 1000.0, 'g', 6);
    return QStringLiteral("timed out after %1 s").arg(seconds);
}

void HttpClient::setClock(Clock* c) { g_clock.store(c); }

void HttpClient::setTransport(std::function<HttpTransport&()> source) { transportSource() = std::move(source); }

// Leaves deadlineMs at 0, so only the transfer time-out applies.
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
    // Shared so that the deadline timer can hold a weak reference. A NetworkError from transport()
    // reaches whoever awaits the task.
    const std::shared_ptr<HttpExchange> exchange = transport().start(request);

    // The whole-request deadline aborts the exchange; the flag tells that abort from a transfer time-out.
    auto deadlineHit = std::make_shared<bool>(false);
    // Remembered so that the timer is cancelled on the clock that started it, even if setClock is
    // called meanwhile.
    Clock* deadlineClock = nullptr;
    Clock::TimerId deadlineTimer = 0;
    if (request.deadlineMs > 0) {
        deadlineClock = request.clock ? request.clock : &activeClock();
        const std::weak_ptr<HttpExchange> guarded = exchange;
        // The flag is shared and the exchange held weakly, so the callback stays valid if the
        // coroutine is gone. The flag is set before the abort so that the resumed coroutine sees
        // it.
        deadlineTimer = deadlineClock->startTimer(request.deadlineMs, [guarded, deadlineHit]() {
            *deadlineHit = true;
            if (const auto live = guarded.lock())
                live->abort();
        });
    }

    co_await Finished{*exchange};
    if (deadlineClock && !*deadlineHit)
        deadlineClock->cancelTimer(deadlineTimer);

    // Tested before the status, since an aborted exchange may already have a status but an
    // incomplete body.
    if (*deadlineHit)
        throw NetworkError(timeoutText(request.deadlineMs), true);
    if (const int status = exchange->status(); status > 0) {
        HttpResponse out;
        out.status = status;
        out.body = exchange->readBody();
        co_return out;
    }
    if (exchange->cancelledOrTimedOut())
        throw NetworkError(timeoutText(request.timeoutMs), true);
    QString text = withoutAddress(exchange->errorText(), request.url);
    // Falls back to the numeric code so that the error never has an empty message.
    if (text.isEmpty())
        text = QStringLiteral("network error %1").arg(exchange->errorCode());
    throw NetworkError(text, false);
}
