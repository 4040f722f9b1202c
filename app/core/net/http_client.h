#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>
#include <utility>

class Clock;
class HttpTransport;

// The time-outs of every network operation in one value, so tests can shrink them all.
struct NetworkTimeouts
{
    qint64 transferMs = 30000; // cloud chunks, listings and deletes
    qint64 metaMs = 20000;     // the cloud meta document
    qint64 feedbackMs = 15000; // the feedback document
    qint64 accountMs = 20000;  // every account and token request
    bool operator==(const NetworkTimeouts&) const = default;
};

// A request that got no HTTP answer: a time-out ("timed out after 30 s") or a transport failure
// (Qt's text, with any address in it stripped of its query). An HTTP error status is not one.
class NetworkError : public std::runtime_error
{
public:
    NetworkError(const QString& message, bool timedOut);
    QString message() const { return QString::fromUtf8(what()); }
    bool timedOut() const { return m_timedOut; }

private:
    bool m_timedOut;
};

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpResponse
{
    int status = 0;
    QByteArray body{};
};

struct HttpRequest
{
    QByteArray method{"GET"};
    QUrl url{};
    HttpHeaders headers{};
    QByteArray body{};
    // Transfer time-out: the request fails when no byte moves for this long.
    qint64 timeoutMs = 30000;
    // Whole-request limit measured on the Clock (0: none); fails with the same time-out text.
    qint64 deadlineMs = 0;
    // The clock of this request's deadline; nullptr: the client's clock (setClock).
    Clock* clock = nullptr;
};

// "timed out after 30 s"; fractions of a second show as decimals ("timed out after 0.25 s").
QString timeoutText(qint64 ms);

// HTTP on the calling (UI) thread over the transport set with setTransport. Never logs a header, a body or an address.
// Every status is an answer (the caller judges it); only a missing answer throws NetworkError.
class HttpClient
{
public:
    HttpClient() = delete;

    static QCoro::Task<HttpResponse> request(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
        qint64 timeoutMs);
    static QCoro::Task<HttpResponse> send(HttpRequest request);

    // The clock of deadlines; nullptr means Clock::instance().
    static void setClock(Clock* clock);
    // What carries every request from now on (set once, before the first); without one, requests
    // fail with NetworkError. The source throws NetworkError when it cannot give a transport.
    static void setTransport(std::function<HttpTransport&()> source);
};
