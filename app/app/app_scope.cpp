#include "app/app_scope.h"

#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "platform/sharing.h"

AppScope::AppScope(PluginRegistry& registry, Clock& clock, Preferences& preferences, ImageStorage& images,
    ThemeController& theme, AuthController& auth, std::unique_ptr<ToolLookup> tools)
    : m_registry(registry)
    , m_clock(clock)
    , m_preferences(preferences)
    , m_images(images)
    , m_theme(theme)
    , m_auth(auth)
    , m_tools(tools ? std::move(tools) : std::make_unique<NoToolLookup>())
{
}

AppScope::~AppScope() = default;

std::shared_ptr<Sharing> AppScope::sharing() const { return m_registry.get<Sharing>(QStringLiteral("sharing")); }

std::shared_ptr<FileSelection> AppScope::fileSelection() const
{
    return m_registry.get<FileSelection>(QStringLiteral("file selection"));
}

void AppScope::setToolLookup(std::unique_ptr<ToolLookup> tools)
{
    m_tools = tools ? std::move(tools) : std::make_unique<NoToolLookup>();
}
