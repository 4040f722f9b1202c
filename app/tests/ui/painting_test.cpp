/*
 * Draws kit widgets and painting helpers into images and reads single pixels back, checking
 * shadows, rounded shapes, scroll bars, themed colours and animation callbacks. Expected values
 * come from the theme, from arithmetic on the geometry, or from a plainer way of drawing the same
 * thing. The shadow tests also compare boxShadowRenderCount() before and after a step, which tells
 * a fresh blur from a reused picture. Work handed to pictureWorkers() has to be waited for before
 * that count is read. The theme and the reduced-motion setting are shared state, so tests set what
 * they need first.
 */
#include "ui_fixture.h"

#include "kit/theme/colour/gradient_ops.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/button.h"
#include "kit/ui/card.h"
#include "kit/ui/child_clip.h"
#include "kit/ui/chip.h"
#include "kit/ui/gradient_box.h"
#include "kit/ui/made_ahead.h"
#include "kit/ui/motion.h"
#include "kit/ui/scroll_bar_style.h"
#include "kit/ui/shadow_layer.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cstdlib>
#include <functional>

namespace {

// Compares red, green and blue one by one and ignores alpha, so a caller that cares about
// transparency has to check it separately. The tolerance is per channel: at 3, a red of 100
// matches 97 to 103.
bool near(QRgb a, QColor b, int tolerance = 3)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
        && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

class PaintingTest : public UiTest
{
};

TEST_F(PaintingTest, TheGlowIsTheColourAtThirtyFivePercentEightDownBlurredEighteen)
{
    const BoxShadow glow = glowShadow(QColor(10, 20, 30));
    // rgb() leaves the alpha out, so this line checks the hue alone and the next one the opacity.
    EXPECT_EQ(glow.colour.rgb(), QColor(10, 20, 30).rgb());
    EXPECT_EQ(glow.colour.alpha(), 89); // round(0.35 × 255)
    EXPECT_EQ(glow.offset, QPointF(0, 8));
    EXPECT_EQ(glow.blurRadius, 18);
    EXPECT_EQ(glow.spread, 0);
}

TEST_F(PaintingTest, AShadowIsBlurredOncePerSizeAndColourAndFallsBelowTheBox)
{
    // One canvas serves all the paints and is cleared before each, so the pixel checks further
    // down see only the last shadow.
    QImage canvas(300, 300, QImage::Format_ARGB32_Premultiplied);
    auto paint = [&canvas](const QRectF& box, const QColor& colour) {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        paintBoxShadow(p, box, CornerRadii::all(24), glowShadow(colour));
    };
    // Only differences from this value are checked, so blurs done earlier do not matter. The first
    // paint must still miss: a shadow of the same size, radius and colour already kept from before
    // would leave the count unchanged.
    const quint64 before = boxShadowRenderCount();
    paint(QRectF(100, 100, 100, 60), Qt::red);
    EXPECT_EQ(boxShadowRenderCount(), before + 1);
    paint(QRectF(50, 40, 100, 60), Qt::red); // moved: same picture
    paint(QRectF(100, 100, 100, 60), Qt::red);
    EXPECT_EQ(boxShadowRenderCount(), before + 1);
    paint(QRectF(100, 100, 100, 60), Qt::blue);
    EXPECT_EQ(boxShadowRenderCount(), before + 2);
    // Only the width differs from the paint before, 120 instead of 100, and that alone has to cost
    // a new blur.
    paint(QRectF(100, 100, 120, 60), Qt::blue);
    EXPECT_EQ(boxShadowRenderCount(), before + 3);

    // Painted again because the checks below need the red 100 × 60 box at (100, 100). Moved 8
    // down, its shadow spans rows 108 to 167, with the middle at about (150, 138).
    paint(QRectF(100, 100, 100, 60), Qt::red);
    const int under = qAlpha(canvas.pixel(150, 130 + 8));
    EXPECT_NEAR(under, 89, 3) << "inside the shadow it is the colour at 35 %";
    // Row 176 is 16 px below the box and row 92 only 8 px above it, yet the lower one must be
    // darker. Measured from the shifted shadow, 176 is 8 px outside and 92 is 16 px outside.
    EXPECT_GT(qAlpha(canvas.pixel(150, 160 + 8 + 8)), qAlpha(canvas.pixel(150, 100 - 8 + 8 - 8)))
        << "the shadow falls 8 px down";
    EXPECT_GT(qAlpha(canvas.pixel(150, 175)), 0) << "the blur reaches past the box";
    // Row 250 is over 80 px past the shadow's lower edge, far enough for the blur to have ended at
    // exactly zero.
    EXPECT_EQ(qAlpha(canvas.pixel(150, 250)), 0) << "and fades out within three sigma";
    EXPECT_EQ(qAlpha(canvas.pixel(10, 10)), 0);
    // The box covers columns 100 to 199, so 90 and 209 both lie 10 px outside it, on the shadow's
    // middle row.
    EXPECT_NEAR(qAlpha(canvas.pixel(90, 138)), qAlpha(canvas.pixel(209, 138)), 1) << "symmetric left and right";
}

TEST_F(PaintingTest, AShadowMadeAheadIsTheOnePaintedWithTheSamePixels)
{
    auto paint = [](const QColor& colour) {
        QImage canvas(320, 200, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        paintBoxShadow(p, QRectF(60, 40, 173, 71), CornerRadii::all(18), glowShadow(colour));
        return canvas;
    };
    // The reference is painted in another colour on purpose. Had it been blue, the shadow would
    // already be kept and the preparation below would have nothing to blur.
    const QImage atPaint = paint(QColor(200, 40, 40));
    const quint64 before = boxShadowRenderCount();
    prepareBoxShadow(QSizeF(173, 71), CornerRadii::all(18), glowShadow(QColor(40, 40, 200)), 1.0);
    // The blur runs on a worker, so the count means nothing until the pool is idle. The assertion
    // after it stops the test if nothing was made ahead, as the pixel comparison would then prove
    // nothing about prepared shadows.
    pictureWorkers().waitForDone();
    ASSERT_EQ(boxShadowRenderCount(), before + 1);
    const QImage ahead = paint(QColor(40, 40, 200));
    EXPECT_EQ(boxShadowRenderCount(), before + 1) << "the paint took the shadow made ahead";

    // Another colour of the same shape: the coverage, and so every alpha, is the same.
    for (int y = 0; y < atPaint.height(); ++y)
        for (int x = 0; x < atPaint.width(); ++x)
            ASSERT_EQ(qAlpha(ahead.pixel(x, y)), qAlpha(atPaint.pixel(x, y))) << x << "," << y;
    // Two blank images would also have equal alphas. This point is the middle of the shadow, 60 +
    // 173 / 2 across and 40 + 71 / 2 + 8 down, where the alpha should be close to the full 89.
    EXPECT_GT(qAlpha(ahead.pixel(146, 84)), 80);
}

// A square-cornered box on whole pixels is an exactly symmetric mask, so any shift in the blur's
// running sums (rows or columns, near the edges or where the blur is wider than the box) shows as
// a difference between mirrored pixels or a rise towards the outside.
TEST_F(PaintingTest, AShadowBlursEvenlyEveryWayFromItsBox)
{
    struct Case {
        QSize box;
        double blur;
    };
    // Beside an ordinary box, the cases take boxes only a few pixels across in one or both
    // directions with a blur wider than that, and one blur of just 1.
    const Case cases[] = {{{100, 60}, 18}, {{3, 80}, 12}, {{80, 1}, 30}, {{9, 9}, 40}, {{41, 17}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 × %2, blur %3").arg(c.box.width()).arg(c.box.height()).arg(c.blur).toStdString());
        // No offset and no spread, so the shadow stays centred on its box and mirrored pixels can
        // be compared directly.
        const BoxShadow shadow{QColor(0, 0, 0, 200), {}, c.blur, 0};
        const QMargins outset = shadowOutset(shadow).toMargins();
        // The canvas is the box plus the shadow's reach plus one spare pixel on every side.
        // Placing the box at the left and top outset plus 1 centres it, which the mirror test
        // below depends on.
        QImage canvas(c.box.grownBy(outset) + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter p(&canvas);
            paintBoxShadow(p, QRectF(QPointF(outset.left() + 1, outset.top() + 1), QSizeF(c.box)), CornerRadii::all(0), shadow);
        }
        const int w = canvas.width(), h = canvas.height();
        // Mismatches are counted over the whole canvas and checked once, so a broken blur gives
        // two failures per case rather than one for every pixel.
        int asymmetric = 0, rising = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int a = qAlpha(canvas.pixel(x, y));
                asymmetric += a != qAlpha(canvas.pixel(w - 1 - x, y)) || a != qAlpha(canvas.pixel(x, h - 1 - y));
                // Walks inwards from the left edge, where alpha may grow or stay level but not
                // drop. Stopping at w / 2 keeps the walk on the near side: with w = 122, column 61
                // is the mirror of column 60 and so equal to it. The far half is covered by the
                // symmetry count.
                if (x > 0 && x <= w / 2)
                    rising += a < qAlpha(canvas.pixel(x - 1, y));
                if (y > 0 && y <= h / 2)
                    rising += a < qAlpha(canvas.pixel(x, y - 1));
            }
        }
        EXPECT_EQ(asymmetric, 0);
        EXPECT_EQ(rising, 0) << "the shadow only fades away from the box";
        // An empty canvas is symmetric and does not rise either, so the middle has to show some
        // shadow.
        EXPECT_GT(qAlpha(canvas.pixel(w / 2, h / 2)), 0);
    }
}

TEST_F(PaintingTest, AGradientBoxFillsItsStopsRoundsItsCornersAndClipsItsChildren)
{
    QWidget host;
    host.resize(400, 240);
    auto* box = new GradientBox(&host);
    box->setGeometry(40, 20, 300, 160);
    const LinearGradient gradient = scrimmedGradient(heroGradientFromSeed(0xFF4D7CFE));
    box->setGradient(gradient);
    box->setCornerRadii(CornerRadii::bottom(24));
    box->setShadow(glowShadow(toQColor(gradient.middleColor())));
    auto* child = new QWidget(box);
    child->setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, Qt::magenta);
    child->setPalette(pal);
    // Child coordinates are relative to the box, so in the host the child fills rows 100 to 179,
    // the lower half of a box that starts at row 20.
    child->setGeometry(0, 80, 300, 80); // reaches into both bottom corners
    host.show();
    settle();

