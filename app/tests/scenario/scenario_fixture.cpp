/*
 * Runs the real program on a virtual X display and works it as a person would, with pointer and
 * keys. SetUp() brings up the display, the window manager and the input in that order; launch()
 * then starts the program in a home folder of its own and names a probe file, ui.json, from which
 * ui() takes a fresh snapshot on each call. Almost every step goes through waitUntil(), which
 * polls such snapshots or the stored JSON files until a condition holds, the program ends or time
 * runs out. The stderr gathered on the way goes into the failure messages.
 */
#include "scenario/scenario_fixture.h"

#include "build_tree.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QDeadlineTimer>

#include <cstdio>

namespace {

// A file that is missing or cannot be opened reads as empty. Parsed as JSON that gives an empty
// object or array, so a poll simply finds nothing yet and tries again.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Missing numbers become 0, which gives an empty rectangle; settledRect() does not accept one.
QRect rectOf(const QJsonObject& o)
{
    return QRect(o.value("x").toInt(), o.value("y").toInt(), o.value("w").toInt(), o.value("h").toInt());
}

// Of 100 lines with a limit of 60 it keeps those from index 40 on; with fewer lines than the limit
// the start is held at 0. A closing line break counts as one more, empty line.
QString tail(const QByteArray& bytes, int lines)
{
    const QStringList all = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    return all.mid(qMax(0, int(all.size()) - lines)).join(QLatin1Char('\n'));
}

} // namespace

// Gives the first widget of that name, or with a container named, the first that lies wholly
// inside its rectangle. Being inside is judged by position on screen, not by parentage.
std::optional<QJsonObject> UiState::widget(const QString& name, const QString& within) const
{
    std::optional<QRect> container;
    // A container that is not shown means no match, even if a widget of the wanted name exists
    // elsewhere.
    if (!within.isEmpty() && !(container = rect(within)))
        return std::nullopt;
    for (const QJsonValue& v : json.value(QStringLiteral("widgets")).toArray())
        if (v.toObject().value(QStringLiteral("name")).toString() == name &&
            (!container || container->contains(rectOf(v.toObject()))))
            return v.toObject();
    return std::nullopt;
}

std::optional<QRect> UiState::rect(const QString& name) const
{
    const std::optional<QJsonObject> found = widget(name);
    if (!found)
        return std::nullopt;
    return rectOf(*found);
}

// A widget that is not there and one with no text both give an empty string; use widget() to tell
// them apart.
QString UiState::text(const QString& name) const
{
    const std::optional<QJsonObject> found = widget(name);
    return found ? found->value(QStringLiteral("text")).toString() : QString();
}

// The text must match in full, and the first of several equal rows is taken.
std::optional<QRect> UiState::item(const QString& list, const QString& text) const
{
    const std::optional<QJsonObject> found = widget(list);
    if (!found)
        return std::nullopt;
    for (const QJsonValue& v : found->value(QStringLiteral("items")).toArray())
        if (v.toObject().value(QStringLiteral("text")).toString() == text)
            return rectOf(v.toObject());
    return std::nullopt;
}

QStringList UiState::focus() const
{
    QStringList names;
    for (const QJsonValue& v : json.value(QStringLiteral("focus")).toArray())
        names << v.toString();
    return names;
}

// The routes are listed from the bottom up, so the last one is the page on top.
QString UiState::topRoute() const
{
    const QJsonArray routes = json.value(QStringLiteral("routes")).toArray();
    return routes.isEmpty() ? QString() : routes.last().toString();
}

// Matches at any depth of the stack, not just the top; passTour() relies on this to know that the
// tour is gone altogether.
bool UiState::hasRoute(const QString& name) const
{
    return json.value(QStringLiteral("routes")).toArray().contains(name);
}

