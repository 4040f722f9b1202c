/*
 * Runs dictation as a chain of short listening runs. toggle() claims the shared recogniser through
 * ensureReady and starts the first run; a final phrase goes into the lyrics at the selection and
 * stops its run, and the "notListening" status leads through scheduleRestart to the next. A run
 * that throws or never opens takes the same restart path, where counts of fast failures and quiet
 * runs decide when to give up. Callbacks may arrive after the editor is gone, so they hold a
 * QPointer and test it, as the coroutines do before touching members after a suspension.
 */
#include "features/lyrics/ui/editor/editor_dictation.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/preferences.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/dictation_text.h"
#include "features/lyrics/ui/editor/dictation_texts.h"

#include <QPointer>

#include <algorithm>

namespace {

// Set by ensureReady and cleared only by the owner's destructor, so an editor that has stopped
// dictating stays the owner until another claims the recogniser.
EditorDictation* g_activeDictation = nullptr;

// A run that ends within this time without a phrase counts as a fast failure.
constexpr qint64 kSettleMs = 500;
constexpr qint64 kWatchdogMs = 1000;
constexpr qint64 kRestartMs = 400;
constexpr int kMaxBackoffExponent = 4;
constexpr int kGiveUpFastFailures = 3;
constexpr int kGiveUpQuietRuns = 4;

void log(const QString& text) { AppLog::log(QStringLiteral("dictation"), text); }

// No error at all counts as routine too, which giveUp relies on before it dereferences the
// optional.
bool isRoutineDictationError(const std::optional<QString>& text)
{
    return !text || text->contains(QLatin1String("no_match")) || text->contains(QLatin1String("speech_timeout"))
        || text->contains(QLatin1String("speech timeout"));
}

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

} // namespace

EditorDictation::EditorDictation(SpeechToText* speech, Clock& clock, Preferences& preferences,
                                 ChordHighlightController& controller, Host host, QObject* parent)
    : QObject(parent), m_speech(speech), m_clock(clock), m_preferences(preferences), m_controller(controller),
      m_host(std::move(host))
{
}

EditorDictation::~EditorDictation()
{
    cancelTimers();
    // cancelTimers leaves the restart timer running, so it is cancelled separately.
    if (m_restartTimer)
        m_clock.cancelTimer(m_restartTimer);
    // Only the owner cancels: another editor may be dictating through the same recogniser.
    if (g_activeDictation == this) {
        // m_speech is not null here: ensureReady makes an editor the owner only after its null
        // check. The handlers are emptied before cancel(), so nothing that cancelling reports
        // reaches this object.
        g_activeDictation = nullptr;
        m_speech->setHandlers({}, {});
        fireAndForget(m_speech->cancel());
    }
}

const EditorDictation* EditorDictation::active() { return g_activeDictation; }

void EditorDictation::setPinnedLocale(std::optional<QString> id, std::optional<QString> name)
{
    // An empty id means no pin, and a name without an id is dropped. Nothing is written to the
    // preferences here.
    m_pinnedLocaleId = id && !id->isEmpty() ? id : std::nullopt;
    m_pinnedLocaleName = m_pinnedLocaleId && name && !name->isEmpty() ? name : std::nullopt;
    if (m_host.changed)
        m_host.changed();
}

SpeechToText::StatusHandler EditorDictation::statusHandler()
{
    QPointer<EditorDictation> self = this;
    return [self](const QString& status) {
        if (self)
            self->onStatus(status);
    };
}

SpeechToText::ErrorHandler EditorDictation::errorHandler()
{
    QPointer<EditorDictation> self = this;
    return [self](const QString& error, bool permanent) {
        if (self)
            self->onError(error, permanent);
    };
}