    const QImage picture = host.grab().toImage();
    EXPECT_TRUE(near(picture.pixel(41, 21), toQColor(gradient.colors.front()))) << "top-left interior is the first stop";
    EXPECT_FALSE(near(picture.pixel(40 + 150, 20 + 30), QColor(Qt::magenta))) << "the child covers only the lower half";
    EXPECT_TRUE(near(picture.pixel(40 + 150, 20 + 120), QColor(Qt::magenta))) << "the child shows inside";
    // In the box this is (1, 158). The bottom-left corner has its centre at (24, 136), about 32 px
    // away and outside the radius of 24, so the child must be cut off here.
    EXPECT_FALSE(near(picture.pixel(40 + 1, 20 + 158), QColor(Qt::magenta))) << "but not in a rounded corner";
    EXPECT_TRUE(near(picture.pixel(40 + 1, 20 + 1), toQColor(gradient.colors.front()))) << "top corners are square";

    // A widget cannot paint outside its own rectangle, so the glow is a separate widget that has
    // to be larger than the box and surround it.
    auto* layer = host.findChild<ShadowLayer*>();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_TRUE(layer->geometry().contains(box->geometry()));
    EXPECT_GT(layer->geometry().bottom() - box->geometry().bottom(), layer->geometry().top() - box->geometry().top())
        << "the glow reaches further down";
    // A QRect used merely as a pair: its position holds the layer's offset from the box and its
    // size the layer's size, so one comparison covers both.
    const QRect offsetBefore(layer->geometry().topLeft() - box->geometry().topLeft(), layer->size());
    // No settle() follows, so the layer has to move and hide together with the box, not at some
    // later event.
    box->move(60, 30);
    EXPECT_EQ(QRect(layer->geometry().topLeft() - box->geometry().topLeft(), layer->size()), offsetBefore);
    box->hide();
    EXPECT_TRUE(layer->isHidden()) << "the glow follows its box";
    // The layer is looked for only after settle(), which leaves room for it to be removed after
    // the box's own destructor has run.
    delete box;
    settle();
    EXPECT_EQ(host.findChild<ShadowLayer*>(), nullptr);
}

