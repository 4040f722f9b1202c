#include "kit/ui/theme_override.h"

#include "kit/ui/ui_theme.h"

#include <QCoreApplication>
#include <QHash>
#include <QWidget>

#include <optional>

namespace {
// Marks the widgets whose palette the override set, so clearing gives back only those.
constexpr const char* kPaletteMark = "themeOverridePalette";

// Plain Qt widgets under the page take the look from the palette. Under the application's style
// sheet a parent's palette does not reach its children, so each one gets it; widgets that set
// their own palette are left alone.
void markPalette(QWidget* w, const QPalette& palette);

void setSubtreePalette(QWidget* page, const std::optional<QPalette>& palette)
{
    QList<QWidget*> widgets = page->findChildren<QWidget*>();
    widgets.prepend(page);
    for (QWidget* w : widgets) {
        const bool marked = w->property(kPaletteMark).toBool();
        if (!palette) {
            if (marked) {
                w->setPalette(QPalette());
                w->setProperty(kPaletteMark, false);
            }
        } else {
            markPalette(w, *palette);
        }
    }
}

void markPalette(QWidget* w, const QPalette& palette)
{
    if (w->property(kPaletteMark).toBool() || !w->testAttribute(Qt::WA_SetPalette)) {
        w->setPalette(palette);
        w->setProperty(kPaletteMark, true);
    }
}

// While any page has an override, widgets placed under one later take its palette before they
// first show.
class LatePaletteFilter final : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (const Theme* theme = ThemeOverride::above(w))
                markPalette(w, theme->palette());
        }
        return false;
    }
};

LatePaletteFilter*& lateFilter()
{
    static LatePaletteFilter* filter = nullptr;
    return filter;
}

// Looked up on every paint: a hash keyed by page beats a property or child search per ancestor.
QHash<const QWidget*, ThemeOverride*>& registry()
{
    static auto* pages = new QHash<const QWidget*, ThemeOverride*>;
    return *pages;
}
} // namespace

ThemeOverride::ThemeOverride(QWidget* page, const Theme& theme) : QObject(page), m_page(page), m_theme(theme)
{
    registry().insert(page, this);
    if (!lateFilter() && QCoreApplication::instance()) {
        lateFilter() = new LatePaletteFilter;
        QCoreApplication::instance()->installEventFilter(lateFilter());
    }
}

ThemeOverride::~ThemeOverride()
{
    registry().remove(m_page);
    if (registry().isEmpty() && lateFilter()) {
        delete lateFilter();
        lateFilter() = nullptr;
    }
}

void ThemeOverride::set(QWidget* page, const Theme& theme)
{
    if (ThemeOverride* existing = registry().value(page))
        existing->m_theme = theme;
    else
        new ThemeOverride(page, theme);
    setSubtreePalette(page, theme.palette());
    notifySubtree(page);
}

void ThemeOverride::clear(QWidget* page)
{
    delete registry().value(page);
    setSubtreePalette(page, std::nullopt);
    notifySubtree(page);
}

const Theme* ThemeOverride::above(const QWidget* w)
{
    if (registry().isEmpty())
        return nullptr;
    for (; w; w = w->parentWidget()) {
        if (ThemeOverride* found = registry().value(w))
            return &found->m_theme;
    }
    return nullptr;
}

bool ThemeOverride::anyActive() { return !registry().isEmpty(); }

QEvent::Type ThemeOverride::changedEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void ThemeOverride::notifySubtree(QWidget* page)
{
    QList<QWidget*> widgets = page->findChildren<QWidget*>();
    widgets.prepend(page);
    for (QWidget* w : widgets) {
        QEvent event(changedEvent());
        QCoreApplication::sendEvent(w, &event);
        w->update();
    }
}

const Theme& themeOf(const QWidget* w)
{
    if (const Theme* scoped = ThemeOverride::above(w))
        return *scoped;
    return uiTheme();
}
