#pragma once

// The offline mix engine and level tools started on workers. Each call copies its job record into the
// worker and answers at once; the future carries the answer or an AudioJobError.

#include "features/practice/dsp/demo_mix_engine.h"
#include "features/practice/jobs/audio_job.h"

#include <QFuture>
#include <QString>

// outPath once the mixdown is written.
QFuture<QString> mixTracksToWavAsync(MixJob job);
// The stem's length in ms, or 0 when nothing was written.
QFuture<qint64> renderStemToWavAsync(StemJob job);
// The take's new length in ms, or 0 when it was not a readable WAV (then it is untouched).
QFuture<qint64> alignWavHeadAsync(AlignJob job);
// True when the file was rewritten, false when it was left alone.
QFuture<bool> masterWavInPlaceAsync(QString path);
QFuture<bool> liftTakeLevelInPlaceAsync(QString path);
