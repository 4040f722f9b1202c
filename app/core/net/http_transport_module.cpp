/*
 * Turns a library path into a source that opens the library on first use, asks its entry function
 * for a transport and then hands out that same transport. A failed attempt throws and stores
 * nothing, so the next use starts over.
 */
#include "core/net/http_transport_module.h"

#include "core/on_demand_library.h"

#include <QFile>

#include <atomic>
#include <string>

namespace {

class LoadedModule
{
public:
    explicit LoadedModule(const QString& path) : m_path(QFile::encodeName(path).toStdString()), m_library(m_path.c_str()) {}

    HttpTransport& transport()
    {
        if (HttpTransport* made = m_made.load(std::memory_order_acquire))
            return *made;
        std::string reason;
        const auto entry = reinterpret_cast<MelvarraHttpTransportEntry>(
            m_library.symbol(MELVARRA_HTTP_TRANSPORT_ENTRY_NAME, &reason));
        // An entry that returns null leaves reason empty, which is how the message below tells it
        // from a library that would not open.
        HttpTransport* made = entry ? entry() : nullptr;
        if (!made)
            throw NetworkError(QStringLiteral("the network module cannot be loaded: %1")
                                   .arg(reason.empty() ? QStringLiteral("it made no transport") : QString::fromLocal8Bit(reason)),
                false);
        m_made.store(made, std::memory_order_release);
        return *made;
    }

private:
    const std::string m_path; // before the library, which keeps a pointer into it
    OnDemandLibrary m_library;
    std::atomic<HttpTransport*> m_made{nullptr};
};

} // namespace

HttpTransportSource HttpTransportModule::at(const QString& path)
{
    auto module = std::make_shared<LoadedModule>(path);
    // The captured pointer keeps the library object alive as long as a copy of the source exists.
    return [module]() -> HttpTransport& { return module->transport(); };
}
