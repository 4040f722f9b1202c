/*
 * Takes one rhyme page per look through its intro, results, no-result and Greek states and saves a
 * picture of each. The pictures depend on searchFor, which does not return until the page has
 * shown the answer for the word asked or 20 s have passed.
 */
#include "tools_fixture.h"

#include "features/rhymes/rhyme_engine.h"
#include "features/rhymes/screens/rhyme_screen.h"
#include "kit/ui/navigator.h"

#include <QElapsedTimer>
#include <QLineEdit>

// Renders the rhyme finder into build/ui-review/, over the build's word lists.
namespace {

class RhymesReviewTest : public ToolsTest
{
protected:
    void searchFor(RhymeScreen* screen, const QString& word)
    {
        bool shown = false;
        // Connected before the text is set, because a loaded list can answer inside setText, and
        // disconnected below since the lambda refers to a local.
        auto connection = QObject::connect(screen, &RhymeScreen::resultShown, screen,
            [&shown, word](const QString& query) { shown = shown || query == word; });
        screen->field()->setText(word);
        QElapsedTimer t;
        t.start();
        while (!shown && t.elapsed() < 20'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QObject::disconnect(connection);
        ASSERT_TRUE(shown) << word.toStdString();
    }
};

TEST_F(RhymesReviewTest, Finder)
{
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        auto* screen = new RhymeScreen(*scope.tools, *scope.prefs,
            [](QString word, QString lang) { return RhymeEngine::instance().find(word, lang); }, false);
        pushPage(screen);
        saveReview(QStringLiteral("rhymes-finder-intro-") + QLatin1String(look.name));
        searchFor(screen, QStringLiteral("light"));
        saveReview(QStringLiteral("rhymes-finder-results-") + QLatin1String(look.name));
        searchFor(screen, QStringLiteral("xyzzyq"));
        saveReview(QStringLiteral("rhymes-finder-noresult-") + QLatin1String(look.name));
        // This already searches xyzzyq in Greek; searchFor ignores that answer because its query
        // differs.
        screen->setLang(QStringLiteral("el"));
        searchFor(screen, QStringLiteral("καρδιά"));
        saveReview(QStringLiteral("rhymes-finder-greek-") + QLatin1String(look.name));
        // The language is stored, so the next look would otherwise open in Greek.
        screen->setLang(QStringLiteral("en"));
        navigator->pop();
        settle();
    }
}

} // namespace
