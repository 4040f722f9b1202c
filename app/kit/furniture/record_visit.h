#pragma once

#include <QString>
#include <QWidget>

class Preferences;

// Wraps a page's content and records the place as the last location the first time it shows
// (the save is not awaited; a failing save goes to the uncaught-error hook).
class RecordVisit final : public QWidget
{
    Q_OBJECT
public:
    RecordVisit(Preferences& preferences, QString kind, QString id, QString title, QWidget* child,
        QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Preferences& m_preferences;
    QString m_kind, m_id, m_title;
    QWidget* m_child;
    bool m_recorded = false;
};
