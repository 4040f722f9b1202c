/*
 * Wires real controllers to in-memory stores, one clock and one data folder, so Home widgets can
 * run in a test on a fake file selection and a fake account user. The lookup methods search a
 * generated tool list and log what is opened, while services Home has no use for throw as soon as
 * they are asked for.
 */
#include "home_scope.h"

#include "platform/account/fake_account_service.h"
#include "platform/fakes/fake_file_selection.h"

#include <stdexcept>

ListToolLookup::ListToolLookup(int count)
{
    // Ids run from t0 to t(count - 1), so 15 ends at t14; zero or a negative count leaves the list
    // empty.
    for (int i = 0; i < count; ++i)
        tools << ToolInfo{.id = QStringLiteral("t%1").arg(i), .title = QStringLiteral("Tool %1").arg(i),
            .subtitle = QStringLiteral("Does thing %1").arg(i), .iconName = QStringLiteral("tune"), .color = QColor(0xFF7C3AED)};
}

std::optional<ToolInfo> ListToolLookup::toolById(const QString& id) const
{
    for (const ToolInfo& tool : tools) {
        if (tool.id == id)
            return tool;
    }
    return std::nullopt;
}

QCoro::Task<> ListToolLookup::openTool(QWidget*, const QString& id) const
{
    openedTools << id;
    co_return;
}

void TestAuth::signIn()
{
    setState(AuthStatus::signedIn,
        std::make_shared<FakeAccountUser>(std::weak_ptr<FakeAccountService>(), QStringLiteral("u1")));
}

// Members are built in the order the class declares them, not the order written here, so prefs,
// the stores, audio and trash must stay declared above the controllers that receive them.
HomeScope::HomeScope(const QString& dataDir, ManualClock& clock)
    : m_clock(clock)
    , theme(std::make_unique<ThemeController>(prefs))
    , images(dataDir)
    , files(std::make_shared<FakeFileSelection>())
    , tools(std::make_unique<NoToolLookup>())
    , audio(dataDir, clock)
    , trash(dataDir, clock)
    , noteController(noteStore, audio, folderStore, prefs, trash, clock)
    , setlistController(songStore, setlistStore, trash, clock)
    , performanceController(demoStore, audio, trash, clock)
    , stats(prefs, clock)
    , profile(prefs)
    , backup(prefs, files, reloader, clock)
{
    theme->setPlatformBrightness([] { return Brightness::light; });
}

UpdateService& HomeScope::updates() { throw std::logic_error("Home does not read the update check"); }
AnnouncementService& HomeScope::announcements() { throw std::logic_error("Home does not read announcements"); }
CloudSync& HomeScope::cloudSync() { throw std::logic_error("Home does not run the cloud check"); }


void HomeScope::markReturningUser()
{
    prefs.setBool(QStringLiteral("onboarding.seen"), true);
    prefs.setString(QStringLiteral("whatsnew.seen"), QStringLiteral("1.2.3"));
}
