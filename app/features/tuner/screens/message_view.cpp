/*
 * Builds a fixed column of icon, message and optional button in the constructor. The text is not
 * changed afterwards here, and a click on the button runs the caller's function.
 */
#include "features/tuner/screens/message_view.h"

#include "kit/ui/button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"

#include <QVBoxLayout>

MessageView::MessageView(const QString& icon, const QString& message, const QString& actionLabel,
    std::function<void()> action, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(16);
    // This stretch and the one at the end share the spare height, which centres the content
    // vertically.
    column->addStretch();
    column->addWidget(new IconLabel(icon, 64, &ColorScheme::onSurfaceVariant, this), 0, Qt::AlignHCenter);
    m_message = new TextLabel(message, &TypeScale::bodyLarge, &ColorScheme::onSurfaceVariant, this);
    m_message->setObjectName(QStringLiteral("tunerScreen.message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(480);
    // Centred and as wide as it may be, so that the wrapped lines get their full height.
    auto* row = new QHBoxLayout;
    row->addStretch(0);
    row->addWidget(m_message, 1);
    row->addStretch(0);
    column->addLayout(row);
    // Without a label no button is made and actionButton() answers null, even if an action was
    // passed.
    if (!actionLabel.isEmpty()) {
        m_action = new Button(actionLabel, ButtonKind::filled, this);
        m_action->setObjectName(QStringLiteral("tunerScreen.messageAction"));
        m_action->setIconName(QStringLiteral("settings"));
        connect(m_action, &QAbstractButton::clicked, this, [action = std::move(action)]() {
            // The action may be left out while a label is given, and calling an empty
            // std::function would throw.
            if (action)
                action();
        });
        column->addWidget(m_action, 0, Qt::AlignHCenter);
    }
    column->addStretch();
}

QString MessageView::message() const { return m_message->text(); }