bool UiState::mainWindowActive() const
{
    for (const QJsonValue& v : json.value(QStringLiteral("windows")).toArray())
        if (v.toObject().value(QStringLiteral("name")).toString() == QLatin1String("mainWindow"))
            return v.toObject().value(QStringLiteral("active")).toBool();
    return false;
}

// Each part needs the one before it: the window manager and the input both work on the display
// started first. A fatal failure here skips the test body, but TearDown() still runs and so has to
// cope with members that were not set.
void ScenarioTest::SetUp()
{
    ASSERT_TRUE(m_home.isValid() && m_probeDir.isValid());
    m_display = std::make_unique<VirtualDisplay>();
    ASSERT_TRUE(m_display->error().isEmpty()) << m_display->error().toStdString();
    const QString manager = m_display->startWindowManager();
    ASSERT_TRUE(manager.isEmpty()) << manager.toStdString();
    m_input = std::make_unique<XInput>(m_display->name());
    ASSERT_TRUE(m_input->error().isEmpty()) << m_input->error().toStdString();
}

void ScenarioTest::TearDown()
{
    // The picture has to be taken while the program still has its window up.
    if (HasFailure())
        saveScreenshot();
    if (m_program && m_program->state() != QProcess::NotRunning) {
        // Asks politely first and kills after the deadline. The last wait lets the process end
        // before its object is destroyed, and returns at once if it already has.
        m_program->terminate();
        if (!m_program->waitForFinished(kDeadlineMs))
            m_program->kill();
        m_program->waitForFinished();
    }
}

void ScenarioTest::launch()
{
    // A snapshot left by an earlier launch in the same test would satisfy the wait below before
    // the new program has shown anything.
    QFile::remove(m_probeDir.filePath(QStringLiteral("ui.json")));
    m_stderr.clear();
    m_program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The XDG folders are set along with HOME because values inherited from the session would win
    // over it and lead the program to the user's own data.
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home() + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_probeDir.path()); // private (0700), as the session's is
    env.insert(QStringLiteral("DISPLAY"), m_display->name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("MELVARRA_UI_PROBE"), m_probeDir.filePath(QStringLiteral("ui.json")));
    // Rectangles from the snapshot are used directly as pointer positions on the X display, so
    // scaling inherited from the session would make clicks land beside their targets.
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
             "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    m_program->setProcessEnvironment(env);
    m_program->setProcessChannelMode(QProcess::SeparateChannels);
    m_program->start(test_build_tree::qtPath(MELVARRA_PROGRAM), {});
    ASSERT_TRUE(m_program->waitForStarted(kDeadlineMs)) << m_program->errorString().toStdString();
    ASSERT_TRUE(waitUntil(QStringLiteral("the window shows, active, with a page on top"), [this]() {
        const UiState state = ui();
        return state.mainWindowActive() && !state.topRoute().isEmpty();
    }));
}

void ScenarioTest::quit()
{
    ASSERT_TRUE(m_program && m_program->state() == QProcess::Running);
    // Alt+F4 goes to the active window; pressed too early it would be lost.
    ASSERT_TRUE(waitUntil(QStringLiteral("the window is active"), [this]() { return ui().mainWindowActive(); }));
    ASSERT_TRUE(m_input->key(QStringLiteral("alt+F4")));
    const bool ended = m_program->waitForFinished(kDeadlineMs);
    // Collected before the check, so the message has the program's last words whether it ended or
    // not.
    m_stderr += m_program->readAllStandardError();
    ASSERT_TRUE(ended) << "still running after Alt+F4\n" << diagnostics();
    EXPECT_EQ(m_program->exitStatus(), QProcess::NormalExit) << diagnostics();
    EXPECT_EQ(m_program->exitCode(), 0) << diagnostics();
}

