/*
 * Runs a throwaway Xvfb server and watches its root window over one Xlib connection. The
 * constructor starts the server, reads its display number, connects and asks for map events; the
 * other public operations then work on that connection. When setup fails, the reason is kept as
 * text and the connection stays null, which those operations check first. A client has to be
 * started after construction for its windows to be noticed.
 */
#include "support/virtual_display.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <X11/Xlib.h>

namespace {
// Applies to each wait separately: starting the process and getting the display number may take 30
// seconds each.
constexpr int kStartDeadlineMs = 30000;
}

VirtualDisplay::VirtualDisplay()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed (tools/setup installs it)");
        return;
    }
    // -displayfd picks a free display and writes its number once the server accepts clients,
    // so parallel tests never share one and nothing waits on a guess. A fixed DPI keeps Qt's
    // own scale at 1.
    m_server.setProgram(xvfb);
    // Descriptor 1 is the server's standard output, which the loop below reads.
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("2560x1600x24"), QStringLiteral("-dpi"), QStringLiteral("96")});
    // Merged channels would mix server warnings into the display number.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    if (!m_server.waitForStarted(kStartDeadlineMs)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return;
    }
    QByteArray number;
    const QDeadlineTimer deadline(kStartDeadlineMs);
    // The number can arrive in pieces, such as "1" and then "2\n", so only the newline marks it
    // complete. A server that exits ends the loop early.
    while (!number.contains('\n') && m_server.state() == QProcess::Running && !deadline.hasExpired()) {
        m_server.waitForReadyRead(int(deadline.remainingTime()));
        number += m_server.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_error = QStringLiteral("Xvfb gave no display number: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        return;
    }
    m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    m_display = XOpenDisplay(m_name.toLatin1().constData());
    if (!m_display) {
        m_error = QStringLiteral("cannot connect to the X server ") + m_name;
        return;
    }
    // Before any client starts: every top-level map from now on is seen.
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    // Waits until the server has handled the selection. A client uses its own connection and could
    // otherwise map a window first.
    XSync(m_display, False);
}

// Ends the server's clients before the server: the window manager, then this connection, then
// Xvfb. Each process is asked to terminate and killed only if it ignores that for 30 seconds; the
// last wait collects a killed one.
VirtualDisplay::~VirtualDisplay()
{
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        if (!m_windowManager.waitForFinished(kStartDeadlineMs))
            m_windowManager.kill();
        m_windowManager.waitForFinished();
    }
    if (m_display)
        XCloseDisplay(m_display);
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(kStartDeadlineMs))
            m_server.kill();
        m_server.waitForFinished();
    }
}

std::optional<VirtualDisplay::MappedWindow> VirtualDisplay::waitForMappedWindow(QProcess& client, int deadlineMs)
{
    if (!m_display)
        return std::nullopt;
    // Maps that are already queued come first. Events Xlib has read no longer make the socket
    // readable, so the notifier would not report them.
    std::optional<MappedWindow> found = nextMappedWindow();
    if (found)
        return found;
    QEventLoop loop;
    QSocketNotifier readable(ConnectionNumber(m_display), QSocketNotifier::Read);
    // The socket also wakes for other events, so the loop goes on until a map turns up.
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&]() {
        found = nextMappedWindow();
        if (found)
            loop.quit();
    });
    QObject::connect(&client, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(deadlineMs, &loop, &QEventLoop::quit);
    // A client that has already ended will not emit finished again, and the loop would run to the
    // deadline. The client must therefore be started before this call.
    if (client.state() != QProcess::NotRunning)
        loop.exec();
    return found;
}

// Reads what the server sent (Xlib may already hold some of it) up to the first top-level map.
std::optional<VirtualDisplay::MappedWindow> VirtualDisplay::nextMappedWindow()
{
    // XNextEvent blocks on an empty queue, so it is called only while XPending reports something.
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // Override-redirect windows, such as menus and tooltips, bypass the window manager and do
        // not count.
        if (event.type != MapNotify || event.xmap.override_redirect)
            continue;
        MappedWindow found;
        found.id = event.xmap.window;
        found.title = windowTitle(found.id);
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        // MapNotify carries no geometry, so it is asked for here. The position is relative to the
        // parent, which for a child of the root means screen coordinates.
        XGetGeometry(m_display, found.id, &root, &x, &y, &width, &height, &border, &depth);
        found.geometry = QRect(x, y, int(width), int(height));
        return found;
    }
    return std::nullopt;
}

QString VirtualDisplay::windowTitle(unsigned long window)
{
    const Atom netName = XInternAtom(m_display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    // The length is in 32-bit units, so at most 4096 bytes are read. A window without the property
    // gets an empty title.
    if (XGetWindowProperty(m_display, window, netName, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        XFree(data);
    }
    return title;
}

bool VirtualDisplay::requestClose(unsigned long window)
{
    if (!m_display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers to the client that created the window. A true
    // result says the request was sent, not that the window closed.
    const bool sent = XSendEvent(m_display, window, False, NoEventMask, &event) != 0;
    XFlush(m_display);
    return sent;
}

QString VirtualDisplay::startWindowManager()
{
    if (!m_display)
        return m_error;
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        return QStringLiteral("openbox is not installed (tools/setup installs it)");
    // An empty configuration home: the stock settings, never the developer's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_windowManagerConfig.path());
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setProgram(openbox);
    m_windowManager.setArguments({QStringLiteral("--sm-disable")});
    m_windowManager.setProcessChannelMode(QProcess::SeparateChannels);
    m_windowManager.start();
    if (!m_windowManager.waitForStarted(kStartDeadlineMs))
        return QStringLiteral("openbox did not start: ") + m_windowManager.errorString();
    // A window manager owns the WM_S<screen> selection once it manages the screen.
    const Atom managed = XInternAtom(m_display, "WM_S0", False);
    const QDeadlineTimer deadline(kStartDeadlineMs);
    while (XGetSelectionOwner(m_display, managed) == None) {
        // The short wait is both the 50 ms pause between polls and the check that openbox is still
        // alive.
        if (m_windowManager.waitForFinished(50) || deadline.hasExpired())
            return QStringLiteral("openbox did not take the screen: ") +
                   QString::fromLocal8Bit(m_windowManager.readAllStandardError());
    }
    return {};
}
