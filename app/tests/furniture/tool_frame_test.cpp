/*
 * Checks the frame around a tool's page: a header with gradient, watermark, glow, title lines and
 * pill, a body under it and a dock at the bottom, along with the section label and the centred
 * page body. A test builds a ToolScaffold from a lookup, pushes it on the navigator or parents it
 * to firstPage, then reads back geometry, colours or grabbed pixels. Tests that compare two grabs
 * for equality blank the back button and take care of what outlives a page: the theme instance,
 * the pixmap cache and the picture workers. Widgets handed to a scaffold are made anew for each
 * page shown.
 */
#include "furniture_fixture.h"

#include "kit/furniture/bottom_dock.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/global_nav_button.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_body.h"
#include "kit/furniture/section_label.h"
#include "kit/furniture/tool_header_pill.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/button.h"
#include "kit/ui/gradient_box.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "support/busy_picture_workers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <optional>

namespace {

// The gradient expected for a base colour: a hero gradient seeded with its ARGB value, then
// scrimmed. The tests compare whole gradients with this and so hold no colour stops of their own.
LinearGradient headerGradientFor(const QColor& colour)
{
    return scrimmedGradient(heroGradientFromSeed(toArgb(colour)));
}

// Adds a tool lookup and a short way to push a scaffold. Tests that must set the page's size
// themselves skip show() and pass the same lookup to ToolScaffold.
class ToolFrameTest : public FurnitureTest
{
protected:
    // The page is on top of the navigator when this returns, which is why tests that loop over
    // cases pop it before the next round.
    ToolScaffold* show(const QString& toolId, ToolHeaderParts parts = {}, ToolDock* dock = nullptr)
    {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("body"));
        auto* scaffold = new ToolScaffold(lookup, toolId, body, std::move(parts), dock);
        pushPage(scaffold, true);
        return scaffold;
    }

    // The tests rely on it knowing "tuner" and "chords" and not knowing "nope", the id used for
    // the fallback header.
    OneToolLookup lookup;
};

TEST_F(ToolFrameTest, AnIdThatNamesNoToolShowsTheNoToolForm)
{
    ToolScaffold* scaffold = show(QStringLiteral("nope"));
    ToolHeader* header = scaffold->header();
    EXPECT_EQ(header->titleLabel()->text(), QString());
    EXPECT_EQ(header->baseColour(), uiColours().primary);
    EXPECT_EQ(header->gradient(), headerGradientFor(uiColours().primary));
    EXPECT_EQ(header->watermarkGlyph(), QStringLiteral("home_repair_service"));
    // Checked twice: the accessor must be null, and no widget may carry the subtitle's object
    // name, so an empty label left in the layout would fail too.
    EXPECT_EQ(header->subtitleLabel(), nullptr);
    EXPECT_EQ(header->findChild<QWidget*>(QStringLiteral("toolHeader.subtitle")), nullptr);
}

TEST_F(ToolFrameTest, AKnownToolShowsItsTitleBlurbColourAndGlyph)
{
    ToolHeader* header = show(QStringLiteral("tuner"))->header();
    EXPECT_EQ(header->titleLabel()->text(), QStringLiteral("Tuner"));
    ASSERT_NE(header->subtitleLabel(), nullptr);
    EXPECT_EQ(header->subtitleLabel()->text(), QStringLiteral("Tune by ear with your mic"));
    // fromRgba reads the top byte as alpha, here FF for opaque; the QColor constructor that takes
    // a QRgb would ignore it.
    EXPECT_EQ(header->baseColour(), QColor::fromRgba(0xFF388877));
    EXPECT_EQ(header->gradient(), headerGradientFor(QColor::fromRgba(0xFF388877)));
    // The registry's drawn glyph.
    EXPECT_EQ(header->watermarkGlyph(), QString());
    // An empty glyph name does not mean an absent watermark: the widget is there, 116 px square.
    EXPECT_EQ(header->watermark()->objectName(), QStringLiteral("toolHeader.watermark"));
    EXPECT_EQ(header->watermark()->size(), QSize(116, 116));
}

