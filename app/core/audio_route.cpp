/*
 * Answers each call with one fixed name, without awaiting anything.
 */
#include "core/audio_route.h"

QCoro::Task<QString> AudioRoute::current()
{
    co_return QStringLiteral("default");
}
