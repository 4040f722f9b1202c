#include "host/host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <exception>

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
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/libapp.so");
}

void Host::frameReady(void* host)
{
    auto* self = static_cast<Host*>(host);
    // Shown on the loop turn after the app's first layout, never before.
    QTimer::singleShot(0, self->m_window, [self]() {
        if (self->m_window)
            self->m_window->show();
    });
}

void Host::setHook(void*, MelvarraErrorHook hook) { HostApplication::setErrorHook(hook); }

int Host::start(const QString& libraryPath, const QStringList& args)
{
    const QString absolute = QFileInfo(libraryPath).absoluteFilePath();
    m_library.setFileName(absolute);
    if (!m_library.load()) {
        std::fprintf(stderr, "melvarra: cannot load the application library %s: %s\n", qPrintable(absolute),
                     qPrintable(m_library.errorString()));
        return 1;
    }
    auto entry = reinterpret_cast<MelvarraAppMain>(m_library.resolve(MELVARRA_APP_ENTRY_NAME));
    if (!entry) {
        std::fprintf(stderr, "melvarra: %s has no entry point %s\n", qPrintable(absolute), MELVARRA_APP_ENTRY_NAME);
        return 1;
    }

    m_window = new QWidget;
    m_window->setObjectName(QStringLiteral("mainWindow"));
    m_window->setWindowTitle(QStringLiteral("Melvarra"));
    m_window->setGeometry(kLogicalX, kLogicalY, kLogicalWidth, kLogicalHeight);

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

    int code = 0;
    try {
        code = entry(&m_context);
    } catch (...) {
        code = -1;
    }
    if (code != 0) {
        std::fprintf(stderr, "melvarra: the application failed to start (code %d)\n", code);
        delete m_window;
        return 1;
    }
    return 0;
}

int Host::exec()
{
    const int code = QCoreApplication::exec();
    // Store writes running on workers finish before the process ends.
    QThreadPool::globalInstance()->waitForDone();
    return code;
}

int Host::run(const QString& libraryPath, const QStringList& args)
{
    const int code = start(libraryPath, args);
    return code != 0 ? code : exec();
}
