#pragma once

#include "core/screen_wake.h"

#include <QObject>
#include <QString>

#include <optional>

// Keeps the screen awake through org.freedesktop.ScreenSaver on the session bus (Inhibit and
// UnInhibit with the answered cookie). Without a bus or a screen saver service it does nothing;
// errors are ignored. Switching off while the Inhibit answer is still on its way gives the cookie
// back as soon as it arrives.
class LinuxKeepAwake final : public QObject, public KeepAwakeFacility
{
    Q_OBJECT
public:
    // busAddress: a D-Bus address to use instead of the session bus (tests).
    explicit LinuxKeepAwake(std::optional<QString> busAddress = {}, QObject* parent = nullptr);
    ~LinuxKeepAwake() override;

    void setKeepAwake(bool on) override;

signals:
    // An Inhibit or UnInhibit call was answered (successfully or not).
    void answered();

private:
    bool connection();
    void inhibit();
    void unInhibit(uint cookie);

    std::optional<QString> m_busAddress;
    QString m_connectionName;
    bool m_wanted = false;
    bool m_inhibitPending = false;
    std::optional<uint> m_cookie;
};
