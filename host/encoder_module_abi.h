#pragma once

#include <QString>

// What libmelvarra_encoder.so exports: one function, same meaning as TranscodeWavToM4a. Both
// sides are built in this tree with the same compiler and Qt, so Qt types may cross.
using MelvarraEncoderEntry = bool (*)(const QString& src, const QString& dst, int kbps, QString* error);
#define MELVARRA_ENCODER_ENTRY_NAME "melvarra_encoder_wav_to_m4a"
