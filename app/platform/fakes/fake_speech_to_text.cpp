#include "platform/fakes/fake_speech_to_text.h"

#include <stdexcept>

QCoro::Task<bool> FakeSpeechToText::start()
{
    ++m_starts;
    if (m_startError)
        throw std::runtime_error(m_startError->toStdString());
    co_return m_available;
}

QCoro::Task<QList<SpeechLanguage>> FakeSpeechToText::languages()
{
    if (m_languagesError)
        throw std::runtime_error(m_languagesError->toStdString());
    co_return m_languages;
}
