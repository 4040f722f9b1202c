/*
 * Drives the settings page through a real window: the tests open it on the navigator, click parts
 * by object name, then check the widgets, the preferences, the theme and the fakes in the shared
 * world. Work that finishes later is waited for with settling helpers, so a check placed before
 * the matching wait would read an old state. Preferences that shape the page, such as the site
 * address, are stored before the page is opened, while account status and routes are also changed
 * under an open page. The trash row's text is checked on its own first, as a function of entries
 * and a given time. Two tests save pictures for viewing by eye.
 */
#include "settings_fixture.h"

#include "core/backend_options.h"
#include "features/settings/backup_screen.h"
#include "features/settings/settings_screen.h"
#include "features/settings/trash_screen.h"
#include "kit/furniture/section_label.h"
#include "kit/theme/theme_pack.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/text_label.h"
#include "support/review_looks.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

// Subtracts on the millisecond scale, so the result is an exact span back from now whatever the
// calendar does between. The 64-bit parameter matters: 31 days are 2,678,400 seconds, and times
// 1000 that no longer fits a 32-bit int.
LocalDateTime ago(const LocalDateTime& now, qint64 seconds)
{
    return LocalDateTime::fromMillisecondsSinceEpoch(now.millisecondsSinceEpoch() - seconds * 1000);
}

// Entries made here differ in their deletion time alone, which is enough because the subtitle is
// expected to depend on the number of entries and the oldest time.
TrashEntry deletedAt(const LocalDateTime& when)
{
    TrashEntry entry;
    entry.entityId = QStringLiteral("x");
    entry.type = QStringLiteral("note");
    entry.deletedAt = when;
    return entry;
}

class SettingsScreenTest : public SettingsTest
{
protected:
    // Builds the page from the world as it is at this moment, so preferences and theme a test
    // wants in place at the start must be set before the call.
    SettingsScreen* open()
    {
        auto* page = new SettingsScreen(*world);
        push(page, QStringLiteral("settings"));
        return page;
    }

    // The section captions from top to bottom.
    QStringList captions(QWidget* page) const
    {
        // The search follows the object tree, which need not match the order on screen, and it
        // returns hidden labels too. Both are put right below.
        QList<SectionLabel*> labels = page->findChildren<SectionLabel*>();
        // A widget also counts as not visible when one of its parents is hidden, so a section
        // hidden as a whole drops out even if its label was never hidden itself.
        labels.erase(std::remove_if(labels.begin(), labels.end(), [](SectionLabel* l) { return !l->isVisible(); }),
            labels.end());
        // The labels may sit in different parents, so their own y values can't be compared.
        // Mapping each origin to global coordinates gives them one common scale.
        std::sort(labels.begin(), labels.end(),
            [](SectionLabel* a, SectionLabel* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
        QStringList out;
        for (SectionLabel* label : labels)
            out << label->titleLabel()->text();
        return out;
    }
};

} // namespace

TEST(TrashRowSubtitle, CountsEntriesAndDaysUntilTheEarliestIsGone)
{
    // The result is dereferenced without a check, so the fields must name a real date and time.
    const LocalDateTime now = *LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 20, .hour = 12});
    const qint64 day = 86400;
    // Whole days are counted, rounded down, until the oldest entry reaches 30 days. An entry 29
    // days and 1 hour old has 23 hours left and gives 0; with entries 1 minute and 1 hour old the
    // older one decides, and its 29 days 23 hours give 29. At 31 days the remainder is negative
    // and is shown as 0.
    const struct {
        const char* label;
        QList<TrashEntry> entries;
        QString expected;
    } cases[] = {
        {"empty", {}, QStringLiteral("Deleted songs, demos & gigs — kept 30 days")},
        {"one 29 d 1 h old", {deletedAt(ago(now, 29 * day + 3600))},
            QStringLiteral("1 item · first one gone for good in 0 days")},
        {"two, the older 1 h old", {deletedAt(ago(now, 60)), deletedAt(ago(now, 3600))},
            QStringLiteral("2 items · first one gone for good in 29 days")},
        {"over 30 days, not purged yet", {deletedAt(ago(now, 31 * day))},
            QStringLiteral("1 item · first one gone for good in 0 days")},
        {"deleted just now", {deletedAt(now)}, QStringLiteral("1 item · first one gone for good in 30 days")},
        {"one day left", {deletedAt(ago(now, 28 * day))}, QStringLiteral("1 item · first one gone for good in 2 days")},
    };
    for (const auto& c : cases) {
        // Names the failing row in the output, since all the cases share one expectation.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(trashRowSubtitle(c.entries, now), c.expected);
    }
}

