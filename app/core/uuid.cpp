/*
 * Lets Qt generate the UUID and drops the braces.
 */
#include "core/uuid.h"

#include <QUuid>

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
