/*
 * Draws the waiting view of the app once for each look, saves every picture and checks its size,
 * its background colour and that labels show plain text.
 */
#include "app_fixture.h"

#include "app/melvarra_app.h"
#include "kit/ui/ui_theme.h"
#include "support/await.h"

#include "build_tree.h"
#include "support/review_looks.h"

#include <QCursor>
#include <QDir>
#include <QImage>
#include <QLabel>

// Renders the progress view into build/ui-review/ in four looks.
namespace {

TEST_F(AppTest, ReviewPictures)
{
    const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    QDir().mkpath(dir);
    // Moves the pointer away so that no widget is drawn hovered.
    QCursor::setPos(-1000, -1000);
    window.resize(640, 400);
    // With the status unresolved and no shell, the progress view stays up.
    start(false, true);
    for (const ReviewLook& look : kAllLooks) {
        await(theme->setPack(QString::fromLatin1(look.pack)));
        await(theme->setThemeMode(look.mode));
        // The app follows the controller.
        ASSERT_EQ(UiTheme::instance().theme(), theme->activeTheme());
        // Sets initializing again, so the gate keeps showing progress after the look has changed.
        auth.resolve(AuthStatus::initializing);
        settleEvents();
        const QString name = QStringLiteral("progressView-%1").arg(QLatin1String(look.name));
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(app->findChild<QWidget*>(QStringLiteral("authGate.progress"))->isVisible());
        const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        const QPixmap picture = window.grab();
        ASSERT_TRUE(picture.save(path));
        // A grab is in device pixels: 640 × 400 at a ratio of 2 gives 1280 × 800.
        EXPECT_EQ(QImage(path).size(), window.size() * picture.devicePixelRatio());
        // The page is painted in the look's background colour.
        EXPECT_EQ(QImage(path).pixelColor(4, 4), uiTheme().scaffoldBackground);
        for (const QLabel* label : window.findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
}

} // namespace