// Grabs the header and a bare box with the same gradient, corners and size, and compares them
// pixel by pixel, so that only what is painted over the gradient counts.
TEST_F(ToolFrameTest, TheWatermarkShowsWhiteAtThirteenPercentWhereItIsPlaced)
{
    struct Case {
        const char* toolId;
        bool reachesTheBottom; // the drawn ring crosses the header's bottom edge
    };
    const Case cases[] = {{"tuner", true}, {"chords", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolId);
        ToolHeader* header = show(QString::fromLatin1(c.toolId))->header();
        // ARGB32 is not premultiplied, so the channel values read below are the plain ones, and
        // both grabs are read in the same format.
        const QImage shown = header->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        GradientBox bare;
        bare.setGradient(header->gradient());
        bare.setCornerRadii(header->cornerRadii());
        bare.resize(header->size());
        const QImage plain = bare.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), plain.size());

        // How far each pixel is lifted towards white over the bare gradient.
        const QRect area = header->watermark()->geometry() & header->rect();
        // lit grows into the bounding box of the pixels that are visibly lifted, while most keeps
        // the strongest lift found.
        QRect lit;
        double most = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const int under = qGreen(plain.pixel(x, y));
                // Skips pixels left partly clear by the rounded corners and those already near
                // white. At 200 only 55 levels remain, so being one level off moves the lift by
                // about 0.018, more than the 0.015 allowed below.
                if (qAlpha(plain.pixel(x, y)) < 255 || under > 200)
                    continue;
                // White at opacity a turns a channel g into g + a(255 - g), and this quotient
                // gives a back. With 100 underneath, 13 percent white shows as 120, and 20 / 155
                // is about 0.129.
                const double lift = double(qGreen(shown.pixel(x, y)) - under) / (255 - under);
                most = std::max(most, lift);
                // Above the 0.018 that a single level can make, so rounding alone does not widen
                // lit.
                if (lift > 0.03)
                    lit |= QRect(x, y, 1, 1);
            }
        }
        // The peak is compared and not an average, because the soft edges of the glyph are lifted
        // less than its solid parts.
        EXPECT_NEAR(most, 0.13, 0.015);
        ASSERT_FALSE(lit.isEmpty());
        // bottom() is the last row inside a rectangle, so height() - 1 is the header's lowest row.
        // The lit area has to run right to it, which shows that the ring is cut by the edge and
        // does not end above it.
        if (c.reachesTheBottom) {
            EXPECT_EQ(lit.bottom(), header->height() - 1);
        }
        // Takes the page away so that the next tool is shown over the first page again.
        navigator->pop();
        settle();
    }
}