// Pages through the tour until there is no Next button, then takes whichever closing button the
// last page offers.
void ScenarioTest::passTour()
{
    ASSERT_TRUE(waitForRoute(QStringLiteral("onboardingTour")));
    for (int page = 0;; ++page) {
        const QString title = QStringLiteral("tour.page.%1.title").arg(page);
        // The title carries the page number, so the page just left cannot satisfy the wait. Its
        // centre must lie within the pager, which a page still waiting off to the side does not
        // fulfil, and a button must be there for the decision below.
        ASSERT_TRUE(waitUntil(title + QStringLiteral(" in view"), [&]() {
            const UiState state = ui();
            const std::optional<QRect> shown = state.rect(title);
            const std::optional<QRect> pages = state.rect(QStringLiteral("tour.pages"));
            return shown && pages && pages->contains(shown->center()) &&
                   (state.widget(QStringLiteral("tour.next")) || state.widget(QStringLiteral("tour.getStarted")) ||
                       state.widget(QStringLiteral("tour.maybeLater")));
        }));
        if (!ui().widget(QStringLiteral("tour.next")))
            break;
        ASSERT_TRUE(click(QStringLiteral("tour.next")));
        // Stops a tour that keeps offering Next: pages 0 to 7 may have the button, and a ninth
        // page with it fails.
        ASSERT_LT(page, 8) << "the tour never ends";
    }
    ASSERT_TRUE(click(ui().widget(QStringLiteral("tour.getStarted")) ? QStringLiteral("tour.getStarted")
                                                                      : QStringLiteral("tour.maybeLater")));
    ASSERT_TRUE(waitUntil(QStringLiteral("Home with the tour gone"), [this]() {
        const UiState state = ui();
        return !state.hasRoute(QStringLiteral("onboardingTour")) && state.widget(QStringLiteral("home.header"));
    }));
}

// Creates a song through the UI and returns once it is stored with its title and full lyrics.
// Nothing is pressed to save it; the wait at the end is for the program to write it by itself.
void ScenarioTest::writeSong(const QString& title, const QString& lyrics)
{
    ASSERT_TRUE(click(QStringLiteral("rootShell.create")));
    ASSERT_TRUE(click(QStringLiteral("quickCreate.song")));
    ASSERT_TRUE(waitForRoute(QStringLiteral("songEditor")));
    ASSERT_TRUE(click(QStringLiteral("songEditor.title")));
    ASSERT_TRUE(waitForFocus(QStringLiteral("songEditor.title")));
    ASSERT_TRUE(type(title));
    // The title has to arrive in full before the click moves the focus, or its last letters could
    // end up in the lyrics.
    ASSERT_TRUE(waitUntil(QStringLiteral("the title typed"),
        [&]() { return ui().text(QStringLiteral("songEditor.title")) == title; }));
    ASSERT_TRUE(click(QStringLiteral("songEditor.lyricsEditor")));
    ASSERT_TRUE(waitForFocus(QStringLiteral("songEditor.lyricsEditor")));
    ASSERT_TRUE(type(lyrics));
    ASSERT_TRUE(waitUntil(QStringLiteral("the song in notes.json"), [&]() {
        const std::optional<QJsonObject> song = storeEntry(QStringLiteral("notes.json"), QStringLiteral("title"), title);
        return song && song->value(QStringLiteral("lyrics")).toString() == lyrics;
    }));
}