TEST_F(SettingsScreenTest, SectionsStandInOrderAndTheAccountOnlyOnceTheBackendAnswered)
{
    QWidget* page = open();
    // Comparing the whole list checks the order as well as the presence: an extra, missing or
    // swapped section fails.
    EXPECT_EQ(captions(page), (QStringList{QStringLiteral("ACCOUNT"), QStringLiteral("DATA"), QStringLiteral("REMINDERS"),
                                  QStringLiteral("APPEARANCE"), QStringLiteral("YOU & YOUR MUSIC"), QStringLiteral("ABOUT")}));
    // The page stays open while the status changes, so this checks that it reacts to the change
    // and not just that it is built correctly.
    for (AuthStatus hidden : {AuthStatus::initializing, AuthStatus::notConfigured}) {
        world->scripted().set(hidden);
        settle();
        EXPECT_FALSE(captions(page).contains(QStringLiteral("ACCOUNT"))) << authStatusText(hidden).toStdString();
    }
    // Leaving the hidden states has to bring the section back on the same page, with its sign-in
    // control.
    world->scripted().set(AuthStatus::signedOut);
    settle();
    EXPECT_TRUE(part(QStringLiteral("accountSection.signIn"))->isVisible());
}

// The trash changes while another page covers the settings, so the row has to count again when it
// comes back into view.
TEST_F(SettingsScreenTest, TheTrashRowCountsWhatIsInTheTrashWhenThePageShowsAgain)
{
    open();
    // The tile is waited for first, because the next check reads through the pointer.
    settleUntil([&] { return part<ListTile>(QStringLiteral("settings.row.trash")) != nullptr; });
    EXPECT_EQ(part<ListTile>(QStringLiteral("settings.row.trash"))->subtitle(),
        QStringLiteral("Deleted songs, demos & gigs — kept 30 days"));
    click(QStringLiteral("settings.row.trash"));
    ASSERT_NE(window.findChild<TrashScreen*>(), nullptr);
    // Goes straight into the store and makes no call on the settings page, whose row still has the
    // text for an empty trash.
    await(world->trashStore.put(Json::object({{"id", "n1"}}), QStringLiteral("n1"), QStringLiteral("Song"),
        QStringLiteral("note")));
    navigator->pop();
    // The tile is looked up afresh on each try, so a rebuilt row can't leave an old pointer in
    // use. The expected 30 days need the entry's time and the counting time to be the same.
    settleUntil([&] {
        return part<ListTile>(QStringLiteral("settings.row.trash"))->subtitle()
            == QStringLiteral("1 item · first one gone for good in 30 days");
    });
}

TEST_F(SettingsScreenTest, APackReplacesModeAndAccentWithItsLineAndTheClassicSwatchesSetTheAccent)
{
    open();
    // The next line takes the pack at index 1, so a shorter list has to end the test here.
    ASSERT_GE(themePacks().size(), 2u);
    const ThemePack& other = themePacks()[1];
    click(QStringLiteral("themePacks.card.") + other.id);
    EXPECT_EQ(world->theme.packId(), other.id);
    // Expects the chooser to be gone from the object tree; one that was merely hidden would still
    // be found.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("colorChooser.default")), nullptr);
    EXPECT_EQ(part<TextLabel>(QStringLiteral("settings.packLine"))->text(),
        QStringLiteral("Light/dark and accent come with the ") + other.name
            + QStringLiteral(" theme — switch back to Melvarra to pick your own."));

    // Has to come before the swatch click, because the colour chooser is absent while another pack
    // is chosen.
    click(QStringLiteral("themePacks.card.melvarra"));
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("settings.packLine")), nullptr);
    click(QStringLiteral("colorChooser.FF8A3838"));
    // The object name carries the colour as alpha, red, green and blue in hex. As a number it is
    // 4,287,248,440, beyond a signed 32-bit int, so the preference is compared as a positive
    // 64-bit value.
    EXPECT_EQ(world->prefs.getInt(QStringLiteral("accent_color")), qint64(0xFF8A3838));
    EXPECT_TRUE(part(QStringLiteral("colorChooser.reset"))->isVisible());
    click(QStringLiteral("colorChooser.reset"));
    EXPECT_FALSE(world->theme.customColor().has_value());
    // The reset control exists just while there is a custom colour to clear, so it disappears with
    // its own click.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("colorChooser.reset")), nullptr);
}

TEST_F(SettingsScreenTest, ACustomAccentOutsideTheTwelveSelectsNoSwatchAndOffersReset)
{
    // Set before the page opens, so the chooser is built with this colour already in force.
    await(world->theme.setCustomColor(QColor::fromRgba(0xFF123456)));
    open();
    // Swatches are recognised by their name prefix, and a selected one would show itself by a
    // non-empty accessible description. The colour matches no swatch, so each description must be
    // empty.
    for (auto* swatch : window.findChildren<QAbstractButton*>()) {
        if (swatch->objectName().startsWith(QStringLiteral("colorChooser."))) {
            EXPECT_TRUE(swatch->accessibleDescription().isEmpty()) << swatch->objectName().toStdString();
        }
    }
    // Reset depends on a custom colour being set, not on a swatch being selected.
    EXPECT_TRUE(part(QStringLiteral("colorChooser.reset"))->isVisible());
}