TEST_F(ToolFrameTest, TheHeadersGlowFallsOnTheBodyBelowIt)
{
    ToolScaffold* scaffold = show(QStringLiteral("tuner"));
    // Fills the page with its palette's Window colour, the same colour the samples are measured
    // against.
    scaffold->setAutoFillBackground(true);
    const QImage page = scaffold->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor background = scaffold->palette().color(QPalette::Window);
    // The sample rows are counted from the header's lower edge, so they hold whatever height the
    // header takes.
    const int below = scaffold->header()->height();
    const QColor glow = scaffold->header()->glow().colour;
    struct Case {
        int y;
        bool tinted;
    };
    // The glow is offset 8 px down and blurred 18 px, so it fades out about 40 px below.
    const Case cases[] = {{below + 2, true}, {below + 20, true}, {below + 60, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        const QColor seen = page.pixelColor(scaffold->width() / 2, c.y);
        // Sums the differences of the three channels. Two levels in each make 6, which still
        // counts as untinted; the glow has to shift the colour by more than that.
        const int shift = std::abs(seen.red() - background.red()) + std::abs(seen.green() - background.green())
            + std::abs(seen.blue() - background.blue());
        EXPECT_EQ(shift > 6, c.tinted) << seen.name().toStdString() << " over " << background.name().toStdString()
                                       << " glow " << glow.name(QColor::HexArgb).toStdString();
    }
}

// Changes a page that has already been drawn and compares it with one built after the change. A
// picture kept from before the change would make the two differ.
TEST_F(ToolFrameTest, AfterAChangeTheHeaderAndGlowLookAsOnAPageMadeAfterIt)
{
    struct Case {
        const char* name;
        std::function<void(ToolScaffold*)> change;
    };
    const Case cases[] = {
        {"new theme colour", [](ToolScaffold*) { UiTheme::instance().setTheme(AppTheme::light(QColor(0xFF2E7D32))); }},
        {"narrower", [](ToolScaffold* page) { page->resize(600, page->height()); }},
    };
    const auto picture = [](ToolScaffold* page) {
        page->setAutoFillBackground(true);
        // The header and the band below it, where the glow falls; the back button, which may
        // show hover or focus on one page only, blanked.
        QImage shot = page->grab(QRect(0, 0, page->width(), page->header()->height() + 48)).toImage();
        // The painter is a temporary, so painting has ended by the end of this statement, before
        // the image is returned.
        QPainter(&shot).fillRect(page->header()->backButton()->geometry(), Qt::black);
        return shot;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the starting theme for each round, since the round before may have replaced it.
        UiTheme::instance().setTheme(classicLightTheme());
        auto* changed = new ToolScaffold(lookup, QStringLiteral("nope"), new QWidget);
        // A plain child of firstPage and not a pushed page, so the test alone sets its size and
        // deletes it.
        changed->setParent(firstPage);
        changed->resize(800, 400);
        changed->show();
        // Kept to prove that the change shows at all. Without it, a change with no visible effect
        // would pass the comparison with the fresh page.
        const QImage before = picture(changed);
        c.change(changed);
        settle();
        auto* fresh = new ToolScaffold(lookup, QStringLiteral("nope"), new QWidget);
        fresh->setParent(firstPage);
        // Copies the size after the change: in the "narrower" case both pages are 600 px wide.
        fresh->resize(changed->size());
        fresh->show();
        settle();
        const QImage after = picture(changed);
        EXPECT_NE(after, before);
        EXPECT_EQ(after, picture(fresh));
        delete changed;
        delete fresh;
    }
    UiTheme::instance().setTheme(classicLightTheme());
}

// Pages alike share their header and glow pictures: a page must never show what a page of
// another tool, size or colour left behind.
TEST_F(ToolFrameTest, EachPageShowsItsOwnHeaderAndGlowAfterOtherPagesWereDrawn)
{
    // The three traits that may tell two pages' pictures apart: the tool, the width and the
    // theme's accent.
    struct Page {
        const char* tool;
        int width;
        QRgb accent;
    };
    struct Case {
        const char* name;
        Page earlier;
        Page page;
    };
    constexpr QRgb blue = 0xFF4D7CFE, green = 0xFF2E7D32;
    // The two pages of a pair differ in one trait only, so the trace of a failure names the trait
    // by which they were mixed up. The accent pair uses "nope" because a page without a tool takes
    // its colour from the theme, while a known tool brings its own.
    const Case cases[] = {
        {"another tool", {"tuner", 800, blue}, {"chords", 800, blue}},
        {"no tool after a tool", {"tuner", 800, blue}, {"nope", 800, blue}},
        {"narrower", {"nope", 800, blue}, {"nope", 640, blue}},
        {"another accent", {"nope", 800, blue}, {"nope", 800, green}},
    };
    // The theme is set before the page is built, and the page is deleted before the picture is
    // returned, so that what one call leaves for the next is the cached pictures and not a live
    // widget.
    const auto picture = [this](const Page& shown) {
        UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(shown.accent)));
        auto* page = new ToolScaffold(lookup, QString::fromLatin1(shown.tool), new QWidget);
        page->setParent(firstPage);
        page->resize(shown.width, 400);
        page->setAutoFillBackground(true);
        page->show();
        settle();
        QImage shot = page->grab(QRect(0, 0, page->width(), page->header()->height() + 48)).toImage();
        QPainter(&shot).fillRect(page->header()->backButton()->geometry(), Qt::black);
        delete page;
        return shot;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from an empty cache, so that the earlier page is the one that fills it.
        QPixmapCache::clear();
        // The picture itself is not needed; drawing it is what leaves something in the cache.
        picture(c.earlier);
        const QImage shown = picture(c.page);
        // Emptied again so that the reference is drawn from scratch and cannot reuse what either
        // page left.
        QPixmapCache::clear();
        EXPECT_EQ(shown, picture(c.page));
    }
    // UiTheme is a single instance for the whole process, and the last case leaves its green
    // accent in it.
    UiTheme::instance().setTheme(classicLightTheme());
}

