#pragma once

#include <QList>
#include <QString>

// Whether a string or list still holds the data of an earlier copy of it. The copy keeps that
// data alive and shared, and shared data is never changed in place (a change detaches it), so
// an unchanged pointer and size mean unchanged content. A false answer may still be equal
// content; callers then just recompute.
inline bool sameData(const QString& now, const QString& copy)
{
    return now.constData() == copy.constData() && now.size() == copy.size();
}

template<class T>
bool sameData(const QList<T>& now, const QList<T>& copy)
{
    return now.constData() == copy.constData() && now.size() == copy.size();
}
