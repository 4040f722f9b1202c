#pragma once

#include "platform/speech_to_text.h"

#include <optional>

// A recogniser for tests: available or not, with the languages given; failures by hand.
class FakeSpeechToText final : public SpeechToText
{
public:
    void setAvailable(bool available) { m_available = available; }
    void setLanguages(QList<SpeechLanguage> languages) { m_languages = std::move(languages); }
    // start / languages fail with message while it is set.
    void failStart(std::optional<QString> message) { m_startError = std::move(message); }
    void failLanguages(std::optional<QString> message) { m_languagesError = std::move(message); }
    int starts() const { return m_starts; }

    QCoro::Task<bool> start() override;
    QCoro::Task<QList<SpeechLanguage>> languages() override;

private:
    bool m_available = true;
    QList<SpeechLanguage> m_languages;
    std::optional<QString> m_startError;
    std::optional<QString> m_languagesError;
    int m_starts = 0;
};
