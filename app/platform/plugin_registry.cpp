#include "platform/plugin_registry.h"

const QStringList& PluginRegistry::facilityNames()
{
    static const QStringList names{
        QStringLiteral("audio playback"),      QStringLiteral("file selection"),
        QStringLiteral("cloud authentication"), QStringLiteral("cloud core"),
        QStringLiteral("microphone recording"), QStringLiteral("sharing"),
        QStringLiteral("speech to text"),       QStringLiteral("URL launching"),
    };
    return names;
}

QStringList PluginRegistry::names() const
{
    QStringList out;
    for (const auto& [name, entry] : m_facilities)
        out.append(name);
    return out;
}

void registerPlugins(PluginRegistry& registry)
{
    // Each facility's issue adds its Linux implementation here, in facilityNames() order.
    (void)registry;
}
