#include "ui_fixture.h"

#include "kit/ui/navigator.h"
#include "kit/ui/ui_theme.h"

#include <QFileDialog>
#include <QPalette>
#include <QPushButton>

namespace {

// The fill the theme's style sheet gives a push button; a button it does not reach keeps the
// palette's own button colour.
QRgb buttonFill(QPushButton* button)
{
    button->ensurePolished();
    return button->palette().color(QPalette::Active, QPalette::Button).rgb();
}

// In the dark look the application's style sheet styles the buttons of the app's pages, but the
// file dialog opened over the same window (Qt's own, as the platform opens it) keeps its plain
// buttons.
TEST_F(UiTest, StyleSheetReachesPagesButNotTheFileDialog)
{
    const Theme dark = classicDark();
    UiTheme::instance().setTheme(dark);
    const QRgb filled = dark.components.filledButton.background.rgb();

    QWidget* page = pushPage(QStringLiteral("page"));
    auto* save = new QPushButton(QStringLiteral("Save"), page);
    EXPECT_EQ(buttonFill(save), filled);

    auto* dialog = new QFileDialog(&window);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QPushButton* button : buttons)
        EXPECT_NE(buttonFill(button), filled) << button->text().toStdString();
    delete dialog;
    UiTheme::instance().setTheme(classicLight());
}

} // namespace
