#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>
#include <vector>

class SetlistController;

// The favourite keys of a library's covers, kept beside its controller so that each page marking
// covers does not walk the whole library again; made again on the first ask after a change. Take
// it before connecting to the library's changed(), so it has forgotten by the time a page asks.
class CoverIndex final : public QObject
{
    Q_OBJECT
public:
    static CoverIndex& of(SetlistController& library);

    // For each favouriteKey in keys, whether a cover in the library has it.
    std::vector<bool> coversAmong(const QStringList& keys);

private:
    explicit CoverIndex(SetlistController& library);

    SetlistController& m_library;
    std::optional<QSet<QString>> m_keys;
};
