/*
 * Checks how a loop that is sent again finds its earlier layers in a demo. The plan starts from
 * the anchor, the layer the Loop Lab was opened from, and sorts the sent roles into layers to
 * overwrite, roles to add and layers to remove. The other tests cover the helpers around it:
 * reading roles from a recipe, recognising names the app gave itself, and fitting trims and fades
 * into a new length.
 */
#include "features/tools/screens/loop_resend_plan.h"

#include <gtest/gtest.h>

namespace {

// By default a layer belongs to group g1, has the recipe "S" and no role, so a test spells out
// just what differs. Names are read as UTF-8 because they contain a middle dot.
DemoTrack layer(const char* id, const char* name, std::optional<QString> group = QStringLiteral("g1"),
    std::optional<QString> role = std::nullopt, std::optional<QString> recipe = QStringLiteral("S"))
{
    DemoTrack t;
    t.id = QString::fromLatin1(id);
    t.name = QString::fromUtf8(name);
    t.loopGroupId = std::move(group);
    t.loopRole = std::move(role);
    t.loopSpec = std::move(recipe);
    return t;
}

// A track with no group, role or recipe, placed among the layers to show that it is neither
// matched nor removed.
DemoTrack vocal(const char* id)
{
    DemoTrack t;
    t.id = QString::fromLatin1(id);
    t.name = QStringLiteral("Vocal");
    return t;
}

QStringList ids(const QList<DemoTrack>& tracks)
{
    QStringList out;
    for (const auto& t : tracks)
        out.append(t.id);
    return out;
}

// Flattens the map into text such as "bass=b drums=d". The parts are sorted, so the result does
// not depend on the order in which the map is walked.
QString replaced(const LoopResendPlan& plan)
{
    QStringList out;
    for (auto it = plan.replace.cbegin(); it != plan.replace.cend(); ++it)
        out.append(it.key() + QLatin1Char('=') + it.value().id);
    out.sort();
    return out.join(QLatin1Char(' '));
}

// The order matters: added roles and roles read from a recipe are compared as lists, with drums
// first, then bass, then pad.
const QStringList kAll{QStringLiteral("drums"), QStringLiteral("bass"), QStringLiteral("pad")};
const QStringList kNoPad{QStringLiteral("drums"), QStringLiteral("bass")};
const QString kPadOffRecipe = QStringLiteral(R"({"drumsOn":true,"bassOn":true,"padOn":false})");

TEST(LoopResendPlan, MatchesTheProjectsLayersToTheSentRoles)
{
    const QList<DemoTrack> group{layer("d", "Drums · Backbeat", QStringLiteral("g1"), QStringLiteral("drums")),
        vocal("v"), layer("b", "Bass · Groove", QStringLiteral("g1"), QStringLiteral("bass")),
        layer("p", "Chord pad", QStringLiteral("g1"), QStringLiteral("pad"))};
    // Two full copies share one group, so role and group alone cannot decide. With p2 as the
    // anchor, the layers of the second copy must be taken even though d1 and b1 have the same
    // roles.
    const QList<DemoTrack> twoCopies{layer("d1", "Drums", QStringLiteral("g"), QStringLiteral("drums")),
        layer("b1", "Bass", QStringLiteral("g"), QStringLiteral("bass")),
        layer("p1", "Chord pad", QStringLiteral("g"), QStringLiteral("pad")),
        layer("d2", "Drums", QStringLiteral("g"), QStringLiteral("drums")),
        layer("b2", "Bass", QStringLiteral("g"), QStringLiteral("bass")),
        layer("p2", "Chord pad", QStringLiteral("g"), QStringLiteral("pad"))};
    // These layers have neither group nor role. They belong together because their recipe text is
    // the same, and their names tell the roles; the layer with recipe "T" stays out.
    const QList<DemoTrack> olderSend{layer("x", "Drums · Backbeat", std::nullopt), layer("y", "Bass · My line", std::nullopt),
        layer("z", "Chord pad", std::nullopt), layer("o", "Drums · Other", std::nullopt, std::nullopt, QStringLiteral("T"))};
    // Same group, but no roles and names that say nothing, so position decides: first drums,
    // second bass, third pad.
    const QList<DemoTrack> renamed{layer("a", "Groove one"), layer("b", "My low end"), layer("c", "Keys")};

    const struct {
        const char* name;
        std::optional<QString> recipe;
        std::optional<QString> anchor;
        QStringList roles;
        QList<DemoTrack> tracks;
        const char* replace;
        QStringList add;
        QStringList remove;
        // Added layers minus removed ones; overwritten layers do not count. Removing the pad gives
        // -1.
        int net;
    } cases[] = {
        {"no anchor adds every role", std::nullopt, std::nullopt, kAll, group, "", kAll, {}, 3},
        {"unknown anchor adds every role", std::nullopt, QStringLiteral("nope"), kNoPad, group, "", kNoPad, {}, 2},
        {"pad switched off removes its layer", kPadOffRecipe, QStringLiteral("d"), kNoPad, group, "bass=b drums=d", {},
            {QStringLiteral("p")}, -1},
        {"pad switched on adds one", std::nullopt, QStringLiteral("b"), kAll, group.mid(0, 3), "bass=b drums=d",
            {QStringLiteral("pad")}, {}, 1},
        {"older send matched by recipe text and names", std::nullopt, QStringLiteral("y"), kAll, olderSend,
            "bass=y drums=x pad=z", {}, {}, 0},
        {"the anchor's copy wins over a closer one", std::nullopt, QStringLiteral("p2"), kAll, twoCopies,
            "bass=b2 drums=d2 pad=p2", {}, {}, 0},
        {"renamed layers take roles by position", std::nullopt, QStringLiteral("b"), kAll, renamed,
            "bass=b drums=a pad=c", {}, {}, 0},
        {"duplicate and unknown roles fall away", std::nullopt, std::nullopt,
            {QStringLiteral("pad"), QStringLiteral("pad"), QStringLiteral("keys")}, group, "", {QStringLiteral("pad")},
            {}, 1},
        {"recipe of the anchor is used when none is given", std::nullopt, QStringLiteral("a"), kNoPad,
            {layer("a", "Beat", std::nullopt, std::nullopt, kPadOffRecipe), layer("b", "Low", std::nullopt, std::nullopt, kPadOffRecipe)},
            "bass=b drums=a", {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopResendPlan plan = planLoopResend(c.recipe, c.anchor, c.roles, c.tracks);
        EXPECT_EQ(replaced(plan), QString::fromLatin1(c.replace));
        EXPECT_EQ(plan.addRoles, c.add);
        EXPECT_EQ(ids(plan.removeTracks), c.remove);
        EXPECT_EQ(plan.netTrackChange(), c.net);
        // A plan counts as an edit when its anchor is really among the tracks. No anchor, or an id
        // that is not found, makes it a plain send that adds every role.
        EXPECT_EQ(plan.isEdit(), c.anchor && *c.anchor != QLatin1String("nope"));
    }
}

// A missing or unreadable recipe means all roles. In the last case drumsOn is read as false, then
// the text in bassOn ends the reading, so padOn is never reached and bass and pad keep their
// default of on.
TEST(LoopResendPlan, RolesFromSpecKeepFlagsReadBeforeAnError)
{
    EXPECT_EQ(rolesFromSpec(std::nullopt), kAll);
    EXPECT_EQ(rolesFromSpec(QStringLiteral("{oops")), kAll);
    EXPECT_EQ(rolesFromSpec(QStringLiteral("{}")), kAll);
    EXPECT_EQ(rolesFromSpec(kPadOffRecipe), kNoPad);
    EXPECT_EQ(rolesFromSpec(QStringLiteral(R"({"drumsOn":false,"bassOn":"no","padOn":false})")),
        (QStringList{QStringLiteral("bass"), QStringLiteral("pad")}));
}

// Spaces around the name are ignored, but capitals matter. The fixed name may stand alone or be
// followed by a middle dot and a detail; "Chord pad 2" therefore counts as the user's own name.
// The name must also fit the role asked about.
TEST(LoopResendPlan, HandOffNamesAreRecognisedExactly)
{
    const struct {
        const char* name;
        const char* role;
        bool authored;
    } cases[] = {
        {"  Drums ", "drums", true}, {"Bass · Groove", "bass", true}, {"drums", "drums", false},
        {"Pad", "pad", false}, {"Chord pad 2", "pad", false}, {"Chord pad", "pad", true}, {"Drums · Song", "bass", false},
        {"Drums", "keys", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAppAuthoredLoopName(QString::fromUtf8(c.name), QString::fromLatin1(c.role)), c.authored) << c.name;
}

// Trims of 5000 and 4000 ms would leave nothing of 8000, so both go back to 0. Trims of 1000 each
// leave 6000: the fade-in of 7000 is cut to that, and no room remains for the fade-out. Negative
// trims become 0, and a length of 0 clears everything.
TEST(LoopResendPlan, ShapeIsFittedIntoTheNewLength)
{
    const struct {
        qint64 d, trimStart, trimEnd, fadeIn, fadeOut;
        qint64 wantStart, wantEnd, wantIn, wantOut;
    } cases[] = {
        {8000, 5000, 4000, 0, 0, 0, 0, 0, 0},
        {8000, 1000, 1000, 7000, 500, 1000, 1000, 6000, 0},
        {0, 10, 10, 10, 10, 0, 0, 0, 0},
        {5000, -5, 100, 200, 300, 0, 100, 200, 300},
    };
    for (const auto& c : cases) {
        DemoTrack t;
        t.trimStartMs = c.trimStart;
        t.trimEndMs = c.trimEnd;
        t.fadeInMs = c.fadeIn;
        t.fadeOutMs = c.fadeOut;
        clampTrackShapeToDuration(t, c.d);
        EXPECT_EQ((std::array<qint64, 4>{t.trimStartMs, t.trimEndMs, t.fadeInMs, t.fadeOutMs}),
            (std::array<qint64, 4>{c.wantStart, c.wantEnd, c.wantIn, c.wantOut}))
            << c.d << " " << c.trimStart;
    }
}

} // namespace