TEST_F(PaintingTest, AGlowIsMadeAheadForTheSizeItsBoxIsGivenNotTheOneItIsBornWith)
{
    QWidget host;
    host.resize(400, 240);
    auto* column = new QVBoxLayout(&host);
    const quint64 before = boxShadowRenderCount();
    auto* box = new GradientBox;
    // The shadow is set while the box has no parent and no size from a layout. Blurring for that
    // first size would be wasted work, and the wait below brings out any such job.
    box->setShadow(glowShadow(QColor(40, 90, 200)));
    column->addWidget(box);
    pictureWorkers().waitForDone();
    EXPECT_EQ(boxShadowRenderCount(), before) << "nothing is blurred for a box no layout has sized";
    // Shown, the box is laid out: its glow is made ahead of the paint that follows.
    host.show();
    // The workers are waited for before settle() runs the events, so this count shows what was
    // made ahead. If the paint did not find that picture, the count would go up once more after
    // settle().
    pictureWorkers().waitForDone();
    EXPECT_EQ(boxShadowRenderCount(), before + 1) << "the laid-out box's glow is made ahead";
    settle();
    EXPECT_EQ(boxShadowRenderCount(), before + 1) << "and is the one painted";
}

TEST_F(PaintingTest, AScrollBarPaintedBandByBandShowsWhatItsStyleDrawsAtOnce)
{
    struct Case {
        const char* name;
        Qt::Orientation orientation;
        QSize size;
        int value;
        // Device pixel ratio of the image. Sizes, clip and position in a case are in logical
        // pixels and are multiplied by it where image pixels are needed.
        double ratio = 1;
        QStyle::SubControl active = QStyle::SC_None;
        QStyle::State state = {};
        QRect clip = {}; // an area the painter was already clipped to
        QPoint at = {}; // where the bar lies on the canvas
    };
    const Case cases[] = {
        {"tall, at the top", Qt::Vertical, {14, 700}, 0},
        {"tall, in the middle, on a dense screen", Qt::Vertical, {14, 700}, 50, 2},
        {"handle dragged", Qt::Vertical, {14, 500}, 70, 1, QStyle::SC_ScrollBarSlider, QStyle::State_Sunken},
        {"handle hovered", Qt::Vertical, {14, 500}, 70, 1, QStyle::SC_ScrollBarSlider, QStyle::State_MouseOver},
        {"at the end", Qt::Vertical, {14, 500}, 100},
        {"only part repainted", Qt::Vertical, {14, 700}, 30, 1, QStyle::SC_None, {}, QRect(0, 150, 14, 300)},
        {"at the right of a window", Qt::Vertical, {14, 600}, 20, 1, QStyle::SC_None, {}, {}, {1266, 87}},
        {"short", Qt::Vertical, {14, 60}, 10},
        {"wide", Qt::Horizontal, {700, 14}, 40},
    };
    // Two separate Fusion styles: one draws directly and gives the reference, the other draws
    // through ScrollBarStyle.
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    const ScrollBarStyle banded(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QScrollBar bar(c.orientation);
        bar.resize(c.size);
        // Fills the style option by hand, so value, hover and drag states come from the case and
        // not from the bar, which only supplies the defaults of initFrom() and the widget
        // argument.
        const auto paint = [&](const QStyle& style) {
            QStyleOptionSlider option;
            option.initFrom(&bar);
            option.rect = QRect(QPoint(), c.size);
            option.orientation = c.orientation;
            if (c.orientation == Qt::Horizontal)
                option.state |= QStyle::State_Horizontal;
            option.state |= c.state;
            option.minimum = 0;
            option.maximum = 100;
            option.pageStep = 20;
            option.singleStep = 1;
            option.sliderPosition = option.sliderValue = c.value;
            option.subControls = QStyle::SC_All;
            option.activeSubControls = c.active;
            // The image reaches to the bar's far corner: a 14 × 600 bar at (1266, 87) needs 1280 ×
            // 687 pixels, and a 14 × 700 bar at ratio 2 needs 28 × 1400.
            QImage image((c.size + QSize(c.at.x(), c.at.y())) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(Qt::transparent);
            QPainter p(&image);
            // Moved before the clip is set, so the clip is given in the bar's own coordinates.
            p.translate(c.at);
            if (!c.clip.isEmpty())
                p.setClipRect(c.clip);
            style.drawComplexControl(QStyle::CC_ScrollBar, &option, &p, &bar);
            return image;
        };
        // The style itself draws a line of the groove past a clip set on the painter (a widget's
        // paint region still holds it): only the clipped area is compared.
        const QRect compared = c.clip.isEmpty() ? QRect(c.at * c.ratio, c.size * c.ratio)
                                                : QRect((c.clip.topLeft() + c.at) * c.ratio, c.clip.size() * c.ratio);
        // copy() counts in image pixels, which is why the compared area was multiplied by the
        // ratio.
        const QImage expected = paint(*plain).copy(compared);
        QImage blank(expected.size(), expected.format());
        blank.fill(Qt::transparent);
        // If the reference drew nothing in the compared area, the checks below would pass for a
        // style that draws nothing.
        ASSERT_NE(expected, blank);
        // Drawn, then drawn again from the picture kept of it.
        EXPECT_EQ(paint(banded).copy(compared), expected);
        EXPECT_EQ(paint(banded).copy(compared), expected);
    }
}

TEST(RoundedRegion, TallOutlinesCoverWhatTheirWholePolygonCovers)
{
    // Tall cards are outlined from their corner rows; the pixels must be those of the whole outline.
    struct Case {
        QRect rect;
        CornerRadii radii;
    };
    // The cases mix tall and low boxes, equal and unequal corners, and none at all. At 90 wide,
    // two radii of 60 would need 120, so they can be at most 45 each.
    const Case cases[] = {
        {QRect(0, 0, 1240, 8000), CornerRadii::all(16)},
        {QRect(10, 20, 300, 517), CornerRadii::top(24)},
        {QRect(0, 0, 200, 300), CornerRadii{12, 0, 20, 4}},
        {QRect(0, 0, 90, 400), CornerRadii::all(60)}, // radii shrink to fit the width
        {QRect(0, 0, 40, 30), CornerRadii::all(12)},  // shorter than its corners
        {QRect(0, 0, 500, 100), CornerRadii{}},
    };
    for (const Case& c : cases) {
        // The reference turns the complete outline into one polygon with whole-number points and
        // fills that. The regions must be equal exactly, so roundedRegion() has to round its
        // points in the same way.
        const QRegion whole(roundedPath(c.rect, c.radii).toFillPolygon().toPolygon());
        EXPECT_EQ(roundedRegion(c.rect, c.radii), whole) << c.rect.width() << "x" << c.rect.height();
    }
}

TEST_F(PaintingTest, CardsAndChipsPaintTheirRoles)
{
    struct ThemeCase {
        const char* name;
        Theme theme;
    };
    for (const ThemeCase& t : {ThemeCase{"classic light", classicLight()}, ThemeCase{"classic dark", classicDark()},
             ThemeCase{"neonGarage", packTheme("neonGarage")}}) {
        SCOPED_TRACE(t.name);
        // The theme is one shared instance, so it is set before the widgets are made and drawn.
        UiTheme::instance().setTheme(t.theme);
        Card card;
        card.resize(200, 100);
        const QImage c = card.grab().toImage();
        // A QColor made from a QRgb is always opaque, so this comparison needs a role that is
        // opaque too. The alpha checks below therefore read the pixel itself.
        EXPECT_EQ(QColor(c.pixel(100, 50)), t.theme.components.card.background);
        EXPECT_EQ(qAlpha(c.pixel(0, 0)), 0) << "corner of radius 24";
        // The corner's centre is (24, 24), and the middle of pixel (5, 5) is about 26 px from it,
        // just outside the radius. Pixel (24, 1) is where the straight top edge begins and must be
        // solid.
        EXPECT_EQ(qAlpha(c.pixel(5, 5)), 0);
        EXPECT_EQ(qAlpha(c.pixel(24, 1)), 255);

        Chip chip(QStringLiteral("Verse"));
        chip.resize(chip.sizeHint());
        // Row 2 lies inside the 8 px padding above the label, so the pixel shows the background
        // and no text.
        EXPECT_EQ(QColor(chip.grab().toImage().pixel(chip.width() / 2, 2)), t.theme.colors.surfaceContainerHighest);
        chip.setSelected(true);
        EXPECT_EQ(QColor(chip.grab().toImage().pixel(chip.width() / 2, 2)), t.theme.colors.primaryContainer);
    }
    TextStyle label = uiTheme().text.labelLarge;
    label.weight = 600;
    const QFontMetricsF fm(label.font());
    Chip chip(QStringLiteral("Chorus"));
    // 24 is the padding of 12 on both sides and 16 that of 8 above and below. Rounding up keeps a
    // fractional text width from being cut: 44.3 + 24 gives 69.
    const QSize expected(int(std::ceil(fm.horizontalAdvance(QStringLiteral("Chorus")) + 24)), int(std::ceil(fm.height() + 16)));
    EXPECT_EQ(chip.sizeHint(), expected)
        << "padding 12 × 8 around a weight-600 label";
}

TEST_F(PaintingTest, AButtonRepaintsItsFillAndOutlineWhenEitherChanges)
{
    // One button through a row of changes: what it drew before must never be shown again.
    UiTheme::instance().setTheme(classicLight());
    Button button(QStringLiteral("Go"));
    button.resize(120, 48);
    // The expected colours are functions because they are asked for after the change, when the
    // theme or the button may already give a different answer.
    struct Step {
        const char* name;
        std::function<void()> change;
        std::function<QColor()> fill; // in the middle of the top edge's inside
        std::function<QColor()> edge; // on the top row
    };
    const auto primary = [] { return uiColours().primary; };
    const auto halfPrimary = [] { return withOpacity(uiColours().primary, 0.5); };
    // A theme may leave the button's border unset, which shows as an invalid colour; the general
    // outline colour is then expected.
    const auto outlineColour = [] {
        const QColor themed = uiTheme().components.outlinedButton.border;
        return themed.isValid() ? themed : uiColours().outline;
    };
    // The steps build on each other, so their order matters: the wider button is still in the dark
    // theme, and the disabled one is still outlined. Two invalid colours hand the button back to
    // the theme.
    const Step steps[] = {
        {"filled", [] {}, primary, halfPrimary},
        {"fixed colours", [&] { button.setColours(Qt::red, Qt::white); }, [] { return QColor(Qt::red); },
            [] { return QColor(255, 0, 0, 128); }},
        {"colours back", [&] { button.setColours({}, {}); }, primary, halfPrimary},
        {"darker theme", [] { UiTheme::instance().setTheme(classicDark()); }, primary, halfPrimary},
        {"wider", [&] { button.resize(200, 48); }, primary, halfPrimary},
        {"outlined", [&] { button.setKind(ButtonKind::outlined); }, [&] { return button.backgroundColour(); },
            outlineColour},
        {"outlined, disabled", [&] { button.setEnabled(false); }, [&] { return button.backgroundColour(); },
            [] { return withOpacity(uiColours().onSurface, 0.12); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const QImage picture = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // 30 px from the right is column 90 at first and 170 once widened. A 48 px high button has
        // room for a corner radius of 24 at most, so this is on the straight part of the edge.
        const QRgb inside = picture.pixel(button.width() - 30, 4);
        const QRgb outline = picture.pixel(button.width() - 30, 0);
        const QColor fill = step.fill();
        // A fully transparent pixel has no meaningful colour, so only its alpha is compared.
        if (fill.alpha() == 0) {
            EXPECT_EQ(qAlpha(inside), 0);
        } else {
            EXPECT_TRUE(near(inside, fill)) << QColor(inside).name().toStdString() << " " << fill.name().toStdString();
        }
        // The top row: half covered by a plain fill, wholly by an outline.
        const QColor edge = step.edge();
        // Alpha is checked apart because near() ignores it. The colour tolerance below widens as
        // the edge gets fainter: alpha 128 allows 4 + 1 = 5, and an opacity of 0.12, alpha about
        // 31, allows 4 + 8 = 12. The lower limit of 1 avoids dividing by zero.
        EXPECT_NEAR(qAlpha(outline), edge.alpha(), 12);
        // A faint pixel keeps its colour only to within 255 / alpha.
        EXPECT_TRUE(near(outline, edge, 4 + 255 / std::max(1, edge.alpha())))
            << QColor(outline).name().toStdString() << " " << edge.name().toStdString();
    }
}

TEST_F(PaintingTest, KitWidgetsRepaintWithANewTheme)
{
    Card card;
    card.resize(100, 60);
    // The card already exists when the theme changes, twice over, so it cannot keep colours from
    // its construction. The expected values come from the theme functions, not from the shared
    // instance under test.
    UiTheme::instance().setTheme(classicDark());
    EXPECT_EQ(QColor(card.grab().toImage().pixel(50, 30)), classicDark().components.card.background);
    UiTheme::instance().setTheme(classicLight());
    EXPECT_EQ(QColor(card.grab().toImage().pixel(50, 30)), classicLight().components.card.background);
}

TEST_F(PaintingTest, AClickableCardAnswersClicksAndKeys)
{
    Card card;
    card.resize(100, 60);
    QSignalSpy clicked(&card, &Card::clicked);
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0) << "a plain card is not a button";
    card.setClickable(true);
    QTest::mouseClick(&card, Qt::LeftButton);
    QTest::keyClick(&card, Qt::Key_Return);
    // One from the mouse and one from Return; the click made before setClickable(true) must not be
    // counted.
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(PaintingTest, AnimationsReachTheirEndAndReducedMotionSkipsThem)
{
    QObject owner;
    std::vector<double> steps;
    int done = 0;
    // With motion reduced there is no animation to return: the step callback runs once with the
    // final value 1.0 and the end callback follows, both before animate() returns.
    EXPECT_EQ(animate(&owner, 200, QEasingCurve::OutCubic, [&](double t) { steps.push_back(t); }, [&] { ++done; }), nullptr);
    EXPECT_EQ(steps, std::vector<double>{1.0});
    EXPECT_EQ(done, 1);

    // The variable is removed so that it cannot influence the part that needs normal motion. A
    // null result means it was not set at all, as opposed to set but empty, and only then is it
    // left unset afterwards.
    const QByteArray environment = qgetenv("MELVARRA_REDUCED_MOTION");
    qunsetenv("MELVARRA_REDUCED_MOTION");
    setReducedMotion(false);
    steps.clear();
    QVariantAnimation* running =
        animate(&owner, 200, QEasingCurve::Linear, [&](double t) { steps.push_back(t); }, [&] { ++done; });
    // The setting and the variable are put back before ASSERT_NE, which would leave the function
    // on failure and pass the changed state on to later tests.
    setReducedMotion(true);
    if (!environment.isNull())
        qputenv("MELVARRA_REDUCED_MOTION", environment);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(steps, std::vector<double>{0.0});
    // The time is set by hand and no events run in between, so the result does not depend on real
    // timing. With a linear curve, 100 of 200 ms is exactly 0.5, and reaching 200 calls the end
    // callback for the second time.
    running->setCurrentTime(100);
    EXPECT_DOUBLE_EQ(steps.back(), 0.5);
    running->setCurrentTime(200);
    EXPECT_DOUBLE_EQ(steps.back(), 1.0);
    EXPECT_EQ(done, 2);
}

} // namespace
