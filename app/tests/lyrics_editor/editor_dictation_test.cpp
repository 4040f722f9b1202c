// Dictation's state machine without widgets: a fake recogniser, a manual clock, a real
// controller and preferences in a temporary folder.
#include "core/async.h"
#include "core/preferences.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/ui/editor/editor_dictation.h"
#include "platform/fakes/fake_speech_to_text.h"
#include "support/await.h"
#include "ui_fixture.h"
#include "wait_for.h"

#include <QTemporaryDir>

namespace {

// Drives EditorDictation through its two user actions, toggle() and pickLocale(), and through the
// results, errors and run ends that the fake recogniser is told to deliver. Effects are read back
// from the controller's text and selection, the snacks and offers recorded by the host callbacks,
// the stored preferences, and the fake's listen and stop counts. Time passes just where a test
// advances the manual clock, so each delay is checked from both sides, one millisecond short and
// then on the mark. A run here is one listen by the recogniser; dictation spans many runs and
// stays on in the pauses between them.
const QString kNotSetUp = QStringLiteral("Speech recognition isn’t set up on this PC. It needs an installed speech "
                                         "model and a working input device in the desktop's sound settings.");
const QString kMicStopped = QStringLiteral("Mic stopped listening — tap Dictate to resume.");

// Member order matters: dir comes before the preferences that use its path, and dictation is
// declared last so that it is destroyed first, while the clock, preferences, controller and
// recogniser it was given still exist.
class DictationTest : public ::testing::Test
{
protected:
    DictationTest() : preferences(dir.filePath(QStringLiteral("preferences.json"))) { dictation = make(); }

    // A null recogniser means the fixture's own fake. In "dictation = make()" the new object is
    // built before the old one is destroyed, so two exist for a moment.
    std::unique_ptr<EditorDictation> make(SpeechToText* recogniser = nullptr)
    {
        EditorDictation::Host host;
        host.isShown = [this] { return shown; };
        host.snack = [this](const QString& text, int ms) {
            snacks.append(text);
            snackMs = ms;
        };
        // The coroutine awaits nothing, so the language sheet answers at once with whatever choice
        // holds. A test therefore has to set choice before it calls pickLocale().
        host.chooseLanguage = [this](QList<SpeechLanguage> languages,
                                     QString current) -> QCoro::Task<std::optional<QString>> {
            offered = languages;
            offeredCurrent = current;
            co_return choice;
        };
        return std::make_unique<EditorDictation>(recogniser ? recogniser : &speech, clock, preferences, controller, std::move(host));
    }
    // Nothing waits for the task; the tests look at the outcome on the next line, which works
    // because the fake answers without needing the event loop.
    void toggle(EditorDictation* d = nullptr) { fireAndForget((d ? d : dictation.get())->toggle()); }
    void type(const QString& text, qsizetype caret) { controller.setValue(text, TextSelection::collapsed(caret)); }
    QString lastSnack() const { return snacks.isEmpty() ? QString() : snacks.last(); }

