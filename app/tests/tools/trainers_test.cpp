/*
 * Plays the ear training and prompt screens the way a user does, by clicking child widgets found
 * by object name, then reads labels, screen state and stored preferences. Both screens get seeded
 * generators, so a failing run can be repeated. The pause after an answer runs on the fixture's
 * manual clock and passes when a test advances it, while the sound test waits in real time for its
 * loads. Stored values are read after flushPreferences().
 */
#include "tools_fixture.h"

#include "core/assets.h"
#include "core/soundfont/soundfont_engine.h"
#include "features/tools/lyric_prompts.h"
#include "features/tools/screens/ear_training_screen.h"
#include "features/tools/screens/lyric_prompts_screen.h"
#include "features/tools/screens/tool_registry.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_scale.h"
#include "models/note.h"
#include "platform/playback/fake_playback_engine.h"
#include "services/tone/tone_player.h"
#include "support/await.h"
#include "support/console_capture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

namespace {

class EarTrainingTest : public ToolsTest
{
protected:
    // The local static builds the engine on the first call and keeps it for the rest of the
    // process, so tests that play no sound do not load the file.
    static SoundFontEngine& bank()
    {
        static SoundFontEngine engine(assetPath(QString::fromLatin1(kSoundFontAsset)));
        return engine;
    }
    // Without an argument the screen gets a null player and asks its questions silently.
    EarTrainingScreen* open(std::unique_ptr<TonePlayer> player = nullptr)
    {
        auto* screen = new EarTrainingScreen(*scope.tools, *scope.prefs, std::move(player), std::mt19937(7));
        pushPage(screen);
        return screen;
    }
    // A wrong answer is the cell after the right one, wrapping at the end: with 8 options and 7
    // right, it clicks cell 0. The option count is read from the current game, so this works after
    // a switch of games too.
    static void answer(EarTrainingScreen* screen, bool right)
    {
        const int count = int(EarTrainingScreen::options(screen->game()).size());
        const int index = right ? screen->answer() : (screen->answer() + 1) % count;
        QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("ear.answer.%1").arg(index)), Qt::LeftButton);
    }
    // The answer stays on show for 900 ms, and taps are ignored until then. A test that answers
    // again has to call this first.
    void nextQuestion()
    {
        clock.advance(900);
        settle();
    }
    static QString label(QWidget* root, const char* name) { return root->findChild<QLabel*>(QLatin1String(name))->text(); }
};

TEST_F(EarTrainingTest, TheAnswersPaintWithoutFontWarningsAtEveryTextScale)
{
    // The answers' theme font is sized in pixels; scaling it by its point size warned on every paint.
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        setTextScaleFactor(scale);
        // Capturing starts before the screen is built, so warnings from its construction count as
        // well as those from painting.
        ConsoleCapture console;
        EarTrainingScreen* screen = open();
        // grab() renders the screen into a pixmap, which makes the answers paint right here.
        screen->grab();
        EXPECT_TRUE(console.taken().filter(QStringLiteral("Point size")).isEmpty()) << console.taken().join('\n').toStdString();
        navigator->pop();
        settle();
    }
    setTextScaleFactor(0);
}

TEST_F(EarTrainingTest, StreaksAndBestsPerGame)
{
    // Stored before the screen opens, as the best is expected on its label from the start.
    await(scope.prefs->setInt(QStringLiteral("ear.best.intervals"), 3));
    EarTrainingScreen* screen = open();
    EXPECT_EQ(label(screen, "ear.best"), QStringLiteral("3"));
    struct Step {
        bool right;
        int streak;
        int best;
    };
    // The best moves when the streak passes it, not when it draws level: the third right answer
    // leaves it at 3, the fourth lifts it to 4. A wrong answer sets the streak to 0 and leaves the
    // best alone.
    const QList<Step> steps{{false, 0, 3}, {true, 1, 3}, {true, 2, 3}, {true, 3, 3}, {true, 4, 4}, {false, 0, 4},
        {true, 1, 4}};
    for (const Step& step : steps) {
        answer(screen, step.right);
        EXPECT_EQ(screen->streak(), step.streak);
        EXPECT_EQ(label(screen, "ear.streak"), QString::number(step.streak));
        EXPECT_EQ(label(screen, "ear.best"), QString::number(step.best));
        nextQuestion();
    }
    flushPreferences();
    EXPECT_EQ(storedValue(QStringLiteral("ear.best.intervals")).toInt(), 4);
    EXPECT_TRUE(storedValue(QStringLiteral("ear.best.chords")).isUndefined());
    EXPECT_EQ(toolById(QStringLiteral("earTraining"))->status(*scope.prefs), QStringLiteral("Best streak 4"));

    // Switching starts the streak again, from 1 to 0, and shows the best of the chords game, which
    // has none yet. The loop ended with nextQuestion(), so no answer is pending here.
    screen->setGame(EarTrainingScreen::Game::chords);
    EXPECT_EQ(label(screen, "ear.streak"), QStringLiteral("0"));
    EXPECT_EQ(label(screen, "ear.best"), QStringLiteral("0"));
    EXPECT_EQ(label(screen, "ear.question"), QStringLiteral("What flavour is it?"));
    answer(screen, true);
    flushPreferences();
    EXPECT_EQ(storedValue(QStringLiteral("ear.best.chords")).toInt(), 1);
    EXPECT_EQ(storedValue(QStringLiteral("ear.best.intervals")).toInt(), 4);
}

