/*
 * Checks the texts made for durations, timestamps and amounts of money, and the helpers that save
 * a file or copy a text and then announce it. The sharing tests run on fakes: a test queues the
 * answer of the save dialog or a failure, awaits the helper's task, and compares files, copied
 * texts and the snack bar. The fixture's clock decides when a message times out. The last test
 * uses the real platform facilities instead.
 */
#include "ui_fixture.h"

#include "kit/ui/formatting.h"
#include "kit/ui/navigator.h"
#include "kit/ui/share_actions.h"
#include "kit/ui/snack_bar_host.h"
#include "platform/fakes/fake_file_selection.h"
#include "platform/fakes/fake_sharing.h"
#include "platform/plugin_registry.h"
#include "support/await.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <chrono>

namespace {

using namespace std::chrono_literals;

TEST(FormattingTest, DurationsReadAsClockTimes)
{
    struct Case {
        std::chrono::microseconds d;
        const char* text;
    };
    // Parts of a second are cut off, not rounded, so 59.9 s reads "0:59". The sign is kept even
    // when nothing else is left, as in "-0:00" for -500 ms. Hours appear from 60 minutes on and
    // never turn into days: 27 h stays "27:00:00".
    for (const Case& c : {Case{0s, "0:00"}, Case{9s, "0:09"}, Case{59900ms, "0:59"}, Case{187s, "3:07"},
             Case{59min + 59s, "59:59"}, Case{1h, "1:00:00"}, Case{61min, "1:01:00"}, Case{1h + 2min + 3s, "1:02:03"},
             Case{27h, "27:00:00"}, Case{-5s, "-0:05"}, Case{-500ms, "-0:00"}, Case{-(1h + 1s), "-1:00:01"}}) {
        EXPECT_EQ(formatDuration(c.d), QString::fromLatin1(c.text)) << c.text;
    }
}

TEST(FormattingTest, TimestampsReadAsHowLongAgo)
{
    const LocalDateTime now = *LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 20, .hour = 12});
    ManualClock clock(now);
    // The formatter takes the present from this global clock. It points to a local object, so it
    // has to be reset before the test returns.
    Clock::setInstance(&clock);
    struct Case {
        const char* name;
        LocalDateTime t;
        const char* text;
    };
    // A negative duration gives a time in the future: ago(-3h) is 15:00 on the same day.
    auto ago = [&now](std::chrono::microseconds d) { return now.addMicroseconds(-d.count()); };
    // The cases sit on both sides of each limit. Now is Sunday, December 20, at noon: 24 h earlier
    // is named by its weekday, and so is December 13 at 13:00, 6 days and 23 hours back; one hour
    // earlier makes it 7 days and gives the date. The UTC case expects a local zone at least half
    // an hour ahead of UTC, where 23:30 on November 20 already falls on the 21st.
    const std::vector<Case> cases{
        {"59 s", ago(59s), "Just now"},
        {"in the future", ago(-3h), "Just now"},
        {"60 s", ago(60s), "1m ago"},
        {"59 min 59 s", ago(59min + 59s), "59m ago"},
        {"60 min", ago(60min), "1h ago"},
        {"23 h 59 min", ago(23h + 59min), "23h ago"},
        {"24 h", ago(24h), "Saturday"},
        {"6 d 23 h", *LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 13, .hour = 13}), "Sunday"},
        {"7 d", *LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 13, .hour = 12}), "Dec 13, 2026"},
        {"a UTC stamp names the local day", *LocalDateTime::parse("2026-11-20T23:30:00Z"), "Nov 21, 2026"},
        {"last year", *LocalDateTime::fromFields({.year = 2025, .month = 1, .day = 2}), "Jan 2, 2025"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatTimestamp(c.t), QString::fromLatin1(c.text)) << c.name;
    Clock::setInstance(nullptr);
}

TEST(FormattingTest, MoneyIsWholeOrHasTwoDecimals)
{
    struct Case {
        double amount;
        const char* text;
    };
    // Decimals appear only when the amount is not whole, and then there are two: 80.5 becomes
    // 80.50. Thousands are not separated. The expected texts are read as UTF-8 because the euro
    // sign takes several bytes there and Latin-1 would garble it.
    for (const Case& c : {Case{150, "€150"}, Case{80.5, "€80.50"}, Case{0, "€0"}, Case{99.99, "€99.99"},
             Case{1500, "€1500"}, Case{0.05, "€0.05"}})
        EXPECT_EQ(formatMoney(c.amount), QString::fromUtf8(c.text)) << c.text;
}

// Gives each test a temporary folder holding a small source file, and fakes for the save dialog
// and the clipboard. The folder is removed together with the fixture, along with whatever was
// saved into it.
class SharingTest : public UiTest
{
public:
    SharingTest()
    {
        source = dir.filePath(QStringLiteral("export.pdf"));
        QFile f(source);
        // ASSERT_TRUE cannot be used in a constructor, as it returns from the function on failure.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("new");
    }
    // Returns an empty string both when no bar is shown and when the bar has no text label, so a
    // comparison with a real message fails in either case.
    QString shownText() const
    {
        QWidget* bar = snackBars->currentBar();
        auto* label = bar ? bar->findChild<QLabel*>(QStringLiteral("snackBar.text")) : nullptr;
        return label ? label->text() : QString();
    }
    // A file that cannot be opened reads as empty, so comparing with "new" also proves that the
    // file exists.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString source;
    std::shared_ptr<FakeFileSelection> files = std::make_shared<FakeFileSelection>();
    std::shared_ptr<FakeSharing> clipboard = std::make_shared<FakeSharing>();
};