QCoro::Task<bool> EditorDictation::ensureReady()
{
    if (!m_speech)
        co_return false;
    m_tookSpeech = true;
    EditorDictation* previous = g_activeDictation;
    // The previous owner loses its handlers below and would not hear its run end, so its dictation
    // is switched off first and its host told.
    if (previous && previous != this && previous->m_dictating && previous->isShown()) {
        previous->cancelTimers();
        previous->setDictating(false);
    }
    // Ownership changes before the first suspension. The handlers are set even when the recogniser
    // is already initialised, since they may still be those of another editor.
    g_activeDictation = this;
    m_speech->setHandlers(statusHandler(), errorHandler());
    if (m_speech->isInitialized())
        co_return true;
    try {
        QCoro::Task<bool> starting = m_speech->initialize(statusHandler(), errorHandler());
        co_return co_await std::move(starting);
    } catch (const std::exception& error) {
        log(QStringLiteral("init failed: ") + errorText(error));
        co_return false;
    }
}

QCoro::Task<> EditorDictation::toggle()
{
    QPointer<EditorDictation> self = this;
    if (m_dictating) {
        // Switched off before stop(), so that a "notListening" status that follows finds
        // m_dictating false and schedules no restart.
        setDictating(false);
        cancelTimers();
        QCoro::Task<> stopping = m_speech->stop();
        co_await std::move(stopping);
        co_return;
    }
    QCoro::Task<bool> readying = ensureReady();
    const bool ready = co_await std::move(readying);
    if (!self)
        co_return;
    if (!ready) {
        m_host.snack(dictationtexts::notSetUp(), 7000);
        co_return;
    }
    m_quietRuns = 0;
    m_fastFailures = 0;
    m_lastDictationError.reset();
    setDictating(true);
    if (m_host.focusField)
        m_host.focusField();
    listenRun();
}

void EditorDictation::listenRun() { fireAndForget(listenRunAsync()); }

QCoro::Task<> EditorDictation::listenRunAsync()
{
    QPointer<EditorDictation> self = this;
    m_heardThisRun = false;
    m_sawListening = false;
    m_runSettled = false;
    if (m_settleTimer)
        m_clock.cancelTimer(m_settleTimer);
    // Started before listen() is called, so the time taken to open the session counts towards the
    // 500 ms.
    m_settleTimer = m_clock.startTimer(kSettleMs, [self] {
        if (!self)
            return;
        self->m_settleTimer = 0;
        self->m_runSettled = true;
    });
    if (m_watchdog) {
        m_clock.cancelTimer(m_watchdog);
        m_watchdog = 0;
    }
    SpeechListenOptions options;
    options.localeId = m_pinnedLocaleId;
    SpeechToText::ResultHandler onResult = [self](const SpeechResult& result) {
        if (self)
            self->onDictated(result);
    };
    try {
        QCoro::Task<> listening = m_speech->listen(std::move(options), std::move(onResult));
        co_await std::move(listening);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        log(QStringLiteral("listen failed: ") + errorText(error));
        m_lastDictationError = errorText(error);
        scheduleRestart();
        co_return;
    }
    if (!self)
        co_return;
    if (m_watchdog)
        m_clock.cancelTimer(m_watchdog);
    // listen() can finish without a session following: if a second later no "listening" status has
    // come and the recogniser is not listening, the run is treated as failed.
    m_watchdog = m_clock.startTimer(kWatchdogMs, [self] {
        if (!self)
            return;
        self->m_watchdog = 0;
        if (!self->isShown() || !self->m_dictating || self->m_sawListening || self->m_speech->isListening())
            return;
        log(QStringLiteral("no-start watchdog: session never opened"));
        // The settle timer is shorter than the watchdog and has normally set this by now; clearing
        // it makes scheduleRestart count the run as a fast failure.
        self->m_runSettled = false;
        if (!self->m_lastDictationError)
            self->m_lastDictationError = QStringLiteral("session never opened");
        self->scheduleRestart();
    });
}

void EditorDictation::onStatus(const QString& status)
{
    if (status == u"listening")
        m_sawListening = true;
    else if (status == u"notListening")
        scheduleRestart();
}

