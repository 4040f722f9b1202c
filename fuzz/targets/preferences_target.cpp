// The preferences file from arbitrary bytes: it reads (or starts empty with loadError set) and
// every typed getter answers a value or nothing for every key.
#include "core/preferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/preferences.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    Preferences preferences(path);
    for (const QString& key : preferences.keys()) {
        if (!preferences.contains(key))
            std::abort();
        (void)preferences.getBool(key);
        (void)preferences.getInt(key);
        (void)preferences.getDouble(key);
        (void)preferences.getString(key);
        (void)preferences.getStringList(key);
    }
    return 0;
}