// Types the path into the file dialog and confirms it, for saving and opening alike. The path must
// be absolute, or it would depend on the folder the dialog happens to show.
void ScenarioTest::chooseFile(const QString& path)
{
    ASSERT_TRUE(waitForFocus(QStringLiteral("fileNameEdit")));
    // When the dialog reads the typed path's folder late (a loaded machine), it can put the name of
    // the file it then selects in its list in place of the typed path; a person types it again.
    const auto typed = [&]() { return ui().text(QStringLiteral("fileNameEdit")) == path; };
    for (int attempt = 1;; ++attempt) {
        // Selecting everything first makes the typed path replace what is in the field, on a first
        // try and on a repeat.
        ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(type(path));
        // The first two tries give up quietly after 10 seconds and type again; the third goes
        // through waitUntil(), which reports the failure.
        if (attempt == 3) {
            ASSERT_TRUE(waitUntil(QStringLiteral("the path in the name field"), typed));
            break;
        }
        const QDeadlineTimer retype(10000);
        while (!typed() && !retype.hasExpired() && m_program->state() != QProcess::NotRunning)
            m_program->waitForFinished(25);
        if (typed())
            break;
    }
    // The field completes paths as they are typed, and its list can come up late, as the folder is
    // read: a Return while the list is up only closes it, so a person presses Return again.
    const auto listUp = [this]() {
        for (const QJsonValue& w : ui().json.value(QStringLiteral("windows")).toArray())
            if (w.toObject().value(QStringLiteral("popup")).toBool())
                return true;
        return false;
    };
    // Up to four presses, each with 2 seconds for the dialog to close. If it is still there, the
    // completion list must be gone before the next press, or that one too would do no more than
    // close the list.
    for (int returns = 0; returns < 4; ++returns) {
        ASSERT_TRUE(key(QStringLiteral("Return")));
        const QDeadlineTimer pause(2000);
        while (ui().widget(QStringLiteral("fileNameEdit")) && !pause.hasExpired())
            m_program->waitForFinished(25);
        if (!ui().widget(QStringLiteral("fileNameEdit")))
            return;
        ASSERT_TRUE(waitUntil(QStringLiteral("the completion list closed"), [&]() { return !listUp(); }));
    }
    ADD_FAILURE() << "the file dialog stays open after Return\n" << diagnostics();
}

void ScenarioTest::goHome()
{
    // Home counts once nothing is moving any more; during a transition its header may already be
    // listed while another page is still sliding away.
    const auto atHome = [this]() {
        const UiState state = ui();
        return state.widget(QStringLiteral("home.header")) && !state.json.value(QStringLiteral("settling")).toBool();
    };
    // Presses Escape step by step, at most six times. Each press must show an effect before the
    // next, or two could fall into one transition; a change of focus counts too, since Escape may
    // leave a field without leaving the page.
    for (int backs = 0; !atHome() && backs < 6; ++backs) {
        const QString before = QString::fromUtf8(QJsonDocument(ui().json.value(QStringLiteral("routes")).toArray()).toJson());
        const QStringList focusBefore = ui().focus();
        ASSERT_TRUE(key(QStringLiteral("Escape")));
        ASSERT_TRUE(waitUntil(QStringLiteral("Escape goes back a step"), [&]() {
            const UiState state = ui();
            return atHome() || state.focus() != focusBefore ||
                   QString::fromUtf8(QJsonDocument(state.json.value(QStringLiteral("routes")).toArray()).toJson()) != before;
        }));
    }
    // Also reports the failure when six steps were not enough.
    ASSERT_TRUE(waitUntil(QStringLiteral("Home"), atHome));
}

UiState ScenarioTest::ui() const
{
    return UiState{QJsonDocument::fromJson(readAll(m_probeDir.filePath(QStringLiteral("ui.json")))).object()};
}

// The condition is tried before anything else, so one that already holds passes even if the
// program has just ended. A program that ended is reported at once instead of after the full
// deadline. The failure is recorded here; callers need only pass the false on.
bool ScenarioTest::waitUntil(const QString& what, const std::function<bool()>& holds, int deadlineMs)
{
    const QDeadlineTimer deadline(deadlineMs);
    while (!holds()) {
        if (!m_program || m_program->state() == QProcess::NotRunning) {
            ADD_FAILURE() << "the program ended while waiting for: " << what.toStdString() << "\n" << diagnostics();
            return false;
        }
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "not within " << deadlineMs / 1000 << " s: " << what.toStdString() << "\n"
                          << diagnostics();
            return false;
        }
        // Also the poll's pause: it returns at once when the program ends.
        m_program->waitForFinished(25);
        // Reading removes the bytes from the process object, so they are added to m_stderr, from
        // which diagnostics() takes its last lines.
        m_stderr += m_program->readAllStandardError();
    }
    return true;
}

