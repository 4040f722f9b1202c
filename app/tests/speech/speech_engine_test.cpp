// The real recogniser on fixed recordings: a phrase synthesised once per run, and silence.
// Synthetic speech is heard poorly, so these check what happens, not which words come back.
#include "platform/fakes/wav_speech_source.h"
#include "platform/pocket_sphinx_speech_to_text.h"
#include "platform/speech_models.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Workers answer through posted events; the deadline only stops a hung run.
template<class Pred>
bool runUntil(Pred done)
{
    QDeadlineTimer deadline(120'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asks once more after the loop, so a run that hangs past the deadline gives false while a
    // last-moment success still counts.
    return done();
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    // A program that cannot start makes waitForFinished() false. The exit code means something
    // only after a normal exit, so that is tested first.
    return p.waitForFinished(60'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Collects what the callbacks report. Entries pile up until a test resets it, so a second run in
// one test must reckon with the first.
struct Heard {
    QStringList statuses;
    QStringList errors;
    QStringList finals;
    int partials = 0;
};

// Feeds a WAV to a real recogniser in place of a microphone and records its answers in heard. The
// usual order is recogniser(), then listen(), then runUntil() on ended().
class SpeechEngineTest : public ::testing::Test
{
protected:
    // 16 kHz mono 16-bit, then 2.5 s of silence, as a microphone would hear a phrase and a pause.
    QString phrase(const QString& text)
    {
        const QString raw = dir.filePath(QStringLiteral("raw.wav"));
        const QString out = dir.filePath(QStringLiteral("phrase.wav"));
        EXPECT_TRUE(run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), raw, text}));
        // espeak-ng writes at its own rate, so sox converts to a second file. Its pad adds nothing
        // in front and 2.5 s behind; that pause lets a run end by itself, without stop().
        EXPECT_TRUE(run(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), out,
                                                QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("2.5")}));
        return out;
    }
    // A quiet room: faint noise (repeatable), as a microphone hears when nobody speaks.
    QString silence()
    {
        const QString out = dir.filePath(QStringLiteral("silence.wav"));
        EXPECT_TRUE(run(QStringLiteral("sox"),
                        {QStringLiteral("-R"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                         QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), out,
                         QStringLiteral("synth"), QStringLiteral("4"), QStringLiteral("whitenoise"),
                         QStringLiteral("vol"), QStringLiteral("0.002")}));
        return out;
    }
    std::unique_ptr<PocketSphinxSpeechToText> recogniser(const QString& wav, WavSpeechSource** source = nullptr)
    {
        auto wavSource = std::make_unique<WavSpeechSource>(wav);
        // The pointer is taken before the move empties wavSource. The recogniser owns the source,
        // so a caller may use it only while speech is alive.
        if (source)
            *source = wavSource.get();
        auto speech = std::make_unique<PocketSphinxSpeechToText>(QString::fromLatin1(kDefaultSpeechModelsFolder),
                                                                 std::move(wavSource));
        // Both handlers capture this and write to heard, so the recogniser must not outlive the
        // fixture.
        const bool ready = await(speech->initialize([this](const QString& s) { heard.statuses.append(s); },
                                                    [this](const QString& e, bool) { heard.errors.append(e); }));
        EXPECT_TRUE(ready);
        return speech;
    }
    // Returns once listen() has completed, which may be before any result is in; a test that needs
    // the outcome has to wait for ended().
    void listen(SpeechToText& speech, std::optional<QString> locale = std::nullopt)
    {
        SpeechListenOptions options;
        options.localeId = std::move(locale);
        await(speech.listen(options, [this](const SpeechResult& r) {
            if (r.final)
                heard.finals.append(r.words);
            else
                ++heard.partials;
        }));
    }
    bool ended() const { return heard.statuses.contains(QStringLiteral("notListening")); }

    QTemporaryDir dir;
    Heard heard;
};

