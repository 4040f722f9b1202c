#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// The name of the current audio output route. This platform does not tell routes apart.
class AudioRoute
{
public:
    AudioRoute() = delete;
    static QCoro::Task<QString> current();
};
