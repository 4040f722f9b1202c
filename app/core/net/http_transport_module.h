#pragma once

#include "core/net/http_transport.h"

#include <QString>

#include <memory>

// The network module (libmelvarra_http.so), opened on the first request. When it cannot be
// opened, every request fails with NetworkError("the network module cannot be loaded: <reason>")
// and the next one tries again.
class HttpTransportModule
{
public:
    static HttpTransportSource at(const QString& path);
};
