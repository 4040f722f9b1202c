#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class Announcement;
class AnnouncementService;
class ThemeController;
class UrlLauncher;
class QWidget;

// Tells a shown card's waiters that it has gone.
class NoticeCardCompletion final : public QObject
{
    Q_OBJECT
signals:
    void finished();
};

// One shown notice card: its overlay entry and a completion that finishes when it has gone.
// Copies share the card.
class NoticeCardHandle
{
public:
    NoticeCardHandle();

    // The card on the overlay; nullptr once it has gone.
    QWidget* card() const;
    bool isFinished() const;
    // Completes once the card is gone (at once when it already is).
    QCoro::Task<> completion() const;
    // Removes the card at once, without the exit slide, and finishes the completion; nothing
    // once finished.
    void finish() const;

    // Shared by the copies and the card; opaque outside the card's code.
    struct State;
    explicit NoticeCardHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    const std::shared_ptr<State>& state() const { return m_state; }

private:
    std::shared_ptr<State> m_state;
};

// Puts a card on the root overlay of host's window: hidden above the top edge, it slides down
// 450 ms later (on the Clock) and stays until one of its buttons is pressed or its handle is
// finished. A button slides it out, then removes it; its callback runs first and is not waited
// for. Without an action label there is no action button. Every text is shown literally.
// Parts: "noticeCard" (the box), "noticeCard.tag", ".message", ".dismiss", ".action".
NoticeCardHandle showNoticeCard(QWidget* host, const ThemeController& theme, std::optional<QString> actionLabel,
    QString tag, QString icon, QString message, std::function<void()> onAction,
    QString dismissLabel = QStringLiteral("Got it"), std::function<void()> onDismiss = {});

// The announcement on a notice card ("FROM MELVARRA", the megaphone). Its action opens the
// announcement's address only when it is https with a host, then dismisses it; "Got it"
// dismisses it. launcher and service must outlive the card.
NoticeCardHandle showAnnouncementCard(QWidget* host, const ThemeController& theme, const Announcement& announcement,
    AnnouncementService& service, std::shared_ptr<UrlLauncher> launcher);

// The action button's label of an announcement: none without an address, else its trimmed
// link label, or "Open" when that is absent or blank.
std::optional<QString> announcementActionLabel(const Announcement& announcement);
// The address an announcement's action may open: https with a host (strictly parsed); else none.
std::optional<QUrl> openableAnnouncementUrl(const QString& url);
