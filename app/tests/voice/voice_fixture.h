#pragma once

#include "tools_fixture.h"

#include "features/voice/pitch_source.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <functional>
#include <memory>

// Work that finishes on another thread (preference writes, sound preparation) resumes the page
// through the event loop; this runs it until done holds.
inline void settleUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
}

inline void clickPart(QWidget* root, const QString& name)
{
    auto* widget = root->findChild<QWidget*>(name);
    ASSERT_TRUE(widget) << name.toStdString();
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
}

// The text of a shown label, or "<hidden>".
inline QString shownText(const QWidget* root, const QString& name)
{
    auto* label = root->findChild<QLabel*>(name);
    return label && label->isVisibleTo(root) ? label->text() : QStringLiteral("<hidden>");
}

struct SourceLog {
    bool permission = true;
    int starts = 0;
    int teardowns = 0;
    int disposes = 0;
};

// Hands the page chosen frames.
class FakePitchSource final : public PitchSource
{
public:
    explicit FakePitchSource(std::shared_ptr<SourceLog> log)
        : m_log(std::move(log))
    {
    }
    QCoro::Task<bool> hasPermission() override { co_return m_log->permission; }
    QCoro::Task<> start() override
    {
        ++m_log->starts;
        co_return;
    }
    QCoro::Task<> teardown() override
    {
        ++m_log->teardowns;
        co_return;
    }
    QCoro::Task<> dispose() override
    {
        ++m_log->disposes;
        co_return;
    }
    void sing(double hz) { emit frames(TunerFrame{PitchResult{hz, 0.95}, 0.3}); }
    void hush() { emit frames(TunerFrame{PitchResult{0, 0}, 0.001}); }

private:
    std::shared_ptr<SourceLog> m_log;
};
