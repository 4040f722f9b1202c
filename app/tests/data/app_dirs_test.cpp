#include "data/app_dirs.h"

#include "support/temp_home.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using AppDirs = TempHomeTest;

TEST_F(AppDirs, LiveInTheDocumentsFolderAndAreMadeWithTheirParents)
{
    ASSERT_FALSE(QFileInfo::exists(home.documents()));
    EXPECT_EQ(appDataDir(), home.documents() + QStringLiteral("/melvarra"));
    EXPECT_EQ(appBackupDir(), home.documents() + QStringLiteral("/melvarra_backups"));
    EXPECT_TRUE(QFileInfo(home.dataDir()).isDir());
    EXPECT_TRUE(QFileInfo(home.documents() + QStringLiteral("/melvarra_backups")).isDir());
}

TEST_F(AppDirs, AreLookedUpAgainOnEveryCall)
{
    const QString first = appDataDir();
    ASSERT_TRUE(QDir(first).removeRecursively());
    EXPECT_EQ(appDataDir(), first);
    EXPECT_TRUE(QFileInfo(first).isDir());

    TempHome other;
    EXPECT_EQ(appDataDir(), other.dataDir());
    EXPECT_EQ(appBackupDir(), other.documents() + QStringLiteral("/melvarra_backups"));
}

} // namespace
