#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class Preferences;
class QWidget;

// One section of Home the user can switch off, and move when it is not pinned.
struct HomeSection {
    QString id;
    QString title;
    QString icon; // a glyph of the icon font
};

// The arrangeable sections in their default order.
const QList<HomeSection>& homeSectionCatalogue();
// The sections that always stand at the top of Home and can only be switched off.
const QList<HomeSection>& pinnedHomeSections();

// The user's arrangement: each catalogue id once, in the user's order, and the switched-off ids
// (catalogue or pinned), in the order they were switched off.
struct HomeSections {
    QStringList order;
    QStringList hidden;
    bool operator==(const HomeSections&) const = default;
};

inline const QString kHomeOrderKey = QStringLiteral("home.sections.order");
inline const QString kHomeHiddenKey = QStringLiteral("home.sections.hidden");

// The stored arrangement, cleaned: unknown ids dropped, missing catalogue ids added in catalogue
// order, "trytool" off when nothing is stored.
QCoro::Task<HomeSections> loadHomeSections(Preferences& preferences);

// Space cards whose look the sheet leads to: (space id, label).
struct SpaceCardLook {
    QString spaceId;
    QString label;
};
const QList<SpaceCardLook>& spaceCardLooks();

using PickCardLook = std::function<void(const QString& spaceId, const QString& label)>;

// The "Arrange Home" sheet over context's navigator: every change is saved at once. Answers true
// when the user moved or switched anything; a tapped space-card row closes the sheet and then
// runs onPickCardLook.
QCoro::Task<bool> showArrangeHomeSheet(QWidget* context, Preferences& preferences, PickCardLook onPickCardLook);
