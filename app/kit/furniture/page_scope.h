#pragma once

#include <memory>

class FileSelection;
class ImageStorage;
class Preferences;
class ShellControl;
class ThemeController;
class ToolLookup;
struct AppRoutes;

// The part of the application's one dependency scope that the page furniture reads. The root
// application's AppScope implements it; tests make small ones.
class PageScope
{
public:
    virtual ~PageScope() = default;

    virtual ThemeController& themeController() const = 0;
    virtual Preferences& preferences() const = 0;
    virtual ImageStorage& imageStorage() const = 0;
    virtual std::shared_ptr<FileSelection> fileSelection() const = 0;
    virtual const ToolLookup& toolLookup() const = 0;
    virtual const AppRoutes& routes() const = 0;
    // The root shell's control; nullptr until the shell page exists.
    virtual ShellControl* shell() const = 0;
};
