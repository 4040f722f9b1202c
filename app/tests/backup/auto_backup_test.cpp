/*
 * Drives the automatic backup through runAutoBackupIfDue and checks what a run leaves behind: the
 * archive folder, the backup.auto preferences and the log. The fixture replaces the global clock
 * with a manual one, so due times and archive names follow from fixed instants, and puts a small
 * library file in place. Tests steer a run through preferences, file sizes and the zip writer's
 * seams. Clock, seams and log are global, so the fixture's destructor resets them before the next
 * test. A test that reads the log calls AppLog::init before the run.
 */
#include "raw_named_file.h"

#include "core/app_log.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "data/app_dirs.h"
#include "features/settings/auto_backup/auto_backup.h"
#include "features/settings/auto_backup/zip_folder.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

constexpr qint64 kHourMs = 3600LL * 1000;
constexpr qint64 kDayMs = 24 * kHourMs;

// The failure tests compare against this text exactly, so punctuation and the space where the two
// literals join count too.
const QString kSentence = QStringLiteral(
    "The last automatic backup failed, so nothing has been saved since. It tries again a day later — if it keeps "
    "failing, take one yourself with Back up to a file, just above.");

LocalDateTime at(int day, int hour, int minute = 0)
{
    // The optional is dereferenced unchecked, so the arguments must name a day and time that exist
    // in March 2026.
    return *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = day, .hour = hour, .minute = minute});
}

// Works in whole milliseconds, so a finer fraction of t is dropped; the whole-minute times from
// at() lose nothing.
LocalDateTime minus(const LocalDateTime& t, qint64 ms) { return LocalDateTime::fromMillisecondsSinceEpoch(t.microsecondsSinceEpoch() / 1000 - ms); }

class AutoBackupTest : public TempHomeTest
{
protected:
    AutoBackupTest() : clock(at(10, 10))
    {
        Clock::setInstance(&clock);
        // The library starts at exactly two bytes, a figure the size-cap test subtracts.
        write(appDataDir() + QStringLiteral("/notes.json"), "[]");
    }
    ~AutoBackupTest() override
    {
        // Runs even when a test stopped early at an ASSERT, so a throwing or blocking hook cannot
        // reach the next test.
        setZipWriterSeamsForTest({});
        // The global pointer refers to the clock member, so it has to go before that member is
        // destroyed.
        Clock::setInstance(nullptr);
        AppLog::resetForTest();
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // A failed ASSERT returns from this helper alone; the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    static void sparse(const QString& path, qint64 size)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Sets the length without writing any content, which lets the size-cap test ask for about
        // 200 MiB cheaply.
        ASSERT_TRUE(f.resize(size));
    }

