/*
 * Stacks rows with thin lines between them in a card, and lets the settings pages show a snack bar
 * or push a page from a context widget.
 */
#include "features/settings/settings_card.h"

#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

class Divider final : public QWidget
{
public:
    Divider() { setFixedHeight(1); }

protected:
    // The colour is looked up at each paint, so a repaint is enough after a theme change.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), uiColours().outlineVariant); }
};

} // namespace

SettingsCard::SettingsCard(bool flat, QWidget* parent) : Card(parent), m_column(new QVBoxLayout(this))
{
    if (flat)
        setColour(Qt::transparent);
    m_column->setContentsMargins(0, flat ? 0 : 4, 0, flat ? 0 : 4);
    m_column->setSpacing(0);
}

QWidget* SettingsCard::addRow(QWidget* row)
{
    // The count is raised after the test: the first row sees 0 and gets no divider, the second
    // sees 1.
    QWidget* divider = m_rows++ > 0 ? addDivider() : nullptr;
    m_column->addWidget(row);
    return divider;
}

QWidget* SettingsCard::addDivider()
{
    auto* divider = new Divider;
    m_column->addWidget(divider);
    return divider;
}

void showSettingsSnack(QWidget* context, const QString& text)
{
    if (!isStillShown(QPointer<QWidget>(context)))
        return;
    if (SnackBarHost* host = SnackBarHost::of(context))
        host->show(text);
}

void pushSettingsPage(QWidget* context, QWidget* page, const QString& name)
{
    Navigator* navigator = Navigator::of(context);
    if (!navigator) {
        // No route takes the page over here, so it is deleted; callers must not use page after
        // this call.
        delete page;
        return;
    }
    navigator->pushRoute(new Route(RouteKind::page, page, name));
}
