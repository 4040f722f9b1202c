// The detour folder's rules and its sweep, on real files.

#include "services/recorder_detour.h"

#include "support/temp_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Checks the detour's rules by acting on real files below a temporary home: which paths count as
// ASCII, when the folder is granted or refused, how new files are named, what the sweep deletes
// and how a finished file is moved. Naming and sweeping take the current time as an argument, so
// the tests pass fixed times and can test exact limits. One helper spells out the expected
// temporary folder, the other creates empty files with a chosen modification time, which is the
// age the sweep goes by.
class Detour : public TempHomeTest
{
protected:
    QString tmp() const { return home.path() + QStringLiteral("/.cache/melvarra/tmp"); }

    static void touch(const QString& path, const QDateTime& modified)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        // Qt sets a file time only on an open file, so this comes before f closes; nothing is
        // written, so no later write moves the time again.
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
};

TEST_F(Detour, AsciiMeansEveryUnitBelow128)
{
    EXPECT_TRUE(RecorderDetour::isAscii(QStringLiteral("/home/ann/take 1.wav")));
    EXPECT_FALSE(RecorderDetour::isAscii(QStringLiteral("/home/ann/take é.wav")));
    // One character outside the 16-bit range is held as two surrogate units, both far above 127.
    EXPECT_FALSE(RecorderDetour::isAscii(QString::fromUtf8("/home/ann/\xF0\x9F\x8E\xB8.wav")));
    // 0x80 is 128, the first value over the limit.
    EXPECT_FALSE(RecorderDetour::isAscii(QString(QChar(0x80))));
}

TEST_F(Detour, TheFolderIsAPrivateSubfolderOfTheAppTemporaryFolder)
{
    const std::optional<QString> folder = RecorderDetour::folder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, tmp() + QStringLiteral("/rec_tmp"));
    // Qt keeps one hex digit per class of user, so 0x0070 is the group and 0x0007 everybody else;
    // this is not the octal mode 077.
    EXPECT_EQ(int(QFile::permissions(*folder) & 0x0077), 0);
    EXPECT_EQ(RecorderDetour::folder(), folder) << "an existing folder is used again";
}

TEST_F(Detour, AFolderThatIsALinkOrNotPlainAsciiIsRefused)
{
    struct Case {
        const char* what;
        QString cache;     // XDG_CACHE_HOME
        bool linkRecTmp;   // rec_tmp is a link to a folder elsewhere
    };
    const Case cases[] = {
        {"rec_tmp is a link", home.path() + QStringLiteral("/c1"), true},
        {"the cache folder has a non-ASCII name", home.path() + QStringLiteral("/caché"), false},
    };
    // The variable belongs to the whole process, so its value is kept here and put back after the
    // loop for the tests that follow.
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(c.cache));
        if (c.linkRecTmp) {
            // Only the parent is made, because the link needs the name rec_tmp to be free. Its
            // target is a real folder, so the refusal is due to the link and not to a dangling
            // path.
            ASSERT_TRUE(QDir().mkpath(c.cache + QStringLiteral("/melvarra/tmp")));
            ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/target")));
            ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/target"), c.cache + QStringLiteral("/melvarra/tmp/rec_tmp")));
        }
        EXPECT_EQ(RecorderDetour::folder(), std::nullopt);
    }
    qputenv("XDG_CACHE_HOME", oldCache);
}

TEST_F(Detour, NewFilePathsAreNamedByTheMillisecondAndNeverReuseAFile)
{
    const QString folder = *RecorderDetour::folder();
    const LocalDateTime now = LocalDateTime::fromMillisecondsSinceEpoch(1'700'000'000'123);
    const QString first = RecorderDetour::newFilePath(folder, now);
    EXPECT_EQ(first, folder + QStringLiteral("/rec_1700000000123.wav"));
    // With a file for ...123 on disk, the same clock value has to give the next free millisecond,
    // ...124.
    touch(first, QDateTime::currentDateTime());
    EXPECT_EQ(RecorderDetour::newFilePath(folder, now), folder + QStringLiteral("/rec_1700000000124.wav"));
}

TEST_F(Detour, TheSweepTakesOnlyOldRecFilesThatNobodyWasPromised)
{
    const QString folder = *RecorderDetour::folder();
    const QDateTime start = QDateTime(QDate(2026, 5, 20), QTime(9, 0));
    const LocalDateTime startStamp = LocalDateTime::fromMillisecondsSinceEpoch(start.toMSecsSinceEpoch());
    struct Entry {
        const char* name;
        qint64 ageSeconds;
        bool kept;
        bool survives;
    };
    // The limit lies at seven days, 604'800 seconds: rec_2 is one second past it and goes, rec_3
    // is one second short and stays. notes.wav is old enough but lacks the rec_ prefix, and rec_5
    // is old but on the kept list.
    const Entry entries[] = {
        {"rec_1.wav", 8 * 86400, false, false},
        {"rec_2.wav", 604'801, false, false},
        {"rec_3.wav", 604'799, false, true},
        {"rec_4.wav", 6 * 86400, false, true},
        {"notes.wav", 30 * 86400, false, true},
        {"rec_5.wav", 30 * 86400, true, true},
    };
    QStringList kept;
    for (const Entry& e : entries) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(e.name);
        touch(path, start.addSecs(-e.ageSeconds));
        if (e.kept)
            kept.append(path);
    }
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/rec_dir")));
    // The link's target is 30 days old, so a sweep that read ages through links would find
    // rec_link.wav due.
    touch(home.path() + QStringLiteral("/outside.wav"), start.addDays(-30));
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/outside.wav"), folder + QStringLiteral("/rec_link.wav")));

    // The two are rec_1 and rec_2; the folder and the link must not be counted either.
    EXPECT_EQ(RecorderDetour::sweep(folder, startStamp, kept), 2);
    for (const Entry& e : entries)
        EXPECT_EQ(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(e.name)), e.survives) << e.name;
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/rec_dir")).isDir());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/rec_link.wav")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/outside.wav"))) << "links are never followed";
}

TEST_F(Detour, AMoveRenamesOrCopiesAndFailsWhenNeitherWorks)
{
    const QString from = home.path() + QStringLiteral("/rec_1.wav");
    touch(from, QDateTime::currentDateTime());
    const QString to = home.path() + QStringLiteral("/take é.wav");
    RecorderDetour::move(from, to);
    EXPECT_TRUE(QFileInfo::exists(to));
    EXPECT_FALSE(QFileInfo::exists(from));

    // Neither a rename nor a copy creates the absent folder, so both ways fail.
    EXPECT_THROW(RecorderDetour::move(to, home.path() + QStringLiteral("/missing/x.wav")), std::runtime_error);
    EXPECT_TRUE(QFileInfo::exists(to)) << "a failed move leaves the source";
}

} // namespace
