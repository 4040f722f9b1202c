// Renders every kit component in four themes into build/ui-review/ for people to look at.
#include "ui_fixture.h"

#include "kit/theme/colour/gradient_ops.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/card.h"
#include "kit/ui/chip.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/gradient_box.h"
#include "kit/ui/icon_keys.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_prompt.h"
#include "kit/ui/ui_theme.h"

#include "build_tree.h"
#include "support/review_looks.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QVBoxLayout>

#include <functional>

namespace {

// A page as screens build them: a title and a few lines, so scrims and sheets have something over.
QWidget* samplePage()
{
    // The page is made without a parent, and Stage hands it to the first route.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(new TextLabel(QStringLiteral("Songs"), &TypeScale::headlineMedium, &ColorScheme::onSurface));
    for (const char* line : {"Midnight Ferry", "Paper Lanterns", "Salt & Cedar"}) {
        auto* card = new Card;
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 12, 16, 12);
        inner->addWidget(new TextLabel(QString::fromUtf8(line), &TypeScale::titleMedium, &ColorScheme::onSurface));
        inner->addWidget(new TextLabel(QStringLiteral("Edited 3h ago"), &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant));
        // The popup-menu scene anchors its menu to the first Card it finds on this page, so at
        // least one card must remain.
        column->addWidget(card);
    }
    // Takes up the spare height, so the cards keep their natural size at the top instead of being
    // spread over the page.
    column->addStretch(1);
    return page;
}

// The window of one picture: a navigator with a first page and a snack-bar host.
struct Stage {
    // The page becomes the navigator's first route, which is why popUntilFirst() later closes
    // whatever a scene opened and leaves the page itself. The layout is activated by hand so that
    // the navigator has its real size before a scene puts anything over it.
    explicit Stage(QSize size, QWidget* page)
    {
        window.resize(size);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        snackBars = new SnackBarHost(&window);
        firstPage = page;
        navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("page")));
        window.show();
        layout->activate();
        settle();
    }
    QWidget window;
    Navigator* navigator;
    SnackBarHost* snackBars;
    QWidget* firstPage;
};

QWidget* cardsPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* header = new GradientBox;
    // The gradient is worked out once from the primary colour at this moment and then stored in
    // the box. The theme therefore has to be set before the page is built, as the test does.
    const LinearGradient gradient = scrimmedGradient(heroGradientFromSeed(toArgb(uiColours().primary)));
    header->setGradient(gradient);
    header->setCornerRadii(CornerRadii::all(24));
    // The glow takes the middle colour of the finished gradient, scrim included, so it matches
    // what the header really shows.
    header->setShadow(glowShadow(toQColor(gradient.middleColor())));
    header->setFixedHeight(120);
    auto* headerText = new QVBoxLayout(header);
    headerText->setContentsMargins(20, 16, 20, 16);
    auto* title = new TextLabel(QStringLiteral("Studio"), &TypeScale::headlineSmall);
    // Both header texts get fixed colours because they lie on the gradient and not on a surface of
    // the colour scheme. The subtitle's alpha of 220 out of 255 makes it about 86% opaque.
    title->setColour(Qt::white);
    title->setWeight(700);
    auto* subtitle = new TextLabel(QStringLiteral("Demos, takes and mixes"), &TypeScale::bodyMedium);
    subtitle->setColour(QColor(255, 255, 255, 220));
    headerText->addWidget(title);
    headerText->addWidget(subtitle);
    headerText->addStretch(1);
    column->addWidget(header);
    // This comes on top of the column's own spacing of 16, so 24 px separate the header from the
    // cards.
    column->addSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    for (int i = 0; i < 2; ++i) {
        auto* card = new Card;
        // Only the second card is clickable, which puts both variants side by side in one picture.
        card->setClickable(i == 1);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 16, 16, 16);
        inner->addWidget(new IconLabel(i == 0 ? QStringLiteral("lyrics") : QStringLiteral("graphic_eq"), 28, &ColorScheme::primary));
        inner->addWidget(new TextLabel(i == 0 ? QStringLiteral("Lyrics card") : QStringLiteral("Clickable card"),
            &TypeScale::titleMedium, &ColorScheme::onSurface));
        auto* body = new TextLabel(QStringLiteral("Surface container high, radius 24, no elevation; children are clipped."),
            &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
        // Lets the sentence break into lines within a card that has only about half of the page's
        // width.
        body->setWordWrap(true);
        inner->addWidget(body);
        row->addWidget(card);
    }
    column->addLayout(row);
    column->addStretch(1);
    return page;
}

