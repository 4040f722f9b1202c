#include "core/furniture/tool_scaffold.h"

#include "core/furniture/bottom_dock.h"

#include <QVBoxLayout>

ToolScaffold::ToolScaffold(const ToolLookup& tools, const QString& toolId, QWidget* body, ToolHeaderParts parts,
    ToolDock* dock, QWidget* parent)
    : QWidget(parent), m_header(new ToolHeader(tools, toolId, std::move(parts))), m_body(body), m_dock(dock)
{
    setObjectName(QStringLiteral("toolScaffold"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    if (m_body)
        column->addWidget(m_body, 1);
    else
        column->addStretch(1);
    if (m_dock)
        column->addWidget(m_dock);
}
