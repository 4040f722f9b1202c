/*
 * Simulates a speech recogniser whose stored handlers are called synchronously by the say methods,
 * so a test drives a run step by step. Calls are counted before an arranged failure throws, so
 * failed attempts count too.
 */
#include "platform/fakes/fake_speech_to_text.h"

#include <stdexcept>

QCoro::Task<bool> FakeSpeechToText::initialize(StatusHandler status, ErrorHandler error)
{
    ++m_initializations;
    setHandlers(std::move(status), std::move(error));
    // The handlers are already stored when this throws, while m_initialized keeps its earlier
    // value.
    if (m_initError)
        throw std::runtime_error(m_initError->toStdString());
    m_initialized = m_available;
    co_return m_available;
}

void FakeSpeechToText::setHandlers(StatusHandler status, ErrorHandler error)
{
    m_status = std::move(status);
    m_error = std::move(error);
}

void FakeSpeechToText::sayStatus(const QString& status)
{
    if (m_status)
        m_status(status);
}

void FakeSpeechToText::sayError(const QString& error, bool permanent)
{
    if (m_error)
        m_error(error, permanent);
}

void FakeSpeechToText::sayResult(const QString& words, bool final)
{
    if (m_result)
        m_result(SpeechResult{words, final});
}

void FakeSpeechToText::endRun()
{
    // Cleared before the status goes out, so a handler that asks isListening() gets false.
    m_listening = false;
    sayStatus(QStringLiteral("notListening"));
}

QCoro::Task<> FakeSpeechToText::listen(SpeechListenOptions options, ResultHandler onResult)
{
    ++m_listens;
    m_lastOptions = std::move(options);
    // On failure the new options are kept, but the result handler and listening state stay as they
    // were.
    if (m_listenError)
        throw std::runtime_error(m_listenError->toStdString());
    m_result = std::move(onResult);
    // A recogniser that never reports "listening" never opened its session.
    m_listening = m_reportsListening;
    if (m_reportsListening)
        sayStatus(QStringLiteral("listening"));
    co_return;
}

QCoro::Task<> FakeSpeechToText::stop()
{
    ++m_stops;
    if (m_listening)
        endRun();
    co_return;
}

QCoro::Task<> FakeSpeechToText::cancel()
{
    ++m_cancels;
    // Unlike stop(), this reports no "notListening" status.
    m_listening = false;
    co_return;
}

QCoro::Task<QList<SpeechLanguage>> FakeSpeechToText::locales()
{
    if (m_languagesError)
        throw std::runtime_error(m_languagesError->toStdString());
    co_return m_languages;
}