QWidget* chipsAndButtonsPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    const char* labels[] = {"Verse", "Chorus", "Bridge", "Outro"};
    // The four chips cover three looks: "Chorus" is selected, "Outro" carries a glyph, and the
    // other two are plain.
    for (int i = 0; i < 4; ++i) {
        auto* chip = new Chip(QString::fromLatin1(labels[i]));
        chip->setSelected(i == 1);
        if (i == 3)
            chip->setIconName(QStringLiteral("music_note"));
        chips->addWidget(chip);
    }
    // Swallows the remaining width, so the chips stay at their own size on the left; the row of
    // buttons ends the same way.
    chips->addStretch(1);
    column->addLayout(chips);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(new Button(QStringLiteral("Filled"), ButtonKind::filled));
    buttons->addWidget(new Button(QStringLiteral("Tonal"), ButtonKind::tonal));
    buttons->addWidget(new Button(QStringLiteral("Outlined"), ButtonKind::outlined));
    buttons->addWidget(new Button(QStringLiteral("Text"), ButtonKind::text));
    auto* withIcon = new Button(QStringLiteral("Record"), ButtonKind::filled);
    withIcon->setIconName(QStringLiteral("mic"));
    buttons->addWidget(withIcon);
    auto* disabled = new Button(QStringLiteral("Disabled"), ButtonKind::filled);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // No text is set, so the field is pictured in its empty state together with its label, hint,
    // note and icon.
    auto* field = new TextField(QStringLiteral("sample"));
    field->setLabel(QStringLiteral("Title"));
    field->setHint(QStringLiteral("Untitled song"));
    field->setNote(QStringLiteral("Shown on the song's card."));
    field->setIconName(QStringLiteral("edit_note"));
    column->addWidget(field);
    column->addStretch(1);
    return page;
}

QWidget* iconsPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(12);
    QStringList glyphs;
    // The result of each lookup is dereferenced unchecked, here and in the next loop, so every key
    // in the two lists must have a glyph.
    for (const QString& key : appearanceIconKeys())
        glyphs << *appearanceIconGlyph(key);
    for (const QString& key : spaceCardIconKeys())
        glyphs << *spaceCardIconGlyph(key);
    glyphs << QStringLiteral("home_repair_service") << QStringLiteral("speed");
    int i = 0;
    for (const QString& glyph : glyphs) {
        // Ten glyphs go in a row: number 23, counted from 0, lands in row 2, column 3.
        grid->addWidget(new IconLabel(glyph, 28, &ColorScheme::onSurfaceVariant), i / 10, i % 10);
        ++i;
    }
    // By now `i` is the number of glyphs, and the stretch goes to a row below the last one used.
    // With 23 glyphs rows 0 to 2 are filled and row 3 takes the spare height, so the icons stay
    // together at the top.
    grid->setRowStretch(i / 10 + 1, 1);
    return page;
}

QWidget* progressPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    // The equal stretches above and below keep the indicator in the middle of the page's height.
    auto* progress = new CircularProgress;
    column->addWidget(progress, 0, Qt::AlignCenter);
    column->addStretch(1);
    return page;
}

