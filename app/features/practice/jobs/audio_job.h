#pragma once

// How the audio jobs run: each job record is handed by value to QtConcurrent::run, and its answer comes
// back as a QFuture that callers co_await. An error inside a job reaches the future as an AudioJobError
// naming the job and its file, so no worker ever ends the program.

#include <QException>
#include <QFuture>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

class AudioJobError : public QException
{
public:
    explicit AudioJobError(std::string message) : m_message(std::move(message)) {}

    const char* what() const noexcept override { return m_message.c_str(); }
    QString message() const { return QString::fromStdString(m_message); }

    void raise() const override { throw *this; }
    AudioJobError* clone() const override { return new AudioJobError(*this); }

private:
    std::string m_message;
};

// Runs work on the worker pool. subject names the job and its file ("mixdown /tmp/mix.wav"); any
// exception work throws is answered as an AudioJobError "subject: reason".
template<class F>
QFuture<std::invoke_result_t<F>> startAudioJob(std::string subject, F work)
{
    auto guarded = [subject = std::move(subject), work = std::move(work)]() mutable {
        try {
            return work();
        } catch (const AudioJobError&) {
            throw;
        } catch (const std::exception& e) {
            throw AudioJobError(subject + ": " + e.what());
        } catch (...) {
            throw AudioJobError(subject + ": unknown error");
        }
    };
    return QtConcurrent::run(std::move(guarded));
}
