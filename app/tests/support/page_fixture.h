#pragma once

#include "core/clock.h"
#include "support/temp_home.h"
#include "support/test_page_scope.h"

#include <QByteArray>
#include <QLabel>
#include <QSize>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

class Navigator;
class SnackBarHost;

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Delivers posted events and deletes what deleteLater() queued.
void settle();

// How a page test starts: the manual clock's time, the scope the pages read made over the
// temporary home and that clock (a TestPageScope on in-memory preferences when none is given),
// and the window's size.
struct PageFixtureSetup {
    LocalDateTime now;
    std::function<std::unique_ptr<TestPageScope>(const TempHome&, Clock&)> scope;
    QSize size{1280, 720};
};

// A shown window (1280 × 720 unless set up otherwise) with a navigator (first page "first") and a
// snack-bar host, reduced motion, the UI fonts, the manual clock and the classic light theme, over
// a scope in a temporary home whose data folder exists. The window and its pages go before the
// scope they read.
class PageFixture : public ::testing::Test
{
protected:
    explicit PageFixture(PageFixtureSetup setup);
    ~PageFixture() override;

    // How the helpers below let the pages settle; areas whose pages work on threads wait for them too.
    virtual void settlePages() { settle(); }

    QString dataDir() const { return home.dataDir(); }
    // A file of the data folder, written before the controllers load.
    void writeStore(const QString& fileName, const QByteArray& json);
    QByteArray readStore(const QString& fileName) const;
    // Pushes page over the first page and lets it lay out.
    void pushPage(QWidget* page, const QString& name = QStringLiteral("page"));
    // The snack bar's text now; empty when none shows.
    QString snackText() const;
    void pressSnackAction();
    // Advances the manual clock by ms while delivering events.
    void advance(qint64 ms);
    // Waits (real time) until done or timeoutMs passed; for worker-bound file work.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

    template<class T = QWidget>
    T* find(const QString& name) const
    {
        return window.findChild<T*>(name);
    }
    // The label's text, or "<missing name>".
    QString text(const QString& name) const;
    // Clicks a button, or any other widget in its middle.
    void click(const QString& name);
    // Chooses value in the pop-up menu that is showing.
    void choose(const QString& value);

    // The scope made by the setup, as the area's own type.
    template<class Scope>
    Scope& scopeAs() const
    {
        return static_cast<Scope&>(*m_scope);
    }

    TempHome home;
    ManualClock clock;

private:
    std::unique_ptr<TestPageScope> m_scope;

protected:
    QWidget window;
    Navigator* navigator = nullptr;
    SnackBarHost* snackBars = nullptr;
    QWidget* firstPage = nullptr;
};
