#pragma once

#include "kit/ui/card.h"
#include "models/performance_project.h"

#include <QWidget>

#include <functional>

// The shortcut back to the demo last worked on. Parts "continueCard.title", ".detail".
class ContinueDemoCard final : public Card
{
    Q_OBJECT
public:
    ContinueDemoCard(const PerformanceProject& project, std::function<void()> open, QWidget* parent = nullptr);
};

// One demo in the Studio list: title, status, facts, layer bars or the missing-audio badge, quick
// play and a menu. Parts "projectCard.title", ".facts", ".missing", ".play", ".preparing",
// ".offline", ".menu"; menu values "finish", "duplicate", "delete".
class ProjectCard final : public Card
{
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> play{};
        std::function<void()> duplicate{};
        std::function<void()> remove{};
        std::function<void()> toggleFinished{};
        std::function<void()> open{};
    };
    struct State {
        bool playing = false;
        bool preparing = false;
        bool missingAudio = false;
    };

    ProjectCard(const PerformanceProject& project, State state, Actions actions, QWidget* parent = nullptr);

    const QString& projectId() const { return m_projectId; }

private:
    void openMenu(QWidget* anchor);

    QString m_projectId;
    bool m_finished;
    Actions m_actions;
};

// The studio before its first demo. Parts "practiceHub.empty.title", "practiceHub.empty.newDemo".
class DemoEmptyState final : public QWidget
{
    Q_OBJECT
public:
    explicit DemoEmptyState(std::function<void()> create, QWidget* parent = nullptr);
};
