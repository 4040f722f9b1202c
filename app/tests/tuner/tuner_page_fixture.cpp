/*
 * Builds the tuner page on fake parts and drives it step by step from the test's own thread.
 * open() hands the page an engine, a tone player and a ticker and pushes it as a route; play(),
 * key(), click() and choose() then act on it, and settle() after each lets coroutines and
 * deletions finish before the test looks. The scripted engine logs its calls and throws on
 * request. ScreenWake, AudioSession and Haptics are process-wide, so SetUp() and TearDown() both
 * reset them.
 */
#include "tuner_page_fixture.h"

#include "core/audio_session.h"
#include "core/screen_wake.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "platform/haptics.h"
#include "services/tone/tone_player.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

std::optional<ToolInfo> TunerToolLookup::toolById(const QString& id) const
{
    // allTools() dereferences the answer for "tuner" unchecked, so this id must keep returning a
    // value.
    if (id != QLatin1String("tuner"))
        return std::nullopt;
    return ToolInfo{QStringLiteral("tuner"), QStringLiteral("Tuner"), QStringLiteral("Tuner"),
        QStringLiteral("Tune by ear with your mic"), QStringLiteral("graphic_eq"), QColor::fromRgba(0xFF388877)};
}

QCoro::Task<void> ScriptedTunerEngine::start(TunerEngineConfig config, std::optional<QString> deviceId)
{
    // The call and its configuration are recorded before the failure is thrown, so a test can also
    // see a start that failed. The exception reaches the page where it awaits the task.
    calls << QStringLiteral("start %1 %2 %3").arg(config.a4Hz).arg(config.lockedMidi).arg(deviceId.value_or("default"));
    configs << config;
    if (startFailure)
        throw TunerEngineException(*startFailure, 0);
    co_return;
}

QCoro::Task<void> ScriptedTunerEngine::stop()
{
    calls << QStringLiteral("stop");
    co_return;
}

QCoro::Task<void> ScriptedTunerEngine::updateConfiguration(TunerEngineConfig config)
{
    calls << QStringLiteral("update %1 %2").arg(config.a4Hz).arg(config.lockedMidi);
    configs << config;
    co_return;
}

QCoro::Task<void> ScriptedTunerEngine::selectInputDevice(std::optional<QString> deviceId)
{
    calls << QStringLiteral("select ") + deviceId.value_or(QStringLiteral("default"));
    if (selectFailure)
        throw TunerEngineException(*selectFailure, 0);
    co_return;
}

QCoro::Task<QList<AudioInputDevice>> ScriptedTunerEngine::listInputDevices()
{
    QList<AudioInputDevice> copy = devices; // co_return of a member would move it away
    co_return copy;
}

QCoro::Task<bool> ScriptedTunerEngine::ensurePermission() { co_return permission; }

QCoro::Task<void> ScriptedTunerEngine::dispose()
{
    calls << QStringLiteral("dispose");
    closeStreams();
    co_return;
}

TunerReadingData noteReading(int midi, double cents, TunerSignalState state, double level)
{
    TunerReadingData r;
    r.midiNote = midi;
    r.level = level;
    // Silence keeps the level and the default for the rest: the cents and state arguments are
    // ignored here.
    if (midi < 0)
        return r;
    // Equal temperament from A4 = 69. Midi 64 is five semitones lower: 440 × 2^(-5/12) ≈ 329.63
    // Hz. With 12 cents added the frequency is about 331.92 Hz.
    r.referenceHz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    r.frequencyHz = r.referenceHz * std::pow(2.0, cents / 1200.0);
    r.cents = cents;
    r.clarity = 0.98;
    // Midi 60 starts octave 4: 64 / 12 - 1 = 4, and 45 / 12 - 1 = 2 by integer division.
    r.octave = midi / 12 - 1;
    r.signalState = state;
    return r;
}

TunerPageTest::TunerPageTest()
    : PageFixture({*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 10, .hour = 12}),
          [](const TempHome& home, Clock&) {
              return std::make_unique<TunerPageScope>(home.dataDir(), home.path() + QStringLiteral("/preferences.json"));
          }})
    , scope(scopeAs<TunerPageScope>())
{
}

void TunerPageTest::SetUp()
{
    resetCaptureProcess();
    offerTwoInputs(*capture);
    ScreenWake::resetForTest();
    AudioSession::resetForTest();
    Haptics::install(haptics);
    soundFont = std::make_unique<SoundFontEngine>(home.path() + QStringLiteral("/missing.sf2"));
    settle();
}

