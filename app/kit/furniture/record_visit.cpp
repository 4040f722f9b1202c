/*
 * Starts one LastLocation::save from the first show event, so a page that is built but never shown
 * is not recorded.
 */
#include "kit/furniture/record_visit.h"

#include "core/async.h"
#include "kit/furniture/last_location.h"

#include <QVBoxLayout>

RecordVisit::RecordVisit(Preferences& preferences, QString kind, QString id, QString title, QWidget* child,
    QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_kind(std::move(kind))
    , m_id(std::move(id))
    , m_title(std::move(title))
    , m_child(child)
{
    setObjectName(QStringLiteral("recordVisit"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

void RecordVisit::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_recorded)
        return;
    // Set before the save starts, so showing the page again after a hide writes nothing more, even
    // if that save fails.
    m_recorded = true;
    // save takes the id before the kind, unlike this constructor; both are QString, so the
    // compiler would not notice a swap.
    fireAndForget(LastLocation::save(m_preferences, m_id, m_kind, m_title));
}
