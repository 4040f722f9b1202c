#pragma once

#include "core/local_date_time.h"
#include "features/shell/notice_card.h"
#include "kit/furniture/shell_control.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QStackedWidget;
class QVariantAnimation;
class ShellScope;
class SpacesBar;
class UrlLauncher;

// The frame of the running app: the four spaces, Home over them, the spaces bar with the create
// button, and the work that starts once it is on screen (the cloud check, the update offer and
// the announcement one after another, and the routing of tapped reminders). It is the app's one
// writer of ShellState. Parts: "rootShell", "rootShell.spaces", "rootShell.landing",
// "rootShell.bar", "rootShell.bar.<i>", "rootShell.create".
class RootShell final : public QWidget, public ShellControl
{
    Q_OBJECT
public:
    static constexpr int kLandingFadeMs = 300;
    static constexpr qint64 kCloudCheckThrottleUs = 900'000'000;

    // Makes Home under the landing layer it is given, anew each time the landing shows; empty:
    // the landing layer stays empty.
    using LandingFactory = std::function<QWidget*(QWidget* parent)>;

    // The spaces and the pages the shell opens come from the scope's routes; an empty route
    // leaves its slot empty and its action undone. launcher opens the announcement's address.
    RootShell(ShellScope& scope, LandingFactory landing, std::shared_ptr<UrlLauncher> launcher,
        QWidget* parent = nullptr);
    ~RootShell() override;

    void switchTo(int index, Navigator* nav) override;
    void showLanding(Navigator* nav) override;
    void backRequested() override;

    // The space page at index (built with the others on first need); nullptr for an empty slot.
    QWidget* spacePage(int index);
    // The Home widget showing now; nullptr while a space shows.
    QWidget* landingPage() const { return m_landing; }
    SpacesBar* bar() const { return m_bar; }
    const QList<NoticeCardHandle>& openCards() const { return m_openCards; }
    // The start-up card steps have not all run through yet.
    bool cardsPending() const { return m_cardsRunning || !m_cardSteps.empty(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyState();
    void layOut();
    void showHome(bool fadeIn);
    void buildSpaces();
    void hideHome();
    void afterFirstFrame();
    void checkCloud();
    void onNotificationTap(std::optional<QString> payload);
    void launchInto(int index, const std::function<void()>& then);
    void enqueueCard(std::function<QCoro::Task<>(QPointer<RootShell>)> step);

    static QCoro::Task<> runCards(QPointer<RootShell> shell);
    static QCoro::Task<> showCard(QPointer<RootShell> shell, NoticeCardHandle handle);
    static QCoro::Task<> offerUpdate(QPointer<RootShell> shell);
    static QCoro::Task<> offerAnnouncement(QPointer<RootShell> shell);
    static QCoro::Task<> routeToGig(QPointer<RootShell> shell, QString setlistId);
    static QCoro::Task<> quickCreate(QPointer<RootShell> shell);

    ShellScope& m_scope;
    LandingFactory m_makeLanding;
    std::shared_ptr<UrlLauncher> m_launcher;
    QStackedWidget* m_spaces;
    std::array<QWidget*, 4> m_spacePages{};
    bool m_spacesBuilt = false;
    QWidget* m_landingLayer;
    QPointer<QWidget> m_landing;
    SpacesBar* m_bar;
    bool m_shownLanding = true;
    std::optional<LocalDateTime> m_lastCloudCheck;
    std::deque<std::function<QCoro::Task<>(QPointer<RootShell>)>> m_cardSteps;
    bool m_cardsRunning = false;
    QList<NoticeCardHandle> m_openCards;
};