// With no address stored, the version tile leaves out its invitation to tap, and the share and
// privacy rows are not created at all.
TEST_F(SettingsScreenTest, WithoutASiteAddressTheVersionChecksNothingAndTheLinkRowsAreAbsent)
{
    open();
    EXPECT_EQ(part<ListTile>(QStringLiteral("versionTile"))->subtitle(), QStringLiteral("Version 1.2.3"));
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("settings.row.share")), nullptr);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("settings.row.privacy")), nullptr);
}

TEST_F(SettingsScreenTest, WithASiteAddressTheLinkIsSharedAndThePrivacyPageOpens)
{
    // The trailing slash is deliberate input: the shared link must come out without it, and the
    // privacy address must have a single slash before the page name.
    await(world->prefs.setString(DefaultFirebaseOptions::kSiteUrl, QStringLiteral("https://melvarra.example/")));
    open();
    EXPECT_EQ(part<ListTile>(QStringLiteral("versionTile"))->subtitle(),
        QStringLiteral("Version 1.2.3 · tap to check for updates"));
    EXPECT_EQ(part<ListTile>(QStringLiteral("settings.row.share"))->title(), QStringLiteral("Get Melvarra for Linux"));
    click(QStringLiteral("settings.row.share"));
    // Sharing finishes some time after the click, so the list is waited for before its first
    // element is read.
    settleUntil([&] { return !world->sharingFake->copiedTexts().isEmpty(); });
    EXPECT_EQ(world->sharingFake->copiedTexts().first(),
        QStringLiteral("Melvarra for Linux (free): https://melvarra.example\n"
                       "Download the archive, extract it and run melvarra."));
    click(QStringLiteral("settings.row.privacy"));
    settleUntil([&] { return !world->launcher->openedUrls().isEmpty(); });
    EXPECT_EQ(world->launcher->openedUrls().first(), QUrl(QStringLiteral("https://melvarra.example/privacy.html")));
}

TEST_F(SettingsScreenTest, TheDataRowsOpenTheirPages)
{
    open();
    click(QStringLiteral("settings.row.backup"));
    EXPECT_NE(window.findChild<BackupScreen*>(), nullptr);
    // The backup page covers the settings and has to leave before the next row can be clicked.
    navigator->pop();
    settle();
    click(QStringLiteral("settings.row.licences"));
    // The route's name identifies this page, so the test needs no page type for it.
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("licences"));
    // Gathered by the build from the installed packages.
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("licences.item.qt6-base")), nullptr);
}

TEST_F(SettingsScreenTest, ReviewPictures)
{
    open();
    saveReview(QStringLiteral("settings-settings-signedout-classic-light"));
    // The rest of the page, for a look at appearance, profile and about.
    auto* scroll = part<QScrollArea>(QStringLiteral("settings.scroll"));
    // Half of the scroll range, read from the bar after the page has been shown, so the picture
    // follows the content's real height.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    saveReview(QStringLiteral("settings-settings-signedout-middle-classic-light"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    saveReview(QStringLiteral("settings-settings-signedout-end-classic-light"));
    // Back to the top before the theme changes, so the dark and marquee pictures show the same
    // part of the page as the first one.
    scroll->verticalScrollBar()->setValue(0);
    await(world->theme.setThemeMode(ThemeMode::dark));
    saveReview(QStringLiteral("settings-settings-signedout-classic-dark"));
    await(world->theme.setPack(QStringLiteral("marquee")));
    saveReview(QStringLiteral("settings-settings-signedout-marquee"));
}

// Settings at the smallest window: a page over the shell, it has the whole window.
TEST_F(SettingsScreenTest, ReviewPicturesAtTheSmallestWindow)
{
    // Resized before opening, so the page gets its first layout at the small size.
    window.resize(kSmallPage);
    SettingsScreen* page = open();
    for (const ReviewLook& look : kClassicLooks) {
        applyReviewLook(world->theme, look);
        settle();
        // Repeated for each look, because a page whose contents need more room in one of them
        // would no longer match the window.
        EXPECT_EQ(page->size(), kSmallPage);
        saveReview(QStringLiteral("settings-settings-signedout-%1-%2").arg(QLatin1String(kSmallState), QLatin1String(look.name)));
    }
}

