#pragma once

#include "core/net/http_client.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// One request under way. Made, used and destroyed on the thread that started it; destroying it
// before it ends aborts the request and its finish is never reported.
class HttpExchange
{
public:
    virtual ~HttpExchange() = default;

    virtual bool isFinished() const = 0;
    // Called once, from the exchange's thread's event loop, after the request ends: answered, failed
    // or aborted; not when the exchange is destroyed first.
    virtual void onFinished(std::function<void()> done) = 0;
    virtual void abort() = 0;

    // The HTTP status; 0 when no answer came.
    virtual int status() const = 0;
    virtual QByteArray readBody() = 0;
    // It ended by the transfer time-out or an abort.
    virtual bool cancelledOrTimedOut() const = 0;
    // The transport's own error text and code, the address still in the text.
    virtual QString errorText() const = 0;
    virtual int errorCode() const = 0;
};

// What carries the requests. It lives in a module of its own beside the application library, so the
// network libraries load with the first request and not before the first frame.
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    // Starts the request on the calling thread; the deadline and its clock are the caller's.
    virtual std::unique_ptr<HttpExchange> start(const HttpRequest& request) = 0;
};

// The transport of every request from now on; throws NetworkError when it cannot be had.
using HttpTransportSource = std::function<HttpTransport&()>;

// The module's only exported symbol.
#define MELVARRA_HTTP_TRANSPORT_ENTRY_NAME "melvarra_http_transport"
using MelvarraHttpTransportEntry = HttpTransport* (*)();
