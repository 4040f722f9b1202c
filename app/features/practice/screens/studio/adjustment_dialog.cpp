/*
 * Lays out a heading, a rows layout that starts empty and a button line, which callers fill
 * afterwards through addRow and the two button methods. Child object names are built from the
 * dialog's name, so "x" gives "x.title" and "x." plus the part for a button. The size methods ask
 * the finished layout for its height, so the answer grows as rows are added.
 */
#include "features/practice/screens/studio/adjustment_dialog.h"

#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

AdjustmentDialog::AdjustmentDialog(const QString& name, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
{
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 16);
    column->setSpacing(14);
    auto* heading = new TextLabel(title, &TypeScale::headlineSmall, &ColorScheme::onSurface, this);
    heading->setObjectName(name + QStringLiteral(".title"));
    heading->setWordWrap(true);
    column->addWidget(heading);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(10);
    column->addLayout(m_rows);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    // The stretch goes in before any button, so later buttons land to its right, right-aligned in
    // call order.
    m_buttons->addStretch(1);
    column->addLayout(m_buttons);
}

void AdjustmentDialog::addRow(QWidget* row)
{
    row->setParent(this);
    m_rows->addWidget(row);
}

Button* AdjustmentDialog::addButton(const QString& label, ButtonKind kind, const QString& part, std::function<void()> action)
{
    auto* button = new Button(label, kind, this);
    button->setObjectName(m_name + QLatin1Char('.') + part);
    // The action is called without a test, and an empty std::function throws when called, so
    // callers must pass a real one.
    connect(button, &Button::clicked, this, [action = std::move(action)] { action(); });
    m_buttons->addWidget(button);
    return button;
}

Button* AdjustmentDialog::addCloseButton(const QString& label, ButtonKind kind, const QString& part)
{
    auto* button = new Button(label, kind, this);
    button->setObjectName(m_name + QLatin1Char('.') + part);
    connect(button, &Button::clicked, this, [this] { closeRouteOf(this, true); });
    m_buttons->addWidget(button);
    return button;
}

QSize AdjustmentDialog::sizeHint() const
{
    return {420, heightForWidth(420)};
}

int AdjustmentDialog::heightForWidth(int width) const
{
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->sizeHint().height();
}
