// The texts that name a platform's own facilities, read on both sides of the platform switch:
// this platform's name nothing of Windows, its installer or a phone, and the Windows ones are
// still their own.
#include "features/lyrics/ui/editor/dictation_texts.h"
#include "features/settings/recording_diagnostics_texts.h"
#include "features/tuner/screens/tuner_texts.h"
#include "services/audio_recorder_service.h"
#include "services/update_texts.h"
#include "support/other_platform_words.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using appinfo::Platform;

// The text is held as a function and not as a string, so the tests can ask for the same text on
// either platform. The name only labels failures.
struct PlatformText {
    const char* name;
    std::function<QString(Platform)> text;
    QString windows; // as the Windows build shows it
};

// The Linux and the Windows test both walk this list, so a row added here gets both checks. It is
// built on the first call and lives until the program ends, which keeps the returned reference
// valid.
const QList<PlatformText>& platformTexts()
{
    // The lambdas give functions of different shapes one signature. Those that need more than a
    // platform get a fixed argument, "Greek (Greece)" or "boom", which then has to appear in the
    // expected text too. The expected texts are compared character by character, so a curly
    // apostrophe does not equal a straight one, and each piece of a split literal must carry its
    // own space at the join.
    static const QList<PlatformText> texts{
        {"tuner: microphone blocked", [](Platform p) { return tunertexts::accessBlocked(p); },
            QStringLiteral("Windows microphone privacy is blocking Melvarra. Turn on \"Let desktop apps access your "
                           "microphone\", then reopen the tuner.")},
        {"setup check: no sound from the mic", [](Platform p) { return diagnosticstexts::silentFix(p); },
            QStringLiteral("Windows blocks desktop apps from the microphone by default — the mic opens but only records "
                           "silence. Turn it on: Settings → Privacy & security → Microphone → scroll down → \"Let "
                           "desktop apps access your microphone\". Then pick a working input below and run the test "
                           "again.")},
        {"setup check: voice thin", [](Platform p) { return diagnosticstexts::thinFix(p); },
            QStringLiteral("Recording over speakers, your mic's built-in echo canceller hears the backing and ducks your "
                           "voice. HEADPHONES fix this completely. On speakers, also try turning OFF mic processing: "
                           "Settings → System → Sound → click your mic → Audio enhancements → Off (and check any "
                           "Intel/Realtek audio app).")},
        {"recorder: microphone will not open", [](Platform p) { return AudioRecorderService::openFailureMessage(p); },
            QStringLiteral("The microphone couldn't be opened. Check that a mic is connected and that the system allows "
                           "apps to use it (Windows: Settings → Privacy & security → Microphone → \"Let desktop apps "
                           "access your microphone\").")},
        {"dictation: listening hint", [](Platform p) { return dictationtexts::listeningHint(p); },
            QStringLiteral("Listening — speak a line and pause; it lands at the cursor. Say “new line”, “new verse” or "
                           "“new chorus” to shape the song. Tap the mic again to stop.\nTip: Windows’ own dictation "
                           "hears better — press Win+H with the cursor in the lyrics.")},
        {"dictation: not set up", [](Platform p) { return dictationtexts::notSetUp(p); },
            QStringLiteral("Speech recognition isn’t set up on this PC. Tip: with the cursor in the lyrics, press Win+H "
                           "to use Windows dictation instead.")},
        {"dictation: no microphone access", [](Platform p) { return dictationtexts::noMicrophoneAccess(p); },
            QStringLiteral("The phone’s voice-input app has no microphone access. Open Settings → Apps → your voice "
                           "input app → Permissions → Microphone, then tap Dictate again.")},
        {"dictation: picked language unavailable",
            [](Platform p) { return dictationtexts::pinnedLanguageUnavailable(QStringLiteral("Greek (Greece)"), p); },
            QStringLiteral("Dictation can’t use Greek (Greece) on this phone — switched back to the device default. "
                           "Long-press Dictate to pick another language.")},
        {"dictation: default language unavailable", [](Platform p) { return dictationtexts::defaultLanguageUnavailable(p); },
            QStringLiteral("Dictation can’t use this phone’s voice language. Long-press Dictate to pick another one.")},
        {"dictation: refused", [](Platform p) { return dictationtexts::refused(QStringLiteral("boom"), p); },
            QStringLiteral("Dictation couldn’t start (boom) — the phone’s voice service refused. Tap Dictate to try "
                           "again.")},
        {"update card", [](Platform p) { return updatetexts::cardAdvice(p); },
            QStringLiteral("Run the new installer over this one — your songs stay put.")},
        {"update dialog", [](Platform p) { return updatetexts::dialogAdvice(p); },
            QStringLiteral("Download it from the website and run the installer over this version — your songs stay "
                           "put.")},
        {"shared download link", [](Platform p) { return updatetexts::downloadSteps(p); },
            QStringLiteral("Download the zip, extract it and run melvarra.exe. Windows warns once because it's a new "
                           "app — click \"More info\", then \"Run anyway\".")},
    };
    return texts;
}

} // namespace

