#pragma once

#include "channel/local_messenger.h"
#include "channel/messenger_abi.h"
#include "host/audio_encoder_channel.h"
#include "main/app_entry.h"

#include <QApplication>
#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <thread>
#include <vector>

class AppLibraryOpening;

// The QApplication of the program: no exception escaping an event handler unwinds into Qt;
// it is handed to the hook the app installed (or printed when there is none).
class HostApplication : public QApplication
{
public:
    HostApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    static void setErrorHook(MelvarraErrorHook hook);
};

// The program's run: the main window, the app library loaded by absolute path, its entry
// called with the host context. Split into start() and exec() so tests can look in between.
class Host
{
public:
    static constexpr int kLogicalX = 10, kLogicalY = 10, kLogicalWidth = 1280, kLogicalHeight = 720;

    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Creates the hidden window, waits for the library's opening and calls its entry. 0 on
    // success; otherwise 1 after one line on stderr, and nothing is shown.
    int start(AppLibraryOpening& library, const QStringList& args);
    // start() on an opening of libraryPath begun here.
    int start(const QString& libraryPath, const QStringList& args);
    // Runs the event loop until the window is closed, then waits for running workers.
    int exec();
    // start() then exec().
    int run(AppLibraryOpening& library, const QStringList& args);

    // The main window; null before start() and once it was closed.
    QWidget* window() const { return m_window; }
    // The messenger of the method channels; the app reaches it through the context.
    BinaryMessenger& messenger() { return m_messenger; }

    // The arguments after the program name; one that does not decode in the locale is "".
    static QStringList argumentsFrom(int argc, char** argv);
    // <program dir>/data/libapp.so; needs no application object.
    static QString defaultLibraryPath();

private:
    static void frameReady(void* host);
    static void setHook(void* host, MelvarraErrorHook hook);

    // Declared before the window's channel: the channel goes first.
    LocalMessenger m_messenger;
    MelvarraMessenger m_messengerAbi{};
    std::unique_ptr<AudioEncoderChannel> m_encoderChannel;
    QPointer<QWidget> m_window;
    QMetaObject::Connection m_quitOnDestroy;
    // The app library's handle; never closed, the app's code runs until the process ends.
    void* m_library = nullptr;
    std::vector<QByteArray> m_argBytes;
    std::vector<const char*> m_argv;
    QByteArray m_dataDir;
    MelvarraHostContext m_context{};
    // Read the system font list and connect to the session bus while the library loads; joined
    // before the host goes.
    std::jthread m_fontListReader;
    std::jthread m_sessionBusConnector;
};
