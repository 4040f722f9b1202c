#include "ui_fixture.h"

#include "support/busy_picture_workers.h"
#include "support/full_motion.h"

#include "kit/ui/cross_fade.h"
#include "kit/ui/motion.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QBackingStore>
#include <QCoreApplication>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <memory>

#include <gtest/gtest.h>

namespace {

// A patterned widget that counts its paints: the old look must show it exactly, and taking the
// look from the painted frame must not paint it again.
class Pattern : public QWidget
{
public:
    Pattern(QColor colour, QWidget* parent) : QWidget(parent), colour(colour) {}
    QColor colour;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), colour);
        p.setBrush(colour.darker(170));
        p.drawEllipse(rect().adjusted(6, 6, -6, -6));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Ag"));
    }
};

// A window with a page (the target) holding two patterned halves and a label, shown and painted.
struct Scene {
    Scene()
    {
        window.resize(320, 240);
        window.setStyleSheet(QStringLiteral("QWidget#page { background: #fbe9d0; }"));
        page = new QWidget(&window);
        page->setObjectName(QStringLiteral("page"));
        page->setAttribute(Qt::WA_StyledBackground);
        page->setGeometry(10, 20, 300, 200);
        left = new Pattern(QColor(40, 120, 200), page);
        left->setGeometry(0, 0, 150, 200);
        right = new Pattern(QColor(220, 90, 60), page);
        right->setGeometry(150, 0, 150, 200);
        auto* label = new QLabel(QStringLiteral("Setlist · 12 songs"), page);
        label->setGeometry(20, 160, 260, 30);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    QWidget window;
    QWidget* page;
    Pattern* left;
    Pattern* right;
};

QImage pixels(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// The largest difference of one channel of one pixel.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

TEST(CrossFadeLook, TheOldLookIsExactlyWhatGrabPaints)
{
    struct Case {
        const char* name;
        std::function<void(Scene&)> arrange;
        // What the window shows of a page it clips was painted clipped, and the rasteriser may
        // round an edge pixel beside the clip by one.
        int tolerance = 0;
    };
    const Case cases[] = {
        {"nothing over the page", [](Scene&) {}},
        {"a widget stacked above covers a corner",
            [](Scene& s) {
                auto* above = new Pattern(QColor(30, 160, 90), &s.window);
                above->setGeometry(200, 150, 100, 80);
                above->show();
                settle();
            }},
        {"a masked layer above paints only within its mask",
            [](Scene& s) {
                auto* layer = new Pattern(QColor(120, 40, 160), &s.window);
                layer->setGeometry(s.window.rect());
                layer->setMask(QRegion(40, 40, 60, 60, QRegion::Ellipse));
                layer->show();
                settle();
            }},
        {"a shadow above reaches past its widget",
            [](Scene& s) {
                auto* chip = new Pattern(QColor(250, 200, 40), &s.window);
                chip->setGeometry(120, 90, 60, 30);
                auto* shadow = new QGraphicsDropShadowEffect(chip);
                shadow->setBlurRadius(24);
                shadow->setOffset(0, 8);
                chip->setGraphicsEffect(shadow);
                chip->show();
                settle();
            }},
        {"the page reaches past its window",
            [](Scene& s) {
                s.page->setGeometry(-40, 60, 300, 200);
                settle();
            },
            1},
        {"a change not yet painted",
            [](Scene& s) {
                settle();
                s.left->colour = QColor(10, 10, 10);
                s.left->update();
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.arrange(scene);
        const QImage look = pixels(shownLook(scene.page));
        const QImage grabbed = pixels(scene.page->grab());
        ASSERT_EQ(look.size(), grabbed.size());
        EXPECT_LE(largestDifference(look, grabbed), c.tolerance);
    }
}

TEST(CrossFadeLook, APaintedPageIsNotPaintedAgain)
{
    Scene scene;
    const int left = scene.left->paints;
    const int right = scene.right->paints;
    ASSERT_GT(left, 0);
    const QPixmap look = shownLook(scene.page);
    EXPECT_EQ(scene.left->paints, left);
    EXPECT_EQ(scene.right->paints, right);
    EXPECT_EQ(look.size(), scene.page->size());

    // Covered in part, only the covered half paints again.
    auto* above = new QWidget(&scene.window);
    above->setGeometry(250, 20, 40, 40);
    above->show();
    settle();
    const int rightNow = scene.right->paints;
    const int leftNow = scene.left->paints;
    shownLook(scene.page);
    EXPECT_EQ(scene.left->paints, leftNow);
    EXPECT_EQ(scene.right->paints, rightNow + 1);
}

// The turn that changes the page (building a new one, often the longest) must not also paint it:
// the old look stays whole over it until input and timers have had a turn, and while the picture
// workers draw for the new look, but not for ever.
TEST(CrossFadeHold, TheNewLookIsPaintedInALaterTurnEvenWhileWorkersStayBusy)
{
    FullMotion motion;
    Scene scene;
    BusyPictureWorkers busy;
    CrossFade fade(scene.page);
    scene.left->colour = QColor(60, 170, 90);
    scene.left->update();
    fade.run(motion::pageFade);
    const int before = scene.left->paints;

    QCoreApplication::sendPostedEvents(&scene.window, QEvent::UpdateRequest);
    EXPECT_EQ(scene.left->paints, before);
    auto* picture = scene.page->findChild<QWidget*>(QStringLiteral("crossFade"));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->testAttribute(Qt::WA_OpaquePaintEvent));

    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.left->paints > before; }, 5000));
}

