#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// One language the recogniser offers.
struct SpeechLanguage {
    QString id;   // "en-US"
    QString name; // "English (United States)"
    bool operator==(const SpeechLanguage&) const = default;
};

// What one listen run asks of the recogniser. The editor asks for dictation with partial
// results and uses only the final ones.
struct SpeechListenOptions {
    std::optional<QString> localeId; // none: the system locale's model, else the first
    bool partialResults = true;
    int pauseForMs = 2000;   // after speech, this much silence ends the run with a final result
    int listenForMs = 120000; // a run never lasts longer; it then ends like a pause
};

struct SpeechResult {
    QString words;
    bool final = false;
};

// The platform's speech recogniser ("speech to text"). The process has one; every call and
// every handler runs on the UI thread. Statuses are "listening" once capture runs and
// "notListening" once a run has ended; errors carry a text ("error_speech_timeout",
// "error_no_match", "error_language_unavailable", …) and whether they are permanent.
class SpeechToText
{
public:
    using StatusHandler = std::function<void(const QString& status)>;
    using ErrorHandler = std::function<void(const QString& error, bool permanent)>;
    using ResultHandler = std::function<void(const SpeechResult& result)>;

    virtual ~SpeechToText() = default;
    // Loads the recogniser once (the first call; later calls answer at once) and takes the
    // handlers; answers whether recognition is available.
    virtual QCoro::Task<bool> initialize(StatusHandler status, ErrorHandler error) = 0;
    virtual bool isInitialized() const = 0;
    virtual void setHandlers(StatusHandler status, ErrorHandler error) = 0;
    // Starts a run; completes once capture runs, failing with the capture's error text. A listen
    // during an open run cancels that run.
    virtual QCoro::Task<> listen(SpeechListenOptions options, ResultHandler onResult) = 0;
    virtual bool isListening() const = 0;
    // Delivers what was heard so far as a final result, then "notListening".
    virtual QCoro::Task<> stop() = 0;
    // Ends the run and delivers nothing.
    virtual QCoro::Task<> cancel() = 0;
    // The languages it can recognise, in no particular order.
    virtual QCoro::Task<QList<SpeechLanguage>> locales() = 0;
};