// The header's backdrop and glow are drawn on a worker once the page has its size, or by the paint
// when no worker has begun them: both ways must give the same pixels.
TEST_F(ToolFrameTest, AHeaderAndGlowDrawnAheadLookAsThoseDrawnByThePaint)
{
    for (const char* tool : {"tuner", "nope"}) {
        SCOPED_TRACE(tool);
        const auto picture = [this, tool](bool ahead) {
            // Without this the second picture could come from the cache the first one filled, and
            // the two ways of drawing would not be compared.
            QPixmapCache::clear();
            // Holds the workers busy for as long as it has a value. It is set before the page
            // exists and reset after the grab, so in that run the paint has to draw the pictures
            // itself.
            std::optional<BusyPictureWorkers> busy;
            if (!ahead)
                busy.emplace();
            auto* page = new ToolScaffold(lookup, QString::fromLatin1(tool), new QWidget);
            page->setParent(firstPage);
            page->resize(800, 400);
            page->setAutoFillBackground(true);
            page->show();
            // Waits after show(), when the page has its size, so that the grab finds the workers'
            // pictures finished.
            if (ahead)
                pictureWorkers().waitForDone();
            QImage shot = page->grab(QRect(0, 0, page->width(), page->header()->height() + 48)).toImage();
            QPainter(&shot).fillRect(page->header()->backButton()->geometry(), Qt::black);
            busy.reset();
            delete page;
            return shot;
        };
        const QImage ahead = picture(true);
        EXPECT_EQ(ahead, picture(false));
        // Two blank pictures would also be equal. Row 20 lies in the header, while the second row
        // lies 46 px below it in the 48 px band, so the two must differ in a painted page.
        EXPECT_NE(ahead.pixel(400, 20), ahead.pixel(400, ahead.height() - 2)) << "the header is painted";
    }
}

// The page is built in one turn and shown in another: the header's watermark is drawn for the
// size it shows at, not for the one it is made with.
TEST_F(ToolFrameTest, AHeaderPlansItsBackdropOnlyOnceItsPageIsLaidOut)
{
    // Keeps pictures left by an earlier test from standing in for the ones counted here.
    QPixmapCache::clear();
    // The count is shared by all headers, so the test measures from where it stands and not from
    // zero.
    const quint64 before = ToolHeader::backdropPlansMade();
    auto* page = new ToolScaffold(lookup, QStringLiteral("tuner"), new QWidget);
    page->setParent(firstPage);
    EXPECT_EQ(ToolHeader::backdropPlansMade(), before) << "made, not laid out";
    page->resize(800, 400);
    page->show();
    // Lets the workers finish first, so that the grab below can show whether the paint takes the
    // plan already made or makes a second one.
    pictureWorkers().waitForDone();
    EXPECT_EQ(ToolHeader::backdropPlansMade(), before + 1) << "planned once, for the laid-out header";
    page->grab();
    EXPECT_EQ(ToolHeader::backdropPlansMade(), before + 1) << "and the paint took that one";
    delete page;
}

TEST_F(ToolFrameTest, AToolWithoutADrawnGlyphShowsItsIconAndNoEmptyBlurb)
{
    ToolHeader* header = show(QStringLiteral("chords"))->header();
    EXPECT_EQ(header->watermarkGlyph(), QStringLiteral("piano"));
    // A known tool without a blurb gives the same null label as an id that names no tool.
    EXPECT_EQ(header->subtitleLabel(), nullptr);
    EXPECT_EQ(header->baseColour(), QColor::fromRgba(0xFF43388A));
}