// The number in the name selects the mode: 0 is system, 1 light and 2 dark. The clicks run 2, 1,
// 0, so each later click has to change the mode the one before it set.
TEST_F(SettingsScreenTest, TheModeSegmentsSetTheThemeMode)
{
    open();
    click(QStringLiteral("themeMode.2"));
    EXPECT_EQ(world->theme.themeMode(), ThemeMode::dark);
    click(QStringLiteral("themeMode.1"));
    EXPECT_EQ(world->theme.themeMode(), ThemeMode::light);
    click(QStringLiteral("themeMode.0"));
    EXPECT_EQ(world->theme.themeMode(), ThemeMode::system);
}

// Picking a mode rebuilds the appearance controls under the pointer; the page stays where it was
// even with the next controls out of sight below.
TEST_F(SettingsScreenTest, PickingAModeLeavesThePageWhereItWas)
{
    open();
    // Qt gives widgets keyboard focus just in the active window. Without this, focus moving on
    // during the rebuild, which can make a scroll area jump, would not be exercised.
    QApplication::setActiveWindow(&window);
    auto* scroll = part<QScrollArea>(QStringLiteral("settings.scroll"));
    QWidget* dark = part(QStringLiteral("themeMode.2"));
    // Measured in the scrolled content's coordinates, so the current scroll position doesn't
    // affect it.
    const int top = dark->mapTo(scroll->widget(), QPoint(0, 0)).y();
    // Puts the lower edge of the view 8 pixels below the segment. With a top of 900, a height of
    // 40 and a view 600 high, the value is 348: the view ends at 948 and the segment at 940.
    scroll->verticalScrollBar()->setValue(top + dark->height() + 8 - scroll->viewport()->height());
    settle();
    const int value = scroll->verticalScrollBar()->value();
    // A scroll bar limits values to its range, so 0 would mean there was nothing to scroll, and a
    // page that stays put would then prove nothing.
    ASSERT_GT(value, 0);
    // Taken before the clicks, because the rebuild may destroy this widget. The loop looks the
    // segment up again by name for the same reason.
    const QPoint was = dark->mapTo(&window, QPoint(0, 0));
    for (const QString& name : {QStringLiteral("themeMode.2"), QStringLiteral("themeMode.1")}) {
        SCOPED_TRACE(name.toStdString());
        click(name);
        EXPECT_EQ(scroll->verticalScrollBar()->value(), value);
        EXPECT_EQ(part(QStringLiteral("themeMode.2"))->mapTo(&window, QPoint(0, 0)), was);
    }
    EXPECT_EQ(world->theme.themeMode(), ThemeMode::light);
}

TEST_F(SettingsScreenTest, EachRowOpensItsRouteAndAnEmptyRouteDoesNothing)
{
    QStringList opened;
    // Makes a page builder that logs its name when the row calls it, not when the route is
    // assigned. The name is captured by value because the builder outlives this call; the log is
    // captured by reference and must outlive the clicks.
    const auto page = [&opened](const QString& name) {
        return [&opened, name]() -> QWidget* {
            opened << name;
            auto* w = new QWidget;
            w->setObjectName(name);
            return w;
        };
    };
    open();
    // No route has been assigned yet, so these four clicks must neither log anything nor change
    // the top page.
    click(QStringLiteral("settings.row.stage"));
    click(QStringLiteral("settings.row.whatsNew"));
    click(QStringLiteral("settings.row.tour"));
    click(QStringLiteral("settings.row.setupCheck"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("settings"));

    // Assigned while the page is already open, so a row has to look its route up at the click; a
    // copy taken when the page was built would still be empty.
    world->appRoutes.stageSettings = page(QStringLiteral("stage"));
    world->appRoutes.recordingDiagnostics = page(QStringLiteral("diagnostics"));
    // A missing context logs an empty string, which makes the final list differ, so this also
    // checks that the row passes a widget along.
    world->appRoutes.whatsNew = [&opened](QWidget* context) { opened << (context ? QStringLiteral("whatsNew") : QString()); };
    world->appRoutes.onboardingTour = [&opened](QWidget* context) { opened << (context ? QStringLiteral("tour") : QString()); };
    click(QStringLiteral("settings.row.stage"));
    // The route's name differs from the widget's object name, "stage", so it must come from the
    // code that pushes the page and not from the builder.
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("stageSettings"));
    navigator->pop();
    settle();
    click(QStringLiteral("settings.row.setupCheck"));
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("recordingDiagnostics"));
    navigator->pop();
    settle();
    click(QStringLiteral("settings.row.whatsNew"));
    click(QStringLiteral("settings.row.tour"));
    // One comparison covers the order and also that each route ran exactly once.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("stage"), QStringLiteral("diagnostics"), QStringLiteral("whatsNew"),
                          QStringLiteral("tour")}));
}
