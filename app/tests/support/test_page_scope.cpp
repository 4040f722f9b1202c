/*
 * Builds the scope in member order: the theme controller is made from the preferences, so they
 * must come first.
 */
#include "test_page_scope.h"

namespace {

std::unique_ptr<Preferences> preferencesAt(const QString& path)
{
    // An empty path keeps preferences in memory, so nothing reaches disk.
    if (path.isEmpty())
        return std::make_unique<InMemoryPreferences>();
    return std::make_unique<Preferences>(path);
}

std::unique_ptr<ImageStorage> imagesIn(const QString& dataDir, Clock* clock)
{
    if (!clock)
        return std::make_unique<ImageStorage>(dataDir);
    return std::make_unique<ImageStorage>(dataDir, *clock);
}

} // namespace

TestPageScope::TestPageScope(const QString& dataDir, const QString& path, Clock* clock)
    : prefsPath(path)
    , prefs(preferencesAt(path))
    , theme(std::make_unique<ThemeController>(*prefs))
    , images(imagesIn(dataDir, clock))
{
    // A fixed answer keeps the desktop's own setting out of the tests.
    theme->setPlatformBrightness([] { return Brightness::light; });
}

TestPageScope::~TestPageScope() = default;
