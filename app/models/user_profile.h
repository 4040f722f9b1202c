#pragma once

#include "core/json_read.h"

#include <QString>
#include <QStringList>

#include <optional>

enum class Sex { unspecified, female, male, other };
QString sexName(Sex sex);
// The value of that name; a null or unlisted name is unspecified.
Sex sexFromName(const QString& name);

// The user's profile, kept as JSON text in the preferences. Never changed in place: copyWith
// makes the changed profile, which replaces the stored one.
struct UserProfile {
    QString name{};
    Sex sex = Sex::unspecified;
    QString defaultInstrument = QStringLiteral("guitar");
    QStringList musicStyles{};
    QString favouriteBands{};

    // The fields copyWith may replace; the others are carried over.
    struct Changes {
        std::optional<QString> name{};
        std::optional<Sex> sex{};
        std::optional<QString> defaultInstrument{};
        std::optional<QStringList> musicStyles{};
        std::optional<QString> favouriteBands{};
    };

    // The profile until the user changes something.
    static const UserProfile& defaults();

    static UserProfile fromJson(const Json& obj);
    // All five keys, always.
    Json toJson() const;

    UserProfile copyWith(const Changes& changes) const;

    bool operator==(const UserProfile&) const = default;
};