    QStringList backups() const
    {
        // Hidden files are listed too, so a leftover partial archive shows up whatever its name. A
        // folder that does not exist gives an empty list.
        QStringList names = QDir(appBackupDir()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }

    ManualClock clock;
};

TEST_F(AutoBackupTest, RunsOnlyWhenDue)
{
    // An empty optional means that the preference is not written at all, which tests the default
    // rather than a stored value.
    struct Case {
        const char* name;
        std::optional<LocalDateTime> lastAt;
        std::optional<LocalDateTime> lastAttemptAt;
        std::optional<qint64> intervalDays;
        std::optional<bool> enabled;
        bool force;
        LocalDateTime now;
        bool made;
    };
    const LocalDateTime now = at(10, 10);
    // The cases sit on both sides of each limit. For the weekly one, 7 * kDayMs - kHourMs is
    // 604800000 - 3600000 = 601200000 ms, which is 6 days 23 hours and not yet due, while the full
    // 7 days are due. After an attempt with no success the wait is one day: 23 h 59 min is too
    // early, 24 h is enough. Forcing skips the waiting but does not override the off switch.
    const std::vector<Case> cases{
        {"never backed up", {}, {}, {}, {}, false, now, true},
        {"weekly, 6 d 23 h after the last", minus(now, 7 * kDayMs - kHourMs), minus(now, 7 * kDayMs - kHourMs), 7, {},
         false, now, false},
        {"weekly, 7 d after the last", minus(now, 7 * kDayMs), minus(now, 7 * kDayMs), 7, {}, false, now, true},
        {"absent interval is weekly", minus(now, 6 * kDayMs), minus(now, 6 * kDayMs), {}, {}, false, now, false},
        {"daily, one day after", minus(now, kDayMs), minus(now, kDayMs), 1, {}, false, now, true},
        {"failed at 10:00, asked at 09:59 next day", {}, at(9, 10), {}, {}, false, at(10, 9, 59), false},
        {"failed at 10:00, asked at 10:00 next day", {}, at(9, 10), {}, {}, false, at(10, 10), true},
        {"forced right after an attempt", now, now, 7, {}, true, now, true},
        {"switched off", {}, {}, {}, false, false, now, false},
        {"switched off, even forced", {}, {}, {}, false, true, now, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder outlives a loop pass, so it is emptied here; otherwise the archive of an
        // earlier case would be counted in this one.
        QDir(appBackupDir()).removeRecursively();
        clock.setNow(c.now);
        InMemoryPreferences prefs;
        if (c.lastAt)
            await(prefs.setString(QStringLiteral("backup.auto.lastAt"), c.lastAt->toIsoString()));
        if (c.lastAttemptAt)
            await(prefs.setString(QStringLiteral("backup.auto.lastAttemptAt"), c.lastAttemptAt->toIsoString()));
        if (c.intervalDays)
            await(prefs.setInt(QStringLiteral("backup.auto.intervalDays"), *c.intervalDays));
        if (c.enabled)
            await(prefs.setBool(QStringLiteral("backup.auto.enabled"), *c.enabled));

        EXPECT_EQ(await(runAutoBackupIfDue(prefs, c.force)), c.made);
        // Characters 11 to 15 of the ISO text are hour and minute: 2026-03-10T10:00 gives 10:00,
        // and without the colon 1000. The date part is fixed because all cases run on 10 March.
        const QString name = QStringLiteral("melvarra_auto_20260310_%1.zip").arg(c.now.toLocal().toIsoString().mid(11, 5).remove(QLatin1Char(':')));
        EXPECT_EQ(backups(), c.made ? QStringList{name} : QStringList());
        if (c.made) {
            // A success stamps both times with the same instant, the one the manual clock shows.
            EXPECT_EQ(lastAutoBackup(prefs), c.now);
            EXPECT_EQ(prefs.getString(QStringLiteral("backup.auto.lastAttemptAt")), c.now.toIsoString());
            EXPECT_EQ(prefs.getString(QStringLiteral("backup.auto.where")), QStringLiteral("Documents/melvarra_backups"));
        } else {
            // A run that was not due leaves the last success as it was, or absent if there was
            // none.
            EXPECT_EQ(lastAutoBackup(prefs), c.lastAt);
        }
    }
}

TEST_F(AutoBackupTest, SizeCapCountsEveryRegularFile)
{
    AppLog::init(home.path() + QStringLiteral("/logdir"));
    struct Case {
        const char* name;
        qint64 bytes;
        bool made;
    };
    // The limit is inclusive: 200 * 1024 * 1024 = 209715200 bytes still pass, and one more byte is
    // refused.
    for (const Case& c : {Case{"exactly 200 MiB", 209715200, true}, Case{"one byte more", 209715201, false}}) {
        SCOPED_TRACE(c.name);
        QDir(appBackupDir()).removeRecursively();
        // notes.json holds 2 bytes; the rest sits in files that take no room on the disk.
        sparse(appDataDir() + QStringLiteral("/recordings/long.raw"), c.bytes - 2 - 1000);
        // Together with notes.json the parts add up to the wanted total: 209714198 + 1000 + 2 =
        // 209715200. If files in the trash folder were not counted, the second case would slip
        // under the cap.
        sparse(appDataDir() + QStringLiteral("/trash/t.raw"), 1000);
        InMemoryPreferences prefs;
        EXPECT_EQ(await(libraryBytes(appDataDir())), c.bytes);
        // The run is forced, which shows that forcing does not lift the size cap.
        EXPECT_EQ(await(runAutoBackupIfDue(prefs, true)), c.made);
        EXPECT_EQ(backups().size(), c.made ? 1 : 0);
        if (!c.made) {
            // The size is rounded up to the next whole MB, so a single byte over the limit reads
            // as 201 and the sentence does not claim that 200 is over 200.
            const QString text = QStringLiteral(
                "Your library is 201 MB — too big to back up automatically (the limit is 200 MB). Take one yourself "
                "with Back up to a file, just above, and keep it somewhere safe.");
            EXPECT_EQ(prefs.getString(QStringLiteral("backup.auto.problem")), text);
            EXPECT_FALSE(lastAutoBackup(prefs).has_value());
            QFile log(home.path() + QStringLiteral("/logdir/logs/melvarra.log"));
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("[backup] auto-backup skipped: ") + text));
        }
    }
}

