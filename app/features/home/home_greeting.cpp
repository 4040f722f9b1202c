/*
 * Chooses Home's greeting and headline and tints an accent colour by the hour. One shared slot
 * holds an optional random function; homeRandom() hands out that function or, while the slot is
 * empty, one backed by the system generator. pickGreeting() and pickHeadline() take the function
 * as an argument and use it to index fixed lists of phrases. The colour shift draws nothing: it
 * depends on the given colour and hour alone.
 */
#include "features/home/home_greeting.h"

#include <QRandomGenerator>
#include <QStringList>

#include <cmath>

namespace {

// Built on first use, so it does not depend on the order in which globals are initialised. It
// starts empty, which homeRandom() takes as nothing installed.
HomeRandom& installed()
{
    static HomeRandom random;
    return random;
}

const QStringList& lateNight()
{
    static const QStringList list{QStringLiteral("Late night session"), QStringLiteral("The night shift"),
        QStringLiteral("Insomnia writes the hits"), QStringLiteral("Quiet hours breed loud ideas"),
        QStringLiteral("The world’s asleep — write")};
    return list;
}

const QStringList& morning()
{
    static const QStringList list{QStringLiteral("Good morning"), QStringLiteral("Morning maestro"),
        QStringLiteral("Rise and rhyme"), QStringLiteral("Fresh ears today"), QStringLiteral("Coffee then chords")};
    return list;
}

const QStringList& afternoon()
{
    static const QStringList list{QStringLiteral("Good afternoon"), QStringLiteral("Afternoon session?"),
        QStringLiteral("The muse is in"), QStringLiteral("Daylight’s still writing")};
    return list;
}

const QStringList& evening()
{
    static const QStringList list{QStringLiteral("Good evening"), QStringLiteral("Golden hour for golden ears"),
        QStringLiteral("Evenings were made for takes"), QStringLiteral("The stage lights are on")};
    return list;
}

const QStringList& general()
{
    static const QStringList list{QStringLiteral("Howdy"), QStringLiteral("Welcome back"), QStringLiteral("Hey there"),
        QStringLiteral("Well hello"), QStringLiteral("Look who’s back"), QStringLiteral("Ready when you are"),
        QStringLiteral("Hello"), QStringLiteral("Back at it"), QStringLiteral("Tune in"),
        QStringLiteral("Great to see you")};
    return list;
}

const QStringList& headlines()
{
    static const QStringList list{QStringLiteral("What will you create today?"),
        QStringLiteral("Let’s make something."), QStringLiteral("The studio is open."),
        QStringLiteral("Catch the next idea."), QStringLiteral("Time to make noise."),
        QStringLiteral("Your sound starts here."), QStringLiteral("Every hit started as a hum."),
        QStringLiteral("Write the one stuck in your head."), QStringLiteral("Three chords and the truth await."),
        QStringLiteral("Today’s noise, tomorrow’s song."), QStringLiteral("Your next song is in here somewhere."),
        QStringLiteral("Press record on that idea."), QStringLiteral("The muse clocks in when you do."),
        QStringLiteral("First drafts don’t have to sing."), QStringLiteral("Small riffs grow up fast."),
        QStringLiteral("Someone should write this down.")};
    return list;
}

// The list must not be empty, or the modulo would divide by zero. The modulo also keeps the index
// in range when an installed function ignores the bound: 7 on a list of 5 gives entry 2.
QString draw(const QStringList& list, const HomeRandom& random)
{
    return list.at(int(random(quint32(list.size())) % quint32(list.size())));
}

int blend(int from, int to, double fraction) { return int(std::lround(from + (to - from) * fraction)); }

} // namespace

HomeRandom homeRandom()
{
    if (installed())
        return installed();
    // system(), not global(): global()'s first draw seeds a whole generator, on start-up's path.
    return [](quint32 bound) { return QRandomGenerator::system()->bounded(bound); };
}

void setHomeRandom(HomeRandom random) { installed() = std::move(random); }

QString pickGreeting(int hour, const HomeRandom& random)
{
    // A test is reached when those before it failed, so the upper ends are enough: 12 fails the
    // first two and lands in afternoon. 22 and 23 share the late list with 0 to 4.
    const QStringList& byHour = hour < 5 ? lateNight()
        : hour < 12                      ? morning()
        : hour < 17                      ? afternoon()
        : hour < 22                      ? evening()
                                         : lateNight();
    // The coin is drawn before the entry, so a scripted sequence must supply its values in that
    // order. A function that always returns 0 gives "Good morning" at 9.
    const bool keepHour = random(2) == 0;
    return draw(keepHour ? byHour : general(), random);
}

QString pickHeadline(const HomeRandom& random) { return draw(headlines(), random); }

QString greetingLine(const QString& greeting, const QString& profileName)
{
    const QString name = profileName.trimmed();
    return name.isEmpty() ? greeting : greeting + QStringLiteral(", ") + name;
}

QColor timeShiftedSeed(const QColor& colour, int hour)
{
    QColor target;
    double fraction = 0;
    // The morning tint ends an hour before the morning greetings do: 11 still greets with morning
    // but leaves the colour unchanged.
    if (hour >= 5 && hour <= 10) {
        target = QColor(0xFFF59E0B);
        fraction = 0.2;
    } else if (hour >= 11 && hour <= 16) {
        return colour;
    } else if (hour >= 17 && hour <= 21) {
        target = QColor(0xFFF97316);
        fraction = 0.16;
    } else {
        target = QColor(0xFF312E81);
        fraction = 0.35;
    }
    // In the morning a red of 100 moves toward 245 and becomes 100 + 145 * 0.2 = 129. Alpha moves
    // toward 255, so an opaque colour stays opaque.
    return QColor(blend(colour.red(), target.red(), fraction), blend(colour.green(), target.green(), fraction),
        blend(colour.blue(), target.blue(), fraction), blend(colour.alpha(), target.alpha(), fraction));
}
