#pragma once

#include "platform/speech_to_text.h"

#include <optional>

// A recogniser for tests: available or not, with the languages given. A listen opens a run and
// reports "listening" at once (unless told not to); statuses, errors and results are driven
// by hand, failures too.
class FakeSpeechToText final : public SpeechToText
{
public:
    void setAvailable(bool available) { m_available = available; }
    void setLanguages(QList<SpeechLanguage> languages) { m_languages = std::move(languages); }
    // initialize / locales / listen fail with message while it is set.
    void failInitialize(std::optional<QString> message) { m_initError = std::move(message); }
    void failLanguages(std::optional<QString> message) { m_languagesError = std::move(message); }
    void failListen(std::optional<QString> message) { m_listenError = std::move(message); }
    void setReportsListening(bool on) { m_reportsListening = on; }

    // What the recogniser would do on its own.
    void sayStatus(const QString& status);
    void sayError(const QString& error, bool permanent = false);
    void sayResult(const QString& words, bool final);
    // The run ends by itself (a pause or the time limit): "notListening".
    void endRun();

    int initializations() const { return m_initializations; }
    int listens() const { return m_listens; }
    int stops() const { return m_stops; }
    int cancels() const { return m_cancels; }
    const SpeechListenOptions& lastOptions() const { return m_lastOptions; }

    QCoro::Task<bool> initialize(StatusHandler status, ErrorHandler error) override;
    bool isInitialized() const override { return m_initialized; }
    void setHandlers(StatusHandler status, ErrorHandler error) override;
    QCoro::Task<> listen(SpeechListenOptions options, ResultHandler onResult) override;
    bool isListening() const override { return m_listening; }
    QCoro::Task<> stop() override;
    QCoro::Task<> cancel() override;
    QCoro::Task<QList<SpeechLanguage>> locales() override;

private:
    bool m_available = true;
    bool m_initialized = false;
    bool m_listening = false;
    bool m_reportsListening = true;
    QList<SpeechLanguage> m_languages;
    std::optional<QString> m_initError;
    std::optional<QString> m_languagesError;
    std::optional<QString> m_listenError;
    StatusHandler m_status;
    ErrorHandler m_error;
    ResultHandler m_result;
    SpeechListenOptions m_lastOptions;
    int m_initializations = 0;
    int m_listens = 0;
    int m_stops = 0;
    int m_cancels = 0;
};
