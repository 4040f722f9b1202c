#pragma once

#include "core/furniture/app_routes.h"
#include "core/furniture/page_scope.h"
#include "core/furniture/tool_lookup.h"

#include <memory>

class AuthController;
class Clock;
class PluginRegistry;
class Sharing;

// The application's one dependency scope, made by the entry and handed to every screen. It
// holds what exists so far: the platform facilities, the clock, the preferences, the image
// storage, the theme and account controllers, the tool registry, the route factories and the
// root shell's control. Nothing in it is owned except the tool lookup.
class AppScope final : public PageScope
{
public:
    AppScope(PluginRegistry& registry, Clock& clock, Preferences& preferences, ImageStorage& images,
        ThemeController& theme, AuthController& auth, std::unique_ptr<ToolLookup> tools = nullptr);
    ~AppScope() override;

    PluginRegistry& registry() const { return m_registry; }
    Clock& clock() const { return m_clock; }
    AuthController& authController() const { return m_auth; }
    // The "sharing" facility of the registry.
    std::shared_ptr<Sharing> sharing() const;

    ThemeController& themeController() const override { return m_theme; }
    Preferences& preferences() const override { return m_preferences; }
    ImageStorage& imageStorage() const override { return m_images; }
    // The "file selection" facility of the registry.
    std::shared_ptr<FileSelection> fileSelection() const override;
    const ToolLookup& toolLookup() const override { return *m_tools; }
    void setToolLookup(std::unique_ptr<ToolLookup> tools);

    const AppRoutes& routes() const override { return m_routes; }
    AppRoutes& routes() { return m_routes; }

    ShellControl* shell() const override { return m_shell; }
    // Installed by the root application when it shows the shell page; nullptr removes it.
    void setShell(ShellControl* shell) { m_shell = shell; }

private:
    PluginRegistry& m_registry;
    Clock& m_clock;
    Preferences& m_preferences;
    ImageStorage& m_images;
    ThemeController& m_theme;
    AuthController& m_auth;
    std::unique_ptr<ToolLookup> m_tools;
    AppRoutes m_routes;
    ShellControl* m_shell = nullptr;
};
