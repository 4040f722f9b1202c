/*
 * Turns a typed query into a time-limited GET to the lyrics service and the JSON answer into a
 * list of hits. The search trims and encodes the query, sends it, then sorts failures by stage:
 * network errors and statuses other than 200 become a LyricsException with a text for the user,
 * while a body that can't be read becomes a LyricsDecodeError.
 */
#include "services/lyrics_api.h"

#include "core/clock.h"
#include "core/json_read.h"
#include "core/net/http_client.h"
#include "services/bounded_get.h"

#include <QUrl>

const QString LyricsApi::kSlowMessage = QStringLiteral("The lyrics service is slow right now. Try again in a moment.");
const QString LyricsApi::kUnreachableMessage =
    QStringLiteral("Couldn\u2019t reach the lyrics service. Check your connection.");
const QString LyricsApi::kFailedMessage = QStringLiteral("Search failed. Please try again.");

LyricsException::LyricsException(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

LyricsDecodeError::LyricsDecodeError(const QString& reason)
    : std::runtime_error(QStringLiteral("lyrics search answer unreadable: %1").arg(reason).toStdString())
{
}

QByteArray encodeQueryComponent(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // The worst case is three output bytes for each input byte (%XX), so the appends need no
    // further allocation.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        // Bytes of non-ASCII characters are 0x80 and above; as a signed char they would be
        // negative, and the shift below would index outside the hex table.
        const auto b = static_cast<unsigned char>(c);
        const bool kept = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                          b == '.' || b == '_' || b == '~';
        if (kept) {
            out.append(c);
        } else if (b == ' ') {
            out.append('+');
        } else {
            out.append('%');
            // High half first: "é" is C3 A9 in UTF-8 and comes out as "%C3%A9".
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        }
    }
    return out;
}

LyricsApi::LyricsApi(DefaultFirebaseOptions options, Clock& clock) : m_options(std::move(options)), m_clock(clock) {}

QCoro::Task<QList<LyricsHit>> LyricsApi::search(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        co_return QList<LyricsHit>{};

    // Built as encoded bytes so that "+" and "%2B" go out exactly as made.
    HttpRequest request = boundedGet(
        QUrl::fromEncoded(m_options.lyricsUrl.toUtf8() + "/search?q=" + encodeQueryComponent(trimmed), QUrl::StrictMode),
        kDeadlineMs, m_clock);
    request.headers = {{"User-Agent", "Melvarra (songwriting app)"}};

    HttpResponse response;
    try {
        response = co_await HttpClient::send(std::move(request));
    } catch (const NetworkError& e) {
        throw LyricsException(e.timedOut() ? kSlowMessage : kUnreachableMessage);
    }
    if (response.status != 200)
        throw LyricsException(kFailedMessage);

    Json body;
    try {
        body = jsonBody(response);
    } catch (const std::exception& e) {
        throw LyricsDecodeError(QString::fromUtf8(e.what()));
    }
    if (!body.is_array())
        throw LyricsDecodeError(QStringLiteral("expected an array"));
    QList<LyricsHit> hits;
    for (const Json& element : body) {
        LyricsHit hit;
        try {
            hit = LyricsHit::fromLrcLib(element);
        } catch (const std::exception& e) {
            // One element that can't be read fails the whole search, even after good hits; only
            // readable hits without lyrics are skipped.
            throw LyricsDecodeError(QString::fromUtf8(e.what()));
        }
        if (hit.hasLyrics())
            hits.append(std::move(hit));
    }
    co_return hits;
}
