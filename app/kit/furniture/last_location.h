#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class LastKnownLocation;
class Preferences;

// The last song, setlist, stage view or demo the user opened, for the Home card that reopens it.
// Stored under "nav.lastLocation" as a JSON object of texts: "kind", "id", "songId" (only when
// set), "title" and "at" (local ISO time of the save, not read back).
struct LastLocation
{
    QString kind{}; // "song", "setlist", "stage" or "demo"
    QString id{}; // for "stage": the setlist being played, "" for a single song
    std::optional<QString> songId{}; // for "stage": the library song on stage
    QString title{};

    bool operator==(const LastLocation&) const = default;

    static QString preferenceKey();

    // Stores the place with the Clock's now; lastKnown stays as it is. Errors of the store are
    // not caught.
    static QCoro::Task<> save(Preferences& preferences, QString id, QString kind, QString title,
        std::optional<QString> songId = std::nullopt);
    // The stored place, which then becomes lastKnown; nullopt (lastKnown and the stored text
    // untouched) when nothing is stored or the text is not such an object.
    static std::optional<LastLocation> load(Preferences& preferences);

    // The place read by the last successful load; process-wide.
    static LastKnownLocation& lastKnown();
};

// An observable LastLocation or none.
class LastKnownLocation final : public QObject
{
    Q_OBJECT
public:
    const std::optional<LastLocation>& value() const { return m_value; }
    void set(std::optional<LastLocation> value);

signals:
    void changed();

private:
    friend struct LastLocation;
    LastKnownLocation() = default;
    std::optional<LastLocation> m_value;
};
