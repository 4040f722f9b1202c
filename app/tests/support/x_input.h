#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

struct _XDisplay;

// A user's hands on an X server: keys and the mouse through the XTest extension, so the program
// under test gets the same events a keyboard and a mouse would send, and screenshots of what it
// shows.
class XInput
{
public:
    explicit XInput(const QString& display);
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    // Empty when connected and the server has XTest; otherwise why not.
    QString error() const { return m_error; }

    // A key with its modifiers, written as X names them after "ctrl+", "shift+" or "alt+":
    // "ctrl+k", "Page_Down", "space", "shift+Tab". False for a name the keyboard lacks.
    bool key(const QString& chord);
    // Types printable ASCII text and newlines (Return), with Shift where the keyboard needs it.
    bool type(const QString& text);

    void moveTo(QPoint global);
    void press(int button = 1);
    void release(int button = 1);
    void click(QPoint global, int button = 1);

    // What the screen shows in area (device pixels); null when it cannot be read.
    QImage screenshot(const QRect& area);

private:
    bool tap(unsigned keycode, bool shift);
    void sync();

    _XDisplay* m_display = nullptr;
    QString m_error;
};
