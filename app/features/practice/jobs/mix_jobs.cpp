/*
 * Wraps blocking file tools in lambdas that own their input and passes them to startAudioJob,
 * which runs them on the pool and prefixes errors with the subject.
 */
#include "features/practice/jobs/mix_jobs.h"

#include "features/practice/dsp/mastering.h"

QFuture<QString> mixTracksToWavAsync(MixJob job)
{
    // Built before the call because the lambda's capture moves job away, and the order in which
    // arguments are evaluated is not fixed.
    std::string subject = "mixdown " + job.outPath;
    return startAudioJob(std::move(subject),
                         [job = std::move(job)] { return QString::fromStdString(mixTracksToWav(job)); });
}

QFuture<qint64> renderStemToWavAsync(StemJob job)
{
    std::string subject = "stem " + job.outPath;
    return startAudioJob(std::move(subject), [job = std::move(job)] { return qint64{renderStemToWav(job)}; });
}

QFuture<qint64> alignWavHeadAsync(AlignJob job)
{
    std::string subject = "head alignment " + job.path;
    return startAudioJob(std::move(subject), [job = std::move(job)] { return qint64{alignWavHead(job)}; });
}

QFuture<bool> masterWavInPlaceAsync(QString path)
{
    // The worker gets its own std::string, so nothing refers back to the caller's path.
    std::string file = path.toStdString();
    std::string subject = "mastering " + file;
    return startAudioJob(std::move(subject), [file = std::move(file)] { return masterWavInPlace(file); });
}

QFuture<bool> liftTakeLevelInPlaceAsync(QString path)
{
    std::string file = path.toStdString();
    std::string subject = "take level lift " + file;
    return startAudioJob(std::move(subject), [file = std::move(file)] { return liftTakeLevelInPlace(file); });
}
