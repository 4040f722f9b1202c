#pragma once

#include "core/app_log.h"

#include <QFile>
#include <QString>
#include <QStringList>

// The app log opened over a data folder for one test; lines() are the entries after the start
// line, without their times ("[update] could not open browser: …").
class LogCapture
{
public:
    explicit LogCapture(const QString& dataDir)
    {
        AppLog::resetForTest();
        AppLog::init(dataDir);
    }
    ~LogCapture() { AppLog::resetForTest(); }

    QStringList lines() const
    {
        QStringList out;
        QFile file(AppLog::logPath().value_or(QString()));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < all.size(); ++i) {
            const qsizetype tag = all[i].indexOf(QLatin1Char('['));
            out << (tag < 0 ? all[i] : all[i].mid(tag));
        }
        return out;
    }
};