TEST_F(SpeechEngineTest, TheInstalledModelIsListedAndAnEmptyFolderHasNone)
{
    PocketSphinxSpeechToText installed(QString::fromLatin1(kDefaultSpeechModelsFolder),
                                       std::make_unique<WavSpeechSource>(QString()));
    // locales() is asked without a call to initialize(), so listing the models must not depend on
    // it.
    const QList<SpeechLanguage> languages = await(installed.locales());
    EXPECT_TRUE(languages.contains(SpeechLanguage{QStringLiteral("en-US"), QStringLiteral("English (United States)")}));

    PocketSphinxSpeechToText none(dir.path(), std::make_unique<WavSpeechSource>(QString()));
    EXPECT_FALSE(await(none.initialize({}, {})));
    EXPECT_FALSE(none.isInitialized());
    EXPECT_TRUE(await(none.locales()).isEmpty());
}

TEST_F(SpeechEngineTest, APhraseGivesOneFinalResultAfterThePause)
{
    WavSpeechSource* source = nullptr;
    auto speech = recogniser(phrase(QStringLiteral("hello world")), &source);
    listen(*speech);
    ASSERT_TRUE(runUntil([this] { return ended(); }));
    EXPECT_EQ(heard.statuses, (QStringList{QStringLiteral("listening"), QStringLiteral("notListening")}));
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(u',').toStdString();
    ASSERT_EQ(heard.finals.size(), 1);
    EXPECT_FALSE(heard.finals.first().trimmed().isEmpty());
    EXPECT_FALSE(speech->isListening());
    // source still points to a live object here because speech, its owner, is in scope.
    EXPECT_FALSE(source->running()) << "each run lets the source go";

    // The next run hears the same file again.
    heard = {};
    listen(*speech);
    // Without the reset above, ended() would still be true from the first run and this wait would
    // return at once.
    ASSERT_TRUE(runUntil([this] { return ended(); }));
    EXPECT_EQ(heard.finals.size(), 1);
}

TEST_F(SpeechEngineTest, SilenceEndsTheRunWithASpeechTimeout)
{
    auto speech = recogniser(silence());
    listen(*speech);
    ASSERT_TRUE(runUntil([this] { return ended(); }));
    EXPECT_EQ(heard.errors, QStringList{QStringLiteral("error_speech_timeout")});
    EXPECT_TRUE(heard.finals.isEmpty());
}

TEST_F(SpeechEngineTest, ALanguageWithoutAModelIsReportedAsPermanent)
{
    auto speech = recogniser(silence());
    bool permanent = false;
    // recogniser() installed handlers that ignore the permanent flag; these replace them to catch
    // it.
    speech->setHandlers([this](const QString& s) { heard.statuses.append(s); },
                        [this, &permanent](const QString& e, bool p) {
                            heard.errors.append(e);
                            permanent = p;
                        });
    // The id is shaped like a relative path and has to be reported as an unavailable language. The
    // run must still end with notListening, or the wait below would time out.
    listen(*speech, QStringLiteral("../en-us"));
    ASSERT_TRUE(runUntil([this] { return ended(); }));
    EXPECT_EQ(heard.errors, QStringList{QStringLiteral("error_language_unavailable")});
    EXPECT_TRUE(permanent);
    EXPECT_FALSE(speech->isListening());
}

TEST_F(SpeechEngineTest, StopDeliversWhatWasHeardAndCancelNothing)
{
    auto speech = recogniser(phrase(QStringLiteral("good morning")));
    listen(*speech);
    await(speech->cancel());
    // Lets answers that are already posted arrive; without this the empty finals would prove
    // little.
    QCoreApplication::processEvents();
    EXPECT_FALSE(speech->isListening());
    EXPECT_TRUE(heard.finals.isEmpty());
    EXPECT_FALSE(ended()) << "a cancelled run is silent";

    listen(*speech);
    await(speech->stop());
    // No runUntil() here: the status must be in by the time stop() completes. The check after
    // cancel() found no notListening, so this one belongs to the second run. No words are
    // required, since little may have been heard yet.
    EXPECT_TRUE(ended());
    EXPECT_FALSE(speech->isListening());
}

} // namespace
