#pragma once

#include "core/json_read.h"
#include "core/net/http_client.h"

#include <QUrl>

class Clock;

// A GET of a small document that must answer within limitMs in all, measured on clock.
inline HttpRequest boundedGet(QUrl url, qint64 limitMs, Clock& clock)
{
    HttpRequest request;
    request.url = std::move(url);
    request.timeoutMs = limitMs;
    request.deadlineMs = limitMs;
    request.clock = &clock;
    return request;
}

// The answer's body as JSON; throws RecordReadError on malformed or too deeply nested bytes.
inline Json jsonBody(const HttpResponse& response) { return jsonread::parse(response.body, QString()); }
