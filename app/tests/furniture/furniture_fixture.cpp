/*
 * Gives the furniture tests their page environment and fakes. FurnitureTest starts PageFixture
 * with a fixed clock and a TestScope, then points that scope at its own recording shell, so
 * requests made through the scope end up as text in calls. Tests place widgets on screen with
 * pushPage and check label formats with richLabels.
 */
#include "furniture_fixture.h"

#include "kit/theme/app_theme.h"
#include "kit/ui/navigator.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Stands in for a tool's drawn glyph.
class DrawnGlyph final : public QWidget
{
public:
    DrawnGlyph(int size, QColor colour) : m_colour(colour)
    {
        setObjectName(QStringLiteral("drawnGlyph"));
        setFixedSize(size, size);
    }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_colour, width() / 10.0));
        // The inset keeps the outline inside the widget: at size 24 the ellipse moves in by 24 / 8
        // = 3 px, and half of the 2.4 px pen is 1.2.
        p.drawEllipse(rect().adjusted(width() / 8, height() / 8, -width() / 8, -height() / 8));
    }

private:
    QColor m_colour;
};

} // namespace

void FakeShell::switchTo(int index, Navigator* nav)
{
    calls << QStringLiteral("switchTo %1 %2").arg(index).arg(nav ? QStringLiteral("nav") : QStringLiteral("none"));
}

void FakeShell::showLanding(Navigator* nav)
{
    calls << QStringLiteral("showLanding %1").arg(nav ? QStringLiteral("nav") : QStringLiteral("none"));
}

ToolInfo OneToolLookup::tuner()
{
    return {QStringLiteral("tuner"), QStringLiteral("Tuner"), QStringLiteral("Tuner"),
        QStringLiteral("Tune by ear with your mic"), QStringLiteral("graphic_eq"), QColor::fromRgba(0xFF388877)};
}

ToolInfo OneToolLookup::chords()
{
    return {QStringLiteral("chords"), QStringLiteral("Chord dictionary"), QStringLiteral("Chords"), QString(),
        QStringLiteral("piano"), QColor::fromRgba(0xFF43388A)};
}

std::optional<ToolInfo> OneToolLookup::toolById(const QString& id) const
{
    if (id == QLatin1String("tuner"))
        return tuner();
    if (id == QLatin1String("chords"))
        return chords();
    return std::nullopt;
}

QWidget* OneToolLookup::toolGlyph(const QString& id, int size, const QColor& colour) const
{
    // Only "tuner" has a glyph, so "chords" is a known tool without one. The glyph has no parent
    // yet and the caller must take it over.
    return id == QLatin1String("tuner") ? new DrawnGlyph(size, colour) : nullptr;
}

Theme classicLightTheme() { return AppTheme::light(QColor::fromRgba(0xFF4D7CFE)); }

QStringList richLabels(const QWidget* root)
{
    QStringList out;
    // Lets only PlainText through, so an AutoText label is listed even when its current text has
    // no tags. The root itself is not examined.
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (label->textFormat() != Qt::PlainText)
            out << (label->objectName().isEmpty() ? label->text() : label->objectName());
    return out;
}

FurnitureTest::FurnitureTest()
    : PageFixture({*LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 20, .hour = 12}),
          [](const TempHome& home, Clock&) { return std::make_unique<TestScope>(home.dataDir()); }, QSize(1000, 700)})
    , scope(scopeAs<TestScope>())
    , shell(scope.recordingShell)
{
    // The scope owns the recorder, so this pointer stays valid as long as the scope does.
    scope.shellControl = &shell;
}

QWidget* FurnitureTest::pushPage(QWidget* content, bool fill, const QString& name)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // Without fill the content gets no stretch and the spacer below takes the spare height, which
    // holds the content at the top.
    column->addWidget(content, fill ? 1 : 0);
    if (!fill)
        column->addStretch(1);
    navigator->pushRoute(new Route(RouteKind::page, page, name));
    settle();
    return page;
}