TEST_F(EarTrainingTest, TapsDuringTheWaitAreIgnoredAndStatesShowTheAnswer)
{
    EarTrainingScreen* screen = open();
    const int right = screen->answer();
    // Three different cells, one for each state an answered question shows; with 7 right, these
    // are 0 and 1.
    const int wrong = (right + 1) % 8;
    const int other = (right + 2) % 8;
    QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("ear.answer.%1").arg(wrong)), Qt::LeftButton);
    EXPECT_EQ(screen->stateOf(right), EarTrainingScreen::AnswerState::correct);
    EXPECT_EQ(screen->stateOf(wrong), EarTrainingScreen::AnswerState::wrong);
    EXPECT_EQ(screen->stateOf(other), EarTrainingScreen::AnswerState::dimmed);
    // One millisecond short of the wait: the click on the right cell must change neither the
    // streak nor the pick. The last millisecond then clears the pick and the cell states.
    clock.advance(899);
    QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("ear.answer.%1").arg(right)), Qt::LeftButton);
    EXPECT_EQ(screen->streak(), 0);
    EXPECT_EQ(screen->picked(), wrong);
    clock.advance(1);
    EXPECT_EQ(screen->picked(), std::nullopt);
    EXPECT_EQ(screen->stateOf(right), EarTrainingScreen::AnswerState::idle);
}

TEST_F(EarTrainingTest, QuestionsStayWithinTheirRange)
{
    EarTrainingScreen* screen = open();
    for (int i = 0; i < 200; ++i) {
        EXPECT_GE(screen->root(), 52);
        EXPECT_LE(screen->root(), 65);
        // The last offset is taken as the highest note of the answer. With the highest root, 65,
        // an offset of 12 just reaches 77.
        EXPECT_LE(screen->root() + EarTrainingScreen::options(screen->game())[screen->answer()].semitones.last(), 77);
        answer(screen, true);
        nextQuestion();
    }
}

TEST_F(EarTrainingTest, SwitchingGamesPlaysAChordAtOnce)
{
    auto engine = std::make_shared<FakePlaybackEngine>();
    EarTrainingScreen* screen = open(std::make_unique<TonePlayer>(ToneVoice::guitar, engine, bank()));
    QElapsedTimer t;
    t.start();
    // Waits for the first question's sound, so that a late load of it is not taken for the chord
    // below. Events are processed in short slices, for 20 seconds at most.
    while (engine->loads().empty() && t.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(engine->loads().empty());
    const std::size_t before = engine->loads().size();
    QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("ear.mode.1")), Qt::LeftButton);
    EXPECT_EQ(screen->game(), EarTrainingScreen::Game::chords);
    t.restart();
    while (engine->loads().size() == before && t.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_GT(engine->loads().size(), before);
    // A chord sound names each of its notes: "sf_guitar_<root>_<third>_<fifth>…".
    const QString key = QString::fromStdString(engine->loads().back().name);
    // The offsets are added to the root to get the notes: root 60 with offsets 0, 4 and 7 would
    // give "sf_guitar_60_64_67".
    const QList<int> offsets = EarTrainingScreen::options(screen->game())[screen->answer()].semitones;
    QStringList expected{QStringLiteral("sf_guitar")};
    for (int offset : offsets)
        expected << QString::number(screen->root() + offset);
    EXPECT_EQ(key, expected.join(QLatin1Char('_')));
}

TEST_F(EarTrainingTest, AnswerCellsFollowTheTextScaleUpToTwice)
{
    // A factor of 3 lies above the limit of two, so 88 is the height at the limit. It is set
    // before the screen is built.
    setTextScaleFactor(3);
    EarTrainingScreen* screen = open();
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("ear.answer.0"))->height(), 88);
    setTextScaleFactor(0);
}

class PromptsTest : public ToolsTest
{
protected:
    LyricPromptsScreen* open()
    {
        auto* screen = new LyricPromptsScreen(*scope.tools, scope.appRoutes, std::mt19937(3));
        pushPage(screen);
        return screen;
    }
};

TEST_F(PromptsTest, AnotherPromptAlwaysChanges)
{
    LyricPromptsScreen* screen = open();
    auto* text = screen->findChild<QLabel*>(QStringLiteral("prompts.text"));
    EXPECT_EQ(text->text(), lyricPrompt(screen->index()));
    // A plain random draw would sooner or later pick the same prompt twice running; this many
    // presses give such a repeat the chance to show.
    for (int i = 0; i < 300; ++i) {
        const QString before = text->text();
        QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("prompts.shuffle")), Qt::LeftButton);
        EXPECT_NE(text->text(), before);
    }
}

TEST_F(PromptsTest, StartASongOpensTheEditorOnANewSongWithThePrompt)
{
    QList<std::shared_ptr<Note>> opened;
    // Replaced before open(), since the screen is handed the routes when it is built. The lambda
    // keeps a reference to the local list, so it must not be called once the test has ended.
    scope.appRoutes.songEditor = [&opened](std::shared_ptr<Note> note, const QString& folderId, bool record) {
        EXPECT_TRUE(folderId.isEmpty());
        EXPECT_FALSE(record);
        opened << note;
        return new QLabel(QStringLiteral("editor"));
    };
    LyricPromptsScreen* screen = open();
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("prompts.start")), Qt::LeftButton);
        settle();
        EXPECT_EQ(navigator->top()->name(), QStringLiteral("songEditor"));
        navigator->pop();
        settle();
    }
    ASSERT_EQ(opened.size(), 2);
    // Two presses must make two songs. The pops removed the editor and left the prompts screen in
    // place, so its prompt can still be compared with both notes.
    EXPECT_NE(opened[0]->id, opened[1]->id);
    for (const auto& note : opened) {
        EXPECT_EQ(note->body, QStringLiteral("Prompt: ") + screen->prompt());
        EXPECT_TRUE(note->title.isEmpty());
        EXPECT_TRUE(note->lyrics.isEmpty());
        EXPECT_EQ(note->createdAt, clock.now());
    }
}

} // namespace
