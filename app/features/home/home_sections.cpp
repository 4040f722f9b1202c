/*
 * Holds the fixed lists of Home's sections and space cards, and turns the stored arrangement into
 * one that Home can use. The loader checks stored ids against those lists, so they decide which
 * sections exist. The ids are also what the preferences hold, so renaming one makes its saved
 * place and switch drop out.
 */
#include "features/home/home_sections.h"

#include "core/preferences.h"

const QList<HomeSection>& homeSectionCatalogue()
{
    static const QList<HomeSection> sections{
        {QStringLiteral("resume"), QStringLiteral("Jump back in"), QStringLiteral("play_arrow")},
        {QStringLiteral("keepgoing"), QStringLiteral("Keep going"), QStringLiteral("checklist")},
        {QStringLiteral("capture"), QStringLiteral("Latest recording"), QStringLiteral("mic")},
        {QStringLiteral("archive"), QStringLiteral("From your archive"), QStringLiteral("history_edu")},
        {QStringLiteral("trytool"), QStringLiteral("Today's tool"), QStringLiteral("home_repair_service")},
        {QStringLiteral("week"), QStringLiteral("Your week in music"), QStringLiteral("date_range")},
    };
    return sections;
}

const QList<HomeSection>& pinnedHomeSections()
{
    static const QList<HomeSection> sections{
        {QStringLiteral("spark"), QStringLiteral("Today's spark"), QStringLiteral("lightbulb_outline")},
    };
    return sections;
}

const QList<SpaceCardLook>& spaceCardLooks()
{
    static const QList<SpaceCardLook> looks{
        {QStringLiteral("songs"), QStringLiteral("Songs")},
        {QStringLiteral("studio"), QStringLiteral("Studio")},
        {QStringLiteral("live"), QStringLiteral("Gigs")},
    };
    return looks;
}

namespace {
bool inList(const QList<HomeSection>& sections, const QString& id)
{
    return std::any_of(sections.begin(), sections.end(), [&](const HomeSection& s) { return s.id == id; });
}
} // namespace

QCoro::Task<HomeSections> loadHomeSections(Preferences& preferences)
{
    HomeSections result;
    const QStringList stored = preferences.getStringList(kHomeOrderKey).value_or(QStringList());
    // Stored ["week", "old", "resume"] becomes week, resume, then keepgoing, capture, archive and
    // trytool from the loop below. A section new to the catalogue thus appears at the end of an
    // existing arrangement.
    for (const QString& id : stored) {
        if (inList(homeSectionCatalogue(), id))
            result.order << id;
    }
    for (const HomeSection& section : homeSectionCatalogue()) {
        if (!result.order.contains(section.id))
            result.order << section.id;
    }
    // The default applies when the key is absent; a stored empty list means nothing is hidden, so
    // trytool then shows.
    const QStringList hidden
        = preferences.getStringList(kHomeHiddenKey).value_or(QStringList{QStringLiteral("trytool")});
    for (const QString& id : hidden) {
        // Pinned ids are accepted here though not in the order, because the spark can be switched
        // off. Repeats are dropped.
        if ((inList(homeSectionCatalogue(), id) || inList(pinnedHomeSections(), id)) && !result.hidden.contains(id))
            result.hidden << id;
    }
    co_return result;
}
