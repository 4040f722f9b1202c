#pragma once

#include "platform/speech_models.h"

#include <QByteArray>

#include <memory>
#include <optional>

struct ps_decoder_s;
struct cmd_ln_s;

// One loaded PocketSphinx model and the run it decodes. Every call comes from the recogniser's
// one worker thread. Time is counted in samples, so a run ends the same way whether the audio
// comes live or from a file at once.
class SpeechDecoder
{
public:
    // What one chunk changed.
    struct Events {
        QString partial;              // new words so far (partials asked, while speech runs)
        std::optional<QString> final; // the run ended after speech: the words heard
        bool timedOut = false;        // the run ended without words
    };

    // Loads the model (a second or two); throws std::runtime_error when it cannot be read.
    explicit SpeechDecoder(const SpeechModel& model);
    ~SpeechDecoder();
    SpeechDecoder(const SpeechDecoder&) = delete;
    SpeechDecoder& operator=(const SpeechDecoder&) = delete;

    const QString& localeId() const { return m_localeId; }

    void startRun(int run, int pauseMs, int limitMs, bool partials);
    Events feed(int run, const QByteArray& pcm16);
    // Ends the run: the words heard so far, none when that run is not the one decoding.
    std::optional<QString> finish(int run);

private:
    QString hypothesis();
    void endUtterance();

    QString m_localeId;
    cmd_ln_s* m_config = nullptr;
    ps_decoder_s* m_decoder = nullptr;

    int m_run = 0;
    bool m_decoding = false;
    bool m_partials = false;
    bool m_heard = false;
    qint64 m_pauseSamples = 0;
    qint64 m_limitSamples = 0;
    qint64 m_total = 0;
    qint64 m_silence = 0;
    QString m_lastPartial;
};
