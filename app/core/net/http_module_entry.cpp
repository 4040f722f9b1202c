// The only symbol libmelvarra_http.so exports; the application finds it with dlsym.

#include "core/net/qt_http_transport.h"

extern "C" __attribute__((visibility("default"))) HttpTransport* melvarra_http_transport()
{
    static QtHttpTransport transport;
    return &transport;
}

static_assert(std::is_same_v<decltype(&melvarra_http_transport), MelvarraHttpTransportEntry>);
