#pragma once

#include <QString>
#include <QStringList>

// The files a backup or a restore had to leave out: how many, and the first few names to show.
struct LeftOutFiles {
    static constexpr int kNamed = 3;

    int count = 0;
    QStringList firstNames;

    void add(const QString& name);
    // Empty when none; else "2 files could not be <participle> and were left out: a, b", past
    // kNamed ending "…: a, b, c and 2 more", and "1 file could not be <participle> and was left
    // out: a" for one.
    QString summary(const QString& participle) const;
};
