/*
 * Checks when a widget may paint its own background as an optimisation without changing what is
 * seen. The main test builds each arrangement twice, with and without fillOverSolidBackdrop, grabs
 * both and compares the images, and also checks whether the widget was marked opaque. The second
 * test asks solidBackdrop directly which colour lies under a widget, or whether there is no single
 * answer.
 */
#include "ui_fixture.h"

#include "kit/ui/bottom_sheet.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/solid_backdrop.h"
#include "kit/ui/ui_theme.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A parent that paints a colour of its own under its children.
class PaintedHost final : public QWidget
{
protected:
    // The colour comes from paint code and not from the palette, so a child cannot work out its
    // backdrop and has to stay unfilled.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(200, 40, 40)); }
};

QWidget* holding(QWidget* host, QWidget* content)
{
    // Adding content to the layout makes host its parent, so deleting host deletes both. The
    // margins of 20 keep some of the host visible around the content.
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(content);
    return host;
}

// Some text on an otherwise bare widget, which fills itself only where that changes nothing.
QWidget* probe(bool fills)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("probe"));
    auto* text = new QLabel(QStringLiteral("Probe"), content);
    text->move(30, 30);
    // The content has no parent yet, so the decision to fill must wait until it has been placed.
    if (fills)
        fillOverSolidBackdrop(content);
    return content;
}

using SolidBackdropTest = UiTest;

TEST_F(SolidBackdropTest, AWidgetFillsOverItsBackdropOnlyWhereThatLeavesEveryPixelAsItWas)
{
    window.resize(800, 600);
    settle();
    std::unique_ptr<QWidget> plainWindow;
    // Keeps the task of each sheet until the test ends; the other cases add nothing here.
    std::vector<QCoro::Task<QVariant>> sheets;
    // A page of host (content itself when host is null) holding content.
    const auto onPage = [&](QWidget* host, QWidget* content) -> QWidget* {
        navigator->pushRoute(new Route(RouteKind::page, host ? holding(host, content) : content, QStringLiteral("host")));
        return &window;
    };
    const auto withSiblingBeneath = [] {
        auto* host = new QWidget;
        // Created before the content is added, so it lies lower in the stacking order. The content
        // overlaps it, and a fill would paint over it.
        auto* beneath = new QLabel(QStringLiteral("Beneath"), host);
        beneath->setAutoFillBackground(true);
        beneath->setGeometry(0, 0, 300, 300);
        return host;
    };
    const struct {
        const char* label;
        // Puts content in its host and answers the window to grab.
        std::function<QWidget*(QWidget* content)> place;
        bool opaque;
    } cases[] = {
        {"a page", [&](QWidget* content) { return onPage(nullptr, content); }, true},
        {"a bare container on a page", [&](QWidget* content) { return onPage(new QWidget, content); }, true},
        {"a plain window",
         [&](QWidget* content) {
             plainWindow = std::make_unique<QWidget>();
             holding(plainWindow.get(), content);
             plainWindow->resize(400, 300);
             plainWindow->show();
             return plainWindow.get();
         },
         true},
        {"a bottom sheet",
         [&](QWidget* content) {
             content->setMinimumHeight(200);
             sheets.push_back(showBottomSheet(firstPage, content, {.name = QStringLiteral("host")}));
             return &window;
         },
         false},
        {"a parent that paints", [&](QWidget* content) { return onPage(new PaintedHost, content); }, false},
        {"a sibling beneath", [&](QWidget* content) { return onPage(withSiblingBeneath(), content); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QImage shown[2];
        // The flag doubles as the index into shown: 0 is the reference without filling, 1 the
        // widget under test.
        for (const bool fills : {false, true}) {
            QWidget* content = probe(fills);
            QWidget* grabbed = c.place(content);
            settle();
            // The attribute tells Qt to skip painting what is beneath, so it may be set only where
            // the fill covers everything with the right colour.
            EXPECT_EQ(content->testAttribute(Qt::WA_OpaquePaintEvent), fills && c.opaque);
            shown[fills] = grabbed->grab().toImage();
            // Only the plain window case sets this; in the others the page or sheet is on the
            // navigator. Either way the first round is taken down before the second is built.
            if (plainWindow)
                plainWindow.reset();
            else
                navigator->pop();
            settle();
        }
        EXPECT_EQ(shown[true], shown[false]) << "the same pixels whether the widget fills or not";
    }
}

TEST_F(SolidBackdropTest, TheBackdropIsTheColourTheHostFills)
{
    QWidget content;
    EXPECT_EQ(solidBackdrop(&content), std::nullopt) << "a window has nothing under it";

    QWidget host;
    auto* inner = new QWidget(&host);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(10, 120, 30));
    host.setPalette(palette);
    EXPECT_EQ(solidBackdrop(inner), QColor(10, 120, 30)) << "a plain window fills its window colour";
    // The alpha of 128 is the only difference from the colour accepted above.
    palette.setColor(QPalette::Window, QColor(10, 120, 30, 128));
    host.setPalette(palette);
    EXPECT_EQ(solidBackdrop(inner), std::nullopt) << "a see-through fill lets what is under it show";

    auto* onPage = new QWidget;
    navigator->pushRoute(new Route(RouteKind::page, holding(new QWidget, onPage), QStringLiteral("host")));
    settle();
    EXPECT_EQ(solidBackdrop(onPage), uiTheme().scaffoldBackground) << "a page lies on the scaffold";
}

} // namespace
