#pragma once

#include "support/virtual_display.h"
#include "support/x_input.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// What the program reports of its UI (MELVARRA_UI_PROBE): the shown named widgets with their
// screen rectangles, the focus holder and the top route of each navigator.
struct UiState
{
    QJsonObject json;

    // The first shown widget of that name (within the named one, when given); nothing when none
    // is shown.
    std::optional<QJsonObject> widget(const QString& name, const QString& within = {}) const;
    std::optional<QRect> rect(const QString& name) const;
    QString text(const QString& name) const;
    // A row of the named list whose text is exactly text, as a screen rectangle.
    std::optional<QRect> item(const QString& list, const QString& text) const;
    // The focus holder's named ancestors, innermost (itself when named) first.
    QStringList focus() const;
    bool focusIn(const QString& name) const { return focus().contains(name); }
    // The innermost navigator's top route; empty before the first report.
    QString topRoute() const;
    bool hasRoute(const QString& name) const;
    bool mainWindowActive() const;
};

// One scenario: the built program on a fresh home folder, on its own X server with a window
// manager, driven by key and mouse events alone. Every wait polls a condition up to a generous
// deadline; a program that ends or never gets there fails the scenario with its stderr, its log
// and a screenshot.
class ScenarioTest : public ::testing::Test
{
protected:
    static constexpr int kDeadlineMs = 40000;

    void SetUp() override;
    void TearDown() override;

    // Starts the program and waits until its window shows, active, with a route on top.
    void launch();
    // Closes the window as a user does (Alt+F4 to the window manager) and waits for a clean exit.
    void quit();

    // Steps every scenario shares, as a user takes them.
    // Pages through the first-start tour with Next and leaves it by its last button, on Home.
    void passTour();
    // A new song from the create button: the title typed into its field, the lyrics (chords in
    // brackets) into the sheet; done once the song store holds both.
    void writeSong(const QString& title, const QString& lyrics);

    // Names a file in the open or save dialog that has just been asked for: the path typed into
    // its name field, then Return once no completion list is up to take it.
    void chooseFile(const QString& path);

    // Back (Escape) until Home shows.
    void goHome();

    UiState ui() const;
    // Polls until holds() or the deadline; on failure records what was awaited with the
    // diagnostics and answers false.
    bool waitUntil(const QString& what, const std::function<bool()>& holds, int deadlineMs = kDeadlineMs);
    bool waitForRoute(const QString& route);
    bool waitForFocus(const QString& name);
    // Waits until the named widget is shown, enabled and still (no animation moves it) and
    // answers where it lies.
    std::optional<QRect> settledRect(const QString& name, const QString& within = {});
    // Waits until the named widget is shown and enabled, then clicks its centre.
    bool click(const QString& name, const QString& within = {});
    // Waits until a widget of that name shows exactly that text, then clicks its centre.
    bool clickText(const QString& name, const QString& text);
    // Scrolls the named scroll area with the mouse wheel, as a user does, until the named widget
    // lies wholly in its view.
    bool reveal(const QString& name, const QString& scroller);
    // Waits until the named list shows a row with that text, then clicks it.
    bool clickItem(const QString& list, const QString& text);
    bool key(const QString& chord);
    bool type(const QString& text);
    XInput& input() { return *m_input; }

    QString home() const { return m_home.path(); }
    QString dataDir() const { return m_home.path() + QStringLiteral("/Documents/melvarra"); }
    QString logPath() const { return dataDir() + QStringLiteral("/logs/melvarra.log"); }
    QJsonArray store(const QString& name) const;
    // The first entry of the store whose field has that value.
    std::optional<QJsonObject> storeEntry(const QString& store, const QString& field, const QString& value) const;

    // What the program has written to stderr so far.
    QByteArray programStderr();
    // The program's stderr, its log, the last UI report: what a failure shows.
    std::string diagnostics();

private:
    void saveScreenshot();

    QTemporaryDir m_home;
    QTemporaryDir m_probeDir;
    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<XInput> m_input;
    std::unique_ptr<QProcess> m_program;
    QByteArray m_stderr;
};
