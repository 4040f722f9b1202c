/*
 * Puts the metronome page into the test window and drives it like a user. open() gives the page an
 * audio engine and a ticker factory, pushes it as a route and settles; click(), pick() and key()
 * settle after their input too, so a test can read the result at once. The scripted engine writes
 * down the commands it gets, and separately the configurations, while tests push snapshots the
 * other way. ScreenWake and AudioSession are static state, cleared around each test, on the way
 * out after an open page has been closed.
 */
#include "metronome_page_fixture.h"

#include "core/audio_session.h"
#include "core/screen_wake.h"
#include "features/metronome/fallback_metronome_engine.h"
#include "features/metronome/screens/metronome_controls.h"
#include "kit/ui/route.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QThreadPool>

// allTools() dereferences the result for "metronome", so that id must stay known here.
std::optional<ToolInfo> MetronomeToolLookup::toolById(const QString& id) const
{
    if (id != QLatin1String("metronome"))
        return std::nullopt;
    return ToolInfo{QStringLiteral("metronome"), QStringLiteral("Metronome"), QStringLiteral("Metronome"),
        QStringLiteral("Keep time, train tempo"), QStringLiteral("av_timer"), QColor::fromRgba(0xFF8A4B38)};
}

QCoro::Task<void> ScriptedMetronomeEngine::start(MetronomeEngineConfig config, std::optional<QString> outputId)
{
    // Recorded before the failure below, so a failed start leaves its entry as well. The tempo is
    // written in its short form: 120.0 becomes "120" and 120.1 stays "120.1".
    calls << QStringLiteral("start %1 %2").arg(config.bpm).arg(outputId.value_or(QStringLiteral("default")));
    configs << config;
    if (failStart)
        throw std::runtime_error("no output device");
    co_return;
}

QCoro::Task<void> ScriptedMetronomeEngine::stop()
{
    calls << QStringLiteral("stop");
    co_return;
}

QCoro::Task<void> ScriptedMetronomeEngine::setTempo(double bpm)
{
    calls << QStringLiteral("tempo %1").arg(bpm);
    co_return;
}

QCoro::Task<void> ScriptedMetronomeEngine::updateConfig(MetronomeEngineConfig config)
{
    calls << QStringLiteral("config");
    configs << config;
    co_return;
}

QCoro::Task<void> ScriptedMetronomeEngine::selectOutputDevice(std::optional<QString> outputId)
{
    calls << QStringLiteral("select ") + outputId.value_or(QStringLiteral("default"));
    co_return;
}

QCoro::Task<QList<AudioOutputDevice>> ScriptedMetronomeEngine::listOutputDevices()
{
    QList<AudioOutputDevice> copy = outputs; // co_return of a member would move it away
    co_return copy;
}

QCoro::Task<void> ScriptedMetronomeEngine::dispose()
{
    calls << QStringLiteral("dispose");
    closeSnapshots();
    co_return;
}

// Fields without a parameter, such as phase, keep their defaults; a test that needs them sets them
// on the result.
MetronomeSnapshotData beatAt(int bar, int beat, double bpm, bool muted, MetronomeSignal signal)
{
    MetronomeSnapshotData s;
    s.bar = bar;
    s.beat = beat;
    s.bpm = bpm;
    s.muted = muted;
    s.signal = signal;
    return s;
}

// The base class builds the page scope through the factory, so the scope reference can be bound
// once the base is constructed.
MetronomePageTest::MetronomePageTest()
    : PageFixture({*LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 20, .hour = 12}),
          [](const TempHome& home, Clock&) {
              return std::make_unique<MetronomePageScope>(home.dataDir(), home.path() + QStringLiteral("/preferences.json"));
          }})
    , scope(scopeAs<MetronomePageScope>())
{
}

void MetronomePageTest::SetUp()
{
    ScreenWake::resetForTest();
    AudioSession::resetForTest();
    settle();
}

void MetronomePageTest::TearDown()
{
    // Closing the page gives back its wake hold and audio session, so it comes before the two
    // resets.
    if (screen)
        close();
    ScreenWake::resetForTest();
    AudioSession::resetForTest();
}

MetronomeScreen* MetronomePageTest::open(std::unique_ptr<MetronomeAudioEngine> engine)
{
    if (!engine)
        engine = std::make_unique<FallbackMetronomeEngine>(playback);
    // Read before the engine is moved into the parts. It is null for an engine of another class,
    // so scripted is set only for tests that script one.
    scripted = qobject_cast<ScriptedMetronomeEngine*>(engine.get());
    MetronomeScreenParts parts;
    parts.engine = std::move(engine);
    // The page owns the ticker and the fixture keeps a plain pointer to drive it, which is valid
    // only as long as the page keeps that ticker.
    parts.pendulumTicker = [this]() {
        auto t = std::make_unique<stagetest::FakeTicker>();
        ticker = t.get();
        return t;
    };
    screen = new MetronomeScreen(scope, std::move(parts));
    navigator->pushRoute(new Route(RouteKind::page, screen, QStringLiteral("metronome")));
    settle();
    return screen;
}

ScriptedMetronomeEngine* MetronomePageTest::openScripted()
{
    auto engine = std::make_unique<ScriptedMetronomeEngine>();
    engine->outputs = {{QStringLiteral("out-1"), QStringLiteral("USB Speakers"), false},
        {QStringLiteral("out-2"), QStringLiteral("Built-in Output"), true}};
    open(std::move(engine));
    return scripted;
}

void MetronomePageTest::close()
{
    navigator->pop();
    settle();
}

// A finished worker can post events, and those can start new work or delete widgets, hence several
// rounds. Deferred deletions are sent explicitly because processEvents() alone can leave them
// waiting, and a popped page would then still exist.
void MetronomePageTest::settle()
{
    for (int i = 0; i < 4; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Polls the file for up to 5 s, since a write may land later. Without a key the first readable
// file is enough. On a timeout the last content read is returned, so the caller's own expectation
// fails and shows it.
QJsonObject MetronomePageTest::onDisk(const QString& waitForKey, const QJsonValue& waitForValue)
{
    QJsonObject object;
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

// A missing widget gives a marker text instead of a crash, so a failed comparison names the
// widget.
QString MetronomePageTest::textOf(const QString& name) const
{
    QWidget* widget = find(name);
    if (!widget)
        return QStringLiteral("<missing %1>").arg(name);
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    return widget->property("valueText").isValid() ? widget->property("valueText").toString()
                                                   : widget->property("text").toString();
}

void MetronomePageTest::click(const QString& name)
{
    auto* w = find<QWidget>(name);
    // ASSERT returns from this helper only; the calling test goes on, marked as failed.
    ASSERT_NE(w, nullptr) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
}

void MetronomePageTest::pick(const QString& caption, const QString& text)
{
    auto* pill = find<DropPill>(QStringLiteral("dropPill.") + caption);
    ASSERT_NE(pill, nullptr) << caption.toStdString();
    int index = -1;
    for (int i = 0; i < pill->options().size(); ++i)
        if (pill->options()[i].second == text)
            index = i;
    ASSERT_GE(index, 0) << text.toStdString();
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
    settle();
    // The menu entries are chosen by their position in the pill's options, so the text is first
    // turned into an index.
    choose(QString::number(index));
}

void MetronomePageTest::key(Qt::Key k, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    // Sent straight to the page, independent of focus, and built by hand so that the auto-repeat
    // flag of a held key can be set.
    QKeyEvent press(QEvent::KeyPress, k, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(screen, &press);
    settle();
}
