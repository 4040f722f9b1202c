#pragma once

#include <QStringList>
#include <QtGlobal>

#include <mutex>

// The debug-console lines written while alive, in order. One at a time: the lines are kept where
// Qt's message handler (a plain function) can reach them.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        lines().clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { append(text); });
    }
    ~ConsoleCapture() { qInstallMessageHandler(m_previous); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    QStringList taken() const
    {
        std::lock_guard lock(mutex());
        return lines();
    }
    void clear()
    {
        std::lock_guard lock(mutex());
        lines().clear();
    }

protected:
    // For captures that put lines of other origins in the same list.
    static void append(const QString& line)
    {
        std::lock_guard lock(mutex());
        lines().append(line);
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    QtMessageHandler m_previous = nullptr;
};