void EditorDictation::scheduleRestart()
{
    // m_restartPending lets a run ask only once: an error followed by "notListening" schedules one
    // restart and counts one failure.
    if (!isShown() || !m_dictating || m_restartPending)
        return;
    if (m_watchdog) {
        m_clock.cancelTimer(m_watchdog);
        m_watchdog = 0;
    }
    const bool fastFailure = !m_heardThisRun && !m_runSettled;
    qint64 wait = kRestartMs;
    if (fastFailure) {
        ++m_fastFailures;
        // Fast failures in a row wait 400, 800, then 1600 ms. The count is tested when the timer
        // fires, so the third gives up after its 1600 ms instead of starting a run.
        wait = kRestartMs << std::min(m_fastFailures - 1, kMaxBackoffExponent);
    } else {
        m_fastFailures = 0;
    }
    m_restartPending = true;
    QPointer<EditorDictation> self = this;
    m_restartTimer = m_clock.startTimer(wait, [self, fastFailure] {
        if (!self)
            return;
        self->m_restartTimer = 0;
        // Cleared ahead of the early return below, which would otherwise leave every later restart
        // blocked.
        self->m_restartPending = false;
        if (!self->isShown() || !self->m_dictating || self->m_speech->isListening())
            return;
        if (fastFailure && self->m_fastFailures >= kGiveUpFastFailures) {
            self->giveUp();
            return;
        }
        // A heard phrase wipes both counts and the old error. Otherwise the run is quiet, fast
        // failures included, and the fourth quiet run in a row gives up.
        if (self->m_heardThisRun) {
            self->m_quietRuns = 0;
            self->m_fastFailures = 0;
            self->m_lastDictationError.reset();
        } else if (++self->m_quietRuns >= kGiveUpQuietRuns) {
            self->giveUp();
            return;
        }
        self->listenRun();
    });
}

void EditorDictation::onDictated(const SpeechResult& result)
{
    if (!result.final)
        return;
    const QString& words = result.words;
    // trimmed() strips newlines too, so the second test is what lets a phrase made only of line
    // breaks through.
    if (words.trimmed().isEmpty() && !words.contains(QLatin1Char('\n')))
        return;
    // Set before the conversion, so a phrase that converts to nothing still counts as heard.
    m_heardThisRun = true;
    const QString text = m_controller.text();
    const TextSelection selection = m_controller.selection();
    // Both ends are clamped to the text, and without a valid selection the phrase goes at the end.
    // Selected text is replaced, since the rest resumes at end.
    const qsizetype start = selection.isValid() ? std::min(selection.start(), text.size()) : text.size();
    const qsizetype end = selection.isValid() ? std::min(selection.end(), text.size()) : text.size();
    const QString before = text.left(start);
    const bool atLineStart = before.isEmpty() || before.endsWith(QLatin1Char('\n'));
    const QString converted = lyricsFromSpeech(words, atLineStart);
    if (converted.isEmpty())
        return;
    // With "Hello" before the caret and "world" converted, a space goes between them and the caret
    // lands at 5 + 6 = 11. No space is added at a line start, after a space or before a line
    // break.
    const bool joined = atLineStart || before.endsWith(QLatin1Char(' ')) || converted.startsWith(QLatin1Char('\n'));
    const QString inserted = (joined ? QString() : QStringLiteral(" ")) + converted;
    m_controller.setValue(before + inserted + text.mid(end), TextSelection::collapsed(before.size() + inserted.size()));
    if (m_host.refocusIfLost)
        m_host.refocusIfLost();
    // Every phrase is a run of its own: the end of this one restarts listening.
    if (m_dictating)
        fireAndForget(m_speech->stop());
}

void EditorDictation::onError(const QString& error, bool permanent)
{
    log(QStringLiteral("error: ") + error + QStringLiteral(" (permanent: ")
        + (permanent ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')'));
    if (!isShown() || !m_dictating)
        return;
    m_lastDictationError = error;
    // Matched by substring, permission first. These two kinds end dictation at once; any other
    // error, permanent or not, goes through the restart counting.
    if (error.contains(QLatin1String("permission"))) {
        setDictating(false);
        cancelTimers();
        m_host.snack(dictationtexts::noMicrophoneAccess(), 7000);
    } else if (error.contains(QLatin1String("language"))) {
        // Copied before the pin is reset, because the message below still needs it. The id stands
        // in when no name is known.
        const std::optional<QString> pinned =
            m_pinnedLocaleId ? std::optional(m_pinnedLocaleName.value_or(*m_pinnedLocaleId)) : std::nullopt;
        // Set directly rather than through setDictating, so that changed fires once, after the pin
        // is gone as well.
        m_dictating = false;
        if (pinned) {
            m_pinnedLocaleId.reset();
            m_pinnedLocaleName.reset();
            forgetPinnedLocale();
        }
        if (m_host.changed)
            m_host.changed();
        cancelTimers();
        m_host.snack(pinned ? dictationtexts::pinnedLanguageUnavailable(*pinned)
                            : dictationtexts::defaultLanguageUnavailable(),
                     7000);
    } else {
        scheduleRestart();
    }
}

