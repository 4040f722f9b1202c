/*
 * Shows a centred title and answers both navigation requests alike, by popping the navigator to
 * its first page. The requested index is ignored, and a null navigator makes the request do
 * nothing.
 */
#include "app/empty_shell_page.h"

#include "core/ui/navigator.h"
#include "core/ui/text_label.h"

#include <QVBoxLayout>

EmptyShellPage::EmptyShellPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shell.placeholder"));
    auto* column = new QVBoxLayout(this);
    auto* name = new TextLabel(QStringLiteral("Melvarra"), &TypeScale::headlineMedium, &ColorScheme::onSurfaceVariant);
    name->setObjectName(QStringLiteral("shell.placeholder.title"));
    // The label was made without a parent; adding it to this page's layout gives it one.
    column->addWidget(name, 0, Qt::AlignCenter);
}

void EmptyShellPage::switchTo(int, Navigator* nav)
{
    if (nav)
        nav->popUntilFirst();
}

void EmptyShellPage::showLanding(Navigator* nav)
{
    if (nav)
        nav->popUntilFirst();
}

void EmptyShellPage::backRequested()
{
    // There is no space to step back from yet.
}
