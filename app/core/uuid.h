#pragma once

#include <QString>

// A random version-4 UUID: 36 lower-case characters, no braces.
QString newUuid();
