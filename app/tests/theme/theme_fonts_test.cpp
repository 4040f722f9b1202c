/*
 * Checks that the bundled Noto Sans faces are present and load, and that missing ones are logged
 * by name. Both tests use a temporary home and a freshly reset log.
 */
#include "core/app_log.h"
#include "core/assets.h"
#include "kit/theme/emoji_font.h"
#include "kit/theme/theme_fonts.h"
#include "kit/theme/type_scale.h"

#include "support/temp_home.h"

#include <QFile>
#include <QFontDatabase>

#include <gtest/gtest.h>

namespace {

class ThemeFonts : public TempHomeTest
{
protected:
    // The log's state is shared by the process, so it is reset on both sides of a test.
    void SetUp() override { AppLog::resetForTest(); }
    void TearDown() override { AppLog::resetForTest(); }
};

TEST_F(ThemeFonts, TheBuildCopiesBothFacesAndTheyLoad)
{
    EXPECT_TRUE(QFile::exists(assetPath(QStringLiteral("fonts/NotoSans-Regular.ttf"))));
    EXPECT_TRUE(QFile::exists(assetPath(QStringLiteral("fonts/NotoSans-Bold.ttf"))));
    EXPECT_TRUE(loadThemeFonts());
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Noto Sans")));
    // Emoji in texts draw from the colour emoji font, and only what the UI font lacks.
    EXPECT_EQ(TextStyle{}.font().families(), (QStringList{QStringLiteral("Noto Sans"), QStringLiteral("Noto Color Emoji")}));
}

TEST_F(ThemeFonts, AMissingFaceIsLoggedUnderAppByName)
{
    AppLog::init(home.dataDir());
    EXPECT_FALSE(loadThemeFontsFrom(home.path() + QStringLiteral("/no-fonts")));
    QFile log(AppLog::logPath().value_or(QString()));
    // Without a log path the name is empty and opening fails, which ends the test here.
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[app] font asset missing: NotoSans-Regular.ttf"))) << text.toStdString();
    // The second line shows that loading goes on after the first missing face.
    EXPECT_TRUE(text.contains(QStringLiteral("[app] font asset missing: NotoSans-Bold.ttf")));
}

} // namespace
