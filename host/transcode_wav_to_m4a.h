#pragma once

#include <QString>

// WAV → AAC in an MPEG-4 file on FFmpeg, with Media Foundation's steps, limits and texts: a
// failed step answers "<step> failed (hr=0x<FFmpeg error as unsigned 32-bit hex>)", e.g. a
// missing source "open source failed (hr=0xfffffffe)". Steps in order: "MFStartup" (nothing to
// start here), "open source", "get source type", the rate/channel check, "create sink",
// "configure AAC stream", "read sample", "write sample", "finalize".

// Accepts 16-bit integer PCM at 44,100 or 48,000 Hz with one or two channels; the output keeps
// the rate and channel count, its bitrate from aacBitsPerSecond(kbps) and its container from
// dst's extension. Streams in encoder frames, logs nothing, leaves a partial dst on failure.
// On failure error (when given) holds the text. Thread-safe; one call per thread at a time.
// A long 16-bit WAV is encoded in fixed stretches on `workers` threads (every core when 0); the
// bytes written do not depend on the number.
bool TranscodeWavToM4a(const QString& src, const QString& dst, int kbps, QString* error, int workers = 0);

// Sets *error (when given) to step + " failed (hr=0x" + hex + ")" and answers false.
bool FormatStepError(QString* error, const char* step, int status);

// The AAC bitrate for a requested kbps: up to 96 → 96,000, up to 128 → 128,000, up to 160 →
// 160,000, above → 192,000 bits per second.
int aacBitsPerSecond(int kbps);
