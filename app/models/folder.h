#pragma once

#include "core/clock.h"
#include "core/json_read.h"
#include "core/uuid.h"
#include "models/appearance.h"

#include <QString>

// An album of the Songs space. Mutable in place: renaming, pinning and reordering change the
// held album before the album store is saved.
struct Folder {
    QString id = newUuid();
    QString name{};
    LocalDateTime createdAt = LocalDateTime::now();
    Appearance appearance = Appearance::empty();
    bool pinned = false;
    // Position among the albums, ascending.
    qint64 order = 0;

    static Folder fromJson(const Json& obj);
    Json toJson() const;
};