    QTemporaryDir dir;
    ManualClock clock;
    Preferences preferences;
    ChordHighlightController controller;
    FakeSpeechToText speech;
    bool shown = true;
    QStringList snacks;
    int snackMs = 0;
    // Three answers are told apart: an id pins that language, an empty string goes back to the
    // device default, and nullopt is a sheet dismissed without choosing.
    std::optional<QString> choice;
    QList<SpeechLanguage> offered;
    QString offeredCurrent;
    std::unique_ptr<EditorDictation> dictation;
};

TEST_F(DictationTest, AFinalPhraseLandsAtTheCaretAndListeningRestarts)
{
    struct Case {
        QString text;
        qsizetype caret; // -1: no selection, the text's end
        QString words;
        QString expected;
    };
    // The cases fix the joining rules: a space is added after a word but not after an existing
    // space, the first word on a new line gets a capital, and no space is put before a line break
    // that follows the caret.
    const QList<Case> cases{
        {"la la", 5, "hello there", "la la hello there"},
        {"la la ", 6, "hello there", "la la hello there"},
        {"la la\n", 6, "hello there", "la la\nHello there"},
        {"one\ntwo", 3, "and", "one and\ntwo"},
        {"la", -1, "hello", "la hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        controller.setValue(c.text, c.caret < 0 ? TextSelection{} : TextSelection::collapsed(c.caret));
        dictation = make();
        // The fake is shared by every case in the loop, so its counts keep growing and are
        // compared with the value at the start of the case.
        const int listens = speech.listens();
        toggle();
        ASSERT_TRUE(dictation->dictating());
        ASSERT_EQ(speech.listens(), listens + 1);
        speech.sayResult(c.words, false);
        EXPECT_EQ(controller.text(), c.text) << "partials change nothing";
        const int stops = speech.stops();
        speech.sayResult(c.words, true);
        EXPECT_EQ(controller.text(), c.expected);
        // The end of the phrase is the new length less what stood after the caret. For "one\ntwo"
        // with the caret at 3 that is 11 - (7 - 3) = 7, just behind "one and". With no selection
        // nothing follows, so it is the full length.
        const qsizetype insertedEnd = c.expected.size() - (c.text.size() - (c.caret < 0 ? c.text.size() : c.caret));
        EXPECT_EQ(controller.selection(), TextSelection::collapsed(insertedEnd));
        EXPECT_EQ(speech.stops(), stops + 1) << "each phrase is a run of its own";
        // The next run opens 400 ms after the phrase: still one listen at 399 ms, the second at
        // 400 ms.
        clock.advance(399);
        EXPECT_EQ(speech.listens(), listens + 1);
        clock.advance(1);
        EXPECT_EQ(speech.listens(), listens + 2);
    }
}

TEST_F(DictationTest, OnlyNonBlankFinalsOrLineBreaksAreInserted)
{
    type(QStringLiteral("la"), 2);
    toggle();
    // A blank final is dropped and leaves the run open, hence no stop. The line break below is
    // whitespace too, but it counts as something said and is inserted.
    speech.sayResult(QStringLiteral("   "), true);
    EXPECT_EQ(controller.text(), QStringLiteral("la"));
    EXPECT_EQ(speech.stops(), 0);
    speech.sayResult(QStringLiteral("\n"), true);
    EXPECT_TRUE(controller.text().startsWith(QStringLiteral("la\n"))) << controller.text().toStdString();

    // What the recogniser delivers after a stop was heard before it: still inserted.
    type(QStringLiteral("x"), 1);
    // Dictation was still on after the line break, so this toggle switches it off.
    toggle();
    ASSERT_FALSE(dictation->dictating());
    speech.sayResult(QStringLiteral("late"), true);
    EXPECT_EQ(controller.text(), QStringLiteral("x late"));
}

TEST_F(DictationTest, FailingRunsBackOffAndGiveUpWithTheirMessage)
{
    struct Case {
        bool listenThrows; // else each run opens and ends at once
        QString message;
        int ms;
    };
    const QList<Case> cases{
        {true,
         QStringLiteral("Dictation couldn’t start (boom) — the speech recogniser refused. Tap Dictate to try again."),
         7000},
        {false, kMicStopped, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The text given here is what listen() fails with, and it reappears in brackets in the
        // message. nullopt clears a failure left by the previous case.
        speech.failListen(c.listenThrows ? std::optional(QStringLiteral("boom")) : std::nullopt);
        dictation = make();
        snacks.clear();
        const int listens = speech.listens();
        // A listen that throws has already failed and leaves no run to end. In the other case the
        // run ends with no time passed since it opened, which counts as a failure and not as a
        // quiet run.
        const auto runEnds = [&] {
            if (!c.listenThrows)
                speech.endRun();
        };
        toggle();
        runEnds();
        EXPECT_EQ(speech.listens(), listens + 1);
        // Failures fall at 0, 400 and 1200 ms, since the wait doubles from 400 to 800. The third
        // wait of 1600 ms runs out at 2800 ms, and instead of a fourth listen dictation gives up.
        // Until then it still counts as dictating and shows no message.
        clock.advance(399);
        EXPECT_EQ(speech.listens(), listens + 1);
        clock.advance(1);
        EXPECT_EQ(speech.listens(), listens + 2) << "retried after 400 ms";
        runEnds();
        clock.advance(799);
        EXPECT_EQ(speech.listens(), listens + 2);
        clock.advance(1);
        EXPECT_EQ(speech.listens(), listens + 3) << "then after 800 ms";
        runEnds();
        clock.advance(1599);
        EXPECT_TRUE(dictation->dictating());
        EXPECT_TRUE(snacks.isEmpty());
        clock.advance(1);
        EXPECT_FALSE(dictation->dictating()) << "given up 1.6 s after the third failure";
        EXPECT_EQ(speech.listens(), listens + 3);
        EXPECT_EQ(lastSnack(), c.message);
        EXPECT_EQ(snackMs, c.ms);
    }
}

TEST_F(DictationTest, FourQuietRunsEndDictationAndAPhraseResetsTheCount)
{
    type(QString(), 0);
    toggle();
    // Staying open for 500 ms separates this from a failing run: the restart delay stays at 400 ms
    // however many quiet runs follow one another, where failures would double it.
    const auto quietRun = [this] {
        clock.advance(500); // settled: a run that opened and heard nothing
        speech.endRun();
        clock.advance(400);
    };
    // Two quiet runs, a phrase, then three more make five in total with dictation still on, which
    // proves that the phrase cleared the count. The fourth in a row after it ends dictation.
    quietRun();
    quietRun();
    clock.advance(500);
    speech.sayResult(QStringLiteral("one phrase"), true);
    clock.advance(400);
    for (int i = 0; i < 3; ++i) {
        quietRun();
        ASSERT_TRUE(dictation->dictating()) << i;
    }
    quietRun();
    EXPECT_FALSE(dictation->dictating());
    EXPECT_EQ(lastSnack(), kMicStopped);
    EXPECT_EQ(controller.text(), QStringLiteral("One phrase"));
}

TEST_F(DictationTest, PermissionAndLanguageErrorsEndDictation)
{
    struct Case {
        QString error;
        // Without a name the message falls back to the id, as in the last case. With no pin the
        // message speaks of the default language and no switch back is mentioned.
        std::optional<QString> pinnedId, pinnedName;
        QString message;
    };
    const QList<Case> cases{
        {"error_permission", {}, {},
         "Dictation has no access to the microphone. In the desktop's sound settings, check that the input device "
         "is not muted, then tap Dictate again."},
        {"error_language_unavailable", {}, {},
         "Dictation has no installed speech model for the default language. Long-press Dictate to pick another "
         "one."},
        {"error_language_unavailable", "el-GR", "Greek (Greece)",
         "Dictation can’t use Greek (Greece) — its speech model isn’t installed. Switched back to the device "
         "default. Long-press Dictate to pick another language."},
        {"error_language_unavailable", "el-GR", {},
         "Dictation can’t use el-GR — its speech model isn’t installed. Switched back to the device default. "
         "Long-press Dictate to pick another language."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        if (c.pinnedId) {
            // The keys are written first so that their removal can be seen later; the pin itself
            // is handed to the dictation separately through setPinnedLocale().
            await(preferences.setString(QString::fromLatin1(EditorDictation::kLocaleKey), *c.pinnedId));
            await(preferences.setString(QString::fromLatin1(EditorDictation::kLocaleNameKey), c.pinnedName.value_or("")));
        }
        dictation = make();
        dictation->setPinnedLocale(c.pinnedId, c.pinnedName);
        toggle();
        EXPECT_EQ(speech.lastOptions().localeId, c.pinnedId);
        speech.sayError(c.error, true);
        EXPECT_FALSE(dictation->dictating());
        EXPECT_EQ(lastSnack(), c.message);
        EXPECT_EQ(dictation->pinnedLocaleId(), std::nullopt);
        // The removal is started by the error handler, which gives the test no task to await, so
        // the store is polled.
        EXPECT_TRUE(waitFor([this] {
            return !preferences.getString(QString::fromLatin1(EditorDictation::kLocaleKey))
                && !preferences.getString(QString::fromLatin1(EditorDictation::kLocaleNameKey));
        })) << "both keys go with the pin";
        const int listens = speech.listens();
        // Five seconds is well past the longest wait between runs, 1600 ms, so a restart left
        // pending would show up as another listen.
        clock.advance(5000);
        EXPECT_EQ(speech.listens(), listens) << "no restart";
    }
    // Other errors restart quietly.
    dictation = make();
    toggle();
    // The run has settled before the error, so its end leads to the plain 400 ms restart.
    clock.advance(500);
    speech.sayError(QStringLiteral("error_network"), false);
    speech.endRun();
    EXPECT_TRUE(dictation->dictating());
    const int listens = speech.listens();
    clock.advance(400);
    EXPECT_EQ(speech.listens(), listens + 1);
}

TEST_F(DictationTest, ARunThatNeverOpensIsRestartedByTheWatchdog)
{
    // The fake accepts listen() but does not report that it is listening, which leaves the
    // watchdog as the one thing that can end the run.
    speech.setReportsListening(false);
    toggle();
    clock.advance(999);
    EXPECT_EQ(speech.listens(), 1);
    clock.advance(1 + 400);
    EXPECT_EQ(speech.listens(), 2) << "watchdog at 1 s, then the 400 ms restart";
    // Each step covers a 1 s watchdog and the wait after it, so a timer set during the advance
    // must fire within the same advance. The second wait is 800 ms and the third 1600 ms, after
    // which dictation gives up, as with any three failures in a row.
    clock.advance(1000 + 800);
    clock.advance(1000 + 1600);
    EXPECT_FALSE(dictation->dictating());
    EXPECT_EQ(lastSnack(), QStringLiteral("Dictation couldn’t start (session never opened) — the speech recogniser "
                                          "refused. Tap Dictate to try again."));
}

TEST_F(DictationTest, OneEditorAtATimeOwnsTheRecogniser)
{
    toggle();
    ASSERT_TRUE(dictation->dictating());
    std::unique_ptr<EditorDictation> second = make();
    toggle(second.get());
    EXPECT_FALSE(dictation->dictating()) << "the first goes back to Dictate";
    EXPECT_TRUE(second->dictating());
    EXPECT_EQ(EditorDictation::active(), second.get());

    // Timers of an editor that went away do nothing.
    speech.endRun();
    second.reset();
    EXPECT_EQ(EditorDictation::active(), nullptr);
    const int listens = speech.listens();
    clock.advance(10'000);
    EXPECT_EQ(speech.listens(), listens);
}

TEST_F(DictationTest, TheLanguageSheetPinsForTheNextRunAndTheDefaultUnpins)
{
    speech.setLanguages({{QStringLiteral("el-GR"), QStringLiteral("Greek (Greece)")},
                         {QStringLiteral("en-US"), QStringLiteral("English (United States)")}});
    toggle();
    choice = QStringLiteral("el-GR");
    fireAndForget(dictation->pickLocale());
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered.first().id, QStringLiteral("en-US")) << "sorted by name";
    EXPECT_EQ(offeredCurrent, QString());
    EXPECT_EQ(speech.stops(), 1) << "listening stops for the new language";
    // The pin takes effect with the next run, which opens after the usual 400 ms.
    clock.advance(400);
    EXPECT_EQ(speech.lastOptions().localeId, QStringLiteral("el-GR"));
    EXPECT_EQ(dictation->pinnedLocaleName(), QStringLiteral("Greek (Greece)"));
    EXPECT_TRUE(waitFor([this] {
        return preferences.getString(QString::fromLatin1(EditorDictation::kLocaleNameKey))
            == QStringLiteral("Greek (Greece)");
    }));
    // Read without waiting, so the id has to be stored no later than the name that was just waited
    // for.
    EXPECT_EQ(preferences.getString(QString::fromLatin1(EditorDictation::kLocaleKey)), QStringLiteral("el-GR"));

    // An empty id is the device default. The sheet is first told that Greek is the current choice,
    // then both the pin and its stored keys go.
    choice = QString();
    fireAndForget(dictation->pickLocale());
    EXPECT_EQ(offeredCurrent, QStringLiteral("el-GR"));
    EXPECT_EQ(dictation->pinnedLocaleId(), std::nullopt);
    EXPECT_TRUE(waitFor([this] {
        return !preferences.getString(QString::fromLatin1(EditorDictation::kLocaleKey))
            && !preferences.getString(QString::fromLatin1(EditorDictation::kLocaleNameKey));
    }));

    choice.reset();
    fireAndForget(dictation->pickLocale());
    EXPECT_EQ(dictation->pinnedLocaleId(), std::nullopt) << "a dismissed sheet changes nothing";
}

TEST_F(DictationTest, WithoutARecogniserItSaysHowElseToDictate)
{
    speech.setAvailable(false);
    toggle();
    EXPECT_FALSE(dictation->dictating());
    EXPECT_EQ(lastSnack(), kNotSetUp);
    EXPECT_EQ(snackMs, 7000);
    fireAndForget(dictation->pickLocale());
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(offeredCurrent, QString()) << "the language sheet does not open";
}

} // namespace
