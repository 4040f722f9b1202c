#pragma once

#include "models/setlist.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QVBoxLayout;
class SetlistController;
class TextField;

// "Prep checklist": the tasks with their checkboxes and remove buttons, the packing suggestions
// not yet on the list, and a field for one's own; every change is stored at once. Parts
// "checklist.<part>": progress, task.<n>, task.<n>.remove, suggestion.<label>, input, add.
class ChecklistSheet final : public QWidget
{
    Q_OBJECT
public:
    ChecklistSheet(SetlistController& controller, std::shared_ptr<Setlist> gig, QWidget* parent = nullptr);

    static const QStringList& packingSuggestions();

private:
    void refresh();
    void add(const QString& label);
    std::shared_ptr<Setlist> current() const;

    SetlistController& m_controller;
    std::shared_ptr<Setlist> m_gig;
    QVBoxLayout* m_list;
    TextField* m_input;
};

QCoro::Task<> showChecklistSheet(QWidget* context, SetlistController& controller, std::shared_ptr<Setlist> gig);
