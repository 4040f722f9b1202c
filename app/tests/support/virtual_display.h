#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <optional>

struct _XDisplay;

// A private X server (Xvfb) for one test, watched the way a window manager watches it: it
// sees top-level windows being mapped and can ask one to close, as the title bar's close
// button does (WM_DELETE_WINDOW).
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Empty when the server runs and is connected; otherwise why not.
    QString error() const { return m_error; }
    // The DISPLAY value of the server, ":<n>".
    QString name() const { return m_name; }

    struct MappedWindow {
        unsigned long id = 0;
        QString title;
        QRect geometry; // device pixels
    };
    // The next top-level window that gets mapped. Nothing when client ends first or the
    // deadline (a guard against a hung program, not a measurement) passes first.
    std::optional<MappedWindow> waitForMappedWindow(QProcess& client, int deadlineMs);
    // Sends the window the close request of the window-manager protocol.
    bool requestClose(unsigned long window);
    // Starts a small window manager (openbox, with its stock settings) on the display and waits
    // until it manages the screen; empty when it does, otherwise why not.
    QString startWindowManager();

private:
    std::optional<MappedWindow> nextMappedWindow();
    QString windowTitle(unsigned long window);

    QProcess m_server;
    QProcess m_windowManager;
    QTemporaryDir m_windowManagerConfig;
    _XDisplay* m_display = nullptr;
    QString m_name;
    QString m_error;
};
