/*
 * Opens the chords page in its dictionary and identify states and saves an image of each in the
 * classic looks. A helper builds the page for an instrument and pushes it, and another pops it
 * before the next one opens. Within the identify test the images follow from one another, since
 * the taps add to the same tab.
 */
#include "tools_fixture.h"

#include "features/chords/chord_shape_dataset.h"
#include "features/chords/screens/chord_dictionary_tab.h"
#include "features/chords/screens/chord_identify_tab.h"
#include "features/chords/screens/chords_screen.h"
#include "kit/ui/navigator.h"
#include "models/user_profile.h"
#include "services/tone/tone_player.h"

#include <QTabBar>

// Renders the chords page into build/ui-review/.
namespace {

// Offers a chord type but no positions for it, which brings up the state without a diagram.
class NoShapes final : public ChordShapeDataset
{
public:
    std::vector<std::string> roots(Instrument) const override { return {"C", "D", "E"}; }
    std::vector<ChordShapes> chords(Instrument, std::string_view) const override { return {{"mystery", {}}}; }
    std::vector<DiagramPosition> positions(Instrument, std::string_view, std::string_view) const override { return {}; }
};

class ChordsReviewTest : public ToolsTest
{
protected:
    // The instrument is chosen through the profile, as the page takes its starting instrument from
    // there. No tone player is passed, so the page stays silent.
    ChordsScreen* open(const QString& instrument, bool pick = false, const QString& key = {},
        const ChordShapeDataset& shapes = builtInChordShapes())
    {
        UserProfile profile;
        profile.defaultInstrument = instrument;
        auto* screen = new ChordsScreen(scope, profile, nullptr, pick, key, shapes);
        pushPage(screen);
        return screen;
    }
    void close()
    {
        navigator->pop();
        settle();
    }
};

TEST_F(ChordsReviewTest, Dictionary)
{
    // Declared outside the loop so that it outlives the pages opened on it.
    NoShapes none;
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        open(QStringLiteral("guitar"));
        saveReview(QStringLiteral("chords-dictionary-guitar-") + QLatin1String(look.name));
        close();
        open(QStringLiteral("banjo"));
        saveReview(QStringLiteral("chords-dictionary-banjo-") + QLatin1String(look.name));
        close();
        ChordsScreen* piano = open(QStringLiteral("piano"));
        piano->dictionary()->selectSuffix(QStringLiteral("maj7"));
        saveReview(QStringLiteral("chords-dictionary-piano-") + QLatin1String(look.name));
        close();
        open(QStringLiteral("guitar"), false, {}, none);
        saveReview(QStringLiteral("chords-dictionary-nodiagram-") + QLatin1String(look.name));
        close();
        ChordsScreen* pick = open(QStringLiteral("ukulele"), true, QStringLiteral("F#m"));
        pick->dictionary()->selectSuffix(QStringLiteral("minor"));
        saveReview(QStringLiteral("chords-dictionary-pick-") + QLatin1String(look.name));
        close();
    }
}

TEST_F(ChordsReviewTest, Identify)
{
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        ChordsScreen* screen = open(QStringLiteral("guitar"), true);
        screen->tabs()->setCurrentIndex(1);
        ChordIdentifyTab* tab = screen->identify();
        saveReview(QStringLiteral("chords-identify-empty-") + QLatin1String(look.name));
        // Strings count from the low E at 0, so these taps give C, E, G, C and E, an open C chord
        // with the lowest string silent.
        tab->tapFret(1, 3);
        tab->tapFret(2, 2);
        tab->tapFret(3, 0);
        tab->tapFret(4, 1);
        tab->tapFret(5, 0);
        saveReview(QStringLiteral("chords-identify-match-") + QLatin1String(look.name));
        // Adds F on the low string and moves the top string from E to F#, which leaves a set of
        // notes without a name.
        tab->tapFret(0, 1);
        tab->tapFret(5, 2);
        saveReview(QStringLiteral("chords-identify-unknown-") + QLatin1String(look.name));
        tab->setMode(ChordIdentifyTab::Mode::piano);
        // Pitch classes count from C at 0, so these keys are C, E, G and A.
        for (int pc : {0, 4, 7, 9})
            tab->tapKey(pc);
        saveReview(QStringLiteral("chords-identify-piano-") + QLatin1String(look.name));
        close();
    }
}

} // namespace
