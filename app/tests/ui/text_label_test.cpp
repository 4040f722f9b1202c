#include "kit/ui/text_label.h"
#include "ui_fixture.h"

#include <QVBoxLayout>

using TextLabelTest = UiTest;

// A page built in place is laid out before it has a size, so its labels get no height; a label
// polished or moved then, under the app's style sheet, must keep the margins it was given.
TEST_F(TextLabelTest, KeepsItsMarginsWhenStyledBeforeItHasAnArea)
{
    const QMargins margins(16, 4, 16, 0);
    QWidget* page = pushPage(QStringLiteral("page"));
    auto* hidden = new QWidget(page);
    hidden->hide();
    auto* shownLater = new TextLabel(QStringLiteral("ROOT"), &TypeScale::labelSmall, &ColorScheme::onSurface, hidden);
    shownLater->setContentsMargins(margins);
    shownLater->setGeometry(0, 0, 100, 0);
    hidden->show();
    ASSERT_TRUE(shownLater->testAttribute(Qt::WA_WState_Polished));
    EXPECT_EQ(shownLater->contentsMargins(), margins);

    QWidget built;
    auto* column = new QVBoxLayout(&built);
    auto* moved = new TextLabel(QStringLiteral("TYPE"), &TypeScale::labelSmall);
    moved->setContentsMargins(margins);
    column->addWidget(moved);
    moved->setGeometry(0, 0, 100, 0);
    moved->setParent(page);
    EXPECT_EQ(moved->contentsMargins(), margins);

    // One that has its area is styled as before.
    moved->setGeometry(0, 0, 100, 30);
    moved->setParent(hidden);
    EXPECT_EQ(moved->contentsMargins(), margins);
}
