#pragma once

#include "host/audio_encoder_channel.h"
#include "host/encoder_module_abi.h"

#include <QString>

#include <mutex>

// The conversion lives in a module of its own (libmelvarra_encoder.so beside data/libapp.so) so
// that FFmpeg and the hundred-odd libraries it pulls in are loaded on the first encode request,
// not at every start of the program.

// Opens the module on the first call that needs it, by absolute path (RTLD_NOW | RTLD_LOCAL);
// the handle is never closed. A module that cannot be opened fails that call with a text naming
// the file and the loader's reason, and the next call tries again. Thread-safe.
class EncoderModule
{
public:
    static inline const QString kFileName = QStringLiteral("libmelvarra_encoder.so");

    explicit EncoderModule(const QString& modulePath);
    EncoderModule(const EncoderModule&) = delete;
    EncoderModule& operator=(const EncoderModule&) = delete;

    bool transcode(const QString& src, const QString& dst, int kbps, QString* error);

    // The channel's conversion through the module at modulePath, loaded on its first call.
    static AudioEncoderChannel::Transcode lazyTranscode(const QString& modulePath);
    // The module's path beside the app library at appLibraryPath.
    static QString besideLibrary(const QString& appLibraryPath);

private:
    MelvarraEncoderEntry load(QString* error);

    const QString m_path;
    std::mutex m_mutex;
    MelvarraEncoderEntry m_entry = nullptr;
};
