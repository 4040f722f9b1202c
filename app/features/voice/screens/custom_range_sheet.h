#pragma once

#include "features/voice/warmup_range.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class DropDownField;

// The sheet's content: two note lists side by side whose rule keeps the low note below the high
// one, and "Use this range", which closes the sheet with true.
// Parts: "customRange.lowest", "customRange.highest" (their rows "….item.<index>"), "customRange.use".
class CustomRangeSheet final : public QWidget
{
    Q_OBJECT
public:
    explicit CustomRangeSheet(RootSpan start, QWidget* parent = nullptr);

    RootSpan range() const { return m_range; }

signals:
    void rangeChanged(RootSpan range);

private:
    void show(RootSpan range);

    RootSpan m_range;
    DropDownField* m_lowest;
    DropDownField* m_highest;
};

// Shows the sheet over context's navigator; the chosen pair when "Use this range" closed it,
// nothing when it was dismissed.
QCoro::Task<std::optional<RootSpan>> pickCustomRangeSheet(QWidget* context, RootSpan start);
