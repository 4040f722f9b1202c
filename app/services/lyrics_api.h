#pragma once

#include "core/backend_options.h"
#include "models/lyrics_hit.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

class Clock;

// A search that failed in a way the screens show: its one field is the message for the user.
class LyricsException : public std::runtime_error
{
public:
    explicit LyricsException(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A 200 answer that is not a JSON array of hit objects; not a message for the user.
class LyricsDecodeError : public std::runtime_error
{
public:
    explicit LyricsDecodeError(const QString& reason);
};

// The query part of a search address: UTF-8, ASCII letters, digits and "-._~" kept, a space as
// "+", every other byte as %XX in upper-case hexadecimal.
QByteArray encodeQueryComponent(const QString& text);

// The public lyrics search service, through the app's HTTP client.
class LyricsApi
{
public:
    static constexpr qint64 kDeadlineMs = 30000;
    static const QString kSlowMessage;
    static const QString kUnreachableMessage;
    static const QString kFailedMessage;

    // The service address is options.lyricsUrl; the 30 s limit runs on clock.
    LyricsApi(DefaultFirebaseOptions options, Clock& clock);
    virtual ~LyricsApi() = default;

    // The hits with lyrics, in the service's order; a blank query answers none without a request.
    // Fails with LyricsException, or LyricsDecodeError for an answer of the wrong shape.
    virtual QCoro::Task<QList<LyricsHit>> search(QString query);

private:
    DefaultFirebaseOptions m_options;
    Clock& m_clock;
};
