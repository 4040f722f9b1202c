#pragma once

#include "core/clock.h"
#include "platform/speech_to_text.h"

#include <QObject>

#include <functional>
#include <optional>

class ChordHighlightController;
class Preferences;

// Dictation for one lyrics editor: every final phrase the recogniser hears lands at the caret;
// listening restarts after each run, backs off when runs keep failing and gives up with a
// message. One editor at a time owns the recogniser's handlers. Free of widgets: the editor
// hands in what it shows through Host.
class EditorDictation final : public QObject
{
    Q_OBJECT
public:
    struct Host {
        std::function<bool()> isShown;
        // Replaces the current snack bar (no host: nothing).
        std::function<void(const QString& text, int ms)> snack;
        std::function<void()> focusField;
        // After an insertion: focus back to the field when nothing else took it.
        std::function<void()> refocusIfLost;
        // dictating() or the pinned language changed.
        std::function<void()> changed;
        // The language sheet: an id, "" for the device default, none when dismissed.
        std::function<QCoro::Task<std::optional<QString>>(QList<SpeechLanguage> languages, QString current)>
            chooseLanguage;
    };

    static constexpr const char* kLocaleKey = "dictation.locale";
    static constexpr const char* kLocaleNameKey = "dictation.localeName";

    // speech may be null (no recogniser on this machine).
    EditorDictation(SpeechToText* speech, Clock& clock, Preferences& preferences, ChordHighlightController& controller,
                    Host host, QObject* parent = nullptr);
    ~EditorDictation() override;

    bool dictating() const { return m_dictating; }
    std::optional<QString> pinnedLocaleId() const { return m_pinnedLocaleId; }
    std::optional<QString> pinnedLocaleName() const { return m_pinnedLocaleName; }
    // The stored choice, read once the preferences are in.
    void setPinnedLocale(std::optional<QString> id, std::optional<QString> name);

    QCoro::Task<> toggle();
    QCoro::Task<> pickLocale();

    // The editor that owns the recogniser's handlers now, if any.
    static const EditorDictation* active();

private:
    QCoro::Task<bool> ensureReady();
    void listenRun();
    QCoro::Task<> listenRunAsync();
    void onStatus(const QString& status);
    void scheduleRestart();
    void onDictated(const SpeechResult& result);
    void onError(const QString& error, bool permanent);
    void giveUp();
    void setDictating(bool on);
    void cancelTimers();
    void forgetPinnedLocale();
    bool isShown() const { return !m_host.isShown || m_host.isShown(); }
    SpeechToText::StatusHandler statusHandler();
    SpeechToText::ErrorHandler errorHandler();

    SpeechToText* m_speech;
    Clock& m_clock;
    Preferences& m_preferences;
    ChordHighlightController& m_controller;
    Host m_host;

    bool m_tookSpeech = false;
    bool m_dictating = false;
    bool m_heardThisRun = false;
    bool m_restartPending = false;
    int m_quietRuns = 0;
    bool m_runSettled = false;
    Clock::TimerId m_settleTimer = 0;
    int m_fastFailures = 0;
    bool m_sawListening = false;
    std::optional<QString> m_lastDictationError;
    Clock::TimerId m_watchdog = 0;
    Clock::TimerId m_restartTimer = 0;
    std::optional<QString> m_pinnedLocaleId;
    std::optional<QString> m_pinnedLocaleName;
};
