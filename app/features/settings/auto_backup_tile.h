#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class Preferences;
class QVBoxLayout;

// The automatic backups on the Backup page: on or off, when the last one was made and where,
// the last attempt's problem, and how often. Switching on, or choosing a frequency, makes a
// backup at once; while it runs both controls are disabled.
// Parts: "autoBackup.switch" (switch row), "autoBackup.problem", "autoBackup.frequency.0" (daily) and ".1" (weekly).
class AutoBackupTile final : public QWidget
{
    Q_OBJECT
public:
    explicit AutoBackupTile(Preferences& preferences, QWidget* parent = nullptr);

    bool running() const { return m_running; }
    // Reads every key again; the page calls it when it is shown again.
    void rebuild();

private:
    QCoro::Task<> runForced();

    Preferences& m_preferences;
    bool m_running = false;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
};
