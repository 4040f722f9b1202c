/*
 * Puts text on the system clipboard, or throws when there is none.
 */
#include "platform/linux_sharing.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

QCoro::Task<> LinuxSharing::copyText(QString text)
{
    // QGuiApplication::clipboard() needs a GUI application object; a console program has none and
    // gets null here.
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                                        : nullptr;
    if (!clipboard)
        throw std::runtime_error("The system clipboard is not available");
    clipboard->setText(text);
    co_return;
}