TEST_F(ToolFrameTest, TheWatermarkSitsLowerWithoutATabBarAndAboveTheTabsWithOne)
{
    struct Case {
        const char* name;
        bool tabs;
        int bottomFromHeaderBottom; // watermark bottom edge minus header height
    };
    // A positive number is an overhang: 18 puts the mark's lower edge 18 px below the header's,
    // where the header clips it. At -24 the mark ends 24 px above that edge and leaves the tabs
    // free.
    const Case cases[] = {{"no tab bar", false, 18}, {"tab bar", true, -24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew in each round, because the tab bar goes to the header of that round's page.
        ToolHeaderParts parts;
        if (c.tabs) {
            auto* tabs = new QTabBar;
            tabs->addTab(QStringLiteral("Guitar"));
            tabs->addTab(QStringLiteral("Ukulele"));
            parts.tabBar = tabs;
        }
        ToolHeader* header = show(QStringLiteral("nope"), parts)->header();
        const QRect mark = header->watermark()->geometry();
        // Uses y + height and not bottom(), which would be one pixel less. To the right the mark
        // runs 10 px past the header, with or without tabs.
        EXPECT_EQ(mark.y() + mark.height() - header->height(), c.bottomFromHeaderBottom);
        EXPECT_EQ(mark.x() + mark.width() - header->width(), 10);
        navigator->pop();
        settle();
    }
}

// A body given at the start, one made under the scaffold and set later, and a scrolling one lie
// alike.
TEST_F(ToolFrameTest, TheFrameStacksHeaderBodyAndDock)
{
    enum class Body { given, setLater, scrolling };
    for (const Body kind : {Body::given, Body::setLater, Body::scrolling}) {
        SCOPED_TRACE(int(kind));
        auto* play = new Button(QStringLiteral("Play"));
        auto* dock = new ToolDock({play});
        ToolScaffold* scaffold = nullptr;
        if (kind == Body::given) {
            scaffold = show(QStringLiteral("tuner"), {}, dock);
        } else {
            // Built without a body, so the body has to be set before the page is pushed.
            scaffold = new ToolScaffold(lookup, QStringLiteral("tuner"), nullptr, {}, dock);
            if (kind == Body::setLater) {
                scaffold->setBody(new QWidget(scaffold));
                pushPage(scaffold, true);
            } else {
                auto* content = new QWidget;
                auto* wrapped = new QLabel(QStringLiteral("A line long enough to wrap at the body's width"));
                wrapped->setWordWrap(true);
                (new QVBoxLayout(content))->addWidget(wrapped);
                // The content is wrapped in a PageBody inside a scroll area, and that scroll area
                // is what the scaffold then reports as its body.
                QScrollArea* scroll = scaffold->setScrollingBody(content, 480);
                ASSERT_EQ(scaffold->body(), scroll);
                auto* body = qobject_cast<PageBody*>(scroll->widget());
                ASSERT_NE(body, nullptr);
                EXPECT_EQ(body->child(), content);
                EXPECT_EQ(body->maxWidth(), 480);
                EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
                // Styled and laid out when the page shows, not while it is built.
                EXPECT_FALSE(content->testAttribute(Qt::WA_WState_Polished));
                pushPage(scaffold, true);
                EXPECT_TRUE(content->isVisible());
                EXPECT_TRUE(body->sizePolicy().hasHeightForWidth()) << "the wrapped text's height follows the width";
                // The content is as wide as the viewport up to the limit: a viewport of 300 px
                // gives 300, one of 800 px gives 480.
                EXPECT_EQ(content->width(), std::min(480, scroll->viewport()->width()));
                // The content may be taller than the text needs, but not shorter, or wrapped lines
                // would be cut off.
                EXPECT_GE(content->height(), wrapped->heightForWidth(content->width()));
            }
        }
        ASSERT_NE(scaffold->body(), nullptr);
        EXPECT_EQ(scaffold->header()->y(), 0);
        EXPECT_EQ(scaffold->body()->y(), scaffold->header()->height());
        // bottom() is the last row inside, so adding 1 gives the first row after it: body and dock
        // meet without gap or overlap, and the dock ends at the page's lower edge.
        EXPECT_EQ(scaffold->body()->geometry().bottom() + 1, dock->y());
        EXPECT_EQ(dock->geometry().bottom() + 1, scaffold->height());
        // The right margin is the clearance for the floating button and not the 20 px of the left.
        // The 10 px above and below make up the 20 added to the button's height in the next check.
        EXPECT_EQ(dock->row()->contentsMargins(), QMargins(20, 10, GlobalNavButton::cornerClearance, 10));
        EXPECT_EQ(dock->height(), play->height() + 20);
        EXPECT_EQ(dock->fillColour(), uiColours().surfaceContainerHigh);
        EXPECT_EQ(dock->lineColour(), withOpacity(uiColours().outlineVariant, 0.5));
    }
}

// The floating navigation button sits in the window's bottom-right corner by default and a snack
// bar stays until closed: neither may lie over the dock's controls, at any window size.
TEST_F(ToolFrameTest, TheDockKeepsItsControlsClearOfTheFloatingButtonAndOfSnackBars)
{
    auto* play = new Button(QStringLiteral("Loop it"));
    // Takes up the spare width and so pushes the second button to the right end of the row, next
    // to the corner that must stay free.
    play->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* send = new Button(QStringLiteral("To Studio"), ButtonKind::tonal);
    auto* dock = new ToolDock({play, send});
    show(QStringLiteral("tuner"), {}, dock);
    // Shown until closed, because the bar has to last through both window sizes and the pop at the
    // end.
    snackBars->show(QStringLiteral("Loop sent as 3 layers — go record on top."),
        SnackBarAction{QStringLiteral("Open"), [] {}}, SnackBarHost::untilClosed);
    settle();
    // The widgets have different parents, so their rectangles are compared in window coordinates.
    auto onWindow = [this](const QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
    for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
        SCOPED_TRACE(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height()).toStdString());
        window.resize(size);
        settle();
        ASSERT_EQ(window.size(), size);
        const int corner = GlobalNavButton::size + GlobalNavButton::margin;
        // The button's rectangle is worked out from its constants: its own size plus its margin,
        // in from the right and lower edges.
        const QRect navButton(size.width() - corner, size.height() - corner, GlobalNavButton::size, GlobalNavButton::size);
        ASSERT_NE(snackBars->currentBar(), nullptr);
        const QRect bar = onWindow(snackBars->currentBar());
        for (QWidget* control : {static_cast<QWidget*>(play), static_cast<QWidget*>(send)}) {
            const QRect at = onWindow(control);
            EXPECT_FALSE(at.intersects(navButton)) << control->objectName().toStdString();
            EXPECT_FALSE(at.intersects(bar)) << control->objectName().toStdString();
        }
        EXPECT_EQ(bar.bottom() + 1 + 16, onWindow(dock).top()) << "the bar rests 16 px above the dock";
    }
    navigator->pop();
    settle();
    ASSERT_NE(snackBars->currentBar(), nullptr);
    // height() - 1 is the window's last row. At the last size, 600 px high, the bar's own last row
    // must be 583.
    EXPECT_EQ(window.height() - 1 - onWindow(snackBars->currentBar()).bottom(), 16)
        << "without the dock the bar goes back to the bottom edge";
}