void TunerPageTest::TearDown()
{
    // The QPointer is null once the page is deleted, so a test that closed its page is not popped
    // a second time.
    if (screen)
        close();
    Haptics::install(nullptr);
    ScreenWake::resetForTest();
    AudioSession::resetForTest();
    // Lets delays on the manual clock run out before the capture state is reset under them.
    clock.advance(1000);
    resetCaptureProcess();
}

TunerScreen* TunerPageTest::open(std::unique_ptr<TunerAudioEngine> engine)
{
    // Noted now, because engine is filled below and then moved from, after which it no longer
    // tells which case this is.
    const bool fallback = !engine;
    // scripted is taken before the move into parts and is a plain pointer, valid until the engine
    // is destroyed. It becomes null for another engine type such as PendingEngine, and the
    // fallback case leaves it unchanged.
    if (!engine)
        engine = std::make_unique<FallbackTunerEngine>(capture, *scope.prefs);
    else
        scripted = qobject_cast<ScriptedTunerEngine*>(engine.get());
    TunerScreenParts parts;
    parts.engine = std::move(engine);
    parts.tones = std::make_unique<TonePlayer>(ToneVoice::guitar, playback, *soundFont);
    // The page owns the ticker it asks for; the fixture keeps a plain pointer to the latest one.
    parts.strobeTicker = [this]() {
        auto t = std::make_unique<stagetest::FakeTicker>();
        ticker = t.get();
        return t;
    };
    parts.urls = urls;
    parts.soundSettings = soundSettings;
    screen = new TunerScreen(scope, std::move(parts));
    navigator->pushRoute(new Route(RouteKind::page, screen, QStringLiteral("tuner")));
    settle();
    if (fallback)
        waitForCaptureStart();
    return screen;
}

void TunerPageTest::close()
{
    // The page has to be gone before the clock moves: a delay that starts after the advance would
    // still be pending when close() returns.
    navigator->pop();
    settle();
    // The fallback's teardown waits 150 ms on the clock.
    clock.advance(CaptureDeviceShare::kCloseDelayMs);
    settle();
}

void TunerPageTest::settle()
{
    // One round can post work for the next, as when a deleted widget resumes a coroutine, hence
    // several. Deferred deletions are sent explicitly because processEvents() alone does not run
    // them outside a running event loop.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void TunerPageTest::waitForCaptureStart()
{
    // The fallback's start passes through worker threads: a few turns of the event loop are not
    // enough on a loaded machine.
    (void)QTest::qWaitFor(
        [this] {
            // The held open counts as an end too; otherwise a test that holds it would sit out the
            // full ten seconds. A timeout is not reported here and shows in the test's own checks.
            return capture->isStreaming() || capture->isOpenHeld() || screen->stage() == TunerScreen::Stage::noAudio;
        },
        10000);
    settle();
}

void TunerPageTest::play(double hz, int blocks, double amplitude)
{
    for (int b = 0; b < blocks; ++b) {
        // played is the start position of the block and is not reset between calls, so a second
        // play() carries on from the first: after 12 blocks it stands at 12288.
        capture->deliver(floats(sineBlock(hz, amplitude, 1024, played)));
        played += 1024;
        settle();
    }
}

QJsonObject TunerPageTest::onDisk(const QString& waitForKey, const QJsonValue& waitForValue)
{
    QJsonObject object;
    // Reads the file afresh on each try, while qWaitFor keeps the event loop and with it the
    // pending writes going. If the value does not turn up in 5 s, the last content read is
    // returned and the caller's comparison fails.
    const auto read = [&]() {
        QFile file(scope.prefs->path());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        object = QJsonDocument::fromJson(file.readAll()).object();
        return waitForKey.isEmpty() || object.value(waitForKey) == waitForValue;
    };
    (void)QTest::qWaitFor(read, 5000);
    return object;
}

QString TunerPageTest::textOf(const QString& name) const
{
    QWidget* widget = find(name);
    // A marker text instead of an assertion, so a missing widget is named in the failed
    // comparison.
    if (!widget)
        return QStringLiteral("<missing %1>").arg(name);
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    return widget->property("text").toString();
}

void TunerPageTest::choose(const QString& value)
{
    auto* item = find<QWidget>(QStringLiteral("popupMenu.item.") + value);
    // ASSERT_ leaves this helper only; the test itself goes on after it.
    ASSERT_NE(item, nullptr) << value.toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(item))
        button->click();
    else
        QTest::mouseClick(item, Qt::LeftButton);
    settle();
}

void TunerPageTest::key(Qt::Key k, bool autoRepeat)
{
    // Sent straight to the screen, so the result does not depend on which widget has the focus.
    // The release carries the same repeat flag as the press.
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(screen, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(screen, &release);
    settle();
}

void TunerPageTest::click(const QString& name)
{
    auto* w = find<QWidget>(name);
    ASSERT_NE(w, nullptr) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
}
