/*
 * Clicks a version tile whose update check asks a local server, and looks at what the user is
 * told. The server's answer is set before each click, and the tile, the snack bar or the dialog is
 * then waited for, because the check runs in the background. The running version is 1.2.3
 * throughout.
 */
#include "settings_fixture.h"

#include "core/backend_options.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "features/settings/settings_tiles.h"
#include "support/local_http_server.h"
#include "support/await.h"

namespace {

class VersionTileTest : public SettingsTest
{
protected:
    // The site address is stored before the tile is made, so the tile's update check is directed
    // at the local server.
    void open()
    {
        await(world->prefs.setString(DefaultFirebaseOptions::kSiteUrl, server.baseUrl()));
        push(new VersionTile(world->updates(), true), QStringLiteral("version"));
    }

    LocalHttpServer server;
};

} // namespace

TEST_F(VersionTileTest, TheAnswerDecidesBetweenUpToDateAndTheUpdateDialog)
{
    // Versions compare number by number: 1.2 is older than 1.2.3, but 1.10 is newer because 10 is
    // greater than 2. A text comparison would put "1.10" first and miss the update.
    const struct {
        const char* body;
        bool dialog;
    } cases[] = {{R"({"linux":"1.2"})", false}, {R"({"linux":"1.2.3"})", false}, {R"({"linux":"1.10"})", true}};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.answer(QStringLiteral("/version.json"), 200, c.body);
        // Clears the message of the previous pass; otherwise the wait for a non-empty text could
        // end at once on the old one.
        snackBars->hideCurrent();
        settle();
        click(QStringLiteral("versionTile"));
        if (c.dialog) {
            settleUntil([this] { return window.findChild<QWidget*>(QStringLiteral("updateDialog.later")) != nullptr; });
            EXPECT_EQ(part<TextLabel>(QStringLiteral("updateDialog.title"))->text(), QStringLiteral("Melvarra 1.10 is available"));
            EXPECT_EQ(part<TextLabel>(QStringLiteral("updateDialog.message"))->text(),
                QStringLiteral("Download it from the website and extract the archive over this version — your songs "
                               "stay put."));
            click(QStringLiteral("updateDialog.download"));
            settleUntil([this] { return !world->launcher->openedUrls().isEmpty(); });
        } else {
            settleUntil([this] { return !snackText().isEmpty(); });
            EXPECT_EQ(snackText(), QStringLiteral("You're up to date — 1.2.3 is the latest."));
        }
        // The tile is disabled while a check runs, and a click in the next pass would be lost if
        // it came too early.
        settleUntil([this] { return part<ListTile>(QStringLiteral("versionTile"))->isEnabled(); });
    }
}

TEST_F(VersionTileTest, AnUnreachableServerIsSaid)
{
    // A server that answers with an error status is reported just like one that can't be reached,
    // and the tile keeps its usual subtitle.
    server.answer(QStringLiteral("/version.json"), 500, "down");
    open();
    click(QStringLiteral("versionTile"));
    settleUntil([this] { return !snackText().isEmpty(); });
    EXPECT_EQ(snackText(), QStringLiteral("Couldn't reach the update server — check your connection."));
    EXPECT_EQ(part<ListTile>(QStringLiteral("versionTile"))->subtitle(),
        QStringLiteral("Version 1.2.3 · tap to check for updates"));
}
