// Dictation as a user meets it: the editor listens through the recogniser on the capture
// facility, and a phrase played into the rig's null sink reaches it through the sink's monitor.
#include "core/preferences.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/ui/editor/lyrics_chord_editor.h"
#include "features/lyrics/ui/editor/lyrics_field.h"
#include "platform/linux_microphone_recording.h"
#include "platform/pocket_sphinx_speech_to_text.h"
#include "platform/speech_models.h"
#include "support/audio_rig.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The rig plays in real time; the deadline only stops a hung run.
template<class Pred>
bool waitUntil(Pred done)
{
    QDeadlineTimer deadline(60'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class DictationRig : public UiTest
{
protected:
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }
    static inline std::string s_rigError;

    QTemporaryDir dir;
};

TEST_F(DictationRig, APhrasePlayedIntoTheSinkLandsAsALineAtTheCaret)
{
    ASSERT_EQ(s_rigError, "");
    const QString wav = dir.filePath(QStringLiteral("phrase.wav"));
    QProcess speak;
    speak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, QStringLiteral("hello world")});
    ASSERT_TRUE(speak.waitForFinished(30'000));

    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    auto microphone = std::make_shared<LinuxMicrophoneRecording>();
    PocketSphinxSpeechToText speech(QString::fromLatin1(kDefaultSpeechModelsFolder), microphone);
    speech.usePreferences(&preferences);
    ChordHighlightController controller;
    {
        new QVBoxLayout(firstPage);
        auto* editor = new LyricsChordEditor(controller, {}, LyricsEditorServices{preferences, clock, &speech, {}, {}},
                                             firstPage);
        firstPage->layout()->addWidget(editor);
        settle();
        QApplication::setActiveWindow(&window);
        editor->field()->setFocus();
        QTest::mouseClick(window.findChild<QAbstractButton*>(QStringLiteral("lyricsEditor.dictate")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return speech.isListening(); })) << "capture opened";

        QProcess play;
        play.start(QStringLiteral("paplay"), {wav});
        ASSERT_TRUE(waitUntil([&] {
            // A run that timed out before the phrase began (a slow start under load) restarts.
            if (controller.text().isEmpty() && !speech.isListening())
                clock.advance(500);
            return !controller.text().isEmpty();
        })) << "a final result after the pause";
        play.waitForFinished(10'000);
        const QString text = controller.text();
        EXPECT_FALSE(text.contains(u'\n')) << text.toStdString();
        EXPECT_TRUE(text.front().isUpper()) << text.toStdString();
        EXPECT_EQ(controller.selection(), TextSelection::collapsed(text.size()));

        // The phrase ended the run; listening starts again 400 ms later.
        ASSERT_TRUE(waitUntil([&] { return !speech.isListening(); }));
        clock.advance(400);
        EXPECT_TRUE(waitUntil([&] { return speech.isListening(); }));
        delete editor; // cancels the run and lets the device go
    }
    EXPECT_TRUE(waitUntil([&] { return !microphone->isOpen(); }));
}

} // namespace
