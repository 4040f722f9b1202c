#pragma once

#include "core/preferences.h"
#include "data/image_storage.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme_controller.h"
#include "platform/fakes/fake_file_selection.h"

#include <QString>

#include <memory>

class Clock;

// The part of the application's scope every page reads: preferences in memory (or in the file at
// prefsPath when one is given), the theme controller on a light platform, images in the data
// folder (dated by clock, or by the process's clock when none is given), a fake file dialog, no
// tools, and routes the test fills.
class TestPageScope : public virtual PageScope
{
public:
    explicit TestPageScope(const QString& dataDir, const QString& prefsPath = {}, Clock* clock = nullptr);
    ~TestPageScope() override;

    ThemeController& themeController() const override { return *theme; }
    Preferences& preferences() const override { return *prefs; }
    ImageStorage& imageStorage() const override { return *images; }
    std::shared_ptr<FileSelection> fileSelection() const override { return files; }
    const ToolLookup& toolLookup() const override { return noTools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return nullptr; }

    QString prefsPath;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<ImageStorage> images;
    std::shared_ptr<FakeFileSelection> files = std::make_shared<FakeFileSelection>();
    NoToolLookup noTools;
    AppRoutes appRoutes;
};
