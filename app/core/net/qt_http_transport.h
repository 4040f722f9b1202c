#pragma once

#include "core/net/http_transport.h"

// Requests over QtNetwork, one access manager per thread (a manager serves only the thread that made it).
class QtHttpTransport final : public HttpTransport
{
public:
    std::unique_ptr<HttpExchange> start(const HttpRequest& request) override;
};
