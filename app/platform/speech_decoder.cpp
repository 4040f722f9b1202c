/*
 * Passes a run's audio to PocketSphinx in steps of 800 samples (50 ms) and decides after each step
 * whether the run is over. startRun opens an utterance and resets the counters, feed advances them
 * and may end the run, and finish ends it from outside. feed and finish do nothing for another
 * run's number or once the run has ended.
 */
#include "platform/speech_decoder.h"

#include "platform/pocketsphinx_on_demand.h"
#include "platform/speech_audio_source.h"

#include <sphinxbase/err.h>

#include <QtEndian>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// How finely the pause is measured.
constexpr qsizetype kStepSamples = SpeechAudioSource::kSampleRate / 20;

void silenceLibraryLog()
{
    // The log setting holds for the whole process, so the first decoder makes it for all.
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

} // namespace

SpeechDecoder::SpeechDecoder(const SpeechModel& model) : m_localeId(model.language.id)
{
    silenceLibraryLog();
    // Named variables keep the bytes alive while the call below reads the bare pointers.
    const QByteArray hmm = model.acousticModel.toLocal8Bit();
    const QByteArray lm = model.languageModel.toLocal8Bit();
    const QByteArray dict = model.dictionary.toLocal8Bit();
    m_config = cmdLnInitOnDemand()(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                           dict.constData(), "-logfn", "/dev/null", nullptr);
    if (!m_config)
        throw std::runtime_error("the speech model's settings could not be read");
    m_decoder = ps_init(m_config);
    if (!m_decoder) {
        // The destructor does not run when the constructor throws, so the settings are released
        // here.
        cmd_ln_free_r(m_config);
        throw std::runtime_error("the speech model could not be loaded");
    }
}

SpeechDecoder::~SpeechDecoder()
{
    endUtterance();
    ps_free(m_decoder);
    cmd_ln_free_r(m_config);
}

void SpeechDecoder::endUtterance()
{
    if (m_decoding)
        ps_end_utt(m_decoder);
    m_decoding = false;
}

QString SpeechDecoder::hypothesis()
{
    int32 score = 0;
    const char* words = ps_get_hyp(m_decoder, &score);
    return words ? QString::fromUtf8(words).trimmed() : QString();
}

void SpeechDecoder::startRun(int run, int pauseMs, int limitMs, bool partials)
{
    endUtterance();
    m_run = run;
    m_partials = partials;
    m_heard = false;
    // 3000 ms become 48000 samples. A 32-bit product would overflow above about 134 seconds.
    m_pauseSamples = qint64(pauseMs) * SpeechAudioSource::kSampleRate / 1000;
    m_limitSamples = qint64(limitMs) * SpeechAudioSource::kSampleRate / 1000;
    m_total = 0;
    m_silence = 0;
    m_lastPartial.clear();
    if (ps_start_utt(m_decoder) == 0)
        m_decoding = true;
}

SpeechDecoder::Events SpeechDecoder::feed(int run, const QByteArray& pcm16)
{
    Events events;
    if (run != m_run || !m_decoding)
        return events;
    // An odd last byte is dropped.
    const qsizetype count = pcm16.size() / 2;
    std::vector<int16> samples(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        samples[std::size_t(i)] = qFromLittleEndian<qint16>(pcm16.constData() + i * 2);
    for (qsizetype at = 0; at < count; at += kStepSamples) {
        const qsizetype n = std::min(kStepSamples, count - at);
        ps_process_raw(m_decoder, samples.data() + at, std::size_t(n), FALSE, FALSE);
        m_total += n;
        if (ps_get_in_speech(m_decoder)) {
            m_heard = true;
            m_silence = 0;
        } else if (m_heard) {
            // Only unbroken silence after speech adds up; any speech sets it back to zero.
            m_silence += n;
        }
        // With a pause of 3000 ms, 60 silent steps in a row end the run. The limit counts from the
        // run's start, leading silence included.
        if (m_heard && (m_silence >= m_pauseSamples || m_total >= m_limitSamples)) {
            endUtterance();
            // The detector takes the first second of a quiet room for speech while it adapts;
            // what yields no words was no speech.
            const QString words = hypothesis();
            if (words.isEmpty())
                events.timedOut = true;
            else
                events.final = words;
            return events;
        }
        // Before any speech, the shorter of the two limits ends the run.
        if (!m_heard && m_total >= std::min(m_pauseSamples, m_limitSamples)) {
            endUtterance();
            events.timedOut = true;
            return events;
        }
    }
    // Asked once per chunk, after its last step, and reported only when the words changed.
    if (m_partials && m_heard) {
        const QString words = hypothesis();
        if (!words.isEmpty() && words != m_lastPartial)
            events.partial = m_lastPartial = words;
    }
    return events;
}

std::optional<QString> SpeechDecoder::finish(int run)
{
    // No value means this run is not decoding; an empty text means it was, but gave no words.
    if (run != m_run || !m_decoding)
        return std::nullopt;
    endUtterance();
    return m_heard ? hypothesis() : QString();
}