TEST_F(SharingTest, ACancelledSaveCopiesNothingAndSaysNothing)
{
    // This bar serves as a probe: a new message would close it, so finding it open shows that none
    // was sent.
    SnackBarHandle earlier = snackBars->show(QStringLiteral("Earlier"));
    files->queueSave(std::nullopt);
    await(shareOrSaveFile(firstPage, files, source, QStringLiteral("Song.pdf")));
    EXPECT_EQ(files->saveCalls(), QStringList{QStringLiteral("Song.pdf")});
    // The source is the only file left in the folder, which rules out a partial copy as well as a
    // finished one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("export.pdf")});
    EXPECT_FALSE(earlier.isClosed()) << "no message, so the earlier one stays";
}

TEST_F(SharingTest, ASaveCopiesOverWhatIsThereAndSaysWhereForFourSeconds)
{
    const QString target = dir.filePath(QStringLiteral("chosen.pdf"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old content is deliberately longer than the new. Writing over it without truncating
        // would leave "new and longer".
        old.write("old and longer");
    }
    files->queueSave(target);
    await(shareOrSaveFile(firstPage, files, source, QStringLiteral("Song.pdf")));
    EXPECT_EQ(read(target), QByteArray("new"));
    EXPECT_EQ(shownText(), QStringLiteral("Saved to ") + target);
    // The handle is fetched while the bar is open, because the reason for closing is asked of it
    // afterwards.
    SnackBarHandle bar = snackBars->current();
    // The two steps add up to 4000 ms and pin the limit to the millisecond: still open at 3999,
    // closed one later.
    clock.advance(3999);
    EXPECT_FALSE(bar.isClosed());
    clock.advance(1);
    EXPECT_EQ(bar.closedReason(), SnackBarClosedReason::timedOut);
}

TEST_F(SharingTest, ASaveThatFinishesAfterThePageClosedStillCopiesButSaysNothing)
{
    QWidget* page = pushPage(QStringLiteral("export"));
    const QString target = dir.filePath(QStringLiteral("late.pdf"));
    files->queueSave(target);
    // Keeps the dialog's answer back until release(), so the page can be closed while the save is
    // under way. It has to come before the call, since the task starts running at once.
    files->hold();
    QCoro::Task<> saving = shareOrSaveFile(page, files, source, QStringLiteral("Song.pdf"));
    navigator->pop();
    files->release();
    await(std::move(saving));
    EXPECT_EQ(read(target), QByteArray("new"));
    EXPECT_EQ(snackBars->currentBar(), nullptr);
}

TEST_F(SharingTest, FailuresFailTheTask)
{
    // The dialog gives a good answer here, so it is the missing source that makes the task fail.
    // Neither the target nor a ".part" file may be left behind.
    files->queueSave(dir.filePath(QStringLiteral("x.pdf")));
    EXPECT_THROW(await(shareOrSaveFile(firstPage, files, dir.filePath(QStringLiteral("missing.pdf")), QStringLiteral("x.pdf"))),
        std::runtime_error);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.pdf"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.pdf.part"))));

    // Now the dialog itself fails, and its exception has to come out through the awaited task.
    files->failWith(std::make_exception_ptr(std::runtime_error("dialog broke")));
    EXPECT_THROW(await(shareOrSaveFile(firstPage, files, source, QStringLiteral("x.pdf"))), std::runtime_error);

    clipboard->failWith(std::make_exception_ptr(std::runtime_error("no clipboard")));
    EXPECT_THROW(await(shareOrCopyText(firstPage, clipboard, QStringLiteral("t"), QStringLiteral("Song"))), std::runtime_error);
    // Checked after all three failures: the caller gets the exception and the user sees no message
    // from these helpers.
    EXPECT_EQ(snackBars->currentBar(), nullptr);
}

TEST_F(SharingTest, TextGoesToTheClipboardAndIsAnnouncedWhileThePageShows)
{
    SnackBarHandle earlier = snackBars->show(QStringLiteral("Earlier"));
    await(shareOrCopyText(firstPage, clipboard, QStringLiteral("Verse one"), QStringLiteral("Song")));
    EXPECT_EQ(clipboard->copiedTexts(), QStringList{QStringLiteral("Verse one")});
    EXPECT_TRUE(earlier.isClosed());
    EXPECT_EQ(shownText(), QStringLiteral("Copied to clipboard"));
    SnackBarHandle bar = snackBars->current();
    clock.advance(4000);
    EXPECT_TRUE(bar.isClosed());

    QWidget* page = pushPage(QStringLiteral("gone"));
    QPointer<QWidget> guard(page);
    navigator->pop();
    await(shareOrCopyText(page, clipboard, QStringLiteral("Chorus"), QStringLiteral("Song")));
    // The list still holds "Verse one" from the first half, so the last entry is the one to check.
    // The copy is made even though its page is closed.
    EXPECT_EQ(clipboard->copiedTexts().last(), QStringLiteral("Chorus"));
    EXPECT_EQ(snackBars->currentBar(), nullptr) << "no message for a closed page";
}

} // namespace

namespace {

TEST(PlatformFacilitiesTest, TheLinuxFacilitiesAreRegisteredAndTheClipboardTakesText)
{
    PluginRegistry registry;
    registerPlugins(registry);
    // Stops the test here if the facility is not registered, before it is fetched by the same
    // name.
    ASSERT_TRUE(registry.contains(QStringLiteral("file selection")));
    EXPECT_NE(registry.get<FileSelection>(QStringLiteral("file selection")), nullptr);
    auto sharing = registry.get<Sharing>(QStringLiteral("sharing"));
    // The copy has to be awaited before the clipboard is read. The tags in the text show that it
    // is stored as plain text and not interpreted.
    await(sharing->copyText(QStringLiteral("Verse <b>one</b>")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Verse <b>one</b>"));
}

} // namespace