bool ScenarioTest::waitForRoute(const QString& route)
{
    return waitUntil(QStringLiteral("the route ") + route + QStringLiteral(" on top"),
        [this, route]() { return ui().hasRoute(route); });
}

bool ScenarioTest::waitForFocus(const QString& name)
{
    return waitUntil(QStringLiteral("the focus in ") + name, [this, name]() { return ui().focusIn(name); });
}

// Gives the widget's rectangle once it is enabled, has a size and the window is at rest; after a
// failed wait, nothing. All three are judged on one snapshot, so the rectangle belongs to the
// state that was checked.
std::optional<QRect> ScenarioTest::settledRect(const QString& name, const QString& within)
{
    std::optional<QRect> at;
    // Still means nothing in the window moves: a sheet sliding away elsewhere may still lie
    // over the target.
    if (!waitUntil(name + QStringLiteral(" shown, enabled and still"), [&]() {
            const UiState state = ui();
            const std::optional<QJsonObject> found = state.widget(name, within);
            if (!found || !found->value(QStringLiteral("enabled")).toBool() ||
                state.json.value(QStringLiteral("settling")).toBool())
                return false;
            at = rectOf(*found);
            return !at->isEmpty();
        }))
        return std::nullopt;
    return at;
}

bool ScenarioTest::click(const QString& name, const QString& within)
{
    const std::optional<QRect> at = settledRect(name, within);
    if (!at)
        return false;
    m_input->click(at->center());
    return true;
}

// For widgets that share a name and differ in their text, where click() would take the first of
// that name. If several match both, the last one listed is clicked.
bool ScenarioTest::clickText(const QString& name, const QString& text)
{
    std::optional<QRect> at;
    if (!waitUntil(name + QStringLiteral(" showing ") + text, [&]() {
            const UiState state = ui();
            if (state.json.value(QStringLiteral("settling")).toBool())
                return false;
            for (const QJsonValue& v : state.json.value(QStringLiteral("widgets")).toArray())
                if (v.toObject().value(QStringLiteral("name")).toString() == name &&
                    v.toObject().value(QStringLiteral("text")).toString() == text)
                    at = rectOf(v.toObject());
            return at.has_value();
        }))
        return false;
    m_input->click(at->center());
    return true;
}

// Turns the wheel over the scroller, notch by notch, until the target lies wholly inside it. A
// target taller than the scroller can never do that and ends in a failure.
bool ScenarioTest::reveal(const QString& name, const QString& scroller)
{
    // X's wheel buttons: 4 scrolls up, 5 down.
    constexpr int kWheelUp = 4;
    constexpr int kWheelDown = 5;
    for (int notches = 0; notches < 60; ++notches) {
        const std::optional<QRect> view = settledRect(scroller);
        const std::optional<QRect> target = settledRect(name);
        if (!view || !target)
            return false;
        if (view->contains(*target))
            return true;
        const int fromY = target->y();
        // With the view's bottom at 700, a target ending at 740 scrolls down; one that ends above
        // 700 but is not fully inside scrolls up.
        m_input->click(view->center(), target->bottom() > view->bottom() ? kWheelDown : kWheelUp);
        // One notch may animate over a few frames; wait until the target has moved.
        if (!waitUntil(name + QStringLiteral(" moves under the wheel"), [&]() {
                const std::optional<QRect> now = ui().rect(name);
                // At the end of the scroll range a notch moves nothing, so this wait fails there
                // rather than turning on for all 60 notches.
                return now && now->y() != fromY;
            }))
            return false;
    }
    ADD_FAILURE() << name.toStdString() << " never came into view in " << scroller.toStdString();
    return false;
}