TEST_F(ToolFrameTest, BackPopsTheToolPageAndActionsTurnWhite)
{
    auto* action = new IconButton(QStringLiteral("settings"), QStringLiteral("Settings"));
    ToolScaffold* scaffold = show(QStringLiteral("tuner"), {.actions = {action}});
    EXPECT_EQ(action->colour(), QColor(Qt::white));
    // The first page and the tool's page make two, so going back leaves one.
    EXPECT_EQ(navigator->depth(), 2);
    QTest::mouseClick(scaffold->header()->backButton(), Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(ToolFrameTest, TheSubtitleAndPillKeepTheTitleIndentAndALongTitleEndsInAnEllipsisOnItsSecondLine)
{
    auto* pill = new ToolHeaderPill(QStringLiteral("120 BPM"));
    ToolHeader* header = show(QStringLiteral("tuner"), {.pill = pill})->header();
    // The title follows the 4-px margin and the 48-px back button; the lines under it are indented
    // 52 px within the column's margins of 4 left and 8 right.
    EXPECT_EQ(header->titleLabel()->mapTo(header, QPoint(0, 0)).x(), 4 + 48);
    EXPECT_EQ(header->subtitleLabel()->mapTo(header, QPoint(0, 0)).x(), 4 + 52);
    EXPECT_EQ(pill->mapTo(header, QPoint(0, 0)).x(), 4 + 52);
    // The right side gives up 12 px more than the column's margin: in a header 800 px wide the
    // subtitle gets 800 - 76 = 724.
    EXPECT_EQ(header->subtitleLabel()->width(), header->width() - 4 - 8 - 52 - 12);
    EXPECT_EQ(pill->y() - (header->subtitleLabel()->geometry().bottom() + 1), 9);

    // Makes "word " twelve times over, 60 characters with places to break, too long for two lines
    // of 200 px at size 24.
    ElidedLabel title(QString(60, QLatin1Char('x')).replace(QLatin1String("xxxxx"), QLatin1String("word ")),
        {.size = 24, .weight = 800, .letterSpacing = -0.4, .color = Qt::white}, Qt::white, 2);
    const QStringList lines = title.linesFor(200);
    ASSERT_EQ(lines.size(), 2);
    // U+2026 is the ellipsis as one character, not three full stops.
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
}

TEST_F(ToolFrameTest, ThePillDrawsDigitsInCellsOfOneWidth)
{
    ToolHeaderPill pill(QStringLiteral("111 BPM"));
    const QSize ones = pill.sizeHint();
    // In many fonts a 1 is narrower than an 8. With cells of one width, the pill keeps its size
    // while the number in it changes.
    EXPECT_DOUBLE_EQ(pill.textWidth(QStringLiteral("111")), pill.textWidth(QStringLiteral("808")));
    pill.setText(QStringLiteral("808 BPM"));
    EXPECT_EQ(pill.sizeHint(), ones);
    EXPECT_EQ(pill.glyph(), QStringLiteral("speed"));
}

TEST_F(ToolFrameTest, SectionLabelUpperCasesItsTitleAndStacksItsParts)
{
    auto* more = new Button(QStringLiteral("See all"), ButtonKind::text);
    auto* label = new SectionLabel(QStringLiteral("Keep going"), more, QStringLiteral("Songs you touched lately"));
    pushPage(label);
    EXPECT_EQ(label->titleLabel()->text(), QStringLiteral("KEEP GOING"));
    EXPECT_EQ(label->titleLabel()->font().weight(), 800);
    EXPECT_NEAR(label->titleLabel()->font().letterSpacing(), 1.2, 1.0 / 64); // QFont keeps 1/64 px
    ASSERT_NE(label->subtitleLabel(), nullptr);
    EXPECT_EQ(more->geometry().right(), label->width() - 1);
    // The title and the button share a row, and the subtitle starts 2 px below whichever of them
    // reaches lower.
    const int rowBottom = std::max(label->titleLabel()->geometry().bottom(), more->geometry().bottom()) + 1;
    EXPECT_EQ(label->subtitleLabel()->y() - rowBottom, 2);
    EXPECT_EQ(label->height(), label->subtitleLabel()->geometry().bottom() + 1);

    // The capital form of ß is SS, so six letters become seven; changing letters one for one would
    // not give this text.
    SectionLabel bare(QStringLiteral("straße"));
    EXPECT_EQ(bare.titleLabel()->text(), QStringLiteral("STRASSE"));
    EXPECT_EQ(bare.subtitleLabel(), nullptr);
}

TEST_F(ToolFrameTest, PageBodyCentresItsChildUpToItsWidth)
{
    struct Case {
        int windowWidth;
        int maxWidth;
        int x;
        int width;
    };
    // The child takes the smaller of the two widths and half of what is left as its x: 1200 - 780
    // leaves 420, so x is 210. With 481 and 480 the one spare pixel goes to the right, since half
    // of it rounds down to 0.
    const Case cases[] = {{1200, 780, 210, 780}, {600, 780, 0, 600}, {1200, 920, 140, 920}, {481, 480, 0, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowWidth);
        auto* child = new QWidget;
        PageBody body(child, c.maxWidth);
        body.resize(c.windowWidth, 300);
        body.show();
        EXPECT_EQ(child->geometry(), QRect(c.x, 0, c.width, 300));
    }
}

} // namespace
