/*
 * Runs audio conversions through a shared library that is opened only when the first conversion
 * asks for it. transcode() gets the entry point from load(), which opens the library and looks the
 * symbol up under the mutex, then serves the cached pointer. A failed load caches nothing, so the
 * next call starts over.
 */
#include "host/encoder_module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include <dlfcn.h>

EncoderModule::EncoderModule(const QString& modulePath) : m_path(QFileInfo(modulePath).absoluteFilePath()) {}

QString EncoderModule::besideLibrary(const QString& appLibraryPath)
{
    return QFileInfo(appLibraryPath).absoluteDir().filePath(kFileName);
}

AudioEncoderChannel::Transcode EncoderModule::lazyTranscode(const QString& modulePath)
{
    // The channel copies its conversion into every call: they all share the one module.
    auto module = std::make_shared<EncoderModule>(modulePath);
    return [module](const QString& src, const QString& dst, int kbps, QString* error) {
        return module->transcode(src, dst, kbps, error);
    };
}

MelvarraEncoderEntry EncoderModule::load(QString* error)
{
    // Held through the whole load, so two first calls at once open the module once; the conversion
    // itself runs after the lock is released.
    const std::lock_guard lock(m_mutex);
    if (m_entry)
        return m_entry;
    const QString prefix = QStringLiteral("the encoder module %1 ").arg(m_path);
    // Clears an error left by an earlier call, so the text read below belongs to this dlopen.
    dlerror();
    void* handle = dlopen(QFile::encodeName(m_path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        QString reason = text ? QString::fromLocal8Bit(text) : QString();
        // The loader names the file before its reason; the answer names it once.
        const QString filePrefix = m_path + QStringLiteral(": ");
        if (reason.startsWith(filePrefix))
            reason.remove(0, filePrefix.size());
        if (error)
            *error = prefix + QStringLiteral("cannot be loaded: ") +
                     (reason.isEmpty() ? QStringLiteral("unknown error") : reason);
        return nullptr;
    }
    auto entry = reinterpret_cast<MelvarraEncoderEntry>(dlsym(handle, MELVARRA_ENCODER_ENTRY_NAME));
    if (!entry) {
        if (error)
            *error = prefix + QStringLiteral("has no entry point " MELVARRA_ENCODER_ENTRY_NAME);
        dlclose(handle);
        return nullptr;
    }
    m_entry = entry;
    return m_entry;
}

bool EncoderModule::transcode(const QString& src, const QString& dst, int kbps, QString* error)
{
    const MelvarraEncoderEntry entry = load(error);
    // On a null entry load() has already filled in the reason, and && skips the call.
    return entry && entry(src, dst, kbps, error);
}
