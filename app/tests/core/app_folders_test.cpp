#include "core/app_folders.h"

#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string str(const QString& s) { return s.toStdString(); }

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

void touch(const QString& path, const LocalDateTime& mtime)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(mtime.microsecondsSinceEpoch() / 1000000), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class TempFolder : public TempHomeTest
{
protected:
    QString expected() const { return home.path() + QStringLiteral("/.cache/melvarra/tmp"); }
};

TEST_F(TempFolder, IsMadePrivateOnDemandAndNarrowedWhenLoose)
{
    EXPECT_FALSE(QFileInfo::exists(expected()));
    EXPECT_EQ(str(appTempFolder()), str(expected()));
    EXPECT_TRUE(QFileInfo(expected()).isDir());
    EXPECT_EQ(modeOf(expected()), 0700u);

    ASSERT_EQ(::chmod(QFile::encodeName(expected()).constData(), 0777), 0);
    EXPECT_EQ(str(appTempFolder()), str(expected()));
    EXPECT_EQ(modeOf(expected()), 0700u);
}

TEST_F(TempFolder, RefusesALinkAFileAndAForeignFolder)
{
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    ::chmod(QFile::encodeName(elsewhere).constData(), 0755);
    QDir().mkpath(QFileInfo(expected()).absolutePath());

    ASSERT_TRUE(QFile::link(elsewhere, expected()));
    try {
        appTempFolder();
        ADD_FAILURE() << "a symlink was accepted";
    } catch (const TempFolderError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("symbolic link"))) << e.what();
    }
    EXPECT_EQ(modeOf(elsewhere), 0755u) << "the link's target was not touched";

    QFile::remove(expected());
    QFile file(expected());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_THROW(appTempFolder(), TempFolderError);

    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another user can only be made as root";
    QFile::remove(expected());
    QDir().mkpath(expected());
    ASSERT_EQ(::chown(QFile::encodeName(expected()).constData(), 65534, 65534), 0);
    try {
        appTempFolder();
        ADD_FAILURE() << "a foreign folder was accepted";
    } catch (const TempFolderError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("another user"))) << e.what();
    }
}

TEST_F(TempFolder, SweepRemovesOnlyStaleRegularFilesAndFollowsNoLink)
{
    const QString dir = appTempFolder();
    const LocalDateTime cutoff = LocalDateTime::fromMillisecondsSinceEpoch(1'700'000'000'000);
    const LocalDateTime before = cutoff.addSeconds(-3600);
    const LocalDateTime after = cutoff.addSeconds(3600);

    const QString outside = home.path() + QStringLiteral("/keep.wav");
    touch(outside, before);
    touch(dir + QStringLiteral("/old.wav"), before);
    touch(dir + QStringLiteral("/new.wav"), after);
    QDir().mkpath(dir + QStringLiteral("/rec_tmp"));
    touch(dir + QStringLiteral("/rec_tmp/old_inside.wav"), before);
    ASSERT_TRUE(QFile::link(outside, dir + QStringLiteral("/link.wav")));

    EXPECT_EQ(removeStaleTempFiles(dir, cutoff), 1);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/old.wav")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/new.wav")));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/link.wav")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/rec_tmp/old_inside.wav")));
    EXPECT_EQ(removeStaleTempFiles(home.path() + QStringLiteral("/missing"), cutoff), 0);
}

} // namespace
