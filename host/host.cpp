#include "host/host.h"

#include "channel/messenger_abi_bridge.h"
#include "host/app_library.h"
#include "host/backing_store_prefault.h"
#include "host/encoder_module.h"
#include "host/first_frame_probe.h"
#include "host/heap_prefault.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <exception>

#include <dlfcn.h>

namespace {
MelvarraErrorHook g_errorHook = nullptr;

void reportError(const char* what)
{
    if (g_errorHook)
        g_errorHook(what);
    else
        std::fprintf(stderr, "melvarra: uncaught error: %s\n", what);
}
} // namespace

HostApplication::HostApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void HostApplication::setErrorHook(MelvarraErrorHook hook) { g_errorHook = hook; }

bool HostApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportError(e.what());
    } catch (...) {
        reportError("unknown exception");
    }
    return false;
}

Host::Host() = default;

Host::~Host()
{
    // Tearing down without a running loop must not leave a quit behind for a later loop.
    QObject::disconnect(m_quitOnDestroy);
    m_encoderChannel.reset();
    delete m_window;
}

QStringList Host::argumentsFrom(int argc, char** argv)
{
    QStringList out;
    for (int i = 1; i < argc; ++i) {
        QStringDecoder decode(QStringDecoder::System, QStringDecoder::Flag::Stateless);
        QString text = decode(QByteArrayView(argv[i]));
        out.append(decode.hasError() ? QString() : text);
    }
    return out;
}

QString Host::defaultLibraryPath()
{
    // The running program's file as QCoreApplication::applicationDirPath() finds it, but readable
    // before the application object exists: main() starts the library's opening first.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(program).absolutePath() + QStringLiteral("/data/libapp.so");
}

void Host::frameReady(void* host)
{
    auto* self = static_cast<Host*>(host);
    if (!self->m_window)
        return;
    // Shown on the loop turn after the app's first layout, never before.
    QTimer::singleShot(0, self->m_window, [self]() { self->m_window->show(); });
}

void Host::setHook(void*, MelvarraErrorHook hook) { HostApplication::setErrorHook(hook); }

int Host::start(const QString& libraryPath, const QStringList& args)
{
    AppLibraryOpening library(libraryPath);
    return start(library, args);
}

int Host::start(AppLibraryOpening& library, const QStringList& args)
{
    const QString& absolute = library.absolutePath();
    // The system font list takes milliseconds to read, and the session bus a round trip (or, where
    // there is none, a failed launch of one), as long as the library's opening may still take: all
    // at once, the first screen waits for the longest only. The font database and the bus connection
    // are thread-safe; the app's first font call and the first use of the bus (the accessibility
    // bridge, notifications) wait for these.
    m_fontListReader = std::jthread([]() { QFontDatabase::families(); });
    m_sessionBusConnector = std::jthread([]() { QDBusConnection::sessionBus(); });
    QString reason;
    m_library = library.wait(&reason);
    if (!m_library) {
        std::fprintf(stderr, "melvarra: cannot load the application library %s: %s\n", qPrintable(absolute),
                     qPrintable(reason));
        return 1;
    }
    auto entry = reinterpret_cast<MelvarraAppMain>(dlsym(m_library, MELVARRA_APP_ENTRY_NAME));
    if (!entry) {
        std::fprintf(stderr, "melvarra: %s has no entry point %s\n", qPrintable(absolute), MELVARRA_APP_ENTRY_NAME);
        return 1;
    }

    m_window = new QWidget;
    m_window->setObjectName(QStringLiteral("mainWindow"));
    m_window->setWindowTitle(QStringLiteral("Melvarra"));
    m_window->setGeometry(kLogicalX, kLogicalY, kLogicalWidth, kLogicalHeight);
    // The program lives as long as its main window: closing it destroys it and ends the loop,
    // whatever other top-level windows the app has open or hidden.
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    QApplication::setQuitOnLastWindowClosed(false);
    m_quitOnDestroy = QObject::connect(m_window, &QObject::destroyed, qApp, &QCoreApplication::quit);
    // Before the probe: its filter then sees the first paint first, and the probe's turn comes first.
    prefaultHeapAfterFirstFrame(m_window);
    installFirstFrameProbe(m_window);
    // Last, so its filter runs first: the store is present before anything else of the paint.
    prefaultBackingStoreOnPaint(m_window);
    // While the app builds its first screen, not in its first frame.
    makeBackingStoreAhead(m_window);

    for (const QString& a : args)
        m_argBytes.push_back(a.toUtf8());
    for (const QByteArray& b : m_argBytes)
        m_argv.push_back(b.constData());
    m_dataDir = QFileInfo(absolute).absolutePath().toUtf8();

    m_context.version = MELVARRA_HOST_CONTEXT_VERSION;
    m_context.argc = static_cast<int>(m_argv.size());
    m_context.argv = m_argv.data();
    m_context.dataDir = m_dataDir.constData();
    m_context.contentParent = m_window.data();
    m_context.frameReady = &Host::frameReady;
    m_context.host = this;
    m_context.setUncaughtErrorHook = &Host::setHook;
    // The window's channel, ready before the app's first call; FFmpeg is loaded on its first call.
    m_encoderChannel = std::make_unique<AudioEncoderChannel>(m_messenger, EncoderModule::lazyTranscode(
                                                                              EncoderModule::besideLibrary(absolute)));
    m_messengerAbi = exportMessenger(m_messenger);
    m_context.messenger = &m_messengerAbi;

    int code = 0;
    try {
        code = entry(&m_context);
    } catch (...) {
        code = -1;
    }
    if (code != 0) {
        std::fprintf(stderr, "melvarra: the application failed to start (code %d)\n", code);
        QObject::disconnect(m_quitOnDestroy);
        m_encoderChannel.reset();
        delete m_window;
        return 1;
    }
    return 0;
}

int Host::exec()
{
    // A window already closed has nothing left to wait for.
    const int code = m_window ? QCoreApplication::exec() : 0;
    // Store writes running on workers finish before the process ends.
    QThreadPool::globalInstance()->waitForDone();
    return code;
}

int Host::run(AppLibraryOpening& library, const QStringList& args)
{
    const int code = start(library, args);
    return code != 0 ? code : exec();
}
