/*
 * Tests how the last visited place is stored as one JSON string in the preferences, and how that
 * relates to the shared last-known value. Saving writes only the preference, while a successful
 * load also sets last-known and a failed one leaves both alone. RecordVisit is tested as the
 * widget that triggers a save when it is first shown. The fixture's fixed clock makes the stored
 * time predictable.
 */
#include "furniture_fixture.h"

#include "core/preferences.h"
#include "kit/furniture/last_location.h"
#include "kit/furniture/record_visit.h"
#include "support/await.h"

#include <QSignalSpy>

namespace {

const QString key = QStringLiteral("nav.lastLocation");

// Last-known is static and outlives a test, so it is cleared on both sides: before, so that
// earlier tests cannot affect this one, and after, so that nothing leaks out.
class LastLocationTest : public FurnitureTest
{
protected:
    LastLocationTest() { LastLocation::lastKnown().set(std::nullopt); }
    ~LastLocationTest() override { LastLocation::lastKnown().set(std::nullopt); }

    InMemoryPreferences prefs;
};

TEST_F(LastLocationTest, SaveWritesTheKeysInOrderWithTheTimeAndLeavesLastKnownAlone)
{
    struct Case {
        const char* name;
        QString id, kind, title;
        std::optional<QString> songId;
        QString stored;
    };
    // An absent songId is left out of the JSON altogether, whereas an empty id or title is still
    // written as an empty string.
    const Case cases[] = {
        {"a song", QStringLiteral("s1"), QStringLiteral("song"), QStringLiteral("Blue"), std::nullopt,
            QStringLiteral(R"({"kind":"song","id":"s1","title":"Blue","at":"2026-12-20T12:00:00.000"})")},
        {"a single song on stage", QString(), QStringLiteral("stage"), QStringLiteral("Blue"), QStringLiteral("s1"),
            QStringLiteral(R"({"kind":"stage","id":"","songId":"s1","title":"Blue","at":"2026-12-20T12:00:00.000"})")},
        {"a setlist on stage", QStringLiteral("g1"), QStringLiteral("stage"), QString(), std::nullopt,
            QStringLiteral(R"({"kind":"stage","id":"g1","title":"","at":"2026-12-20T12:00:00.000"})")},
    };
    // Attached before the first save, so the zero count below covers every case and would catch
    // even a change that was later undone.
    QSignalSpy known(&LastLocation::lastKnown(), &LastKnownLocation::changed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        await(LastLocation::save(prefs, c.id, c.kind, c.title, c.songId));
        // Compares the whole string, which makes key order and the time's millisecond format part
        // of the expectation.
        EXPECT_EQ(prefs.getString(key), c.stored);
    }
    EXPECT_EQ(known.count(), 0);
    EXPECT_EQ(LastLocation::lastKnown().value(), std::nullopt);
}

TEST_F(LastLocationTest, LoadReadsWhatSaveWroteAndMakesItLastKnown)
{
    await(LastLocation::save(prefs, QString(), QStringLiteral("stage"), QStringLiteral("Blue"), QStringLiteral("s1")));
    const LastLocation expected{.kind = QStringLiteral("stage"), .id = QString(), .songId = QStringLiteral("s1"),
        .title = QStringLiteral("Blue")};
    EXPECT_EQ(LastLocation::load(prefs), expected);
    EXPECT_EQ(LastLocation::lastKnown().value(), expected);
}

TEST_F(LastLocationTest, MissingOrNullTitleAndSongIdReadAsAbsent)
{
    // A null is accepted for the optional fields: songId becomes nullopt and title an empty
    // string. For the required id, a null makes the whole value malformed, as the next test shows.
    await(prefs.setString(key, QStringLiteral(R"({"kind":"demo","id":"d1","songId":null,"title":null})")));
    const LastLocation expected{.kind = QStringLiteral("demo"), .id = QStringLiteral("d1"), .songId = std::nullopt,
        .title = QString()};
    EXPECT_EQ(LastLocation::load(prefs), expected);
}

TEST_F(LastLocationTest, AMalformedValueLoadsAsNullAndChangesNothing)
{
    const LastLocation before{.kind = QStringLiteral("song"), .id = QStringLiteral("s0"), .songId = std::nullopt,
        .title = QStringLiteral("Old")};
    // Covers values that are not JSON objects, a missing or wrongly typed kind or id, and optional
    // fields with a type other than string or null.
    const QString cases[] = {
        QStringLiteral("{}"),
        QStringLiteral("not json"),
        QStringLiteral("[]"),
        QStringLiteral("\"song\""),
        QStringLiteral(R"({"kind":"song"})"),
        QStringLiteral(R"({"kind":1,"id":"s1"})"),
        QStringLiteral(R"({"kind":"song","id":null})"),
        QStringLiteral(R"({"kind":"song","id":"s1","title":5})"),
        QStringLiteral(R"({"kind":"stage","id":"","songId":["s1"]})"),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        // Set afresh for each case, and to a real place rather than nullopt, so a load that
        // wrongly cleared it would be noticed.
        LastLocation::lastKnown().set(before);
        await(prefs.setString(key, text));
        EXPECT_EQ(LastLocation::load(prefs), std::nullopt);
        EXPECT_EQ(LastLocation::lastKnown().value(), before);
        // A value that cannot be read is left in the store, neither removed nor rewritten.
        EXPECT_EQ(prefs.getString(key), text);
    }
    // Nothing stored at all.
    await(prefs.remove(key));
    EXPECT_EQ(LastLocation::load(prefs), std::nullopt);
    EXPECT_EQ(LastLocation::lastKnown().value(), before);
}

TEST_F(LastLocationTest, RecordVisitSavesTheVisitTheFirstTimeItShows)
{
    auto* child = new QWidget;
    auto* visit = new RecordVisit(prefs, QStringLiteral("demo"), QStringLiteral("d1"), QStringLiteral("Late night"),
        child);
    EXPECT_EQ(visit->child(), child);
    // Building the widget must not save anything; the visit counts only once the page is shown.
    EXPECT_EQ(prefs.getString(key), std::nullopt);
    pushPage(visit, true);
    settle();
    EXPECT_EQ(prefs.getString(key),
        QStringLiteral(R"({"kind":"demo","id":"d1","title":"Late night","at":"2026-12-20T12:00:00.000"})"));

    // Shown again later: nothing new is saved.
    await(prefs.remove(key));
    // The key had to be removed first because the clock stands still: a second save would write
    // the identical string and go unnoticed.
    visit->hide();
    visit->show();
    settle();
    EXPECT_EQ(prefs.getString(key), std::nullopt);
}

} // namespace