// The three conditions cover for each other. An empty text would pass the other two, since it
// holds no forbidden word and differs from the Windows one. A text that ignores its platform
// argument might use no listed word, but it would then equal the Windows text and fail the last
// check.
TEST(PlatformTexts, OnLinuxNoTextSendsTheUserToWindowsOrAPhone)
{
    for (const PlatformText& t : platformTexts()) {
        // Adds the row's name to a failure in this turn of the loop; the position in the source
        // alone would not tell which text failed.
        SCOPED_TRACE(t.name);
        const QString onLinux = t.text(Platform::linuxDesktop);
        EXPECT_FALSE(onLinux.isEmpty());
        // Comparing with an empty list, and not just asking whether one was found, makes a failure
        // print the offending words. The full text follows so that they can be seen in place.
        EXPECT_EQ(otherPlatformWords(onLinux), QStringList()) << onLinux.toStdString();
        EXPECT_NE(onLinux, t.windows);
    }
}

// The expected wording is written out in the table and not taken from the functions, so a change
// to a Windows text fails here until the table is changed with it.
TEST(PlatformTexts, TheWindowsTextsAreStillTheirOwn)
{
    for (const PlatformText& t : platformTexts()) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.text(Platform::windows), t.windows);
    }
}

// The functions can also be called without a platform, and must then answer for the host. The
// first check pins the host to Linux, so this test holds only in a Linux build, while the two
// tests above pass the platform themselves and do not depend on that default.
TEST(PlatformTexts, ThisBuildReadsTheLinuxSide)
{
    EXPECT_EQ(appinfo::kHostPlatform, Platform::linuxDesktop);
    // Comparing two calls, and not a call with a literal, keeps this test free of the wording, so
    // it needs no change when a text is rewritten.
    EXPECT_EQ(tunertexts::accessBlocked(), tunertexts::accessBlocked(Platform::linuxDesktop));
    EXPECT_EQ(AudioRecorderService::openFailureMessage(), AudioRecorderService::openFailureMessage(Platform::linuxDesktop));
    EXPECT_EQ(dictationtexts::listeningHint(), dictationtexts::listeningHint(Platform::linuxDesktop));
}

// Tests the word check itself, because the Linux test would pass for no reason if that check found
// nothing.
TEST(PlatformTexts, TheWordCheckCatchesWhatItLooksFor)
{
    // "microphone" and "headphones" contain the letters of "phone" but must give nothing, while
    // "phone’s" must count, so a plain substring search would not do. A hit comes back as the
    // listed word and not as the text around it: melvarra.exe gives ".exe". List comparison
    // includes order, so with two hits "installer" has to come before ".exe".
    const struct {
        const char* text;
        QStringList words;
    } cases[] = {
        {"press Win+H", {"Win+H"}},
        {"on this phone", {"phone"}},
        {"the phone’s voice service", {"phone"}},
        {"check the microphone and the headphones", {}},
        {"Settings → Privacy & security → Microphone", {"Privacy & security"}},
        {"the desktop's sound settings", {}},
        {"run the installer, or melvarra.exe", {"installer", ".exe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The cases hold arrows and curly apostrophes, which take several bytes each in UTF-8;
        // read as Latin-1 they would turn into other characters.
        EXPECT_EQ(otherPlatformWords(QString::fromUtf8(c.text)), c.words);
    }
}
