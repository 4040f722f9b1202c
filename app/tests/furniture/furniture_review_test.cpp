/*
 * Renders furniture widgets to PNG files in every review look, and checks that each picture reads
 * back at the expected size and that no label treats its text as markup. A test applies a look,
 * builds the widgets, parents them to firstPage and hands them to save; the picker test grabs the
 * whole window instead. The look comes first because theme colours are copied into palettes while
 * the widgets are built. Each widget is deleted, or its route closed, before the next picture.
 */
#include "furniture_fixture.h"

#include "kit/furniture/accent_picker.h"
#include "kit/furniture/banner_search_pill.h"
#include "kit/furniture/bottom_dock.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_body.h"
#include "kit/furniture/section_label.h"
#include "kit/furniture/space_header.h"
#include "kit/furniture/text_controller.h"
#include "kit/furniture/tool_header_pill.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/button.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "support/await.h"

#include "build_tree.h"
#include "support/review_looks.h"

#include <QCursor>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>

#include <cstdlib>

// Renders the furniture into build/ui-review/ for people to look at, in four looks.
namespace {

// Sample content for one header. The subtitle and hint hold characters outside Latin-1 or ASCII,
// such as the ellipsis, so the visible texts are read with fromUtf8, while ids and icon names are
// plain ASCII and go through fromLatin1.
struct Space {
    const char* id;
    const char* title;
    const char* icon;
    const char* subtitle;
    const char* hint;
};

const Space spaces[] = {
    {"songs", "Songs", "edit_note", "14 songs · 2 albums · 3 covers", "Search songs & lyrics"},
    {"studio", "Studio", "graphic_eq", "4 demos in progress", "Search demos…"},
    {"live", "Gigs", "queue_music", "Next gig Friday, 8 pm", "Search setlists"},
    {"tools", "Tools", "home_repair_service", "15 tools to practise with", "Search tools"},
};

QString reviewDir()
{
    const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    // Creates missing parent folders too and succeeds when the folder is already there, so every
    // picture can ask for the path afresh.
    QDir().mkpath(dir);
    return dir;
}

// Compares red, green and blue separately and ignores alpha. With tolerance 3, a channel of 0x40
// matches 0x43 but not 0x44, and one channel out of range is enough to fail.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class FurnitureReviewTest : public FurnitureTest
{
protected:
    void apply(const ReviewLook& look)
    {
        applyReviewLook(*scope.theme, look);
    }

    // A page-coloured box of the given width holding widgets one under another.
    QWidget* canvas(int width, const QList<QWidget*>& widgets, int spacing = 24, QMargins margins = {})
    {
        auto* box = new QWidget;
        // A plain QWidget child does not fill its own background, so without this the Window
        // colour set below would not be painted by the box.
        box->setAutoFillBackground(true);
        QPalette pal = box->palette();
        pal.setColor(QPalette::Window, uiTheme().scaffoldBackground);
        box->setPalette(pal);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(margins);
        column->setSpacing(spacing);
        for (QWidget* w : widgets)
            column->addWidget(w);
        // Takes up spare height, so the widgets keep to the top instead of being spread out.
        column->addStretch(1);
        // With the width fixed, adjustSize in save can only change the height. That keeps the
        // requested layout width, on which the header's narrow or wide form depends.
        box->setFixedWidth(width);
        return box;
    }

    // Saves widget as a picture (at its preferred size unless keepSize) and checks it.
    void save(QWidget* widget, const QString& name, bool keepSize = false)
    {
        // Sizing comes before settle so that the layout has caught up with the final size when the
        // widget is grabbed.
        if (!keepSize)
            widget->adjustSize();
        settle();
        const QString path = reviewDir() + QLatin1Char('/') + name + QStringLiteral(".png");
        const QPixmap picture = widget->grab();
        // A failed ASSERT returns from save alone, so the calling test still goes on to delete its
        // widget.
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
        const QImage read(path);
        // The file holds device pixels while the widget is measured in logical ones: 720 × 460 at
        // a ratio of 2 must read back as 1440 × 920.
        EXPECT_EQ(read.size(), widget->size() * picture.devicePixelRatio()) << name.toStdString();
        EXPECT_EQ(richLabels(widget), QStringList()) << name.toStdString();
    }

    // Hover marks in the pictures would come from wherever the pointer happens to be.
    FurnitureReviewTest() { QCursor::setPos(-1000, -1000); }

    // One controller for each header state in SpaceHeaders. They belong to the fixture because the
    // pills keep using them by address until their box is deleted.
    TextController texts[3];
};

// Each picture stacks the same header in three states: idle, focused and holding text. The widths
// 600 and 1000 lie on either side of 700, where the header changes from the narrow to the wide
// layout.
TEST_F(FurnitureReviewTest, SpaceHeaders)
{
    for (const ReviewLook& look : kAllLooks) {
        apply(look);
        for (const Space& space : spaces) {
            for (const int width : {600, 1000}) {
                QList<QWidget*> headers;
                QList<BannerSearchPill*> pills;
                for (int state = 0; state < 3; ++state) {
                    // Only the third state has text. The text is set again for every picture
                    // because the controllers are reused across spaces, widths and looks.
                    texts[state].setText(state == 2 ? QStringLiteral("midnight") : QString());
                    BannerSearchPillParts pillParts;
                    pillParts.hint = QString::fromUtf8(space.hint);
                    pillParts.controller = &texts[state];
                    // The clear button appears only when there is both text and a callback, so an
                    // empty callback is enough to get it into the picture.
                    pillParts.onClear = [] {};
                    // Just one space gets a trailing control, so the pictures show the pill both
                    // with and without one.
                    if (QLatin1String(space.id) == QLatin1String("songs")) {
                        auto* sort = new IconButton(QStringLiteral("sort"), QStringLiteral("Sort"));
                        sort->setColour(Qt::white);
                        pillParts.trailing = sort;
                    }
                    auto* pill = new BannerSearchPill(std::move(pillParts));
                    pills << pill;
                    SpaceHeaderParts parts;
                    parts.spaceId = QString::fromLatin1(space.id);
                    parts.title = QString::fromUtf8(space.title);
                    parts.iconName = QString::fromLatin1(space.icon);
                    parts.subtitle = QString::fromUtf8(space.subtitle);
                    parts.actions = {new IconButton(QStringLiteral("more_vert"), QStringLiteral("More"))};
                    parts.searchPill = pill;
                    headers << new SpaceHeader(scope, std::move(parts));
                }
                QWidget* box = canvas(width, headers, 40, QMargins(0, 0, 0, 30));
                box->setParent(firstPage);
                box->show();
                box->adjustSize();
                settle();
                // The second header has no text, so any widening of its pill comes from focus
                // alone. Focus is given after the box is shown, as a hidden widget cannot hold it.
                pills[1]->field()->setFocus();
                settle();
                const QString name = QStringLiteral("spaceHeader-%1-%2-%3")
                                         .arg(QLatin1String(space.id))
                                         .arg(width)
                                         .arg(QLatin1String(look.name));
                SCOPED_TRACE(name.toStdString());
                save(box, name);

                // The top-left inside the header is the gradient's first stop, scrimmed.
                auto* header = static_cast<SpaceHeader*>(headers.front());
                const QImage image = header->grab().toImage();
                // Worked out from the space's current seed in the theme, so the expectation
                // changes with the look and the space rather than being a fixed colour.
                const QRgb expected = scrimmedGradient(heroGradientFromSeed(
                    toArgb(scope.theme->spaceSeed(QString::fromLatin1(space.id))))).colors.front();
                // The point is scaled to device pixels: at a ratio of 2, (2, 2) becomes (4, 4). It
                // lies slightly past the first stop, hence the small tolerance in the check.
                const QRgb actual = image.pixel(QPoint(2, 2) * image.devicePixelRatio());
                EXPECT_TRUE(near(actual, expected, 3))
                    << std::hex << actual << " vs " << expected;
                // Takes the headers with it and leaves firstPage free for the next picture. The
                // controllers stay, as they belong to the fixture.
                delete box;
            }
        }
    }
}

TEST_F(FurnitureReviewTest, ToolFrames)
{
    // Declared outside the loops so that it outlives every scaffold built on it.
    OneToolLookup lookup;
    for (const ReviewLook& look : kAllLooks) {
        apply(look);
        struct Variant {
            const char* name;
            const char* toolId;
            bool tabs;
            bool dock;
            bool pill;
        };
        // The ids pick different lookup results: "tuner" has a tool and a drawn glyph, "chords"
        // has a tool but a null glyph, and "nope" has neither. The flags then add the optional
        // parts of the frame.
        const Variant variants[] = {
            {"plain", "tuner", false, false, false},
            {"tabs-dock-pill", "tuner", true, true, true},
            {"no-tool", "nope", false, false, false},
            {"icon-tabs", "chords", true, false, false},
        };
        for (const Variant& v : variants) {
            ToolHeaderParts parts;
            parts.actions = {new IconButton(QStringLiteral("tune"), QStringLiteral("Settings"))};
            if (v.pill)
                parts.pill = new ToolHeaderPill(QStringLiteral("96 BPM"));
            if (v.tabs) {
                auto* tabs = new QTabBar;
                // Stops the tab bar drawing its base line, which would otherwise show across the
                // header.
                tabs->setDrawBase(false);
                tabs->addTab(QStringLiteral("Guitar"));
                tabs->addTab(QStringLiteral("Ukulele"));
                parts.tabBar = tabs;
            }
            // Stays null for variants without a dock, which exercises the scaffold with no dock at
            // all.
            ToolDock* dock = nullptr;
            if (v.dock) {
                auto* play = new Button(QStringLiteral("Play"));
                play->setIconName(QStringLiteral("play_arrow"));
                auto* stop = new Button(QStringLiteral("Stop"), ButtonKind::tonal);
                dock = new ToolDock({play, stop});
                // The stretch takes the spare width, so the two buttons stay together at the start
                // of the row.
                dock->row()->addStretch(1);
            }
            auto* body = new TextLabel(QStringLiteral("The tool's body"), &TypeScale::bodyLarge);
            body->setAlignment(Qt::AlignCenter);
            auto* scaffold = new ToolScaffold(lookup, QString::fromLatin1(v.toolId), body, std::move(parts), dock);
            scaffold->setParent(firstPage);
            // A set size gives all variants the same frame. Passing keepSize to save below
            // preserves it, where adjustSize would shrink the scaffold to its hint.
            scaffold->resize(720, 460);
            scaffold->setAutoFillBackground(true);
            QPalette pal = scaffold->palette();
            pal.setColor(QPalette::Window, uiTheme().scaffoldBackground);
            scaffold->setPalette(pal);
            scaffold->show();
            settle();
            const QString name =
                QStringLiteral("toolFrame-%1-%2").arg(QLatin1String(v.name)).arg(QLatin1String(look.name));
            SCOPED_TRACE(name.toStdString());
            save(scaffold, name, true);
            delete scaffold;
        }
    }
}

TEST_F(FurnitureReviewTest, PageFurniture)
{
    for (const ReviewLook& look : kAllLooks) {
        apply(look);
        auto* more = new Button(QStringLiteral("See all"), ButtonKind::text);
        auto* label = new SectionLabel(QStringLiteral("Keep going"), more, QStringLiteral("Songs you touched this week"));
        auto* plain = new SectionLabel(QStringLiteral("From your archive"));
        auto* card = new QWidget;
        card->setAutoFillBackground(true);
        QPalette pal = card->palette();
        pal.setColor(QPalette::Window, uiColours().surfaceContainerHigh);
        card->setPalette(pal);
        // The card has no content to give it a height, so without a minimum it could collapse and
        // vanish from the picture.
        card->setMinimumHeight(80);
        auto* bodyColumn = new QWidget;
        auto* inner = new QVBoxLayout(bodyColumn);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(label);
        inner->addWidget(card);
        inner->addWidget(plain);
        // The limit of 480 is well below the 720 px canvas, so the body has to stay narrower than
        // the space offered. The width check after save relies on that difference.
        auto* body = new PageBody(bodyColumn, 480);
        auto* pillBox = new GradientBox;
        pillBox->setGradient(scrimmedGradient(heroGradientFromSeed(toArgb(uiColours().primary))));
        pillBox->setCornerRadii(CornerRadii::all(16));
        auto* pillRow = new QVBoxLayout(pillBox);
        pillRow->setContentsMargins(16, 16, 16, 16);
        pillRow->addWidget(new ToolHeaderPill(QStringLiteral("128 BPM")), 0, Qt::AlignLeft);
        auto* dock = new BottomDock({new Button(QStringLiteral("Save")), new Button(QStringLiteral("Cancel"),
                                                                               ButtonKind::text)});
        QWidget* box = canvas(720, {body, pillBox, dock}, 24, QMargins(0, 24, 0, 0));
        box->setParent(firstPage);
        box->show();
        settle();
        const QString name = QStringLiteral("pageFurniture-%1").arg(QLatin1String(look.name));
        SCOPED_TRACE(name.toStdString());
        save(box, name);
        // Read after save, which has settled the layout. The canvas has no side margins, so a body
        // that ignored its limit would be 720 wide here.
        EXPECT_EQ(bodyColumn->width(), 480);
        delete box;
    }
}

// Opens the picker over firstPage once for each of its two forms in every look, and grabs the
// window so that the page behind is in the picture as well.
TEST_F(FurnitureReviewTest, AccentPickerAndPackDialog)
{
    window.resize(720, 820);
    settle();
    for (const ReviewLook& look : kAllLooks) {
        apply(look);
        for (const bool sheet : {true, false}) {
            // The sheet shows under the classic pack, the dialog under any other; both are drawn
            // in the look's colours.
            await(scope.theme->setPack(sheet ? QStringLiteral("melvarra") : QStringLiteral("venueHaze")));
            // Colour, icon and image are set in both passes, so the sheet and the dialog open on
            // the same customised space.
            await(scope.theme->setSpaceColor(QStringLiteral("studio"), QColor::fromRgba(0xFF2F745F)));
            await(scope.theme->setSpaceIcon(QStringLiteral("studio"), QStringLiteral("patchbay")));
            await(scope.theme->setSpaceImage(QStringLiteral("studio"), QStringLiteral("img_1.png")));
            // The task is kept rather than awaited here, because the picture needs the picker
            // still open. It is awaited only once its route has been closed below.
            QCoro::Task<> picker =
                showAccentPicker(firstPage, scope, QStringLiteral("studio"), QStringLiteral("Studio card"));
            settle();
            const QString name = QStringLiteral("%1-%2").arg(
                sheet ? QStringLiteral("accentPicker") : QStringLiteral("packDialog"), QLatin1String(look.name));
            SCOPED_TRACE(name.toStdString());
            // Checked before the grab, so that the wrong form of the picker is never saved under
            // this name.
            ASSERT_NE(navigator->findChild<QWidget*>(sheet ? QStringLiteral("accentPicker") : QStringLiteral("packDialog")),
                nullptr);
            const QString path = reviewDir() + QLatin1Char('/') + name + QStringLiteral(".png");
            ASSERT_TRUE(window.grab().save(path));
            EXPECT_EQ(QImage(path).size(), window.size() * window.devicePixelRatio());
            EXPECT_EQ(richLabels(&window), QStringList());
            // The picker's route is the top one at this point. Closing it lets the pending task
            // finish, and the await and settle that follow leave nothing of it for the next pass.
            closeRouteOf(navigator->top()->content());
            await(std::move(picker));
            settle();
        }
    }
}

} // namespace
