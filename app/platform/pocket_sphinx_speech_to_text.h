#pragma once

#include "platform/speech_audio_source.h"
#include "platform/speech_decoder.h"
#include "platform/speech_to_text.h"

#include <QObject>
#include <QThreadPool>

#include <memory>

class MicrophoneRecording;
class MicrophoneSpeechSource;
class Preferences;

// The "speech to text" facility on PocketSphinx with the models installed on this machine: one
// language per model folder. Making it loads nothing; initialize loads a model on a worker.
// The decoder runs on one worker thread, fed chunks of the source as plain records; a run
// ends after a pause that follows speech (a final result), without speech within the pause
// limit ("error_speech_timeout"), or at the listen limit, and always releases the source.
class PocketSphinxSpeechToText final : public QObject, public SpeechToText
{
    Q_OBJECT
public:
    PocketSphinxSpeechToText(QString modelsFolder, std::unique_ptr<SpeechAudioSource> source);
    // The product's: the microphone facility, the input device chosen in the preferences once
    // they are handed over with usePreferences.
    PocketSphinxSpeechToText(QString modelsFolder, std::shared_ptr<MicrophoneRecording> microphone);
    ~PocketSphinxSpeechToText() override;

    void usePreferences(Preferences* preferences);

    QCoro::Task<bool> initialize(StatusHandler status, ErrorHandler error) override;
    bool isInitialized() const override { return m_decoder != nullptr; }
    void setHandlers(StatusHandler status, ErrorHandler error) override;
    QCoro::Task<> listen(SpeechListenOptions options, ResultHandler onResult) override;
    bool isListening() const override { return m_listening; }
    QCoro::Task<> stop() override;
    QCoro::Task<> cancel() override;
    QCoro::Task<QList<SpeechLanguage>> locales() override;

private:
    void feed(int run, const QByteArray& pcm16);
    void onEvents(int run, const SpeechDecoder::Events& events);
    void endRun();
    void status(const QString& text);
    void error(const QString& text, bool permanent);
    const SpeechModel* modelFor(const std::optional<QString>& localeId) const;

    QString m_modelsFolder;
    std::unique_ptr<SpeechAudioSource> m_source;
    Preferences* m_preferences = nullptr;
    QThreadPool m_worker;
    QList<SpeechModel> m_models;
    std::shared_ptr<SpeechDecoder> m_decoder; // used on the worker only, once made
    StatusHandler m_status;
    ErrorHandler m_error;
    ResultHandler m_onResult;
    bool m_partials = false;
    bool m_listening = false;
    int m_run = 0;
};
