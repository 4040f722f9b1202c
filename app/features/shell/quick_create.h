#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// The rows of the create button's sheet; a click closes the sheet with the row's result
// ("song", "record" or "demo"). Parts: "quickCreate.<result>".
class QuickCreateSheet final : public QWidget
{
    Q_OBJECT
public:
    explicit QuickCreateSheet(QWidget* parent = nullptr);
};

// Opens the sheet over context's navigator; none when it was dismissed.
QCoro::Task<std::optional<QString>> showQuickCreate(QWidget* context);