TEST_F(AutoBackupTest, FailureTextKeepsTheFirstLine)
{
    const QString line130 = QString(130, QLatin1Char('e'));
    // Only the trimmed first line goes into the brackets, at most 120 characters long. 130
    // characters become 119 plus the ellipsis, again 120, while exactly 120 stay whole. If the
    // first line is blank the brackets are dropped, even when a later line has text.
    const std::vector<std::pair<QString, QString>> cases{
        {line130, kSentence + QStringLiteral(" (") + line130.left(119) + QStringLiteral("…)")},
        {QString(120, QLatin1Char('f')), kSentence + QStringLiteral(" (") + QString(120, QLatin1Char('f')) + QLatin1Char(')')},
        {QStringLiteral("  disk full  \nat zipLibrary\nat createAutoBackup"), kSentence + QStringLiteral(" (disk full)")},
        {QString(), kSentence},
        {QStringLiteral("   \nsecond"), kSentence},
    };
    for (const auto& [error, expected] : cases)
        EXPECT_EQ(autoBackupFailureText(error), expected) << error.toStdString();
}

TEST_F(AutoBackupTest, FailedRunStoresTheProblemAndLogsIt)
{
    AppLog::init(home.path() + QStringLiteral("/logdir"));
    // The exception comes just before the archive is closed, so a partly written file has to be
    // cleaned up. Its second line must not reach the stored problem.
    setZipWriterSeamsForTest({.openTest = {}, .beforeClose = [] { throw std::runtime_error("disk on fire\ndetails"); }});
    InMemoryPreferences prefs;
    await(prefs.setString(QStringLiteral("backup.auto.lastAt"), at(1, 8).toIsoString()));
    // Not forced: the last success was nine days and two hours ago, so the run is due under the
    // default weekly interval.
    EXPECT_FALSE(await(runAutoBackupIfDue(prefs)));
    EXPECT_EQ(prefs.getString(QStringLiteral("backup.auto.problem")), kSentence + QStringLiteral(" (disk on fire)"));
    EXPECT_EQ(lastAutoBackup(prefs), at(1, 8));
    // The attempt is stamped although it failed; the one-day wait before the next try counts from
    // here, while the last success keeps its old date.
    EXPECT_EQ(prefs.getString(QStringLiteral("backup.auto.lastAttemptAt")), at(10, 10).toIsoString());
    EXPECT_EQ(backups(), QStringList()) << "no archive, no .part";
    QFile log(home.path() + QStringLiteral("/logdir/logs/melvarra.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("[backup] ERROR: auto-backup failed: disk on fire"));

    // The next success clears it.
    setZipWriterSeamsForTest({});
    // Has to be forced, because the clock has not moved since the failed attempt and a plain call
    // would not be due.
    EXPECT_TRUE(await(runAutoBackupIfDue(prefs, true)));
    EXPECT_FALSE(prefs.getString(QStringLiteral("backup.auto.problem")).has_value());
}

TEST_F(AutoBackupTest, FileWithANameThatIsNotUtf8IsLeftOutAndTheTileSaysWhich)
{
    AppLog::init(home.path() + QStringLiteral("/logdir"));
    // The byte E9 is é in Latin-1 but is not valid UTF-8 when a full stop follows it. The raw
    // bytes go to the helper because a QString could not carry them unchanged.
    writeRawNamed(appDataDir(), "caf\xe9.txt", "from another program");
    InMemoryPreferences prefs;
    EXPECT_TRUE(await(runAutoBackupIfDue(prefs, true))) << "one file does not stop the backup";
    // The expected text decodes the name as Qt does, so it matches whatever stands in for the bad
    // byte.
    const QString leftOut = QStringLiteral("1 file could not be read and was left out: ") + QFile::decodeName("caf\xe9.txt");
    EXPECT_EQ(prefs.getString(QStringLiteral("backup.auto.problem")),
              QStringLiteral("The last automatic backup was made, but ") + leftOut + QLatin1Char('.'));
    EXPECT_EQ(backups().size(), 1);
    QFile log(home.path() + QStringLiteral("/logdir/logs/melvarra.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("[backup] auto-backup incomplete: ") + leftOut));

    // Once the file is renamed the next backup is whole and the note goes.
    ASSERT_EQ(::rename((QFile::encodeName(appDataDir()) + "/caf\xe9.txt").constData(),
                       QFile::encodeName(appDataDir() + QStringLiteral("/café.txt")).constData()), 0);
    EXPECT_TRUE(await(runAutoBackupIfDue(prefs, true)));
    EXPECT_FALSE(prefs.getString(QStringLiteral("backup.auto.problem")).has_value());
}

TEST_F(AutoBackupTest, KeepsTheNewestThreeAndSweepsLeftovers)
{
    const QString dir = appBackupDir();
    // A manual backup older than the automatic ones; it must survive, as the limit of three
    // applies to automatic archives alone.
    write(dir + QStringLiteral("/melvarra_backup_20260101_120000.zip"), "manual");
    write(dir + QStringLiteral("/x.part"), "stale");
    write(dir + QStringLiteral("/melvarra_auto_20260101_1200.zip.part.Ab12Cd"), "libzip leftover");
    InMemoryPreferences prefs;
    for (int minute = 0; minute < 4; ++minute) {
        // Archive names go down to the minute, so the clock moves on to give four distinct names,
        // 1000 to 1003. The fourth run pushes out 1000.
        clock.setNow(at(10, 10, minute));
        EXPECT_TRUE(await(runAutoBackupIfDue(prefs, true)));
    }
    EXPECT_EQ(backups(), (QStringList{QStringLiteral("melvarra_auto_20260310_1001.zip"),
                                      QStringLiteral("melvarra_auto_20260310_1002.zip"),
                                      QStringLiteral("melvarra_auto_20260310_1003.zip"),
                                      QStringLiteral("melvarra_backup_20260101_120000.zip")}));
}

TEST_F(AutoBackupTest, ParkingMovesAnArchiveMadeElsewhere)
{
    const QString elsewhere = home.path() + QStringLiteral("/made_here.zip");
    write(elsewhere, "zip bytes");
    const QString parked = await(parkPrivate(elsewhere, QStringLiteral("melvarra_auto_20260310_1000.zip"), appBackupDir()));
    EXPECT_EQ(parked, appBackupDir() + QStringLiteral("/melvarra_auto_20260310_1000.zip"));
    // The archive is moved, not copied: the source is gone and its bytes are found under the new
    // name.
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    QFile f(parked);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("zip bytes"));
}

TEST_F(AutoBackupTest, OverlappingRunsShareOneArchive)
{
    // Holds the first run inside the zip writer. The hook runs on another thread, or its wait
    // would block the event loop below; hence the mutex for open and the atomic counter.
    struct Latch {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
        std::atomic<int> entered{0};
    };
    auto latch = std::make_shared<Latch>();
    // The hook captures the shared pointer by value, so the latch lives as long as the hook does.
    setZipWriterSeamsForTest({.openTest = {}, .beforeClose = [latch] {
                                  ++latch->entered;
                                  std::unique_lock lock(latch->mutex);
                                  latch->released.wait(lock, [&] { return latch->open; });
                              }});
    InMemoryPreferences prefs;
    QCoro::Task<bool> first = runAutoBackupIfDue(prefs, true);
    // Waits until the first run is surely inside the writer; a second call made earlier might not
    // overlap with the packing.
    while (latch->entered == 0)
        QCoreApplication::processEvents();
    // Must be started before the latch opens, while the first run is still held; afterwards it
    // could be an ordinary second run.
    QCoro::Task<bool> second = runAutoBackupIfDue(prefs, true);
    {
        std::lock_guard lock(latch->mutex);
        latch->open = true;
    }
    latch->released.notify_all();
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_TRUE(await(std::move(second))) << "the second call answers the first run's result";
    EXPECT_EQ(latch->entered, 1) << "the second call started no archive of its own";
    EXPECT_EQ(backups(), QStringList{QStringLiteral("melvarra_auto_20260310_1000.zip")});

    // Once the run is over, a new call runs again.
    clock.setNow(at(10, 10, 1));
    {
        std::lock_guard lock(latch->mutex);
        latch->open = true;
    }
    // The latch stays open, so the hook lets this run through at once and merely counts it.
    EXPECT_TRUE(await(runAutoBackupIfDue(prefs, true)));
    EXPECT_EQ(latch->entered, 2);
}

} // namespace