// The pixel the window's frame shows at a point of the window.
QRgb shownPixel(QWidget& window, QPoint at)
{
    QPaintDevice* device = window.backingStore()->paintDevice();
    if (device->devType() != QInternal::Image)
        return 0;
    return static_cast<const QImage*>(device)->pixel(at * window.devicePixelRatio());
}

constexpr QPoint inLeft(12, 22);

// The left widget turns from red to green under a fade of ms; true once the fade is far enough in
// for the green to show through.
bool fadeLeftRedToGreen(Scene& scene, std::unique_ptr<CrossFade>& fade, int ms)
{
    scene.left->colour = QColor(200, 0, 0);
    scene.left->update();
    settle();
    fade = std::make_unique<CrossFade>(scene.page);
    scene.left->colour = QColor(0, 200, 0);
    scene.left->update();
    fade->run(ms);
    return QTest::qWaitFor([&] { return qGreen(shownPixel(scene.window, inLeft)) > 60; }, 10'000);
}

// The fade lays the old look over a kept picture of the new one: a frame of the fade paints
// nothing beneath again, yet what changes beneath while it runs shows in the next frame.
TEST(CrossFadeFrames, OnlyWhatChangesBeneathIsPaintedAgainAndItShows)
{
    FullMotion motion;
    Scene scene;
    std::unique_ptr<CrossFade> fade;
    ASSERT_TRUE(fadeLeftRedToGreen(scene, fade, 20'000));

    const int paints = scene.left->paints;
    const int otherPaints = scene.right->paints;
    const QRgb before = shownPixel(scene.window, inLeft);
    QTest::qWait(200);
    EXPECT_NE(shownPixel(scene.window, inLeft), before) << "the fade went on";
    EXPECT_EQ(scene.left->paints, paints);
    EXPECT_EQ(scene.right->paints, otherPaints);

    scene.left->colour = QColor(0, 0, 200);
    scene.left->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return qBlue(shownPixel(scene.window, inLeft)) > 40; }, 2000));
    EXPECT_EQ(qGreen(shownPixel(scene.window, inLeft)), 0);
    EXPECT_EQ(scene.right->paints, otherPaints) << "only the widget that changed is painted again";
    EXPECT_NE(scene.page->findChild<QWidget*>(QStringLiteral("crossFade")), nullptr);
}

// When the fade ends the picture goes, and the window's frame already shows the new look:
// nothing beneath is painted again for it, and the new look stays on screen.
TEST(CrossFadeFrames, TheEndOfTheFadePaintsNothingBeneathAgain)
{
    FullMotion motion;
    Scene scene;
    std::unique_ptr<CrossFade> fade;
    ASSERT_TRUE(fadeLeftRedToGreen(scene, fade, 400));
    const int paints = scene.left->paints;
    const int otherPaints = scene.right->paints;

    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.page->findChild<QWidget*>(QStringLiteral("crossFade")); }, 10'000));
    settle();
    EXPECT_EQ(scene.left->paints, paints);
    EXPECT_EQ(scene.right->paints, otherPaints);
    EXPECT_EQ(shownPixel(scene.window, inLeft), QColor(0, 200, 0).rgb());

    // Later changes beneath show as usual.
    scene.left->colour = QColor(0, 0, 200);
    scene.left->update();
    settle();
    EXPECT_EQ(shownPixel(scene.window, inLeft), QColor(0, 0, 200).rgb());
}

} // namespace
