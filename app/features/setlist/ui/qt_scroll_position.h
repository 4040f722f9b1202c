#pragma once

#include "features/setlist/stage/scroll_position.h"

#include <QPointer>
#include <QVariantAnimation>

class QAbstractScrollArea;

// A scroll area's vertical bar as the stage's scroll position. Not laid out until an area is
// attached; animations ease out cubically (at once under reduced motion) and any jump stops them.
class QtScrollPosition final : public ScrollPosition
{
    Q_OBJECT
public:
    explicit QtScrollPosition(QObject* parent = nullptr);

    // The area to drive; nullptr detaches.
    void attach(QAbstractScrollArea* area);

    bool isLaidOut() const override;
    double offset() const override;
    double maxExtent() const override;
    void jumpTo(double offset) override;
    void animateTo(double target, int ms) override;

private:
    void setOffset(double offset);

    QPointer<QAbstractScrollArea> m_area;
    // The bar holds whole pixels; slow scrolling moves by fractions of one per frame, so the
    // exact offset is kept while the bar still shows it.
    double m_offset = 0;
    QVariantAnimation m_animation;
    QList<QMetaObject::Connection> m_connections;
};
