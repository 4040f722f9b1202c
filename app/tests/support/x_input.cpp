/*
 * Sends keyboard and mouse input to an X server through XTest and reads the screen back. Key names
 * and characters become keycodes through the server's current keyboard mapping, and each action
 * ends with a round trip to the server. The pointer methods need an open connection, so error()
 * has to be checked before they are used.
 */
#include "support/x_input.h"

#include <QStringList>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <vector>

XInput::XInput(const QString& display)
{
    m_display = XOpenDisplay(display.toLatin1().constData());
    if (!m_display) {
        m_error = QStringLiteral("cannot connect to the X server ") + display;
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_display, &event, &error, &major, &minor))
        m_error = QStringLiteral("the X server ") + display + QStringLiteral(" has no XTest extension");
}

XInput::~XInput()
{
    if (m_display)
        XCloseDisplay(m_display);
}

// Each event reaches the server before the next is made, as a hand's would.
void XInput::sync() { XSync(m_display, False); }

bool XInput::tap(unsigned keycode, bool shift)
{
    // XTest takes a delay as its last argument; CurrentTime is 0, so events are sent at once.
    const unsigned shiftCode = XKeysymToKeycode(m_display, XK_Shift_L);
    if (shift)
        XTestFakeKeyEvent(m_display, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(m_display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(m_display, shiftCode, False, CurrentTime);
    sync();
    return true;
}

bool XInput::key(const QString& chord)
{
    if (!m_display)
        return false;
    // The last part is the key and the rest are modifiers: "ctrl+shift+Tab" gives "Tab" with ctrl
    // and shift.
    QStringList parts = chord.split(QLatin1Char('+'));
    const QString name = parts.takeLast();
    const KeySym sym = XStringToKeysym(name.toLatin1().constData());
    // No key has code 0, so it stands for both an unknown name and a symbol the keyboard lacks.
    const unsigned code = sym == NoSymbol ? 0 : XKeysymToKeycode(m_display, sym);
    if (code == 0)
        return false;
    // Codes are collected before anything is pressed, so an unknown modifier returns false with no
    // key left held.
    std::vector<unsigned> held;
    for (const QString& modifier : parts) {
        const char* modifierName = modifier == QLatin1String("ctrl")    ? "Control_L"
                                   : modifier == QLatin1String("shift") ? "Shift_L"
                                   : modifier == QLatin1String("alt")   ? "Alt_L"
                                                                        : nullptr;
        if (!modifierName)
            return false;
        held.push_back(XKeysymToKeycode(m_display, XStringToKeysym(modifierName)));
    }
    for (unsigned modifier : held)
        XTestFakeKeyEvent(m_display, modifier, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    // Released in reverse, so the first modifier pressed is the last one up.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
    sync();
    return true;
}

bool XInput::type(const QString& text)
{
    if (!m_display)
        return false;
    // Characters go out one by one, so on false the ones before the refused character have already
    // been typed.
    for (const QChar c : text) {
        // Latin-1 keysyms are the characters' own codes.
        const KeySym sym = c == QLatin1Char('\n') ? XK_Return : KeySym(c.unicode());
        if (c != QLatin1Char('\n') && (c.unicode() < 0x20 || c.unicode() > 0x7e))
            return false;
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        if (code == 0)
            return false;
        // Level 0 is the key's symbol without Shift. On a US layout "a" matches it and is tapped
        // plain, while "A" differs and gets Shift.
        tap(code, XkbKeycodeToKeysym(m_display, code, 0, 0) != sym);
    }
    return true;
}

void XInput::moveTo(QPoint global)
{
    XTestFakeMotionEvent(m_display, 0, global.x(), global.y(), CurrentTime);
    sync();
}

void XInput::press(int button)
{
    XTestFakeButtonEvent(m_display, unsigned(button), True, CurrentTime);
    sync();
}

void XInput::release(int button)
{
    XTestFakeButtonEvent(m_display, unsigned(button), False, CurrentTime);
    sync();
}

void XInput::click(QPoint global, int button)
{
    moveTo(global);
    press(button);
    release(button);
}

QImage XInput::screenshot(const QRect& area)
{
    if (!m_display || area.isEmpty())
        return {};
    // The area must lie within the screen, or the server answers with a BadMatch error.
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), area.x(), area.y(), unsigned(area.width()),
        unsigned(area.height()), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage shot(area.size(), QImage::Format_RGB32);
    // XGetPixel deals with the image's byte order and row padding. The top byte is forced to
    // opaque because a 24-bit pixel carries no alpha.
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            shot.setPixel(x, y, QRgb(XGetPixel(image, x, y)) | 0xFF000000u);
    XDestroyImage(image);
    return shot;
}
