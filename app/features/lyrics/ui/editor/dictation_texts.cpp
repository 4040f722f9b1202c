/*
 * Builds the messages dictation shows about speech and microphone setup, choosing the wording by
 * platform. Each function maps its arguments to a string and keeps no state; Windows gets one
 * wording and every other platform value the other. EditorDictation calls them with the default
 * argument, the host platform, while passing a platform explicitly yields that platform's text on
 * any machine.
 */
#include "features/lyrics/ui/editor/dictation_texts.h"

namespace dictationtexts {

namespace {

bool onWindows(appinfo::Platform platform) { return platform == appinfo::Platform::windows; }

} // namespace

// The tip starts with a newline, so on Windows the hint takes a second line; elsewhere only the
// shared part is returned.
QString listeningHint(appinfo::Platform platform)
{
    const QString hint = QStringLiteral("Listening — speak a line and pause; it lands at the cursor. Say “new line”, "
                                        "“new verse” or “new chorus” to shape the song. Tap the mic again to stop.");
    // The desktop here has no dictation of its own to recommend.
    if (onWindows(platform))
        return hint + QStringLiteral("\nTip: Windows’ own dictation hears better — press Win+H with the cursor in the "
                                     "lyrics.");
    return hint;
}

// EditorDictation::toggle shows this when ensureReady answers false, which covers a null
// recogniser as well as an initialisation that fails or throws.
QString notSetUp(appinfo::Platform platform)
{
    if (onWindows(platform))
        return QStringLiteral("Speech recognition isn’t set up on this PC. Tip: with the cursor in the lyrics, press "
                              "Win+H to use Windows dictation instead.");
    return QStringLiteral("Speech recognition isn’t set up on this PC. It needs an installed speech model and a "
                          "working input device in the desktop's sound settings.");
}

QString noMicrophoneAccess(appinfo::Platform platform)
{
    if (onWindows(platform))
        return QStringLiteral("The phone’s voice-input app has no microphone access. Open Settings → Apps → your "
                              "voice input app → Permissions → Microphone, then tap Dictate again.");
    return QStringLiteral("Dictation has no access to the microphone. In the desktop's sound settings, check that the "
                          "input device is not muted, then tap Dictate again.");
}

// The language is inserted as given: onError passes the pinned language's name, or its id when no
// name is known.
QString pinnedLanguageUnavailable(const QString& language, appinfo::Platform platform)
{
    if (onWindows(platform))
        return QStringLiteral("Dictation can’t use ") + language
               + QStringLiteral(" on this phone — switched back to the device default. Long-press Dictate to pick "
                                "another language.");
    return QStringLiteral("Dictation can’t use ") + language
           + QStringLiteral(" — its speech model isn’t installed. Switched back to the device default. Long-press "
                            "Dictate to pick another language.");
}

// onError picks this one when no language was pinned, so there is no name to insert.
QString defaultLanguageUnavailable(appinfo::Platform platform)
{
    if (onWindows(platform))
        return QStringLiteral("Dictation can’t use this phone’s voice language. Long-press Dictate to pick another "
                              "one.");
    return QStringLiteral("Dictation has no installed speech model for the default language. Long-press Dictate to "
                          "pick another one.");
}

// The error goes in verbatim, between brackets. Off Windows, "busy" gives "Dictation couldn’t
// start (busy) — the speech recogniser refused. Tap Dictate to try again."
QString refused(const QString& error, appinfo::Platform platform)
{
    const QString who = onWindows(platform) ? QStringLiteral("the phone’s voice service")
                                            : QStringLiteral("the speech recogniser");
    return QStringLiteral("Dictation couldn’t start (") + error + QStringLiteral(") — ") + who
           + QStringLiteral(" refused. Tap Dictate to try again.");
}

} // namespace dictationtexts