void EditorDictation::giveUp()
{
    setDictating(false);
    cancelTimers();
    if (isRoutineDictationError(m_lastDictationError))
        m_host.snack(QStringLiteral("Mic stopped listening — tap Dictate to resume."), 4000);
    else
        m_host.snack(dictationtexts::refused(*m_lastDictationError), 7000);
}

void EditorDictation::setDictating(bool on)
{
    if (m_dictating == on)
        return;
    m_dictating = on;
    if (m_host.changed)
        m_host.changed();
}

// The restart timer is left alone: its callback clears m_restartPending and returns when dictation
// is off.
void EditorDictation::cancelTimers()
{
    if (m_watchdog)
        m_clock.cancelTimer(m_watchdog);
    if (m_settleTimer)
        m_clock.cancelTimer(m_settleTimer);
    m_watchdog = 0;
    m_settleTimer = 0;
}

void EditorDictation::forgetPinnedLocale()
{
    // The lambda takes a parameter instead of capturing: captures live in the temporary closure,
    // which is gone once the coroutine has suspended, while parameters live in its frame. Without
    // this in it, the removals do not depend on the editor staying alive.
    fireAndForget([](Preferences& preferences) -> QCoro::Task<> {
        QCoro::Task<> first = preferences.remove(QString::fromLatin1(kLocaleKey));
        co_await std::move(first);
        QCoro::Task<> second = preferences.remove(QString::fromLatin1(kLocaleNameKey));
        co_await std::move(second);
    }(m_preferences));
}

QCoro::Task<> EditorDictation::pickLocale()
{
    QPointer<EditorDictation> self = this;
    QCoro::Task<bool> readying = ensureReady();
    const bool ready = co_await std::move(readying);
    if (!self || !ready)
        co_return;
    QList<SpeechLanguage> languages;
    try {
        QCoro::Task<QList<SpeechLanguage>> listing = m_speech->locales();
        languages = co_await std::move(listing);
    } catch (const std::exception&) {
        // A failed listing still opens the chooser, with no languages in it.
        languages.clear();
    }
    if (!self)
        co_return;
    std::sort(languages.begin(), languages.end(),
              [](const SpeechLanguage& a, const SpeechLanguage& b) { return a.name < b.name; });
    QCoro::Task<std::optional<QString>> choosing =
        m_host.chooseLanguage(languages, m_pinnedLocaleId.value_or(QString()));
    const std::optional<QString> choice = co_await std::move(choosing);
    if (!self || !choice || !isShown())
        co_return;
    if (choice->isEmpty()) {
        m_pinnedLocaleId.reset();
        m_pinnedLocaleName.reset();
        forgetPinnedLocale();
    } else {
        QString name;
        for (const SpeechLanguage& language : languages)
            if (language.id == *choice)
                name = language.name;
        m_pinnedLocaleId = *choice;
        m_pinnedLocaleName = name.isEmpty() ? std::nullopt : std::optional(name);
        // An unknown name is stored as an empty string, which setPinnedLocale takes as no name.
        fireAndForget([](Preferences& preferences, QString id, QString name) -> QCoro::Task<> {
            QCoro::Task<> first = preferences.setString(QString::fromLatin1(kLocaleKey), id);
            co_await std::move(first);
            QCoro::Task<> second = preferences.setString(QString::fromLatin1(kLocaleNameKey), name);
            co_await std::move(second);
        }(m_preferences, *choice, name));
    }
    if (m_host.changed)
        m_host.changed();
    // Dictation stays on: stopping ends only the current run, and the restart that follows reads
    // the new m_pinnedLocaleId into its options.
    if (m_dictating) {
        QCoro::Task<> stopping = m_speech->stop();
        co_await std::move(stopping);
    }
}
