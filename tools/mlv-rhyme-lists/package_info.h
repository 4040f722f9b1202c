#pragma once

// What the rhyme-list generator needs to know of an installed Debian package.

#include <QString>

// The installed version of package according to the dpkg status file; empty when it is not
// installed.
QString installedVersion(const QString& statusFile, const QString& package);