// Rows are found by their text in the list's own items, since they are not looked up as widgets
// with names.
bool ScenarioTest::clickItem(const QString& list, const QString& text)
{
    std::optional<QRect> at;
    if (!waitUntil(list + QStringLiteral(" showing the row ") + text, [&]() {
            const UiState state = ui();
            at = state.item(list, text);
            return at && !state.json.value(QStringLiteral("settling")).toBool();
        }))
        return false;
    m_input->click(at->center());
    return true;
}

// An unknown key is recorded here with its name, and the result is returned so that the caller's
// ASSERT_TRUE can stop the test.
bool ScenarioTest::key(const QString& chord)
{
    const bool sent = m_input->key(chord);
    EXPECT_TRUE(sent) << "no such key: " << chord.toStdString();
    return sent;
}

bool ScenarioTest::type(const QString& text)
{
    const bool sent = m_input->type(text);
    EXPECT_TRUE(sent) << "cannot type: " << text.toStdString();
    return sent;
}

// Read from disk on each call, so it shows what the program has saved, which may lag behind the
// screen. A file that is missing or holds no array gives an empty one.
QJsonArray ScenarioTest::store(const QString& name) const
{
    return QJsonDocument::fromJson(readAll(dataDir() + QLatin1Char('/') + name)).array();
}

// Compares the field as a string: one that is missing or not a string reads as empty. The first
// match is returned.
std::optional<QJsonObject> ScenarioTest::storeEntry(const QString& name, const QString& field, const QString& value) const
{
    for (const QJsonValue& v : store(name))
        if (v.toObject().value(field).toString() == value)
            return v.toObject();
    return std::nullopt;
}

// All the stderr since the last launch(), which clears it, including what earlier waits have
// already taken from the process.
QByteArray ScenarioTest::programStderr()
{
    if (m_program)
        m_stderr += m_program->readAllStandardError();
    return m_stderr;
}

std::string ScenarioTest::diagnostics()
{
    if (m_program)
        m_stderr += m_program->readAllStandardError();
    QString text;
    // The exit code means something only after the program has ended; for a running one the report
    // starts with its stderr.
    if (m_program && m_program->state() == QProcess::NotRunning)
        text += QStringLiteral("program ended: exit code %1, %2\n")
                    .arg(m_program->exitCode())
                    .arg(m_program->exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                         : QStringLiteral("normal exit"));
    text += QStringLiteral("--- stderr (last lines) ---\n") + tail(m_stderr, 60);
    text += QStringLiteral("\n--- log (last lines) ---\n") + tail(readAll(logPath()), 60);
    const UiState state = ui();
    QJsonArray routes = state.json.value(QStringLiteral("routes")).toArray();
    text += QStringLiteral("\n--- UI: routes ") + QString::fromUtf8(QJsonDocument(routes).toJson(QJsonDocument::Compact)) +
            QStringLiteral(", focus in ") + state.focus().join(QStringLiteral(" < ")) + QLatin1Char('\n');
    return text.toStdString();
}

void ScenarioTest::saveScreenshot()
{
    // There is no input yet when SetUp() failed early, and then nothing to take a picture with.
    if (!m_input)
        return;
    const QImage shot = m_input->screenshot(QRect(0, 0, 1400, 900));
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString dir = test_build_tree::qtPath(MELVARRA_SCENARIO_SHOTS);
    QDir().mkpath(dir);
    // Named by suite and test, as in GigScenario.ATwoSongShowIsPlayedFromTheKeyboardAlone.png, so
    // tests do not overwrite each other's pictures while a repeated failure replaces its own.
    const QString path = dir + QLatin1Char('/') + QString::fromLatin1(test->test_suite_name()) + QLatin1Char('.') +
                         QString::fromLatin1(test->name()) + QStringLiteral(".png");
    if (!shot.isNull() && shot.save(path))
        std::fprintf(stderr, "screenshot of the failure: %s\n", qPrintable(path));
}
