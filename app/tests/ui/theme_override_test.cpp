/*
 * Gives one page a theme of its own and checks that the widgets under it use that theme while the
 * rest of the window keeps the process theme. The fixture places one label on the page and one
 * directly on the window, and most tests compare palette colours before and after
 * ThemeOverride::set and clear. Widgets that join the page later, a text field's editor and the
 * deletion of a page with an override are covered too.
 */
#include "ui_fixture.h"

#include "kit/ui/surface.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/theme_override.h"
#include "kit/ui/ui_theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

class ThemeOverrideTest : public UiTest
{
protected:
    ThemeOverrideTest()
    {
        UiTheme::instance().setTheme(classicLight());
        page = pushPage(QStringLiteral("stage"));
        auto* column = new QVBoxLayout(page);
        onPage = new TextLabel(QStringLiteral("Verse"), &TypeScale::bodyLarge, &ColorScheme::onSurface);
        column->addWidget(onPage);
        // Its parent is the window, not the page, so an override on the page must not reach it.
        outside = new TextLabel(QStringLiteral("Elsewhere"), &TypeScale::bodyLarge, &ColorScheme::onSurface, &window);
    }

    static QColor shownColour(const TextLabel* label) { return label->palette().color(QPalette::WindowText); }

    QWidget* page;
    TextLabel* onPage;
    TextLabel* outside;
};

TEST_F(ThemeOverrideTest, OnlyWidgetsUnderThePageTakeItsTheme)
{
    const Theme dark = classicDark();
    const Theme light = classicLight();
    // If both themes shared this colour, the comparisons below would pass without proving
    // anything.
    ASSERT_NE(dark.colors.onSurface, light.colors.onSurface);

    ThemeOverride::set(page, dark);
    EXPECT_EQ(shownColour(onPage), dark.colors.onSurface);
    EXPECT_EQ(coloursOf(onPage).surface, dark.colors.surface);
    EXPECT_EQ(shownColour(outside), light.colors.onSurface);
    EXPECT_EQ(coloursOf(outside).surface, light.colors.surface);

    ThemeOverride::clear(page);
    EXPECT_EQ(shownColour(onPage), light.colors.onSurface);
    EXPECT_EQ(ThemeOverride::above(onPage), nullptr);
}

TEST_F(ThemeOverrideTest, TheOverrideOutlastsAProcessThemeChangeAndFollowsItsOwnChanges)
{
    const Theme dark = classicDark();
    ThemeOverride::set(page, dark);
    // A third theme, so a label that wrongly followed the process theme would show neither dark
    // nor its former colours.
    UiTheme::instance().setTheme(packTheme("neonGarage"));
    EXPECT_EQ(shownColour(onPage), dark.colors.onSurface);

    const Theme light = classicLight();
    // A second set on the same page replaces the first, with no clear between them.
    ThemeOverride::set(page, light);
    EXPECT_EQ(shownColour(onPage), light.colors.onSurface);
}

TEST_F(ThemeOverrideTest, AContainerBuiltElsewhereTakesThePageThemeBeforeItShows)
{
    const Theme dark = classicDark();
    ThemeOverride::set(page, dark);

    // Built without a parent, as screens build their rows, then placed under the page.
    auto* row = new QWidget;
    auto* rowLayout = new QVBoxLayout(row);
    auto* nested = new TextLabel(QStringLiteral("Chorus"), &TypeScale::bodyLarge, &ColorScheme::onSurface);
    auto* surface = new Surface(&ColorScheme::surfaceContainer);
    auto* plain = new QScrollArea;
    rowLayout->addWidget(nested);
    rowLayout->addWidget(surface);
    rowLayout->addWidget(plain);
    // Confirms that the row starts in the process theme, so the dark colours further down must
    // come from joining the page.
    EXPECT_NE(shownColour(nested), dark.colors.onSurface);

    // The layout gives the row its new parent here, and settle delivers the events that follow
    // from it.
    page->layout()->addWidget(row);
    settle();
    EXPECT_TRUE(nested->isVisible());
    EXPECT_EQ(shownColour(nested), dark.colors.onSurface);
    EXPECT_EQ(surface->colour(), dark.colors.surfaceContainer);
    // Plain Qt widgets take the page's palette too (the app's style sheet stops it passing down).
    EXPECT_EQ(plain->palette().color(QPalette::Window), dark.palette().color(QPalette::Window));
    EXPECT_EQ(plain->viewport()->palette().color(QPalette::Base), dark.palette().color(QPalette::Base));

    ThemeOverride::clear(page);
    // QApplication::palette(plain) is the default for that widget's class, which is what it should
    // return to once the override is gone.
    EXPECT_EQ(plain->palette().color(QPalette::Window), QApplication::palette(plain).color(QPalette::Window));
}

TEST_F(ThemeOverrideTest, ATextFieldWritesInThePageThemeAndBackInTheProcessTheme)
{
    auto* field = new TextField(QStringLiteral("name"));
    field->setText(QStringLiteral("Verse"));
    page->layout()->addWidget(field);
    settle();
    // Compared as rgba, since the selection colour is the primary at 0.35 opacity and rgb would
    // drop the alpha.
    const auto shown = [&](QPalette::ColorRole role) { return field->edit()->palette().color(role).rgba(); };
    const auto selection = [](const Theme& t) { return withOpacity(t.colors.primary, 0.35).rgba(); };
    const Theme light = classicLight();
    const Theme dark = classicDark();
    EXPECT_EQ(shown(QPalette::Text), light.colors.onSurface.rgba());
    EXPECT_EQ(shown(QPalette::Highlight), selection(light));

    ThemeOverride::set(page, dark);
    settle();
    EXPECT_EQ(shown(QPalette::Text), dark.colors.onSurface.rgba());
    EXPECT_EQ(shown(QPalette::Highlight), selection(dark));

    ThemeOverride::clear(page);
    settle();
    EXPECT_EQ(shown(QPalette::Text), light.colors.onSurface.rgba());
    EXPECT_EQ(shown(QPalette::Highlight), selection(light));
}

TEST_F(ThemeOverrideTest, ThePageTakesItsThemeAwayWhenItGoes)
{
    auto* other = new QWidget(&window);
    ThemeOverride::set(other, classicDark());
    // No clear is called: deleting the widget has to drop its override, or anyActive would stay
    // true.
    delete other;
    EXPECT_FALSE(ThemeOverride::anyActive());
    EXPECT_EQ(coloursOf(onPage).onSurface, classicLight().colors.onSurface);
}

} // namespace