// Called anew each time the sheet scene opens, since the content belongs to one stage only. Its
// buttons are there to be seen; nothing is connected to them.
QWidget* sheetContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(12);
    auto* heading = new TextLabel(QStringLiteral("Recording"), &TypeScale::titleMedium, &ColorScheme::onSurface);
    heading->setWeight(700);
    column->addWidget(heading);
    auto* body = new TextLabel(QStringLiteral("A bottom sheet with a drag handle on surface container low; top corners of 28."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addWidget(new Button(QStringLiteral("Rename"), ButtonKind::tonal));
    row->addWidget(new Button(QStringLiteral("Share"), ButtonKind::outlined));
    row->addStretch(1);
    column->addLayout(row);
    return content;
}

// One picture to take. `page` runs first and returns a new widget without a parent; `open` then
// gets the finished stage and may be empty when the page alone is the picture. The name becomes
// part of the file name, so it has to be unique and fit for a path. The size is both that of the
// window and the one expected of the saved image.
struct Scene {
    const char* name;
    QSize size;
    std::function<QWidget*()> page;
    std::function<void(Stage&)> open; // what lies over the page
};

// The list is built at the first call and reused for every theme. It therefore holds functions and
// not widgets: each look needs new ones, as a stage takes its widgets with it.
const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> list{
        {"cards", {720, 420}, cardsPage, {}},
        {"chips-buttons-field", {720, 300}, chipsAndButtonsPage, {}},
        {"icons", {520, 260}, iconsPage, {}},
        {"progress", {360, 240}, progressPage, {}},
        {"snack-bar", {600, 360}, samplePage,
            [](Stage& s) {
                s.snackBars->show(QStringLiteral("Song moved to the trash"), SnackBarAction{QStringLiteral("Undo"), [] {}});
            }},
        {"bottom-sheet", {600, 480}, samplePage,
            [](Stage& s) {
                auto task = showBottomSheet(s.firstPage, sheetContent(), {.showDragHandle = true});
                Q_UNUSED(task); // ends when the stage closes the sheet
            }},
        {"prompt-dialog", {600, 480}, samplePage,
            [](Stage& s) {
                // The local task object goes away when this function returns, yet the dialog has
                // to stay open for the picture. It is closed later, when the test pops the
                // navigator back to its first route.
                auto task = promptForText(s.firstPage, QStringLiteral("96"));
                Q_UNUSED(task);
            }},
        {"alert-dialog", {600, 480}, samplePage,
            [](Stage& s) {
                auto* dialog = new AlertDialog(QStringLiteral("sample"));
                dialog->setIconName(QStringLiteral("palette"));
                dialog->setTitle(QStringLiteral("Colours come with your theme"));
                dialog->setMessage(QStringLiteral("Accent and space colours are part of the Venue Haze theme. Switch back to "
                                                  "the classic Melvarra look to pick your own."));
                dialog->addAction(QStringLiteral("Keep Venue Haze"), ButtonKind::text, false);
                dialog->addAction(QStringLiteral("Use classic"), ButtonKind::filled, true);
                // The dialog is complete, with icon, texts and both actions, before it is shown,
                // so the picture needs no further step after opening.
                auto task = showDialog(s.firstPage, dialog);
                Q_UNUSED(task);
            }},
        {"popup-menu", {600, 400}, samplePage,
            [](Stage& s) {
                // findChild() returns null if the page has no Card. On the sample page the match
                // is the first song's card, because direct children are searched in the order they
                // were added.
                auto* anchor = s.firstPage->findChild<Card*>();
                // Only "Share" passes two further flags; the other entries leave them at their
                // defaults, so the picture shows both forms.
                auto task = showPopupMenu(anchor,
                    {{QStringLiteral("rename"), QStringLiteral("Rename"), QStringLiteral("edit")},
                        {QStringLiteral("share"), QStringLiteral("Share"), QStringLiteral("share"), true, true},
                        {QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("delete")}});
                Q_UNUSED(task);
            }},
    };
    return list;
}

// Adds nothing to UiTest but gives the pictures a suite name of their own, by which they can be
// run or left out.
class ReviewRenderTest : public UiTest
{
};

// Takes one picture for every pair of look and scene, named after both: scene "cards" in a look
// called "x" is saved as "cards-x.png". Files from an earlier run are overwritten.
TEST_F(ReviewRenderTest, EveryKitComponentIsRenderedInFourThemes)
{
    const QString folder = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    // mkpath() also creates missing parent folders and succeeds when the folder is already there.
    // Without it none of the pictures could be saved, so the test stops here on failure.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const ReviewLook& look : kAllLooks) {
        // The theme is set before any page of this look is built, because some colours are read
        // only once during building.
        UiTheme::instance().setTheme(reviewTheme(look));
        for (const Scene& scene : scenes()) {
            SCOPED_TRACE(std::string(scene.name) + " " + look.name);
            // The page is built before the constructor of Stage runs. The stage lives for one
            // round of the loop, so no scene sees the widgets of the one before.
            Stage stage(scene.size, scene.page());
            if (scene.open)
                scene.open(stage);
            // Whatever the scene opened has to be in place before the labels are read and the
            // window is drawn.
            settle();
            EXPECT_EQ(richLabels(&stage.window), QStringList()) << "every label shows plain text";
            const QString file = folder
                + QStringLiteral("/%1-%2.png").arg(QString::fromLatin1(scene.name), QString::fromLatin1(look.name));
            // grab() draws the widgets into a pixmap and does not read the screen, so other
            // windows cannot get into the picture.
            ASSERT_TRUE(stage.window.grab().save(file));
            QImageReader reader(file);
            // Fails if the content's minimum size made the window grow beyond the scene. It also
            // presumes a device pixel ratio of 1: at 2, the 720 by 420 scene would be saved as
            // 1440 by 840.
            EXPECT_EQ(reader.size(), scene.size);
            // Close what was opened so its task ends before the stage goes.
            stage.navigator->popUntilFirst();
            // The snack bar is shown by its own host and is no route, so popping the navigator
            // does not remove it. The call is made for every scene, including those that showed no
            // bar.
            stage.snackBars->hideCurrent();
            settle();
        }
    }
    // The theme is shared by the whole process; this keeps the last look from carrying over into
    // tests that run later.
    UiTheme::instance().setTheme(classicLight());
}

} // namespace
